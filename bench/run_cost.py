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


def tool(*command, stdin=None):
    subprocess.run(command, input=stdin, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


SUPPORT = {"KVPR01AB.OVR": bytes(range(256)) * 39, "KVPR11AB.OVR": b"\x1a",
           "KVPR16AB.OVR": b"MZ\r\n" * 128}


def floppy_runs(scratch):
    """The floppy installation (every default, DRIVE A) with A: and B: as host folders, as
    1.44 MB floppy images, and with A: a 2 GiB sparse hard-disk image."""
    folders = {letter: os.path.join(scratch, letter) for letter in "ab"}
    for folder in folders.values():
        os.makedirs(folder)
    for name, content in SUPPORT.items():
        with open(os.path.join(folders["b"], name), "wb") as f:
            f.write(content)
    images = {letter: os.path.join(scratch, letter + ".img") for letter in "ab"}
    for image in images.values():
        tool("mformat", "-C", "-f", "1440", "-i", image, "::")
    for name in SUPPORT:
        tool("mcopy", "-i", images["b"], os.path.join(folders["b"], name), "::" + name)
    disk = os.path.join(scratch, "hd.img")
    with open(disk, "wb") as f:
        f.truncate(2 << 30)
    tool("sfdisk", "-q", disk, stdin=b"start=2048, type=0c\n")
    tool("mkfs.fat", "-F", "32", "--offset", "2048", disk, str(((2 << 30) - (2048 << 9)) >> 10))
    return {
        "floppy run, host folders": {"A": folders["a"], "B": folders["b"]},
        "floppy run, 1.44 MB images": {"A": images["a"], "B": images["b"]},
        "floppy run, onto a 2 GiB image": {"A": disk, "B": images["b"]},
    }


def full_table_image(scratch):
    """A sparse 64 GiB FAT32 image, partition-less, holding COMMAND.COM and with every other
    cluster taken: each free FAT entry made an end mark, as if it held a one-cluster file."""
    image = os.path.join(scratch, "full.img")
    tool("mkfs.fat", "-F", "32", "-C", image, str(64 << 20))
    shell = os.path.join(scratch, "COMMAND.COM")
    with open(shell, "wb") as f:
        f.write(b"MZ shell")
    tool("mcopy", "-i", image, shell, "::COMMAND.COM")
    with open(image, "r+b") as f:
        boot = f.read(512)
        sector = int.from_bytes(boot[11:13], "little")
        reserved = int.from_bytes(boot[14:16], "little")
        fat_sectors = int.from_bytes(boot[36:40], "little")
        for copy in range(boot[16]):
            start = (reserved + copy * fat_sectors) * sector
            f.seek(start)
            table = bytearray(f.read(fat_sectors * sector))
            entries = memoryview(table).cast("I")
            for i in range(2, len(entries)):
                if entries[i] & 0x0FFFFFFF == 0:
                    entries[i] = 0x0FFFFFFF
            f.seek(start)
            f.write(table)
    return image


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
    with tempfile.TemporaryDirectory() as scratch:
        keys = b"\r\r\r\r\r\r\r"
        counts = {}
        for name, drives in floppy_runs(scratch).items():
            env = dict(os.environ)
            env.pop("ZIDODUVA_RECORD", None)
            command = [program] + [f"--drive={d}={p}" for d, p in drives.items()] + ["DRIVE", "A"]
            counts[name] = instructions(command, keys, env, scratch)
            rss = peak_rss_kib(command, keys, env, scratch)
            print(f"{name}: {counts[name]:,} instructions; peak RSS {rss / 1024:.1f} MiB")
        image = full_table_image(scratch)
        command = [program, f"--drive=C={image}", "DRIVE", "C"]
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", os.path.join(scratch, "rss")] +
                             command, input=keys, cwd=scratch, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=env)
        with open(os.path.join(scratch, "rss")) as f:
            rss = int(f.read().split()[-1])
        ended = re.findall(rb"Error (\d+) occurred", run.stdout)
        print(f"64 GiB FAT32 image, table full: error {ended[-1].decode() if ended else 'none'}; "
              f"peak RSS {rss / 1024:.1f} MiB")
        folders, floppy, large = counts.values()
        print(f"images cost {floppy - folders:,} instructions more than folders; "
              f"the 2 GiB image {large / floppy:.2f} times the floppy images")


if __name__ == "__main__":
    main()
