// The page as an app: the help over the page (its button and F1), "Play again" after the end,
// and the service worker (sw.js) that keeps the page's files for a visit without the network.
mergeInto(LibraryManager.library, {
  $Kerbo2App: {
    playAgain: false,    // the player chose "Play again"; the game's end wait reads it
    helpOpen: false,

    el: function(id) { return document.getElementById(id); },

    // Once, when the page is first set up for the game.
    start: function() {
      var A = Kerbo2App;
      A.el('help-button').addEventListener('click', function() { A.setHelp(!A.helpOpen); });
      A.el('help-close').addEventListener('click', function() { A.setHelp(false); });
      A.el('play-again').addEventListener('click', A.choosePlayAgain);
      window.kerbo2.sessions = 1;
    },

    // The service worker is asked for only once the game shows, so that its own fetches never
    // hold up the first frame.
    firstFrame: function() {
      // Earlier versions handed a chosen recording to the page they reloaded through a database
      // of its own; a recording one of them left there goes.
      try {
        indexedDB.deleteDatabase('kerbo2-replay');
      } catch (e) {
      }
      if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
      navigator.serviceWorker.register('sw.js').catch(function(error) {
        console.info('The page cannot be kept for offline use: ' + error.message);
      });
    },

    // F1 opens and closes the help; while it is open, Esc closes it and no key reaches the
    // game (the help's own button takes Enter). Returns true for a key taken here.
    onKey: function(event, down) {
      if (event.key === 'F1' || event.code === 'F1') {
        event.preventDefault();
        if (down && !event.repeat) Kerbo2App.setHelp(!Kerbo2App.helpOpen);
        return true;
      }
      if (!Kerbo2App.helpOpen) return false;
      if (down && event.key === 'Escape') {
        event.preventDefault();
        Kerbo2App.setHelp(false);
      }
      return true;
    },

    // Opening the help lets the game's held keys go and pauses it, as leaving the page does:
    // the player comes back to "PAUSED" and goes on with a key.
    setHelp: function(open) {
      var A = Kerbo2App;
      if (open === A.helpOpen) return;
      A.helpOpen = open;
      A.el('help').hidden = !open;
      A.el('help-button').setAttribute('aria-expanded', open ? 'true' : 'false');
      if (open) {
        if (!Kerbo2Page.ended) {
          _kerbo2_focus_lost();
          Kerbo2Page.wake();
        }
        A.el('help-close').focus();
      } else if (document.activeElement) {
        document.activeElement.blur();
      }
    },

    ended: function() {
      Kerbo2App.el('share-end').hidden = false;
      Kerbo2App.el('play-again').hidden = false;
      Kerbo2App.el('play-again').focus();
    },

    choosePlayAgain: function() {
      // The next session is the player's own, whatever the last one replayed.
      Kerbo2Files.replay = null;
      Kerbo2App.playAgain = true;
      Kerbo2App.el('play-again').blur();
      Kerbo2Page.wake();
    },

    // A session after "Play again" begins: the page shows the game again.
    newSession: function() {
      var K = Kerbo2Page;
      Kerbo2App.playAgain = false;
      K.ended = false;
      K.image = null;
      K.message('');
      K.el('ended').hidden = true;
      Kerbo2App.el('play-again').hidden = true;
      window.kerbo2.ended = false;
      window.kerbo2.sessions++;
      // Sound that is still open plays on for the new game.
      if (K.audio) _kerbo2_sound_started();
    },
  },

  kerbo2_page_play_again__deps: ['$Kerbo2App', '$Kerbo2Files'],
  kerbo2_page_play_again: function() {
    // A recording waiting to be replayed starts its session at once.
    return Kerbo2App.playAgain || Kerbo2Files.replay ? 1 : 0;
  },
});
