"""Serves a folder on 127.0.0.1 for the browser version of the game: only loopback, only GET
and HEAD, no folder listings, the files' own types, and every file asked again of the server
before a cached copy is used (by its time of change), so that a rebuilt page is what loads and
an unchanged one is not sent twice (the page's service worker keeps the same files).
Usage: python3 web_server.py FOLDER [PORT]   (PORT 0, absent or taken: a free one)"""

import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".txt": "text/plain; charset=utf-8",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404)
        return None

    def log_message(self, format, *args):
        pass


def serve(folder, port=0, handler_class=Handler):
    """Returns a server bound to 127.0.0.1 (not yet serving); its port is server_address[1]."""
    handler = functools.partial(handler_class, directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


if __name__ == "__main__":
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    try:
        server = serve(folder, port)
    except OSError:
        server = serve(folder, 0)
    print(f"KERBO 2 in the browser: http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
