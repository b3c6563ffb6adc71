#!/usr/bin/env python3
"""Start-up of the interactive program to its first title screen, through a pseudo-terminal of
80 x 25 and no terminal multiplexer: the time from fork to the first title screen's text in the
output, against a shell printing the same words.

    bench/startup.py [TARNWELL]    (default build/tarnwell)
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import sys
import termios
import time

MARK = b"User-Supported"


def once(cmd):
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8")
        os.execv(cmd[0], cmd)
    seen = b""
    while MARK not in seen:
        ready, _, _ = select.select([fd], [], [], 2)
        if not ready:
            break
        seen += os.read(fd, 65536)
    elapsed = (time.perf_counter() - start) * 1000
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)
    return elapsed if MARK in seen else float("inf")


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tarnwell")
    for name, cmd in (("tarnwell", [program]),
                      ("shell", ["/bin/sh", "-c", "printf 'User-Supported Software'; sleep 1"])):
        times = [once(cmd) for _ in range(15)]
        print(f"{name:9} median {statistics.median(times):5.1f} ms, best {min(times):5.1f} ms")


if __name__ == "__main__":
    main()
