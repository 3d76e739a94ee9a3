#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The far end of a serial line for the Windows tests under Wine.

    pty_peer.py --link PATH -- COMMAND [ARGUMENTS...]

Runs COMMAND (a Windows test under wine-run.sh) and, while it runs, serves
it a pseudo-terminal: the slave is linked at PATH, which Wine maps as a COM
port, and the test drives the master through a TCP connection on
127.0.0.1, whose port is in DVOJSTOPA_PTY_PEER. One command a line, one
answer a line ("ok ..." or "error ..."):

    open           a new pseudo-terminal at PATH (the old one hangs up)
    send N         writes the next N bytes of the pattern at once
    trickle N US   writes the next N bytes one at a time, US microseconds apart
    finish         waits until every byte asked for is written
    hangup         closes the master, dropping what is not yet written
    holders        how many open files of other processes are the slave

Writes run in the background: the test takes the bytes while they come.
The pattern is byte k = k mod 251 of each pseudo-terminal, so that a lost
or moved byte shows. Exits with COMMAND's code.
"""
import argparse
import os
import queue
import select
import socket
import subprocess
import sys
import threading
import time
import tty

PATTERN_MODULUS = 251


class Line:
    def __init__(self, link):
        self.link = link
        self.master = None
        self.slave_name = None
        self.sent = 0
        self.jobs = queue.Queue()
        self.cancel = threading.Event()
        self.writer = threading.Thread(target=self.write_jobs, daemon=True)
        self.writer.start()

    def pattern(self, count):
        start = self.sent
        self.sent += count
        return bytes((start + i) % PATTERN_MODULUS for i in range(count))

    def write_jobs(self):
        while True:
            master, data, gap = self.jobs.get()
            try:
                self.write(master, data, gap)
            except OSError as error:
                print(f"pty_peer: write failed: {error}", file=sys.stderr)
            finally:
                self.jobs.task_done()

    def write(self, master, data, gap):
        # Writes wait for room without blocking, so that a test which stopped
        # reading cannot hold the peer: a new opening or a hang-up cancels them.
        view = memoryview(data)
        while view and not self.cancel.is_set():
            if gap is None:
                select.select([], [master], [], 0.1)
                try:
                    view = view[os.write(master, view):]
                except BlockingIOError:
                    pass
            else:
                time.sleep(gap)
                try:
                    view = view[os.write(master, view[:1]):]
                except BlockingIOError:
                    pass

    def open(self):
        self.hangup()
        master, slave = os.openpty()
        os.set_blocking(master, False)
        tty.setraw(slave)  # no echo, no line editing until Wine sets the line
        self.slave_name = os.ttyname(slave)
        os.close(slave)
        self.master = master
        self.sent = 0
        # A new link under a temporary name, renamed over the old one, so
        # the path never points nowhere.
        temporary = f"{self.link}.{os.getpid()}"
        os.symlink(self.slave_name, temporary)
        os.replace(temporary, self.link)
        return self.slave_name

    def hangup(self):
        self.cancel.set()
        self.jobs.join()
        self.cancel.clear()
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def holders(self):
        count = 0
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            fds = f"/proc/{pid}/fd"
            try:
                for fd in os.listdir(fds):
                    try:
                        target = os.readlink(f"{fds}/{fd}")
                    except OSError:
                        continue
                    if self.slave_name and (target == self.slave_name or target.startswith(self.slave_name + " ")):
                        count += 1
            except OSError:
                continue
        return count

    def command(self, words):
        if words[0] == "open":
            return "ok " + self.open()
        if words[0] == "holders":
            return f"ok {self.holders()}"
        if words[0] == "finish":
            self.jobs.join()
            return "ok"
        if words[0] == "hangup":
            self.hangup()
            return "ok"
        if self.master is None:
            return "error no pseudo-terminal open"
        if words[0] == "send" and len(words) == 2:
            self.jobs.put((self.master, self.pattern(int(words[1])), None))
            return "ok"
        if words[0] == "trickle" and len(words) == 3:
            self.jobs.put((self.master, self.pattern(int(words[1])), int(words[2]) / 1e6))
            return "ok"
        return "error unknown command"


def serve(server, line):
    while True:
        connection, _ = server.accept()
        with connection, connection.makefile("rw", newline="\n") as stream:
            for request in stream:
                words = request.split()
                if not words:
                    continue
                try:
                    answer = line.command(words)
                except (OSError, ValueError) as error:
                    answer = f"error {error}"
                stream.write(answer + "\n")
                stream.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command

    line = Line(arguments.link)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    threading.Thread(target=serve, args=(server, line), daemon=True).start()

    environment = dict(os.environ, DVOJSTOPA_PTY_PEER=str(server.getsockname()[1]))
    result = subprocess.run(command, env=environment).returncode
    # A write still blocked on a full pseudo-terminal ends with the process.
    try:
        os.unlink(arguments.link)
    except FileNotFoundError:
        pass
    sys.exit(result)


if __name__ == "__main__":
    main()
