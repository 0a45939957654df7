// The page's game pads (console/web/pads.h): the browser's Gamepad API, standard mapping
// only, looked at once a display frame while a pad is connected and not at all otherwise. Each
// pad's buttons of the layout and its left stick go to the game when they change; the rules
// that make keys of them are the live layer's, as in the window.
mergeInto(LibraryManager.library, {
  $Kerbo2Pads__deps: ['$Kerbo2Page'],
  $Kerbo2Pads: {
    // The standard mapping's numbers of the layout's buttons, in the order of
    // console::live::PadButton: south, east, west, north, back, start, up, down, left, right.
    layout: [0, 1, 2, 3, 8, 9, 12, 13, 14, 15],
    // What was last given for each pad followed, by its index: [buttons, x, y].
    given: null,
    looking: false,

    lookSoon: function() {
      var P = Kerbo2Pads;
      if (P.looking || Kerbo2Page.ended) return;
      P.looking = true;
      requestAnimationFrame(P.look);
    },

    look: function() {
      var P = Kerbo2Pads;
      P.looking = false;
      if (Kerbo2Page.ended) return;
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      var changed = false;
      var seen = 0;
      for (var i = 0; i < pads.length; i++) {
        var pad = pads[i];
        if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
        seen |= 1 << pad.index;
        var given = P.given.get(pad.index);
        if (!given) {
          given = [-1, 0, 0];
          P.given.set(pad.index, given);
          _kerbo2_pad_connected(pad.index, 1);
          changed = true;
        }
        var buttons = 0;
        for (var b = 0; b < P.layout.length; b++) {
          var button = pad.buttons[P.layout[b]];
          if (button && button.pressed) buttons |= 1 << b;
        }
        var x = pad.axes[0] || 0;
        var y = pad.axes[1] || 0;
        if (buttons !== given[0] || x !== given[1] || y !== given[2]) {
          given[0] = buttons;
          given[1] = x;
          given[2] = y;
          _kerbo2_pad(pad.index, buttons, x, y);
          changed = true;
        }
      }
      P.given.forEach(function(given, index) {
        if (seen & (1 << index)) return;
        P.given.delete(index);
        _kerbo2_pad_connected(index, 0);
        changed = true;
      });
      if (changed) Kerbo2Page.wake();
      if (P.given.size) P.lookSoon();
    },
  },

  kerbo2_page_pads__deps: ['$Kerbo2Pads'],
  kerbo2_page_pads: function() {
    Kerbo2Pads.given = new Map();
    window.addEventListener('gamepadconnected', Kerbo2Pads.lookSoon);
    window.addEventListener('gamepaddisconnected', Kerbo2Pads.lookSoon);
    // Pads the browser already showed the page (a reload).
    Kerbo2Pads.lookSoon();
  },
});
