// A replay's viewer in the page (console/live/viewer.h): the timeline with its marks under the
// picture, the controls of a video player beside it, "Replaying NAME" with Stop in the bar, and
// Share, which copies the link of the session so far. The controls take fingers and the mouse;
// the keys and a pad's buttons reach the viewer through the game's key router. The timeline
// moves with the replay once a display frame while it plays, and not at all while it stands.
mergeInto(LibraryManager.library, {
  $Kerbo2Viewer__deps: ['$Kerbo2Page', '$Kerbo2Files', '$Kerbo2Link'],
  $Kerbo2Viewer: {
    // What a mark of each kind is called; its colour and the commands' numbers are the
    // code's (Kerbo2Page.game).
    kinds: ['level start', 'life lost', 'save', 'level end', 'game over'],
    shown: false,     // a replay is shown
    marked: false,    // its marks are on the timeline
    endMs: 0,
    frameWanted: false,
    dragging: false,
    title: '',
    seeks: [],        // window.kerbo2.seek's promises waiting for their moment

    el: function(id) { return document.getElementById(id); },

    // What the viewer shows now, or null in a live game.
    state: function() {
      var at = _kerbo2_viewer_state();
      if (!at) return null;
      var d = at >> 3, i = (at + 32) >> 2;
      return {atMs: HEAPF64[d], endMs: HEAPF64[d + 1], speed: HEAPF64[d + 2],
              aheadMs: HEAPF64[d + 3], ready: HEAP32[i], paused: HEAP32[i + 1],
              atEnd: HEAP32[i + 2], moving: HEAP32[i + 3]};
    },

    clock: function(ms) {
      var s = Math.floor(Math.max(0, ms) / 1000);
      var pad = function(n) { return (n < 10 ? '0' : '') + n; };
      return s >= 3600 ? Math.floor(s / 3600) + ':' + pad(Math.floor(s / 60) % 60) + ':' + pad(s % 60)
                       : Math.floor(s / 60) + ':' + pad(s % 60);
    },

    // Once, when the page is first set up.
    start: function() {
      var V = Kerbo2Viewer;
      V.el('viewer').addEventListener('click', function(event) {
        var button = event.target.closest('[data-command]');
        if (!button) return;
        Kerbo2Page.startSound();
        V.command(Kerbo2Page.game.viewerCommands[button.dataset.command]);
        button.blur();
      });
      var track = V.el('timeline');
      var seekAt = function(event) {
        var box = track.getBoundingClientRect();
        var part = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
        _kerbo2_viewer_seek(part * V.endMs);
        Kerbo2Page.wake();
        V.update();
      };
      track.addEventListener('pointerdown', function(event) {
        if (!V.endMs) return;
        Kerbo2Page.startSound();
        V.dragging = true;
        track.setPointerCapture(event.pointerId);
        seekAt(event);
        event.preventDefault();
      });
      track.addEventListener('pointermove', function(event) { if (V.dragging) seekAt(event); });
      var release = function() { V.dragging = false; };
      track.addEventListener('pointerup', release);
      track.addEventListener('pointercancel', release);
      V.el('stop').addEventListener('click', function() { V.command(Kerbo2Page.game.viewerCommands.leave); });
      V.el('share').addEventListener('click', function() { V.share(); });
      V.el('share-end').addEventListener('click', function() { V.share(); });
      window.addEventListener('hashchange', function() {
        if (location.hash.indexOf('#run=') === 0) Kerbo2Files.replayLink(location.href);
      });
      var shown = window.kerbo2;
      shown.seek = V.seek;
      shown.at = function() {
        var state = V.state();
        return state ? state.atMs : null;
      };
      shown.share = V.link;
      // What the viewer shows, for a look from outside: null in a live game.
      shown.replay = V.state;
    },

    command: function(command) {
      _kerbo2_viewer_command(command);
      Kerbo2Page.wake();
      Kerbo2Viewer.update();
    },

    // A session begins: a replay shows the viewer, a live game the bar's Share alone.
    newSession: function() {
      var V = Kerbo2Viewer;
      var waiting = Kerbo2Files.replay;
      var replay = Kerbo2Files.replayed =
          waiting ? {name: waiting.name, bytes: waiting.bytes, link: waiting.link} : null;
      // A replay goes on with its controls, not with any key.
      V.el('press-any-key').hidden = !!replay;
      // Leaving a replay leaves its address too: a reload then starts the player's own game.
      var address = new URL(location.href);
      if (!replay && (address.searchParams.has('replay') || address.hash.indexOf('#run=') === 0)) {
        address.searchParams.delete('replay');
        address.hash = '';
        history.replaceState(null, '', address.href);
      }
      V.shown = !!replay;
      V.marked = false;
      V.endMs = 0;
      V.title = replay ? replay.title || replay.name : '';
      document.body.classList.toggle('replay', V.shown);
      V.el('viewer').hidden = !V.shown;
      V.el('replaying').hidden = !V.shown;
      V.el('stop').hidden = !V.shown;
      V.el('share-end').hidden = true;
      V.el('share-link').hidden = true;
      V.el('replaying-name').textContent = V.title;
      V.el('timeline-marks').textContent = '';
      Kerbo2Page.layout();
      if (V.shown) V.update();
    },

    // The viewer's strip as it stands now, again at the next display frame while it plays or a
    // seek is on its way.
    update: function() {
      var V = Kerbo2Viewer;
      if (V.frameWanted || !V.shown) return;
      V.frameWanted = true;
      requestAnimationFrame(V.draw);
    },

    draw: function() {
      var V = Kerbo2Viewer;
      V.frameWanted = false;
      var state = V.state();
      if (!state) return;
      if (state.ready && !V.marked) {
        V.showMarks(state.endMs);
        Kerbo2Page.message('');
      } else if (!state.ready) {
        // A long run is played ahead first, the page drawing meanwhile.
        Kerbo2Page.message('Preparing the replay: ' +
                           Math.floor(100 * state.aheadMs / Math.max(1, state.endMs)) + '%');
      }
      V.endMs = state.endMs;
      var part = state.endMs > 0 ? state.atMs / state.endMs : 0;
      V.el('timeline-played').style.width = part * 100 + '%';
      V.el('timeline-head').style.left = part * 100 + '%';
      var track = V.el('timeline');
      track.setAttribute('aria-valuenow', Math.round(state.atMs / 1000));
      track.setAttribute('aria-valuemax', Math.round(state.endMs / 1000));
      track.setAttribute('aria-valuetext', V.clock(state.atMs) + ' of ' + V.clock(state.endMs));
      V.el('viewer-time').textContent = V.clock(state.atMs) + ' / ' + V.clock(state.endMs);
      var pause = V.el('viewer-pause');
      var playing = !state.paused && !state.atEnd;
      pause.textContent = playing ? '\u275a\u275a' : '\u25b6';
      pause.setAttribute('aria-label', playing ? 'Pause' : 'Play');
      V.el('viewer-speed').textContent = state.speed + '\u00d7';
      V.settle(state);
      if (playing || state.moving || !state.ready || V.seeks.length) V.update();
    },

    // The marks of the run on its timeline, each a tick of its kind's colour.
    showMarks: function(endMs) {
      var V = Kerbo2Viewer;
      V.marked = true;
      var marks = JSON.parse(UTF8ToString(_kerbo2_viewer_marks()));
      var holder = V.el('timeline-marks');
      holder.textContent = '';
      marks.forEach(function(mark) {
        var tick = document.createElement('span');
        tick.className = 'mark';
        tick.style.left = (endMs > 0 ? mark.ms / endMs * 100 : 0) + '%';
        tick.style.background = Kerbo2Page.game.markColours[mark.kind];
        tick.title = V.kinds[mark.kind] + (mark.text ? ': ' + mark.text : '') + ' at ' +
                     V.clock(mark.ms);
        holder.appendChild(tick);
      });
      // A link's run is named by where it goes.
      var replay = Kerbo2Files.replayed;
      if (replay && replay.link) {
        var last = null;
        marks.forEach(function(mark) { if (mark.kind === 0) last = mark.text; });
        V.title = 'a run ' + (last ? 'to "' + last + '" ' : '') + '(' + V.clock(endMs) + ')';
        V.el('replaying-name').textContent = V.title;
        document.title = 'KERBO 2: ' + V.title;
      }
    },

    // window.kerbo2.seek(ms): resolved once the picture of that moment is shown.
    seek: function(ms) {
      var V = Kerbo2Viewer;
      return new Promise(function(resolve) {
        if (!V.state()) {
          resolve(null);
          return;
        }
        _kerbo2_viewer_seek(ms);
        Kerbo2Page.wake();
        V.seeks.push({resolve: resolve, draws: -1});
        V.update();
      });
    },

    // Seeks whose moment the game stands at are resolved once the page has drawn after it.
    settle: function(state) {
      var V = Kerbo2Viewer;
      if (!V.seeks.length || state.moving) return;
      var draws = Kerbo2Page.draws;
      V.seeks = V.seeks.filter(function(seek) {
        if (seek.draws < 0) {
          seek.draws = draws;
          return true;
        }
        if (draws === seek.draws) return true;
        seek.resolve(state.atMs);
        return false;
      });
    },

    // The session so far as a link: the replayed run, or this session's recording.
    link: function() {
      var replay = Kerbo2Files.replayed;
      var bytes = replay ? replay.bytes : Kerbo2Page.readBytes(Kerbo2Page.game.recording);
      return Kerbo2Link.linkOf(bytes).then(function(link) {
        return location.origin + location.pathname + link;
      });
    },

    // Share: the link copied, or shown where the clipboard is refused.
    share: function() {
      var V = Kerbo2Viewer;
      V.link().then(function(url) {
        var shown = function() {
          var field = V.el('share-link');
          field.value = url;
          field.hidden = false;
          field.focus();
          field.select();
          Kerbo2Page.message('The link of this run: copy it from the field.');
        };
        if (!navigator.clipboard || !window.isSecureContext) {
          shown();
          return;
        }
        navigator.clipboard.writeText(url).then(function() {
          V.el('share-link').hidden = true;
          Kerbo2Page.message('The link of this run is copied (' + url.length + ' characters).');
        }, shown);
      }, function(error) {
        Kerbo2Page.message('No link: ' + error.message);
      });
    },
  },

  kerbo2_page_cut_sound__deps: ['$Kerbo2Page'],
  kerbo2_page_cut_sound: function() {
    Kerbo2Page.cutSound();
  },
});
