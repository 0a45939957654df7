// A run as a link in the page (console/script/link.h): the game's code packs a script and checks
// a link, the browser's own deflate (CompressionStream, the zlib format) compresses between.
// Reading stops at the most a packed script may hold, so that a small link cannot fill the
// memory.
mergeInto(LibraryManager.library, {
  $Kerbo2Link: {
    // Bytes through the browser's (de)compression; `limit` cuts what comes out (then `tooLarge`).
    // A stream that fails rejects with {cut}: whether its bytes were taken whole and it failed
    // only at their end (a link cut short) rather than on bytes that do not check out.
    through: function(stream, bytes, limit) {
      var writer = stream.writable.getWriter();
      var wrote = writer.write(bytes);
      var closed = wrote.then(function() { return writer.close(); });
      var settled = function(promise) {
        return promise.then(function() { return true; }, function() { return false; });
      };
      var reader = stream.readable.getReader();
      var pieces = [];
      var size = 0;
      var next = function() {
        return reader.read().then(function(part) {
          if (part.done) return false;
          pieces.push(part.value);
          size += part.value.length;
          if (size > limit) {
            reader.cancel().catch(function() {});
            return true;
          }
          return next();
        });
      };
      return next().then(function(tooLarge) {
        if (tooLarge) {
          wrote.catch(function() {});
          closed.catch(function() {});
        }
        var out = new Uint8Array(Math.min(size, limit + 1));
        var at = 0;
        pieces.forEach(function(piece) {
          var part = piece.subarray(0, out.length - at);
          out.set(part, at);
          at += part.length;
        });
        return {bytes: out, tooLarge: tooLarge};
      }, function() {
        return Promise.all([settled(wrote), settled(closed)]).then(function(done) {
          throw {cut: done[0] && !done[1]};
        });
      });
    },

    // Calls the game's `fn` with `bytes` copied into its memory; the result is what `fn` left
    // at kerbo2_link_result (bytes) or the error line, as {bytes} or {error}.
    withBytes: function(fn, bytes) {
      var at = _malloc(Math.max(1, bytes.length));
      if (!at) return {error: 'too large for this page'};
      HEAPU8.set(bytes, at);
      var size = fn(at, bytes.length);
      _free(at);
      if (size < 0) return {error: UTF8ToString(_kerbo2_link_error())};
      return {bytes: HEAPU8.slice(_kerbo2_link_result(), _kerbo2_link_result() + size)};
    },

    // The link (`#run=DATA`) of a script's bytes: a promise.
    linkOf: function(script) {
      var L = Kerbo2Link;
      var packed = L.withBytes(_kerbo2_link_pack, script);
      if (packed.error) return Promise.reject(new Error(packed.error));
      return L.through(new CompressionStream('deflate'), packed.bytes, Infinity)
          .then(function(out) {
            var link = L.withBytes(_kerbo2_link_of_deflated, out.bytes);
            return new TextDecoder().decode(link.bytes);
          });
    },

    // The script a link carries (the address, or its part from `#run=`): a promise of its
    // bytes, or of one line saying why it is no run.
    scriptOf: function(text) {
      var L = Kerbo2Link;
      var link = L.withBytes(_kerbo2_link_deflated, new TextEncoder().encode(text));
      if (link.error) return Promise.reject(new Error(link.error));
      var inflate;
      try {
        inflate = new DecompressionStream('deflate');
      } catch (e) {
        return Promise.reject(new Error('this browser cannot unpack a link'));
      }
      return L.through(inflate, link.bytes, _kerbo2_link_most_packed()).then(function(out) {
        if (out.tooLarge) throw new Error(UTF8ToString(_kerbo2_link_too_large_message()));
        var script = L.withBytes(_kerbo2_link_unpack, out.bytes);
        if (script.error) throw new Error(script.error);
        return script.bytes;
      }, function(failed) {
        // The stream ends early (a link cut short), or does not check out (altered).
        throw new Error(UTF8ToString(failed && failed.cut ? _kerbo2_link_cut_message()
                                                      : _kerbo2_link_damaged_message()));
      });
    },
  },
});
