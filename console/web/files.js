// The page's files (console/web/files.h): the files the browser keeps for the page, each
// its own IndexedDB entry read and replaced whole in a transaction of its own, and the
// recording a page replays, as the bytes the runner would read.
mergeInto(LibraryManager.library, {
  $Kerbo2Files__deps: ['$ENV', '$Kerbo2Link'],
  // The storage opens while the game's code compiles and starts, and a recording to replay
  // arrives before the program starts.
  $Kerbo2Files__postset: 'Kerbo2Files.openStorage(); addOnPreRun(Kerbo2Files.prepare);',
  $Kerbo2Files: {
    // The kept files are where the page has always kept them: a database named for the folder
    // they show in, one entry per path holding {timestamp, mode, contents}.
    database: '/kerbo2',
    version: 21,
    store: 'FILE_DATA',
    db: null,           // the open database, or null when the browser keeps nothing for the page
    opening: false,     // true until the storage has opened or failed to
    waiting: [],        // what waits for that, in order
    memory: null,       // the files, path to bytes, when the browser keeps nothing
    // The stored entries, path to entry, as one transaction read them all when the storage
    // opened: the start's reads (the settings, the saved game for the session's recording) are
    // answered from them without a wait each. Forgotten at the first frame or the first write.
    early: null,
    settingsBusy: false,
    settingsAgain: false,
    // The recording to read: its name, its bytes and how far the reading has got.
    replay: null,
    // One byte past the most a script may hold, so that the reader refuses a larger one as the
    // runner does.
    replayLimit: 64 * 1024 * 1024 + 1,
    // What was said before the page was set up for the game, which the set-up keeps.
    said: '',
    // The recording this session replays (its name, bytes, and whether a link brought it), for
    // the viewer and its Share.
    replayed: null,

    prepare: function() {
      ENV['XDG_CONFIG_HOME'] = '/kerbo2/config';
      ENV['XDG_DATA_HOME'] = '/kerbo2/data';
      Kerbo2Files.takeReplay();
    },

    say: function(text) {
      Kerbo2Files.said = text;
      document.getElementById('message').textContent = text;
    },

    openStorage: function() {
      var K = Kerbo2Files;
      K.memory = new Map();
      K.opening = true;
      var done = function(db) {
        K.db = db;
        K.opening = false;
        var waiting = K.waiting;
        K.waiting = [];
        waiting.forEach(function(then) { then(); });
      };
      var request;
      try {
        request = indexedDB.open(K.database, K.version);
      } catch (e) {
        done(null);
        return;
      }
      request.onupgradeneeded = function() {
        var db = request.result;
        if (!db.objectStoreNames.contains(K.store)) {
          db.createObjectStore(K.store).createIndex('timestamp', 'timestamp', {unique: false});
        }
      };
      request.onsuccess = function() {
        var db = request.result;
        // A later version of the page that needs the database changed gets it.
        db.onversionchange = function() { db.close(); };
        K.readAll(db, function(entries) {
          K.early = entries;
          done(db);
        });
      };
      request.onerror = function(event) {
        event.preventDefault();
        done(null);
      };
    },

    // Every stored entry, path to entry, read in one transaction; `then` gets null when they
    // cannot be read.
    readAll: function(db, then) {
      try {
        var transaction = db.transaction(Kerbo2Files.store, 'readonly');
        var store = transaction.objectStore(Kerbo2Files.store);
        var paths = store.getAllKeys();
        var entries = store.getAll();
        transaction.oncomplete = function() {
          var all = new Map();
          for (var i = 0; i < paths.result.length; i++) all.set(paths.result[i], entries.result[i]);
          then(all);
        };
        transaction.onabort = function() { then(null); };
      } catch (e) {
        then(null);
      }
    },

    // The bytes an entry holds; null for no entry, undefined for one that holds no file.
    contents: function(entry) {
      if (entry === undefined) return null;
      var bytes = entry && entry.contents;
      if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
      if (ArrayBuffer.isView(bytes)) {
        return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      }
      return undefined;
    },

    entry: function(bytes) {
      return {timestamp: new Date(), mode: 33152 /* a regular file, 0600 */, contents: bytes};
    },

    // Runs `then` once the storage has opened, or failed to.
    whenOpen: function(then) {
      if (Kerbo2Files.opening) {
        Kerbo2Files.waiting.push(then);
      } else {
        then();
      }
    },

    // Reads the kept file at `path`; `then` gets contents()'s answer.
    read: function(path, then) {
      var K = Kerbo2Files;
      K.whenOpen(function() {
        if (K.early) {
          then(K.contents(K.early.get(path)));
        } else {
          K.readStored(path, then);
        }
      });
    },

    // Reads the kept file at `path` as stored now, once the storage is open.
    readStored: function(path, then) {
      var K = Kerbo2Files;
      if (K.opening) {
        K.whenOpen(function() { K.readStored(path, then); });
        return;
      }
      if (!K.db) {
        then(K.memory.has(path) ? K.memory.get(path) : null);
        return;
      }
      try {
        var request = K.db.transaction(K.store, 'readonly').objectStore(K.store).get(path);
        request.onsuccess = function() { then(K.contents(request.result)); };
        request.onerror = function(event) {
          event.preventDefault();
          then(undefined);
        };
      } catch (e) {
        then(undefined);
      }
    },

    // Replaces the kept file at `path` with `bytes` in one transaction; `then` gets whether the
    // browser has them.
    write: function(path, bytes, then) {
      var K = Kerbo2Files;
      if (K.opening) {
        K.whenOpen(function() { K.write(path, bytes, then); });
        return;
      }
      K.early = null;
      if (!K.db) {
        K.memory.set(path, bytes);
        then(true);
        return;
      }
      try {
        var transaction = K.db.transaction(K.store, 'readwrite', {durability: 'strict'});
        transaction.objectStore(K.store).put(K.entry(bytes), path);
        transaction.oncomplete = function() { then(true); };
        transaction.onabort = function() { then(false); };
      } catch (e) {
        then(false);
      }
    },

    // The settings file's new text for `old` (contents()'s answer), from the game's own rule:
    // the bytes to store, or null when the stored file stays as it is.
    rewriteSettings: function(old) {
      var size = old === null ? -1 : old === undefined ? -2 : old.length;
      if (old) {
        var capacity = _kerbo2_settings_capacity();
        HEAPU8.set(old.subarray(0, capacity), _kerbo2_settings_buffer());
      }
      var length = _kerbo2_settings_rewrite(size);
      if (length < 0) return null;
      var text = _kerbo2_settings_text();
      return HEAPU8.slice(text, text + length);
    },

    // Rewrites the settings file: read, changed and stored in one transaction, so that what
    // another tab stored meanwhile is what this tab's change is written into.
    keepSettings: function(path) {
      var K = Kerbo2Files;
      if (K.settingsBusy) {
        K.settingsAgain = true;
        return;
      }
      if (K.opening) {
        K.whenOpen(function() { K.keepSettings(path); });
        return;
      }
      K.settingsBusy = true;
      K.early = null;
      var finish = function(stored) {
        _kerbo2_settings_stored(stored ? 1 : 0);
        K.settingsBusy = false;
        if (K.settingsAgain) {
          K.settingsAgain = false;
          K.keepSettings(path);
        }
      };
      if (!K.db) {
        var bytes = K.rewriteSettings(K.memory.has(path) ? K.memory.get(path) : null);
        if (bytes) K.memory.set(path, bytes);
        finish(true);
        return;
      }
      try {
        var transaction = K.db.transaction(K.store, 'readwrite', {durability: 'strict'});
        var store = transaction.objectStore(K.store);
        var request = store.get(path);
        request.onsuccess = function() {
          var bytes = K.rewriteSettings(K.contents(request.result));
          if (bytes) store.put(K.entry(bytes), path);
        };
        transaction.oncomplete = function() { finish(true); };
        transaction.onabort = function() { finish(false); };
      } catch (e) {
        finish(false);
      }
    },

    // What a test reads: the stored bytes of the kept file at `path`, or null.
    stored: function(path) {
      return new Promise(function(resolve) {
        Kerbo2Files.readStored(path, function(bytes) {
          resolve(bytes ? Array.from(bytes) : null);
        });
      });
    },

    // ---- The recording to replay.

    // The first `limit` bytes a stream reader gives, in one array.
    readUpTo: function(reader, limit) {
      var pieces = [];
      var size = 0;
      var next = function() {
        return reader.read().then(function(part) {
          if (!part.done) {
            pieces.push(part.value);
            size += part.value.length;
            if (size < limit) return next();
            reader.cancel().catch(function() {});
          }
          var bytes = new Uint8Array(Math.min(size, limit));
          var at = 0;
          for (var i = 0; i < pieces.length && at < bytes.length; i++) {
            var piece = pieces[i].subarray(0, bytes.length - at);
            bytes.set(piece, at);
            at += piece.length;
          }
          return bytes;
        });
      };
      return next();
    },

    // The recording the address names before the program starts: a run as a link (#run=DATA)
    // or ?replay=FILE (a file next to the page, from the page's own server only). One that
    // cannot be read is one line, and the title plays.
    takeReplay: function() {
      var K = Kerbo2Files;
      if (location.hash.indexOf('#run=') === 0) {
        addRunDependency('kerbo2-replay');
        Kerbo2Link.scriptOf(location.href).then(function(bytes) {
          K.offer({name: 'a shared run', bytes: bytes, link: true});
          removeRunDependency('kerbo2-replay');
        }, function(error) {
          K.say('This link holds no run to replay: ' + error.message);
          removeRunDependency('kerbo2-replay');
        });
        return;
      }
      var name = new URLSearchParams(location.search).get('replay');
      if (!name) return;
      addRunDependency('kerbo2-replay');
      var url = new URL(name, location.href);
      var done = function() { removeRunDependency('kerbo2-replay'); };
      if (url.origin !== location.origin) {
        K.say('Cannot read the recording ' + name + ': not a file next to the page');
        done();
        return;
      }
      fetch(url).then(function(response) {
        if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
        return K.readUpTo(response.body.getReader(), K.replayLimit);
      }).then(function(bytes) {
        K.offer({name: name, bytes: bytes});
        done();
      }, function(error) {
        K.say('Cannot read the recording ' + name + ': ' + error.message);
        done();
      });
    },

    // A recording to replay next, checked as the runner reads a file: false, with its one line
    // said, when it is no run.
    offer: function(replay) {
      var K = Kerbo2Files;
      if (!replay.bytes.length) {
        K.say(replay.name + ': an empty file holds no run to replay');
        return false;
      }
      K.replay = {name: replay.name, bytes: replay.bytes, at: 0, link: !!replay.link};
      var name = allocateUTF8(replay.name);
      var error = name ? UTF8ToString(_kerbo2_check_script(name))
                       : replay.name + ': too large for this page to read';
      _free(name);
      K.replay = error ? null : {name: replay.name, bytes: replay.bytes, at: 0, link: !!replay.link};
      if (error) K.say(error);
      return !error;
    },

    // A recording chosen or dropped on the page, or a link opened in it, while it shows a game:
    // replayed at once in the same page after the game in play is given up, which the player is
    // asked first. One that is no run is one line, and the game goes on.
    replayNow: function(replay) {
      var K = Kerbo2Files;
      var playing = _kerbo2_game_in_progress();
      if (!K.offer(replay)) return;
      if (playing && !window.confirm('Give up the game in play to watch ' + replay.name + '?')) {
        K.replay = null;
        return;
      }
      K.say('');
      _kerbo2_end_for_replay();
      Kerbo2Page.wake();
    },

    replayFile: function(file) {
      var K = Kerbo2Files;
      file.slice(0, K.replayLimit).arrayBuffer().then(function(buffer) {
        K.replayNow({name: file.name, bytes: new Uint8Array(buffer)});
      }, function(error) {
        K.say('Cannot read the recording ' + file.name + ': ' + error.message);
      });
    },

    replayLink: function(text) {
      var K = Kerbo2Files;
      Kerbo2Link.scriptOf(text).then(function(bytes) {
        K.replayNow({name: 'a shared run', bytes: bytes, link: true});
      }, function(error) {
        K.say('This link holds no run to replay: ' + error.message);
      });
    },
  },

  kerbo2_page_storage_kept__deps: ['$Kerbo2Files'],
  kerbo2_page_storage_kept: function() {
    return Kerbo2Files.db ? 1 : 0;
  },

  kerbo2_page_read_file__deps: ['$Kerbo2Files'],
  kerbo2_page_read_file: function(path, buffer, capacity) {
    return Asyncify.handleSleep(function(wakeUp) {
      Kerbo2Files.read(UTF8ToString(path), function(bytes) {
        if (bytes === null) {
          wakeUp(-1);
        } else if (bytes === undefined) {
          wakeUp(-2);
        } else {
          HEAPU8.set(bytes.subarray(0, capacity), buffer);
          wakeUp(bytes.length);
        }
      });
    });
  },

  kerbo2_page_write_file__deps: ['$Kerbo2Files'],
  kerbo2_page_write_file: function(path, bytes, size) {
    return Asyncify.handleSleep(function(wakeUp) {
      Kerbo2Files.write(UTF8ToString(path), HEAPU8.slice(bytes, bytes + size), function(stored) {
        wakeUp(stored ? 0 : 1);
      });
    });
  },

  kerbo2_page_keep_settings__deps: ['$Kerbo2Files'],
  kerbo2_page_keep_settings: function(path) {
    Kerbo2Files.keepSettings(UTF8ToString(path));
  },

  kerbo2_page_replay_name__deps: ['$Kerbo2Files'],
  kerbo2_page_replay_name: function() {
    var replay = Kerbo2Files.replay;
    return replay ? allocateUTF8(replay.name) : 0;
  },

  kerbo2_page_replay_read__deps: ['$Kerbo2Files'],
  kerbo2_page_replay_read: function(buffer, size) {
    var replay = Kerbo2Files.replay;
    if (!replay) return 0;
    var count = Math.min(size, replay.bytes.length - replay.at);
    HEAPU8.set(replay.bytes.subarray(replay.at, replay.at + count), buffer);
    replay.at += count;
    return count;
  },

  kerbo2_page_replay_close__deps: ['$Kerbo2Files'],
  kerbo2_page_replay_close: function() {
    Kerbo2Files.replay = null;
  },
});
