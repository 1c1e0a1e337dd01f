#!/usr/bin/env python3
"""The device-sync host as real clients see it.

Starts the test host (tests/support/sync_test_host.cpp) on 127.0.0.1 and holds
curl, wget, Python's http.client and urllib, and a bare socket against it: a
table of cases per client, each one request or a short exchange on one
connection. A client that is not installed is skipped. Ends with the line
"N passed, N failed" and a non-zero exit when any case failed.

    sync_clients.py <path of ravelto_sync_test_host>
"""

import email.utils
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

TIMEOUT = 30  # seconds for any one client call: a loaded machine is slow, never this slow


class Host:
    def __init__(self, program):
        # Started with its input a pipe: it ends when this script lets go of it.
        self.process = subprocess.Popen([program, "--lifetime", "280"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        port, self.code, self.photo, self.missing = self.process.stdout.readline().split()
        self.port = int(port)
        self.base = "http://127.0.0.1:%d" % self.port

    def url(self, path, code=None):
        return "%s%s?code=%s" % (self.base, path, self.code if code is None else code)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=TIMEOUT)


def run(args, data=None):
    """A client program's exit status, standard output and error (bytes)."""
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    done = subprocess.run(args, input=data, capture_output=True, timeout=TIMEOUT, env=env)
    return done.returncode, done.stdout, done.stderr


def answers(raw, heads=()):
    """The answers in what came over a connection: (status, headers, body) each."""
    out = []
    finals = 0
    while b"\r\n\r\n" in raw and raw.startswith(b"HTTP/1.1 "):
        head, raw = raw.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0][9:12])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = 0
        if status >= 200:
            if not (finals < len(heads) and heads[finals]):
                length = int(headers.get("content-length", "0"))
            finals += 1
        out.append((status, headers, raw[:length]))
        raw = raw[length:]
    return out


def exchange(host, data, expect_close=True):
    """Bytes to the host on one connection; what came back until it closed
    (or, when it stays open, until nothing came for a second)."""
    with socket.create_connection(("127.0.0.1", host.port), timeout=TIMEOUT) as s:
        s.sendall(data)
        got = b""
        if not expect_close:
            s.settimeout(1)
        try:
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                got += piece
        except socket.timeout:
            pass
    return got


def dated(value):
    """Whether a Date header is an HTTP date of GMT."""
    try:
        return email.utils.parsedate_to_datetime(value) is not None and value.endswith(" GMT")
    except (TypeError, ValueError):
        return False


# ---- curl

def curl_cases(host, folder):
    if not shutil.which("curl"):
        return None
    big = os.path.join(folder, "big.bin")
    with open(big, "wb") as f:
        f.write(b"x" * 200000)
    small = os.path.join(folder, "small.bin")
    with open(small, "wb") as f:
        f.write(b"uploaded by curl")
    base = ["curl", "-sS", "--noproxy", "*", "--max-time", str(TIMEOUT)]

    def document():
        code, out, err = run(base + ["-D", "-", host.url("/sync")])
        head, _, body = out.partition(b"\r\n\r\n")
        assert code == 0, err
        assert head.startswith(b"HTTP/1.1 200"), head
        assert b"\r\nContent-Type: application/json; charset=utf-8" in head, head
        date = [l for l in head.decode().split("\r\n") if l.lower().startswith("date:")]
        assert date and dated(date[0][5:].strip()), head
        assert body.startswith(b"{") and b'"app"' in body, body[:80]

    def head_then_get():
        # One connection: the HEAD answer carries no body, so curl reads the GET's whole.
        photo = host.url("/file/" + host.photo)
        code, out, err = run(base + ["-v", "-I", photo, "--next", "-sS", "--noproxy", "*", photo])
        assert code == 0, err
        assert b"Excess" not in err, err
        assert b"Re-using existing connection" in err or b"Reusing existing connection" in err, err
        assert out.endswith(b"photo bytes"), out
        assert b"Content-Length: 11" in out, out

    def wrong_code():
        code, out, err = run(base + ["-w", "%{http_code}", host.url("/sync", "000000")])
        assert out == b"invalid code403", out
        assert code == 0, err

    def through_a_proxy():
        # Sent as an absolute target, as to any proxy.
        code, out, err = run(["curl", "-sS", "--max-time", str(TIMEOUT), "-x", host.base, "-w", "%{http_code}",
                              host.url("/file/" + host.photo)])
        assert code == 0, err
        assert out == b"photo bytes200", out

    def expect_for_a_photo_it_has():
        # Answered at once, before curl's wait for "100 Continue" runs out and with its body unsent.
        code, out, err = run(base + ["-v", "--expect100-timeout", "20", "-H", "Expect: 100-continue",
                                     "--data-binary", "@" + big, host.url("/file/" + host.photo)])
        assert code == 0, err
        assert out == b'{"ok":true,"skipped":true}', out
        assert b"HTTP/1.1 100 Continue" not in err, err
        assert b"upload completely sent off" not in err, err

    def expect_for_a_photo_it_lacks():
        code, out, err = run(base + ["-v", "-H", "Expect: 100-continue", "--data-binary", "@" + small,
                                     host.url("/file/" + host.missing)])
        assert code == 0, err
        assert b"HTTP/1.1 100 Continue" in err, err
        assert out == b'{"ok":true}', out
        code, out, err = run(base + [host.url("/file/" + host.missing)])
        assert out == b"uploaded by curl", out

    def unknown_photo_put_and_delete():
        for method in ("PUT", "DELETE"):
            code, out, err = run(base + ["-X", method, "-w", "%{http_code}", host.url("/file/unknown")])
            assert out == b"unknown attachment404", (method, out)

    def http10_and_keep_alive():
        photo = host.url("/file/" + host.photo)
        code, out, err = run(base + ["--http1.0", photo])
        assert out == b"photo bytes", out
        code, out, err = run(base + ["-v", photo, "--next", "-sS", "--noproxy", "*", photo])
        assert out == b"photo bytesphoto bytes", out
        assert b"Re-using existing connection" in err or b"Reusing existing connection" in err, err

    return [document, head_then_get, wrong_code, through_a_proxy, expect_for_a_photo_it_has,
            expect_for_a_photo_it_lacks, unknown_photo_put_and_delete, http10_and_keep_alive]


