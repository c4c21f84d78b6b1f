#!/usr/bin/env python3
"""Serves the web page (a folder) on 127.0.0.1 at a free port until Ctrl+C.

Usage: serve.py [--js-max-age SECONDS] SITE_DIR
Only this machine can reach it; every file is served from SITE_DIR alone.
A file with a gzipped copy beside it (NAME.gz, as the build writes them) is
sent compressed to a browser that accepts gzip. Files carry Last-Modified and
no Cache-Control, as many servers send them; --js-max-age adds
"Cache-Control: max-age=SECONDS" to .js files, as some servers are set up to,
to try the page behind such a server.
"""

import argparse
import email.utils
import functools
import http.server
import os


def accepts_gzip(header):
    """Whether an Accept-Encoding header value admits gzip (RFC 9110 12.5.3)."""
    weights = {}
    for item in (header or "").split(","):
        name, _, params = item.strip().partition(";")
        name = name.strip().lower()
        if not name:
            continue
        weight = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        weights[name] = weight
    if "gzip" in weights:
        return weights["gzip"] > 0
    return weights.get("*", 0) > 0


class Handler(http.server.SimpleHTTPRequestHandler):
    js_max_age = None
    # Whether the file being answered also exists compressed: then caches
    # must keep its answers apart by Accept-Encoding.
    packed = False

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass

    def end_headers(self):
        path = self.path.split("?", 1)[0]
        if self.js_max_age is not None and path.endswith(".js"):
            self.send_header("Cache-Control", f"max-age={self.js_max_age}")
        if self.packed:
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        self.packed = False
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            index = os.path.join(path, "index.html")
            # The folder itself is handled as it always is (its redirect to
            # NAME/ included); only its page gets the compressed copy.
            if not self.path.split("?", 1)[0].endswith("/") or not os.path.isfile(index):
                return super().send_head()
            path = index
        packed = path + ".gz"
        if not os.path.isfile(path) or not os.path.isfile(packed):
            return super().send_head()
        self.packed = True
        if not accepts_gzip(self.headers.get("Accept-Encoding")):
            return super().send_head()
        try:
            stream = open(packed, "rb")  # pylint: disable=consider-using-with
        except OSError:
            return super().send_head()
        stat = os.fstat(stream.fileno())
        modified = os.stat(path).st_mtime
        since = self.headers.get("If-Modified-Since")
        if since and not self.headers.get("If-None-Match"):
            try:
                if int(modified) <= email.utils.parsedate_to_datetime(since).timestamp():
                    stream.close()
                    self.send_response(304)
                    self.end_headers()
                    return None
            except (TypeError, ValueError, OverflowError, IndexError):
                pass
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Last-Modified", self.date_time_string(modified))
        self.end_headers()
        return stream


def main():
    parser = argparse.ArgumentParser(description="Serves the web page on 127.0.0.1.")
    parser.add_argument("--js-max-age", type=int, metavar="SECONDS",
                        help='send "Cache-Control: max-age=SECONDS" with .js files')
    parser.add_argument("site", metavar="SITE_DIR")
    args = parser.parse_args()
    if not os.path.isdir(args.site):
        parser.error(f"{args.site} is not a folder")
    handler = functools.partial(type("SiteHandler", (Handler,), {"js_max_age": args.js_max_age}),
                                directory=args.site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(f"flackershow: the page is at http://127.0.0.1:{server.server_port}/ "
              "(Ctrl+C stops the server)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            print()


if __name__ == "__main__":
    main()
