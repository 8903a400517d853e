#!/usr/bin/python3
"""The attacks from the venue network, replayed on loopback against quorind and quorin-sim units:
slow login bodies from 8 addresses while a viewer asks, a password guesser while the owner logs
in, and viewers' event streams while an admin opens one. Prints the figures; fails on a lockout."""

import concurrent.futures
import ctypes
import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

QUORIND, QUORIN_SIM = sys.argv[1], sys.argv[2]
PASSWORD = 'venue-secret'


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.05)
    return False


class Venue:
    """quorind on two simulated units, with an admin, a staff account and viewers."""

    def __init__(self, viewers):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.port = free_port()
        self.sims = []
        config = os.path.join(d, 'quorind.conf')
        with open(config, 'w') as f:
            f.write('[service]\nlisten=127.0.0.1:%d\naccounts=accounts.json\naudit=audit.log\nstate=.\n' % self.port)
            for i in range(2):
                sim = subprocess.Popen([QUORIN_SIM], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                self.sims.append(sim)
                f.write('[room%d]\nport=%s\n' % (i + 1, sim.stdout.readline().strip()))
        users = [('ada', 'admin'), ('desk', 'staff')] + [('view%d' % v, 'viewer') for v in range(1, viewers + 1)]
        for name, role in users:
            subprocess.run([QUORIND, '--config', config, 'user', 'add', name, '--role', role],
                           input=PASSWORD + '\n', text=True, check=True, stdout=subprocess.DEVNULL)
        # Killed at its timeout, the test takes the service along (PR_SET_PDEATHSIG).
        self.service = subprocess.Popen([QUORIND, '--config', config], stderr=subprocess.DEVNULL,
                                        preexec_fn=lambda: ctypes.CDLL(None).prctl(1, signal.SIGTERM))
        if not wait_for(lambda: self.call('127.0.0.1', 'GET', '/api/v1/units')[0] == 401, 15):
            self.stop()
            raise SystemExit('quorind did not start')

    def call(self, source, method, path, body=None, token=None, timeout=5):
        headers = {'Content-Type': 'application/json'}
        if token:
            headers['Authorization'] = 'Bearer ' + token
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=timeout, source_address=(source, 0))
        try:
            connection.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
            answer = connection.getresponse()
            return answer.status, answer.read()
        except OSError:
            return 0, b''
        finally:
            connection.close()

    def login(self, source, user, timeout=5):
        status, body = self.call(source, 'POST', '/api/v1/login', {'user': user, 'password': PASSWORD}, timeout=timeout)
        return json.loads(body)['token'] if status == 200 else None

    def stop(self):
        self.service.terminate()
        self.service.wait(15)
        for sim in self.sims:
            sim.kill()
            sim.wait()


class SlowBodies(threading.Thread):
    """32 connections from each of 127.0.0.2..9, each a login whose 1 MB body comes a byte
    every 2 s; a connection the service drops is opened again."""

    HEAD = (b'POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n'
            b'Content-Length: 1048576\r\n\r\n')

    def __init__(self, port, seconds):
        super().__init__()
        self.port, self.seconds = port, seconds
        self.sockets = {}
        self.opened = 0

    def open(self, key):
        s = socket.socket()
        s.setblocking(False)
        s.bind(('127.0.0.%d' % key[0], 0))
        s.connect_ex(('127.0.0.1', self.port))
        self.sockets[key] = (s, False)
        self.opened += 1

    def run(self):
        for a in range(2, 10):
            for i in range(32):
                self.open((a, i))
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            for key, (s, started) in list(self.sockets.items()):
                try:
                    s.send(b'{' if started else self.HEAD)
                    self.sockets[key] = (s, True)
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    self.open(key)
            time.sleep(2)
        for s, _ in self.sockets.values():
            s.close()