# ---- wget

def wget_cases(host, folder):
    if not shutil.which("wget"):
        return None
    base = ["wget", "-q", "--no-proxy", "--tries=1", "--timeout=%d" % TIMEOUT, "-O", "-"]

    def document():
        code, out, err = run(base + [host.url("/sync")])
        assert code == 0, err
        assert out.startswith(b"{") and b'"app"' in out, out[:80]

    def wrong_code():
        code, out, err = run(["wget", "--no-proxy", "--tries=1", "-S", "-O", "-", host.url("/sync", "000000")])
        assert code == 8, (code, err)  # the server answered with an error
        assert b"403 Forbidden" in err, err

    def spider_heads():
        # wget --spider asks with HEAD, then reads nothing more.
        code, out, err = run(["wget", "--no-proxy", "--tries=1", "--spider", "-S", host.url("/file/" + host.photo)])
        assert code == 0, err
        assert b"HTTP/1.1 200 OK" in err and b"Content-Length: 11" in err, err

    def through_a_proxy():
        code, out, err = run(["wget", "-q", "--tries=1", "-e", "use_proxy=yes", "-e",
                              "http_proxy=" + host.base, "-O", "-", host.url("/file/" + host.photo)])
        assert code == 0, err
        assert out == b"photo bytes", out

    def photo_it_has():
        path = os.path.join(folder, "wget.bin")
        with open(path, "wb") as f:
            f.write(b"other bytes")
        code, out, err = run(base + ["--post-file=" + path, host.url("/file/" + host.photo)])
        assert code == 0, err
        assert out == b'{"ok":true,"skipped":true}', out

    def unknown_photo_delete():
        code, out, err = run(["wget", "--no-proxy", "--tries=1", "-S", "--method=DELETE", "--content-on-error",
                              "-O", "-", host.url("/file/unknown")])
        assert out == b"unknown attachment", out
        assert b"404 Not Found" in err, err

    return [document, wrong_code, spider_heads, through_a_proxy, photo_it_has, unknown_photo_delete]


# ---- http.client

def http_client_cases(host, folder):
    def connection():
        return http.client.HTTPConnection("127.0.0.1", host.port, timeout=TIMEOUT)

    def head_then_get():
        c = connection()
        c.request("HEAD", "/file/%s?code=%s" % (host.photo, host.code))
        r = c.getresponse()
        assert r.status == 200 and r.getheader("Content-Length") == "11", r.status
        assert r.read() == b""
        first = c.sock
        c.request("GET", "/file/%s?code=%s" % (host.photo, host.code))
        r = c.getresponse()
        assert r.status == 200 and r.read() == b"photo bytes"
        assert c.sock is first  # the same connection
        assert dated(r.getheader("Date")), r.getheader("Date")
        c.close()

    def head_of_the_document():
        c = connection()
        c.request("HEAD", "/sync?code=" + host.code)
        r = c.getresponse()
        assert r.status == 200 and r.read() == b""
        assert r.getheader("Content-Type") == "application/json; charset=utf-8"
        c.request("GET", "/file/unknown?code=" + host.code)
        r = c.getresponse()
        assert r.status == 404 and r.read() == b"unknown attachment"
        c.close()

    def without_host():
        c = connection()
        c.putrequest("GET", "/sync?code=" + host.code, skip_host=True)
        c.endheaders()
        r = c.getresponse()
        assert r.status == 400 and r.read() == b"Bad Request", r.status
        c.close()

    def two_hosts():
        c = connection()
        c.putrequest("GET", "/sync?code=" + host.code, skip_host=True)
        c.putheader("Host", "127.0.0.1")
        c.putheader("Host", "127.0.0.1")
        c.endheaders()
        r = c.getresponse()
        assert r.status == 400, r.status
        c.close()

    def absolute_target():
        c = connection()
        c.request("GET", host.url("/file/" + host.photo))
        r = c.getresponse()
        assert r.status == 200 and r.read() == b"photo bytes"
        c.close()

    def expect_for_a_photo_it_has():
        # http.client cannot wait for "100 Continue": the head goes alone and
        # the answer must come without the body ever being sent.
        c = connection()
        c.putrequest("POST", "/file/%s?code=%s" % (host.photo, host.code))
        c.putheader("Content-Length", "100000")
        c.putheader("Expect", "100-continue")
        c.endheaders()
        r = c.getresponse()
        assert r.status == 200 and r.read() == b'{"ok":true,"skipped":true}', r.status
        assert r.getheader("Connection") == "close"
        c.close()

    def pipelined():
        c = connection()
        c.request("GET", "/file/unknown?code=" + host.code)
        r = c.getresponse()
        assert r.status == 404 and r.read() == b"unknown attachment"
        c.request("GET", "/sync?code=" + host.code)
        r = c.getresponse()
        assert r.status == 200 and r.read().startswith(b"{")
        c.close()

    return [head_then_get, head_of_the_document, without_host, two_hosts, absolute_target,
            expect_for_a_photo_it_has, pipelined]


