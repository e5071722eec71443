#!/usr/bin/python3
"""The page's server against what a browser and a changing folder do to it: downloads cut off
half way leave no file open behind them (under a limit of 200 descriptors, 300 of them), a file
that comes and goes while it is asked for is served whole or not found and the server goes on,
and nothing outside the folder is served, through a link or a way up. Also the headers the page
needs: each file's type, the wasm's among them, and nothing kept in a cache.
  tests/web/serve_test.py [SERVER COMMAND...]   (by default python3 host/web/serve.py)
The server is given FOLDER PORT and must say the address it serves on its first line."""

import http.client
import os
import re
import resource
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = sys.argv[1:] or [sys.executable, os.path.join(ROOT, 'host', 'web', 'serve.py')]
# Far more than any socket buffers between the two ends: a download cut off is cut off half way.
BIG_BYTES = 32 << 20
DESCRIPTOR_LIMIT = 200
ABORTED = 300
# A server that closes what it opened may still be closing the last few when counted.
SPARE_DESCRIPTORS = 8

failures = []


def check(what, ok, detail=''):
    print(('ok    ' if ok else 'FAIL  ') + what + (f': {detail}' if detail and not ok else ''), flush=True)
    if not ok:
        failures.append(what)


def start(folder):
    def limited():
        resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT))
    server = subprocess.Popen(SERVER + [folder, '0'], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=limited, text=True)
    line = server.stdout.readline()
    found = re.search(r'http://127\.0\.0\.1:(\d+)/', line)
    if not found:
        server.kill()
        sys.exit(f'the server said no address: {line!r} {server.stderr.read()!r}')
    return server, int(found.group(1))


def get(port, name, method='GET'):
    """(status, headers, body), or None when the server did not answer."""
    try:
        connection = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
        connection.request(method, name)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response.status, {k.lower(): v for k, v in response.getheaders()}, body
    except (OSError, http.client.HTTPException):
        return None


def open_descriptors(pid):
    try:
        return len(os.listdir(f'/proc/{pid}/fd'))
    except OSError:
        return 0


def abort_download(port):
    """Asks for the big file, takes a little of it and drops the connection as a closed tab does."""
    s = socket.create_connection(('127.0.0.1', port), timeout=10)
    s.sendall(b'GET /big.data HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n')
    try:
        s.recv(65536)
    except OSError:
        pass
    # A reset, not an orderly close: the browser's way of giving up on a download.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    s.close()


def aborted_downloads(server, port):
    status = get(port, '/index.html')
    before = open_descriptors(server.pid)
    for _ in range(ABORTED):
        if server.poll() is not None:
            break
        try:
            abort_download(port)
        except OSError:
            pass
    after = before + DESCRIPTOR_LIMIT
    for _ in range(50):
        if server.poll() is not None:
            break
        after = open_descriptors(server.pid)
        if after <= before + SPARE_DESCRIPTORS:
            break
        time.sleep(0.1)
    check('the page is served', status is not None and status[0] == 200)
    check(f'{ABORTED} downloads cut off leave no descriptor open', server.poll() is None and after <= before + SPARE_DESCRIPTORS,
          f'{before} open before, {after} after' if server.poll() is None else f'the server ended with {server.returncode}')
    again = get(port, '/index.html')
    check('the page is served after them', again is not None and again[0] == 200)


def file_that_comes_and_goes(server, port, folder):
    name = os.path.join(folder, 'flicker.js')
    content = b'// a file rewritten and removed while it is asked for\n' * 2000
    stop = threading.Event()

    def flicker():
        while not stop.is_set():
            try:
                with open(name + '.new', 'wb') as f:
                    f.write(content)
                os.replace(name + '.new', name)
                os.remove(name)
            except OSError:
                pass

    flickering = threading.Thread(target=flicker)
    flickering.start()
    answers = {}
    wrong = None
    try:
        for _ in range(600):
            answer = get(port, '/flicker.js')
            key = 'none' if answer is None else answer[0]
            answers[key] = answers.get(key, 0) + 1
            if answer is None or answer[0] not in (200, 404) or (answer[0] == 200 and answer[2] != content):
                wrong = 'no answer' if answer is None else f'{answer[0]} with {len(answer[2])} bytes'
                if server.poll() is not None:
                    break
    finally:
        stop.set()
        flickering.join()
    check('a file that comes and goes is served whole or not found', wrong is None, f'{wrong}; answers {answers}')
    check('the server goes on after it', server.poll() is None and (get(port, '/index.html') or [0])[0] == 200,
          f'the server ended with {server.returncode}' if server.poll() is not None else 'the page was not served')


