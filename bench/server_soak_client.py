#!/usr/bin/env python3
"""STOMP-over-WebSocket and short-lived HTTP load for bench/server_soak.sh.

Runs until --seconds have passed: --stomp client threads, each connecting to /chat, subscribing
to a few shared topics, sending and reading messages, and reconnecting every few hundred frames
(now and then with a malformed frame, so the ERROR path is exercised too); and --http threads
each sending one request per new connection (a mix of good and refused ones). Only loopback
addresses are accepted. Prints one summary line at the end.
"""
import argparse
import base64
import os
import random
import socket
import struct
import sys
import threading
import time

TOPICS = [f"/topic/room-{i}" for i in range(5)]


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.values = {"ws_connections": 0, "sent": 0, "received": 0, "errors_expected": 0,
                       "http_requests": 0, "failures": 0}

    def add(self, key, n=1):
        with self.lock:
            self.values[key] += n


def ws_connect(host, port, timeout):
    sock = socket.create_connection((host, port), timeout=timeout)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f"GET /chat HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n").encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = sock.recv(4096)
        if not chunk:
            raise ConnectionError("closed during the handshake")
        head += chunk
        if len(head) > 16384:
            raise ConnectionError("handshake answer too long")
    if not head.startswith(b"HTTP/1.1 101"):
        raise ConnectionError(head.split(b"\r\n", 1)[0].decode(errors="replace"))
    rest = head.split(b"\r\n\r\n", 1)[1]
    return sock, rest


def ws_send(sock, payload, opcode=1):
    mask = os.urandom(4)
    n = len(payload)
    if n < 126:
        header = struct.pack("!BB", 0x80 | opcode, 0x80 | n)
    elif n < 65536:
        header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, n)
    else:
        header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n)
    masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    sock.sendall(header + mask + masked)


class WsReader:
    """Reads whole frames; answers pings; returns text payloads."""

    def __init__(self, sock, pending):
        self.sock = sock
        self.buf = bytearray(pending)

    def _need(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buf += chunk

    def read(self):
        """The next text payload, or None for a close frame."""
        while True:
            self._need(2)
            b0, b1 = self.buf[0], self.buf[1]
            n = b1 & 0x7F
            off = 2
            if n == 126:
                self._need(4)
                n = struct.unpack("!H", self.buf[2:4])[0]
                off = 4
            elif n == 127:
                self._need(10)
                n = struct.unpack("!Q", self.buf[2:10])[0]
                off = 10
            self._need(off + n)
            payload = bytes(self.buf[off:off + n])
            del self.buf[:off + n]
            opcode = b0 & 0x0F
            if opcode == 9:
                ws_send(self.sock, payload, opcode=10)
                continue
            if opcode == 8:
                return None
            if opcode in (1, 2, 0):
                return payload


def frame(command, headers, body=b""):
    lines = command + "\n" + "".join(f"{k}:{v}\n" for k, v in headers) + "\n"
    return lines.encode() + body + b"\0"


def stomp_worker(args, counters, deadline, index):
    rng = random.Random(index)
    generation = 0
    while time.monotonic() < deadline:
        generation += 1
        sock = None
        try:
            sock, rest = ws_connect(args.host, args.port, 5)
            counters.add("ws_connections")
            reader = WsReader(sock, rest)
            ws_send(sock, frame("CONNECT", [("accept-version", "1.2"), ("host", "")]))
            if not (reader.read() or b"").startswith(b"CONNECTED"):
                raise ConnectionError("no CONNECTED")
            mine = rng.sample(TOPICS, 2)
            for i, topic in enumerate(mine):
                ws_send(sock, frame("SUBSCRIBE", [("id", f"s{i}"), ("destination", topic)]))
            if rng.random() < 0.05:
                # A malformed frame: the server answers ERROR and closes.
                ws_send(sock, frame("SUBSCRIBE", [("destination", "/topic/x")]))
                while True:
                    payload = reader.read()
                    if payload is None or payload.startswith(b"ERROR"):
                        break
                counters.add("errors_expected")
                continue
            sock.settimeout(0.02)
            for n in range(300):
                if time.monotonic() >= deadline:
                    break
                body = (f"g{generation} n{n} " + "x" * rng.randint(16, 400)).encode()
                ws_send(sock, frame("SEND", [("destination", rng.choice(TOPICS)),
                                             ("content-type", "text/plain"),
                                             ("content-length", str(len(body)))], body))
                counters.add("sent")
                try:
                    while True:
                        payload = reader.read()
                        if payload is None:
                            raise ConnectionError("closed by the server")
                        counters.add("received")
                except socket.timeout:
                    pass
            sock.settimeout(5)
            ws_send(sock, frame("DISCONNECT", [("receipt", "bye")]))
            while True:
                payload = reader.read()
                if payload is None or payload.startswith(b"RECEIPT"):
                    break
        except (OSError, ConnectionError) as e:
            counters.add("failures")
            if args.verbose:
                print(f"stomp worker {index}: {e}", file=sys.stderr)
            time.sleep(0.1)
        finally:
            if sock is not None:
                sock.close()


HTTP_REQUESTS = [
    b"GET /api/highScore HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    b"GET /api/heartBeat?playerId=1&roomId=0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    b"GET /api/logVelmor?data=soak%20console%20line HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    b"GET /api/nothing HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /api/heartBeat?playerId=x&playerId=y HTTP/1.1\r\nHost: x\r\n\r\n",
    b"BROKEN\r\n\r\n",
]


def http_worker(args, counters, deadline, index):
    rng = random.Random(1000 + index)
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((args.host, args.port), timeout=5) as sock:
                sock.sendall(rng.choice(HTTP_REQUESTS))
                while sock.recv(65536):
                    pass
            counters.add("http_requests")
        except OSError as e:
            counters.add("failures")
            if args.verbose:
                print(f"http worker {index}: {e}", file=sys.stderr)
        time.sleep(0.01)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--stomp", type=int, default=20)
    p.add_argument("--http", type=int, default=4)
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    if args.host not in ("127.0.0.1", "::1", "localhost"):
        sys.exit("soak client: loopback only")
    if not 0 < args.seconds <= 24 * 3600:
        sys.exit("soak client: --seconds must be within a day")
    counters = Counters()
    deadline = time.monotonic() + args.seconds
    threads = [threading.Thread(target=stomp_worker, args=(args, counters, deadline, i), daemon=True)
               for i in range(args.stomp)]
    threads += [threading.Thread(target=http_worker, args=(args, counters, deadline, i), daemon=True)
                for i in range(args.http)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=max(0.0, deadline - time.monotonic()) + 30)
    v = counters.values
    print("STOMP_HTTP_LOAD " + " ".join(f"{k}={v[k]}" for k in sorted(v)))


if __name__ == "__main__":
    main()
