// The page's touch controls (console/web/touch.h): a pad and the buttons Jump, Enter, Esc,
// Save and Pause, shown on a touch screen or from the first touch. Each finger on a button is a
// key held on the touch device until it lifts or slides off (onto another button, which it then
// holds), so a held Right and a tapped Jump run and jump, and the game repeats and records them
// as keys. The buttons' numbers in the page are the game's (console/live/touch.h).
mergeInto(LibraryManager.library, {
  $Kerbo2Touch__deps: ['$Kerbo2Page'],
  $Kerbo2Touch: {
    shown: false,
    fingers: null,  // each finger's identifier -> the button under it
    held: null,     // how many fingers hold each button
    restyling: false,

    show: function() {
      if (Kerbo2Touch.shown) return;
      Kerbo2Touch.shown = true;
      document.body.classList.add('touch');
      Kerbo2Page.el('touch').hidden = false;
      // The help tells of the touch controls first.
      var help = Kerbo2Page.el('help-keys');
      help.parentNode.insertBefore(Kerbo2Page.el('help-touch'), help);
      Kerbo2Page.layout();
    },

    buttonAt: function(touch) {
      var under = document.elementFromPoint(touch.clientX, touch.clientY);
      var button = under && under.closest('#touch [data-button]');
      return button ? Number(button.dataset.button) : -1;
    },

    // One more or one less finger on `button`: the key goes down with the first and up with
    // the last.
    hold: function(button, more) {
      var held = Kerbo2Touch.held;
      var before = held[button] || 0;
      held[button] = Math.max(0, before + (more ? 1 : -1));
      if ((before === 0) === (held[button] === 0)) return;
      Kerbo2Touch.restyleSoon();
      if (Kerbo2Page.ended) return;
      _kerbo2_touch(held[button] > 0 ? 1 : 0, button);
      Kerbo2Page.wake();
    },

    // The buttons show held or not from a task of their own: a touch's handler that changes
    // the page's looks asks for a frame, and until that frame the browser holds back the
    // page's other tasks, the game's short sleeps among them, so that the game's answer would
    // show a frame later.
    restyleSoon: function() {
      if (Kerbo2Touch.restyling) return;
      Kerbo2Touch.restyling = true;
      setTimeout(Kerbo2Touch.restyle, 0);
    },

    restyle: function() {
      Kerbo2Touch.restyling = false;
      var held = Kerbo2Touch.held;
      document.querySelectorAll('#touch [data-button]').forEach(function(b) {
        b.classList.toggle('held', (held[b.dataset.button] || 0) > 0);
      });
    },

    onTouch: function(event) {
      // No scrolling, zooming, selection or click from a finger on the controls.
      event.preventDefault();
      var lifted = event.type === 'touchend' || event.type === 'touchcancel';
      var fingers = Kerbo2Touch.fingers;
      for (var i = 0; i < event.changedTouches.length; i++) {
        var touch = event.changedTouches[i];
        var was = fingers.has(touch.identifier) ? fingers.get(touch.identifier) : -1;
        var now = lifted ? -1 : Kerbo2Touch.buttonAt(touch);
        if (lifted) fingers.delete(touch.identifier);
        else fingers.set(touch.identifier, now);
        if (now === was) continue;
        if (was >= 0) Kerbo2Touch.hold(was, false);
        if (now >= 0) Kerbo2Touch.hold(now, true);
      }
      // A finger lifted is what lets a page start its sound.
      if (lifted) Kerbo2Page.startSound();
    },
  },

  kerbo2_touch_start__deps: ['$Kerbo2Touch'],
  kerbo2_touch_start: function() {
    var T = Kerbo2Touch;
    // A game started again in the same page (Play again) starts with no button held.
    var again = T.fingers !== null;
    T.fingers = new Map();
    T.held = [];
    T.restyle();
    if (again) return;
    if (matchMedia('(pointer: coarse)').matches) T.show();
    document.addEventListener('touchstart', T.show, {passive: true});
    var controls = Kerbo2Page.el('touch');
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
      controls.addEventListener(type, T.onTouch, {passive: false});
    });
    // No long-press menu while the controls show.
    document.addEventListener('contextmenu', function(event) {
      if (T.shown) event.preventDefault();
    });
    // The other side of the page's layout: a turned phone, or a display of another scale.
    var watchRatio = function() {
      matchMedia('(resolution: ' + devicePixelRatio + 'dppx)').addEventListener('change',
          function() { Kerbo2Page.layout(); watchRatio(); }, {once: true});
    };
    watchRatio();
  },
});
