#!/usr/bin/env python3
"""Puts zarkel-lookupd under the two loads a shared service must bear and prints the figures.

  serve_pressure.py LOOKUPD plans [CLIENTS] [MIB]   clients that send a plan body and stall:
                                                    the service's peak RSS and the answers
  serve_pressure.py LOOKUPD peers [HELD]            127.0.0.1 holds HELD pending connections
                                                    while 127.0.0.2 asks: the other's wait
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_service(lookupd, folder):
    port = free_port()
    env = dict(os.environ, XDG_CACHE_HOME=folder, XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder)
    service = subprocess.Popen([lookupd, "--listen", f"127.0.0.1:{port}"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return service, port
        except OSError:
            time.sleep(0.05)
    service.kill()
    sys.exit("the service did not listen")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def first_line(sock, within):
    sock.settimeout(within)
    try:
        data = sock.recv(200)
    except (socket.timeout, OSError):
        return "<none>"
    return data.split(b"\r\n", 1)[0].decode("latin-1") if data else "<closed>"


def plans(lookupd, clients, mib):
    length = mib * 1024 * 1024
    with tempfile.TemporaryDirectory() as folder:
        service, port = start_service(lookupd, folder)
        try:
            socks = []
            answers = [None] * clients

            def upload(i):
                s = socket.create_connection(("127.0.0.1", port))
                socks.append(s)
                head = f"POST /plan HTTP/1.1\r\nContent-Length: {length}\r\n\r\n".encode()
                chunk = b"a" * (1024 * 1024)
                try:
                    s.sendall(head)
                    left = length - 1  # the last byte never comes: the upload stalls
                    while left > 0:
                        left -= s.send(chunk[:min(left, len(chunk))])
                except OSError:
                    pass
                answers[i] = first_line(s, 1.0)

            started = time.monotonic()
            threads = [threading.Thread(target=upload, args=(i,)) for i in range(clients)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            sent = time.monotonic() - started
            peak = status_kib(service.pid, "VmHWM")
            now = status_kib(service.pid, "VmRSS")
            print(f"{clients} clients x {mib} MiB, stalled after {sent:.1f} s: "
                  f"peak RSS {peak / 1024:.0f} MiB, RSS now {now / 1024:.0f} MiB")
            tally = {}
            for a in answers:
                tally[a] = tally.get(a, 0) + 1
            for a, n in sorted(tally.items()):
                print(f"  {n:3} x {a}")
            for s in socks:
                s.close()
        finally:
            service.terminate()
            service.wait()


def peers(lookupd, held):
    with tempfile.TemporaryDirectory() as folder:
        service, port = start_service(lookupd, folder)
        try:
            holders = []
            for _ in range(held):
                s = socket.socket()
                s.bind(("127.0.0.1", 0))
                s.connect(("127.0.0.1", port))
                holders.append(s)
            other = socket.socket()
            other.bind(("127.0.0.2", 0))
            started = time.monotonic()
            other.connect(("127.0.0.1", port))
            other.sendall(b"GET /none HTTP/1.0\r\n\r\n")
            line = first_line(other, 30.0)
            waited = time.monotonic() - started
            pending = refused = closed = 0
            for s in holders:
                s.setblocking(False)
                try:
                    data = s.recv(64)
                    refused += 1 if data.startswith(b"HTTP/1.1 503") else 0
                    closed += 0 if data else 1
                except BlockingIOError:
                    pending += 1
                except OSError:
                    closed += 1
            print(f"127.0.0.1 holding {held} connections: 127.0.0.2 answered '{line}' after "
                  f"{waited * 1000:.0f} ms; of the held then {pending} pending, {refused} "
                  f"refused with 503, {closed} closed")
            for s in holders + [other]:
                s.close()
        finally:
            service.terminate()
            service.wait()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    lookupd, mode = sys.argv[1], sys.argv[2]
    if mode == "plans":
        plans(lookupd, int(sys.argv[3]) if len(sys.argv) > 3 else 24,
              int(sys.argv[4]) if len(sys.argv) > 4 else 64)
    elif mode == "peers":
        peers(lookupd, int(sys.argv[3]) if len(sys.argv) > 3 else 4000)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
