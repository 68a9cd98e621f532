#!/usr/bin/env python3
"""Instruction counts (callgrind) and peak resident size of unattended runs of zidoduva, each
measured against a do-nothing program linked the same way.

usage: bench/run_cost.py BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

# Keys of the runs measured.
RUNS = {
    # The printer screen alone: the script ends after the printer answer.
    "printer screen": ("", b"7x\r"),
    # Every screen of the typical run with the defaults, KV.DEF written, the speed count.
    "typical run": ("DRIVE C", b"\r\r\r\r\r\r\r\r"),
}


def instructions(command, stdin, env, cwd):
    with tempfile.TemporaryDirectory() as out:
        log = os.path.join(out, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log] + command,
                       input=stdin, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(log) as f:
            for line in f:
                m = re.match(r"summary: (\d+)", line) or re.match(r"totals: (\d+)", line)
                if m:
                    return int(m.group(1))
    raise RuntimeError("no callgrind summary")


def peak_rss_kib(command, stdin, env, cwd):
    # GNU time's own size is far below the program's, so its peak is the program's.
    out = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "/dev/stderr"] + command,
                         input=stdin, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, check=False)
    return int(out.stderr.split()[-1])


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench")
    program = os.path.join(build, "zidoduva")
    baseline = os.path.join(build, "bench", "do_nothing")
    with tempfile.TemporaryDirectory() as drive:
        env = dict(os.environ, ZIDODUVA_DRIVE_C=drive)
        env.pop("ZIDODUVA_RECORD", None)
        base = instructions([baseline], b"", env, drive)
        print(f"do-nothing program: {base:,} instructions")
        for name, (tail, keys) in RUNS.items():
            command = [program] + tail.split()
            total = instructions(command, keys, env, drive)
            rss = peak_rss_kib(command, keys, env, drive)
            print(f"{name}: {total:,} instructions, {total - base:,} above the do-nothing "
                  f"program; peak RSS {rss / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
