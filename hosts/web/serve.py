#!/usr/bin/env python3
"""Serves the web page (a folder) on 127.0.0.1 at a free port until Ctrl+C.

Usage: serve.py SITE_DIR
Only this machine can reach it; every file is served from SITE_DIR alone.
"""

import functools
import http.server
import sys


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: serve.py SITE_DIR")
    handler = functools.partial(QuietHandler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(f"flackershow: the page is at http://127.0.0.1:{server.server_port}/ "
              "(Ctrl+C stops the server)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            print()


if __name__ == "__main__":
    main()
