#!/usr/bin/env python3
"""Start-up of a batch run on a 1-byte file, against cp of the same file.

    bench/startup_batch.py [--rounds R] [--runs N] PROGRAM [PROGRAM...]

Each round runs every program's batch job (/KW= /FI= /FO=) N times and `cp` N times, in
alternation, each started with posix_spawn and waited for, its output removed before it
starts; a round's figure for a command is the median of its N wall times, and the mean CPU
time (user and system) its N processes took. Printed: the median over the rounds of each, and
the median of the rounds' own ratios to cp, which stands up best to a round slowed by the rest
of the machine; on a loaded machine the CPU time is the steadier of the two. Several programs (for example
builds linked in different ways) are measured in the same rounds.
"""

import argparse
import os
import resource
import statistics
import sys
import tempfile
import time


def children_cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1e3


def run_once(argv, cwd, out):
    try:
        os.unlink(os.path.join(cwd, out))
    except FileNotFoundError:
        pass
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 0),
                                           (os.POSIX_SPAWN_DUP2, devnull, 1),
                                           (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter_ns() - start
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"startup_batch: {' '.join(argv)} failed")
    return elapsed / 1e6  # ms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]

    cp = "/usr/bin/cp" if os.path.exists("/usr/bin/cp") else "/bin/cp"
    with tempfile.TemporaryDirectory() as work:
        # The program upper-cases its command tail: plain upper-case names in this folder.
        os.chdir(work)
        with open("IN.BIN", "wb") as f:
            f.write(b"x")
        commands = [(os.path.basename(cp), [cp, "IN.BIN", "CP.BIN"], "CP.BIN")]
        for i, program in enumerate(programs):
            out = f"T{i}.BIN"
            commands.append((program, [program, "/KW=A1B2C3D4",
                                       "/FI=IN.BIN", f"/FO={out}"], out))
        for _, argv, out in commands:  # warm the page cache and the dynamic loader's files
            for _ in range(5):
                run_once(argv, work, out)
        rounds = {name: [] for name, _, _ in commands}
        cpu = {name: [] for name, _, _ in commands}
        for _ in range(args.rounds):
            for name, argv, out in commands:
                before = children_cpu_ms()
                rounds[name].append(statistics.median(
                    run_once(argv, work, out) for _ in range(args.runs)))
                cpu[name].append((children_cpu_ms() - before) / args.runs)

    base = rounds[commands[0][0]]
    base_cpu = cpu[commands[0][0]]
    print(f"1-byte batch run against cp: {args.rounds} rounds of {args.runs} runs each, "
          "alternating; medians (wall time, and the CPU time of the process, user and system)")
    for name, _, _ in commands:
        times = rounds[name]
        ratio = statistics.median(t / b for t, b in zip(times, base))
        cpu_ratio = statistics.median(t / b for t, b in zip(cpu[name], base_cpu))
        print(f"  {name:32s} wall {statistics.median(times):6.3f} ms  / cp {ratio:5.2f}"
              f"   CPU {statistics.median(cpu[name]):6.3f} ms  / cp {cpu_ratio:5.2f}")


if __name__ == "__main__":
    main()
