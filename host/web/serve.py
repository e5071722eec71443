#!/usr/bin/python3
"""Serves a built page's folder over HTTP on the loopback interface, with Python's own server.
  python3 host/web/serve.py FOLDER [PORT]   (PORT 0 or none: any free one)

The standard library's server does the protocol, the threads and the files: each file is opened
before its headers go out and closed whatever the browser does to the download. What is ours is
which files it gives: only those that lie in the folder, links followed, never a listing or a
hidden file; their types set here, not by the system's table; nothing kept in a cache, so that a
page built again is the page loaded."""

import argparse
import functools
import http.server
import os
import signal
import socket
import stat
import sys

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.css': 'text/css',
    # Only under its own type may a browser compile the wasm as it arrives.
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.png': 'image/png',
    '.ico': 'image/x-icon',
    '.svg': 'image/svg+xml',
}
# A connection that sends nothing for this long is closed: slow clients hold no thread for ever.
IDLE_SECONDS = 30


class PageHandler(http.server.SimpleHTTPRequestHandler):
    timeout = IDLE_SECONDS

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.realpath(path) == os.path.realpath(self.directory):
            path = os.path.join(path, 'index.html')
        root = os.path.realpath(self.directory)
        real = os.path.realpath(path)
        inside = os.path.relpath(real, root)
        if inside.startswith(os.pardir) or any(part.startswith('.') for part in inside.split(os.sep)):
            self.send_error(404)
            return None
        try:
            f = open(real, 'rb')
        except OSError:
            self.send_error(404)
            return None
        try:
            status = os.fstat(f.fileno())
            if not stat.S_ISREG(status.st_mode):
                f.close()
                self.send_error(404)
                return None
            self.send_response(200)
            self.send_header('Content-Type', TYPES.get(os.path.splitext(real)[1].lower(), 'application/octet-stream'))
            self.send_header('Content-Length', str(status.st_size))
            self.send_header('Cache-Control', 'no-store')
            self.end_headers()
            return f
        except BaseException:
            f.close()
            raise

    def list_directory(self, path):
        self.send_error(404)
        return None

    # Quiet as a file server on the loopback is expected to be: a page's four files, a missing
    # icon, are not news. A fault of the server itself still prints its traceback.
    def log_message(self, format, *args):
        pass


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that gives up on a download (a tab closed, a reload) is not a fault.
        if isinstance(sys.exc_info()[1], (ConnectionError, socket.timeout)):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(prog='host/web/serve.py', description="Serves the demo's page on 127.0.0.1.")
    parser.add_argument('folder', help='a built page: a folder with an index.html')
    parser.add_argument('port', nargs='?', type=int, default=0, help='the port, 0 for any free one')
    arguments = parser.parse_args()
    if not os.path.isfile(os.path.join(arguments.folder, 'index.html')) or not 0 <= arguments.port <= 65535:
        parser.error('a folder with an index.html, and a port from 0 to 65535')
    # Ctrl-C ends the server at once, as the shell's other servers end.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    handler = functools.partial(PageHandler, directory=os.path.abspath(arguments.folder))
    try:
        server = PageServer(('127.0.0.1', arguments.port), handler)
    except OSError as error:
        sys.exit(f'cannot serve {arguments.folder}: {error.strerror or error}')
    print(f"the demo's page: http://127.0.0.1:{server.server_address[1]}/  (Ctrl-C ends)", flush=True)
    server.serve_forever()


main()