# ---- urllib

def urllib_cases(host, folder):
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    proxied = urllib.request.build_opener(urllib.request.ProxyHandler({"http": host.base}))

    def document():
        with direct.open(host.url("/sync"), timeout=TIMEOUT) as r:
            assert r.status == 200
            assert r.headers["Content-Type"] == "application/json; charset=utf-8"
            assert dated(r.headers["Date"]), r.headers["Date"]
            assert r.read().startswith(b"{")

    def wrong_code():
        try:
            direct.open(host.url("/sync", "1"), timeout=TIMEOUT)
            raise AssertionError("answered")
        except urllib.error.HTTPError as e:
            assert e.code == 403 and e.read() == b"invalid code", e.code

    def through_a_proxy():
        with proxied.open(host.url("/file/" + host.photo), timeout=TIMEOUT) as r:
            assert r.status == 200 and r.read() == b"photo bytes"

    def head():
        request = urllib.request.Request(host.url("/file/" + host.photo), method="HEAD")
        with direct.open(request, timeout=TIMEOUT) as r:
            assert r.status == 200 and r.headers["Content-Length"] == "11"
            assert r.read() == b""

    def photo_it_has():
        request = urllib.request.Request(host.url("/file/" + host.photo), data=b"other bytes", method="POST")
        with direct.open(request, timeout=TIMEOUT) as r:
            assert r.read() == b'{"ok":true,"skipped":true}'

    def unknown_photo_put():
        request = urllib.request.Request(host.url("/file/unknown"), data=b"", method="PUT")
        try:
            direct.open(request, timeout=TIMEOUT)
            raise AssertionError("answered")
        except urllib.error.HTTPError as e:
            assert e.code == 404 and e.read() == b"unknown attachment", e.code

    return [document, wrong_code, through_a_proxy, head, photo_it_has, unknown_photo_put]


# ---- a bare socket: what no client above sends

def socket_cases(host, folder):
    photo = ("/file/%s?code=%s" % (host.photo, host.code)).encode()

    def versions():
        a = answers(exchange(host, b"GET " + photo + b" HTTP/1.2\r\nHost: x\r\nConnection: close\r\n\r\n"))
        assert [(s, b) for s, _, b in a] == [(200, b"photo bytes")], a
        a = answers(exchange(host, b"GET " + photo + b" HTTP/2.0\r\nHost: x\r\n\r\n"))
        assert [s for s, _, _ in a] == [505], a
        a = answers(exchange(host, b"GET " + photo + b" HTTP/1.0\r\n\r\n"))
        assert [(s, b) for s, _, b in a] == [(200, b"photo bytes")], a

    def head_pipelined_with_gets():
        raw = exchange(host, b"HEAD " + photo + b" HTTP/1.1\r\nHost: x\r\n\r\n" +
                       b"GET " + photo + b" HTTP/1.1\r\nHost: x\r\n\r\n" +
                       b"HEAD " + photo + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        a = answers(raw, heads=(True, False, True))
        assert [(s, b) for s, _, b in a] == [(200, b""), (200, b"photo bytes"), (200, b"")], raw
        assert raw.endswith(b"\r\n\r\n"), raw  # nothing after the last head
        assert all(dated(h.get("date")) for _, h, _ in a), a

    return [versions, head_pipelined_with_gets]


def main():
    program = sys.argv[1]
    host = Host(program)
    passed = failed = 0
    try:
        with tempfile.TemporaryDirectory() as folder:
            for client, make in (("curl", curl_cases), ("wget", wget_cases), ("http.client", http_client_cases),
                                 ("urllib", urllib_cases), ("socket", socket_cases)):
                cases = make(host, folder)
                if cases is None:
                    print("%s: not installed, skipped" % client)
                    continue
                for case in cases:
                    try:
                        case()
                        passed += 1
                        print("ok     %s: %s" % (client, case.__name__))
                    except Exception as e:  # one case's failure, told with what it saw
                        failed += 1
                        print("FAILED %s: %s: %r" % (client, case.__name__, e))
    finally:
        host.stop()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