def nothing_outside(server, port, folder, secret):
    outside = open(secret, 'rb').read()
    for what, name in [('a link out of the folder', '/out.txt'),
                       ('a link to a folder outside', '/elsewhere/secret.txt'),
                       ('a way up', '/../secret.txt'),
                       ('a way up written in escapes', '/%2e%2e/secret.txt'),
                       ('a way up with its slash escaped', '/..%2fsecret.txt'),
                       ('a hidden file', '/.hidden'),
                       ('a folder', '/sub/')]:
        answer = get(port, name)
        check(f'{what} is not served', answer is not None and answer[0] in (403, 404) and outside not in answer[2]
              and b'hidden' not in answer[2], 'no answer' if answer is None else f'{answer[0]}')
    inside = get(port, '/inside.js')
    check('a link to a file inside the folder is served', inside is not None and inside[0] == 200
          and inside[2] == open(os.path.join(folder, 'index.html'), 'rb').read())


def headers(port):
    for name, kind in [('/', 'text/html'), ('/index.html', 'text/html'), ('/demo.js', 'text/javascript'),
                       ('/demo.wasm', 'application/wasm'), ('/big.data', 'application/octet-stream'),
                       ('/player.css', 'text/css')]:
        answer = get(port, name, 'HEAD')
        ok = answer is not None and answer[0] == 200 and answer[1].get('content-type', '').split(';')[0] == kind
        check(f'{name} is {kind}', ok, 'no answer' if answer is None else f'{answer[0]} {answer[1].get("content-type")}')
        cache = answer[1].get('cache-control', '') if answer else ''
        check(f'{name} is not kept in a cache', 'no-store' in cache or 'no-cache' in cache, cache)
    wasm = get(port, '/demo.wasm')
    check('the wasm comes whole', wasm is not None and wasm[2] == b'\0asm\1\0\0\0')
    posted = get(port, '/index.html', 'POST')
    check('a POST is refused', posted is not None and posted[0] in (405, 501))


def main():
    scratch = tempfile.mkdtemp(prefix='serve_test_')
    try:
        folder = os.path.join(scratch, 'page')
        os.makedirs(os.path.join(folder, 'sub'))
        os.makedirs(os.path.join(scratch, 'elsewhere'))
        secret = os.path.join(scratch, 'secret.txt')
        with open(secret, 'wb') as f:
            f.write(b'a file beside the folder that the server must never give out\n')
        shutil.copy(secret, os.path.join(scratch, 'elsewhere', 'secret.txt'))
        with open(os.path.join(folder, 'index.html'), 'wb') as f:
            f.write(b'<!doctype html><title>page</title>\n')
        with open(os.path.join(folder, 'demo.js'), 'wb') as f:
            f.write(b'// the script\n')
        with open(os.path.join(folder, 'demo.wasm'), 'wb') as f:
            f.write(b'\0asm\1\0\0\0')
        with open(os.path.join(folder, 'player.css'), 'wb') as f:
            f.write(b'body { margin: 0; }\n')
        with open(os.path.join(folder, '.hidden'), 'wb') as f:
            f.write(b'hidden\n')
        with open(os.path.join(folder, 'big.data'), 'wb') as f:
            f.truncate(BIG_BYTES)
        os.symlink(secret, os.path.join(folder, 'out.txt'))
        os.symlink(os.path.join(scratch, 'elsewhere'), os.path.join(folder, 'elsewhere'))
        os.symlink('index.html', os.path.join(folder, 'inside.js'))

        # Each on a server of its own: one that died of a case fails that case alone.
        for case in [lambda server, port: headers(port),
                     lambda server, port: nothing_outside(server, port, folder, secret),
                     lambda server, port: file_that_comes_and_goes(server, port, folder),
                     aborted_downloads]:
            server, port = start(folder)
            try:
                case(server, port)
            finally:
                if server.poll() is None:
                    server.kill()
                server.wait()
                said = server.stderr.read()
                if said:
                    print('the server said:\n' + said[-2000:])
    finally:
        shutil.rmtree(scratch)
    if failures:
        print(f'{len(failures)} failed')
        sys.exit(1)


main()
