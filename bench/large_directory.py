#!/usr/bin/env python3
"""Time and peak resident size of a typical unattended run on a drive C: that holds 200,000
other entries, and of the same run on an empty drive, for the cost of looking names up in a
large directory.

usage: bench/large_directory.py BUILD_DIR [ENTRIES]
"""
import os
import subprocess
import sys
import tempfile
import time

KEYS = b"\r\r\r\r\r\r\r\r"  # every default; Enter at the command-processor question


def measure(program, drive):
    env = dict(os.environ, ZIDODUVA_DRIVE_C=drive)
    for name in list(env):
        if name.startswith("ZIDODUVA_") and name != "ZIDODUVA_DRIVE_C":
            del env[name]
    start = time.monotonic()
    # GNU time's own size is far below the program's, so its peak is the program's.
    out = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "/dev/stderr", program, "DRIVE", "C"],
                         input=KEYS, env=env, cwd=drive, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, check=False)
    elapsed = time.monotonic() - start
    if out.returncode != 0:
        raise RuntimeError(f"status {out.returncode}: {out.stderr.decode()}")
    return elapsed, int(out.stderr.split()[-1])


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
    program = os.path.join(build, "zidoduva")
    with tempfile.TemporaryDirectory() as empty, tempfile.TemporaryDirectory() as large:
        for i in range(entries):
            os.close(os.open(os.path.join(large, f"entry{i:06d}.dat"), os.O_CREAT | os.O_WRONLY))
        for label, drive in (("empty drive", empty), (f"{entries:,} entries", large)):
            best = min(measure(program, drive) for _ in range(3))
            print(f"{label}: {best[0]:.3f} s, peak RSS {best[1] / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
