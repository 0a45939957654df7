// The page's side of the web back end (console/web/page.h): the canvas, the keys, the sound,
// the boxes over the picture and the recording's download (the kept files and the recording to
// replay are files.js's). The game
// runs on this thread; its waits suspend it (ASYNCIFY) and the handlers here wake it.
mergeInto(LibraryManager.library, {
  $Kerbo2Page__deps: ['$FS', '$Kerbo2App', '$Kerbo2Files', '$Kerbo2Viewer'],
  $Kerbo2Page: {
    wakeUp: null,        // resumes the sleeping game
    timer: 0,
    context: null,       // the canvas's 2D context
    sharpContext: null,  // #sharp's, while the picture is scaled sharply
    image: null,         // the frame, straight over the wasm memory
    frameWanted: false,
    draws: 0,            // how many display frames were drawn (a seek waits for the next)
    game: null,          // what the game's code says of its screen, sound and files
    sources: [],         // the sound scheduled and not played yet
    paused: false,
    zoom: 1,
    audio: null,
    gainNode: null,
    gain: 1,
    soundEnd: 0,         // when the last block scheduled ends, on the audio clock
    noticeTimer: 0,
    quietTimer: 0,
    ended: false,
    keyIds: null,        // a number for each key's place (KeyboardEvent.code), as first seen

    el: function(id) { return document.getElementById(id); },

    // Resumes the game if it sleeps; it runs until its next wait.
    wake: function() {
      var wakeUp = Kerbo2Page.wakeUp;
      if (!wakeUp) return;
      Kerbo2Page.wakeUp = null;
      clearTimeout(Kerbo2Page.timer);
      wakeUp();
    },

    // Puts only the rows that changed on the canvas, and nothing when none did (a change of
    // PAUSED alone): the browser then has nothing to compose again.
    draw: function() {
      Kerbo2Page.frameWanted = false;
      Kerbo2Page.draws++;
      var pixels = _kerbo2_frame();
      if (!pixels) return;
      var first = _kerbo2_frame_first_row();
      var rows = _kerbo2_frame_rows();
      // The memory may have grown since: a view over its old buffer shows nothing.
      var image = Kerbo2Page.image;
      if (!image || image.data.byteOffset !== pixels || image.data.buffer !== HEAPU8.buffer) {
        var game = Kerbo2Page.game;
        var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, game.width * game.height * 4);
        Kerbo2Page.image = new ImageData(bytes, game.width, game.height);
        first = 0;
        rows = game.height;
      }
      Kerbo2Page.el('paused').hidden = !Kerbo2Page.paused;
      if (!rows) return;
      Kerbo2Page.context.putImageData(Kerbo2Page.image, 0, 0, 0, first, Kerbo2Page.game.width, rows);
      Kerbo2Page.enlarge(first, rows);
      var shown = window.kerbo2;
      shown.frames++;
      shown.drawnAt = performance.now();
      if (!shown.firstFrameAt) {
        shown.firstFrameAt = shown.drawnAt;
        Kerbo2Files.early = null;
        Kerbo2App.firstFrame();
      }
    },

    // The largest whole zoom that fits the stage (the screen in full screen), in CSS pixels per
    // game pixel: the zoom shortcuts go no further.
    fit: function() {
      var stage = Kerbo2Page.el('stage');
      var game = Kerbo2Page.game;
      return Math.max(1, Math.floor(Math.min(stage.clientWidth / game.width,
                                             stage.clientHeight / game.height)));
    },

    // The picture is shown at a whole number of device pixels per game pixel, so that every
    // game pixel is the same size whatever the display's scale (1.25, 1.5, 3), while the
    // largest whole number fills at least this much of the stage on its limiting side; where
    // it would leave the picture much smaller (a phone, a stage between two sets of touch
    // controls), the picture fills the stage, scaled sharply.
    wholeFill: 7 / 8,

    // Sizes and places the picture in its stage: the chosen zoom to the nearest whole device
    // factor, or at the largest zoom (the default, and full screen) the rule above. Scaled
    // sharply, the picture is enlarged by the next whole number on the canvas #sharp (nearest
    // game pixel) and that is reduced smoothly to the size, so that each game pixel is its own
    // colour but at its edges, where it is blended with its neighbour over one device pixel at
    // most. The picture's corner and size are whole device pixels.
    layout: function() {
      var K = Kerbo2Page;
      if (!K.game) return;
      var w = K.game.width, h = K.game.height;
      var stageEl = K.el('stage');
      var stage = stageEl.getBoundingClientRect();
      var ratio = window.devicePixelRatio || 1;
      // The stage in whole device pixels, within it.
      var left = Math.ceil(stage.left * ratio - 1e-6), top = Math.ceil(stage.top * ratio - 1e-6);
      var roomWidth = Math.floor(stage.right * ratio + 1e-6) - left;
      var roomHeight = Math.floor(stage.bottom * ratio + 1e-6) - top;
      var fill = Math.max(0, Math.min(roomWidth / w, roomHeight / h));
      var most = Math.floor(fill + 1e-9);
      var scale;  // device pixels per game pixel
      if (!document.fullscreenElement && K.zoom < K.fit()) {
        scale = Math.max(1, Math.min(most, Math.round(K.zoom * ratio)));
      } else {
        scale = most >= 1 && most >= K.wholeFill * fill ? most : fill;
      }
      var width = Math.floor(w * scale + 1e-6), height = Math.floor(h * scale + 1e-6);
      var atTop = getComputedStyle(stageEl).getPropertyValue('--at-top').trim() === '1';
      var x = left + Math.max(0, Math.floor((roomWidth - width) / 2));
      var y = top + (atTop ? 0 : Math.max(0, Math.floor((roomHeight - height) / 2)));
      // The canvases from the page's corner (they are fixed there), the boxes over the picture
      // in the stage.
      var place = 'translate(' + x / ratio + 'px, ' + y / ratio + 'px) scale(' +
                  width / ratio / w + ', ' + height / ratio / h + ')';
      var frame = K.el('frame');
      frame.style.left = x / ratio - stage.left + 'px';
      frame.style.top = y / ratio - stage.top + 'px';
      frame.style.width = width / ratio + 'px';
      frame.style.height = height / ratio + 'px';
      frame.style.fontSize = 8 * width / ratio / w + 'px';
      var screen = K.el('screen');
      screen.style.transform = place;
      var enlarged = width === w * scale && scale === Math.floor(scale) ? 0 : Math.ceil(scale);
      var sharp = K.el('sharp');
      frame.classList.toggle('sharp', enlarged > 0);
      sharp.hidden = enlarged === 0;
      if (!enlarged) {
        // Whole device pixels: the canvas itself, and no memory for the enlargement.
        K.sharpContext = null;
        if (sharp.width) sharp.width = sharp.height = 0;
        return;
      }
      sharp.style.transform = place;
      if (sharp.width !== w * enlarged || !K.sharpContext) {
        sharp.width = w * enlarged;
        sharp.height = h * enlarged;
        K.sharpContext = sharp.getContext('2d', {alpha: false});
        K.sharpContext.imageSmoothingEnabled = false;
        K.sharpContext.drawImage(screen, 0, 0, w * enlarged, h * enlarged);
      }
    },

    // The rows `first` to `first + rows` of the canvas, enlarged onto #sharp where it shows.
    enlarge: function(first, rows) {
      var context = Kerbo2Page.sharpContext;
      if (!context) return;
      var w = Kerbo2Page.game.width;
      var by = context.canvas.width / w;
      context.drawImage(Kerbo2Page.el('screen'), 0, first, w, rows, 0, first * by, w * by,
                        rows * by);
    },

    // The first key starts the sound, as browsers require.
    startSound: function() {
      if (Kerbo2Page.audio || Kerbo2Page.ended) return;
      try {
        var audio = new AudioContext({sampleRate: Kerbo2Page.game.sampleRate,
                                      latencyHint: 'interactive'});
        Kerbo2Page.gainNode = audio.createGain();
        Kerbo2Page.gainNode.gain.value = Kerbo2Page.gain;
        Kerbo2Page.gainNode.connect(audio.destination);
        Kerbo2Page.audio = audio;
        audio.resume().catch(function() {});
        Kerbo2Page.restLater();
        _kerbo2_sound_started();
      } catch (e) {
        Kerbo2Page.message('No sound: this browser gives the page no audio.');
      }
    },

    // A running audio context works all the time, even in silence: it rests a second after
    // the last sound and wakes with the next.
    restLater: function() {
      var audio = Kerbo2Page.audio;
      clearTimeout(Kerbo2Page.quietTimer);
      Kerbo2Page.quietTimer = setTimeout(function() {
        if (audio.state === 'running') audio.suspend().catch(function() {});
      }, Math.max(0, Kerbo2Page.soundEnd - audio.currentTime) * 1000 + 1000);
    },

    message: function(text) {
      Kerbo2Page.el('message').textContent = text;
    },

    onKey: function(event, down) {
      if (Kerbo2App.onKey(event, down)) return;
      if (event.isComposing || Kerbo2Page.ended) return;
      if (down) Kerbo2Page.startSound();
      // The browser's own repeats: the game repeats held keys itself.
      if (down && event.repeat) {
        event.preventDefault();
        return;
      }
      stringToUTF8(event.key, _kerbo2_key_text(), 32);
      stringToUTF8(event.code, _kerbo2_code_text(), 32);
      var id = Kerbo2Page.keyIds.get(event.code);
      if (id === undefined) {
        id = Kerbo2Page.keyIds.size + 1;
        Kerbo2Page.keyIds.set(event.code, id);
      }
      var keeps = _kerbo2_key(down ? 1 : 0, id, event.shiftKey ? 1 : 0, event.ctrlKey ? 1 : 0,
                              event.altKey ? 1 : 0);
      if (!keeps) event.preventDefault();
      Kerbo2Page.wake();
    },

    focusLost: function() {
      if (Kerbo2Page.ended) return;
      _kerbo2_focus_lost();
      Kerbo2Page.wake();
    },

    readText: function(path) {
      try {
        return FS.readFile(path, {encoding: 'utf8'});
      } catch (e) {
        return '';
      }
    },

    readBytes: function(path) {
      try {
        return FS.readFile(path);
      } catch (e) {
        return new Uint8Array(0);
      }
    },

    // What the sound has scheduled and not played yet is dropped (a replay taken to another
    // moment).
    cutSound: function() {
      var K = Kerbo2Page;
      K.sources.forEach(function(source) {
        try {
          source.stop();
        } catch (e) {
        }
      });
      K.sources = [];
      K.soundEnd = 0;
    },

    // The session's recording, or in a replay the recording it replays.
    download: function() {
      var replay = Kerbo2Files.replayed;
      var bytes = replay ? replay.bytes : Kerbo2Page.readBytes(Kerbo2Page.game.recording);
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
      link.download = replay && !replay.link ? replay.name.replace(/^.*\//, '') : 'kerbo2-recording.txt';
      link.click();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 0);
    },
  },

  kerbo2_page_start__deps: ['$Kerbo2Page', '$Kerbo2Files'],
  kerbo2_page_start: function() {
    var K = Kerbo2Page;
    // Each session after "Play again" starts here too, with the page already set up.
    if (K.context) {
      Kerbo2App.newSession();
      Kerbo2Viewer.newSession();
      return;
    }
    // What the game's code and this script both know: the screen's size, the sound's rate, the
    // session's files, the viewer's commands and the colours of its marks.
    K.game = JSON.parse(UTF8ToString(_kerbo2_page_constants()));
    var screen = K.el('screen');
    screen.width = K.game.width;
    screen.height = K.game.height;
    K.context = screen.getContext('2d', {alpha: false});
    K.keyIds = new Map();
    K.message(Kerbo2Files.said);
    window.kerbo2 = {
      // What the page has drawn: how many frames, when the first and the last (page clock).
      frames: 0,
      firstFrameAt: 0,
      drawnAt: 0,
      ended: false,
      recording: function() { return K.readText(K.game.recording); },
      trace: function() { return K.readText(K.game.trace); },
      // A kept file's bytes as the browser holds them now (for a look from outside), or null:
      // a promise.
      file: function(path) { return Kerbo2Files.stored(path); },
    };
    window.addEventListener('keydown', function(e) { K.onKey(e, true); });
    window.addEventListener('keyup', function(e) { K.onKey(e, false); });
    window.addEventListener('blur', K.focusLost);
    document.addEventListener('visibilitychange', function() {
      if (document.hidden) K.focusLost();
    });
    window.addEventListener('resize', K.layout);
    // The stage changes with the page's other strips too (the bar's line, the touch controls).
    new ResizeObserver(function() { K.layout(); }).observe(K.el('stage'));
    document.addEventListener('fullscreenchange', K.layout);
    K.el('yes').addEventListener('click', function() { _kerbo2_click(1); K.wake(); });
    K.el('no').addEventListener('click', function() { _kerbo2_click(0); K.wake(); });
    var download = K.el('download');
    download.addEventListener('click', function() { download.blur(); K.download(); });
    var chooser = K.el('replay-file');
    chooser.addEventListener('change', function() {
      if (chooser.files.length) Kerbo2Files.replayFile(chooser.files[0]);
      chooser.value = '';
      chooser.blur();
    });
    document.addEventListener('dragover', function(e) { e.preventDefault(); });
    document.addEventListener('drop', function(e) {
      e.preventDefault();
      if (e.dataTransfer.files.length) Kerbo2Files.replayFile(e.dataTransfer.files[0]);
    });
    K.layout();
    Kerbo2App.start();
    Kerbo2Viewer.start();
    Kerbo2Viewer.newSession();
  },

  kerbo2_page_now: function() {
    return performance.now();
  },

  kerbo2_page_sleep__deps: ['$Kerbo2Page'],
  kerbo2_page_sleep: function(wallMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      Kerbo2Page.wakeUp = wakeUp;
      if (wallMs !== Infinity) {
        Kerbo2Page.timer = setTimeout(Kerbo2Page.wake, Math.max(0, wallMs - performance.now()));
      }
    });
  },

  kerbo2_page_question__deps: ['$Kerbo2Page'],
  kerbo2_page_question: function(caption, text) {
    var K = Kerbo2Page;
    if (caption) {
      K.el('box-caption').textContent = UTF8ToString(caption);
      K.el('box-text').textContent = UTF8ToString(text);
    }
    K.el('box').hidden = !caption;
  },

  kerbo2_page_show__deps: ['$Kerbo2Page', '$Kerbo2Viewer'],
  kerbo2_page_show: function(paused) {
    Kerbo2Page.paused = paused !== 0;
    Kerbo2Viewer.update();
    if (Kerbo2Page.frameWanted) return;
    Kerbo2Page.frameWanted = true;
    requestAnimationFrame(Kerbo2Page.draw);
  },

  kerbo2_page_play__deps: ['$Kerbo2Page'],
  kerbo2_page_play: function(samples, frames) {
    var audio = Kerbo2Page.audio;
    if (!audio) return;
    var rate = Kerbo2Page.game.sampleRate;
    var buffer = audio.createBuffer(2, frames, rate);
    var left = buffer.getChannelData(0);
    var right = buffer.getChannelData(1);
    var base = samples >> 1;
    for (var i = 0; i < frames; i++) {
      left[i] = HEAP16[base + 2 * i] / 32768;
      right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(Kerbo2Page.gainNode);
    // Right after what is playing, or now.
    var at = Math.max(audio.currentTime, Kerbo2Page.soundEnd);
    source.start(at);
    Kerbo2Page.soundEnd = at + frames / rate;
    var sources = Kerbo2Page.sources;
    sources.push(source);
    source.onended = function() { sources.splice(sources.indexOf(source), 1); };
    if (audio.state === 'suspended') audio.resume().catch(function() {});
    Kerbo2Page.restLater();
  },

  kerbo2_page_gain__deps: ['$Kerbo2Page'],
  kerbo2_page_gain: function(gain) {
    Kerbo2Page.gain = gain;
    if (Kerbo2Page.gainNode) Kerbo2Page.gainNode.gain.value = gain;
  },

  kerbo2_page_notice__deps: ['$Kerbo2Page'],
  kerbo2_page_notice: function(text, ms) {
    var notice = Kerbo2Page.el('notice');
    notice.textContent = UTF8ToString(text);
    notice.hidden = false;
    clearTimeout(Kerbo2Page.noticeTimer);
    Kerbo2Page.noticeTimer = setTimeout(function() { notice.hidden = true; }, ms);
  },

  kerbo2_page_message__deps: ['$Kerbo2Page'],
  kerbo2_page_message: function(text) {
    Kerbo2Page.message(UTF8ToString(text));
  },

  kerbo2_page_full_screen: function(on) {
    var change = on ? document.documentElement.requestFullscreen()
                    : document.fullscreenElement ? document.exitFullscreen() : null;
    if (change) change.catch(function() {});
  },

  kerbo2_page_is_full_screen: function() {
    return document.fullscreenElement ? 1 : 0;
  },

  kerbo2_page_fit__deps: ['$Kerbo2Page'],
  kerbo2_page_fit: function() {
    return Kerbo2Page.fit();
  },

  kerbo2_page_zoom__deps: ['$Kerbo2Page'],
  kerbo2_page_zoom: function(zoom) {
    Kerbo2Page.zoom = zoom;
    Kerbo2Page.layout();
  },

  kerbo2_page_wants_trace: function() {
    return new URLSearchParams(location.search).has('trace') ? 1 : 0;
  },

  kerbo2_page_ended__deps: ['$Kerbo2Page'],
  kerbo2_page_ended: function(cutSound) {
    var K = Kerbo2Page;
    K.ended = true;
    window.kerbo2.ended = true;
    K.el('ended').hidden = false;
    K.el('paused').hidden = true;
    if (cutSound && K.audio) {
      clearTimeout(K.quietTimer);
      K.audio.close();
      K.audio = null;
    }
    Kerbo2App.ended();
  },
});