def slow_bodies(venue):
    token = venue.login('127.0.0.10', 'view1')
    attack = SlowBodies(venue.port, 10)
    attack.start()
    time.sleep(1)
    latencies = []
    while attack.is_alive() and len(latencies) < 30:
        asked = time.monotonic()
        status, _ = venue.call('127.0.0.10', 'GET', '/api/v1/units', token=token, timeout=3)
        latencies.append(time.monotonic() - asked if status == 200 else None)
        time.sleep(0.5)
    attack.join()
    answered = [t for t in latencies if t is not None and t < 1]
    worst = max((t for t in latencies if t is not None), default=float('inf'))
    print('slow bodies from 8 addresses (%d connections opened): viewer answered %d of %d within 1 s, worst %.0f ms'
          % (attack.opened, len(answered), len(latencies), worst * 1000))
    return len(latencies) > 0 and len(answered) == len(latencies)


class Guesser(threading.Thread):
    """A wrong password for desk from 127.0.0.11 every 0.1 s, each sent without waiting for
    the answers to the ones before."""

    BODY = json.dumps({'user': 'desk', 'password': 'guess'}).encode()
    REQUEST = (b'POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: '
               + str(len(BODY)).encode() + b'\r\n\r\n' + BODY)

    def __init__(self, port):
        super().__init__()
        self.port = port
        self.stop = threading.Event()
        self.answers = []

    def harvest(self, waiting, wait):
        ready = select.select(waiting, [], [], wait)[0] if waiting else []
        for s in ready:
            self.answers.append(s.recv(12))
            s.close()
            waiting.remove(s)

    def run(self):
        waiting = []
        while not self.stop.is_set():
            s = socket.create_connection(('127.0.0.1', self.port), timeout=5, source_address=('127.0.0.11', 0))
            s.sendall(self.REQUEST)
            waiting.append(s)
            self.harvest(waiting, 0)
            time.sleep(0.1)
        end = time.monotonic() + 15
        while waiting and time.monotonic() < end:
            self.harvest(waiting, 0.5)
        for s in waiting:
            s.close()


def guesser(venue):
    guessing = Guesser(venue.port)
    guessing.start()
    accepted = 0
    for _ in range(6):
        time.sleep(0.3)
        accepted += venue.login('127.0.0.12', 'desk') is not None
    guessing.stop.set()
    guessing.join()
    refused = sum(a == b'HTTP/1.1 429' for a in guessing.answers)
    print('guesser at 127.0.0.11: %d guesses, %d refused 429; the owner at 127.0.0.12 logged in %d of 6 times'
          % (len(guessing.answers), refused, accepted))
    return accepted == 6


def open_stream(port, source, token):
    s = socket.create_connection(('127.0.0.1', port), timeout=5, source_address=(source, 0))
    s.sendall(b'GET /api/v1/events HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ' + token.encode() + b'\r\n\r\n')
    try:
        return s, s.recv(12)
    except OSError:
        return s, b''


def streams(venue, viewers=7):
    # 8 sessions of each viewer with 4 streams each: every stream a viewer account may hold. The
    # service checks two passwords at once; two logins of one account at once would count as guesses.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        # Not a race: on a loaded machine the answers are awaited, however late.
        sessions = list(pool.map(lambda v: (v, venue.login('127.0.0.1', 'view%d' % v, timeout=60)),
                                 [v for _ in range(8) for v in range(1, viewers + 1)]))
    held, accepted = [], 0
    for v, token in sessions:
        for _ in range(4):
            s, said = open_stream(venue.port, '127.0.0.%d' % (v + 1), token)
            held.append(s)
            accepted += said == b'HTTP/1.1 200'
    admin, said = open_stream(venue.port, '127.0.0.13', venue.login('127.0.0.13', 'ada', timeout=60))
    held.append(admin)
    print('streams: %d viewer accounts asked %d, got %d; the admin then got %s'
          % (viewers, viewers * 32, accepted, said.decode() or 'nothing'))
    for s in held:
        s.close()
    return said == b'HTTP/1.1 200'


def main():
    started = time.monotonic()
    venue = Venue(viewers=7)
    print('  (started in %.1f s)' % (time.monotonic() - started))
    try:
        results = []
        for phase in (slow_bodies, guesser, streams):
            began = time.monotonic()
            results.append(phase(venue))
            print('  (%.1f s)' % (time.monotonic() - began))
    finally:
        venue.stop()
    print('attack replayed in %.0f s' % (time.monotonic() - started))
    return 0 if all(results) else 1


if __name__ == '__main__':
    sys.exit(main())
