#!/usr/bin/env bash
# Whole unattended runs of zidoduva.exe under wine beside the same runs of the Linux build: onto
# host folders and into FAT images, with the same keys. The transcripts, the exit statuses and
# the files written must be the same, KV.DEF but for the figures of its two speed lines.
# With IMAGE_HOLDER_EXE, a run into an image that another program holds open for writing too.
# Usage: whole_run_test.sh WINE_RUN ZIDODUVA_EXE LINUX_ZIDODUVA [IMAGE_HOLDER_EXE]
# Exits 77 (skipped) when the Linux build or mtools is missing.
set -euo pipefail
wine_run=$1
exe=$2
linux=$3
holder=${4:-}
if [ ! -x "$linux" ]; then
  echo "skipped: no Linux build at $linux to compare with (build the release preset first)"
  exit 77
fi
if ! command -v mkfs.fat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "skipped: dosfstools and mtools are needed for the images"
  exit 77
fi
work=${ZD_KEEP_WORK:-$(mktemp -d)}
trap 'rm -rf "$work"' EXIT
failures=0

# The Windows path of a host path, as wine's drive Z: shows the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
speedless() { grep -av '^\.FR \|^\.SC '; }

# Lays out one case's drives under $1: the target (c or c.img, a folder or an image, mapped to C:
# or A:) and B:, a folder of support files.
lay_out() {
  local dir=$1 kind=$2
  mkdir -p "$dir/b"
  printf 'MZ\r\n\x1a\0\0\xff' >"$dir/b/KVPR01AB.OVR"
  printf '\x1a' >"$dir/b/KVPR11AB.OVR"
  head -c 10000 /dev/urandom >"$dir/b/KVPR16AB.OVR"
  case $kind in
    folder)
      mkdir -p "$dir/c"
      printf 'fake command processor\r\n' >"$dir/c/COMMAND.COM"
      ;;
    image)
      mkfs.fat -C "$dir/c.img" 1440 >/dev/null
      printf 'fake command processor\r\n' >"$dir/cmd"
      mcopy -i "$dir/c.img" "$dir/cmd" ::COMMAND.COM
      ;;
  esac
}

# The files of C: after a run, one line per file: its name and the digest of its bytes.
files_of() {
  local dir=$1 kind=$2
  case $kind in
    folder)
      for file in "$dir"/c/*; do
        printf '%s %s\n' "$(basename "$file")" "$(speedless <"$file" | md5sum | cut -d' ' -f1)"
      done
      ;;
    image)
      for name in $(mdir -b -i "$dir/c.img" :: | sed 's|^::/||' | sort); do
        printf '%s %s\n' "$name" "$(mtype -i "$dir/c.img" "::$name" | speedless | md5sum | cut -d' ' -f1)"
      done
      ;;
  esac
}

run_case() {
  local what=$1 kind=$2 keys=$3 drive=$4 letter=${5:-C}
  local lin="$work/$what/linux" win="$work/$what/windows"
  lay_out "$lin" "$kind"
  mkdir -p "$win"
  cp -r "$lin/." "$win/"
  local c_lin="$lin/c" c_win="$win/c"
  [ "$kind" = image ] && c_lin="$lin/c.img" && c_win="$win/c.img"
  local status_lin=0 status_win=0
  printf '%b' "$keys" | env "ZIDODUVA_DRIVE_$letter=$c_lin" ZIDODUVA_DRIVE_B="$lin/b" \
    ZIDODUVA_DISPLAY=vga "$linux" DRIVE "$drive" >"$lin.out" 2>"$lin.err" || status_lin=$?
  printf '%b' "$keys" | env "ZIDODUVA_DRIVE_$letter=$(windows_path "$c_win")" \
    ZIDODUVA_DRIVE_B="$(windows_path "$win/b")" ZIDODUVA_DISPLAY=vga \
    "$wine_run" "$exe" DRIVE "$drive" >"$win.out" 2>"$win.err" || status_win=$?
  local bad=""
  [ "$status_lin" = "$status_win" ] || bad+=" status $status_win (Linux $status_lin)"
  cmp -s "$lin.out" "$win.out" || bad+=" transcript"
  cmp -s "$lin.err" "$win.err" || bad+=" standard error"
  [ "$(files_of "$lin" "$kind")" = "$(files_of "$win" "$kind")" ] || bad+=" files"
  if [ -n "$bad" ]; then
    echo "FAILED: $what:$bad"
    diff <(files_of "$lin" "$kind") <(files_of "$win" "$kind") || true
    diff "$lin.out" "$win.out" | head -20 || true
    diff "$lin.err" "$win.err" || true
    failures=$((failures + 1))
  else
    echo "ok: $what (status $status_win)"
  fi
}

# Every default onto a hard disk, a floppy on A: that takes the printer's support files from B:,
# a laser printer on a serial port, a run ended by Esc at the disk prompt, and a drive that does
# not exist.
run_case "defaults onto a folder" folder '\r\r\r\r\r\r\r' C
run_case "defaults into an image" image '\r\r\r\r\r\r\r' C
run_case "a floppy image with support files" image '\r\r\r\r\r\r\r' A A
run_case "a floppy folder with support files" folder '\r\r\r\r\r\r\r' A A
run_case "a laser printer on COM1" image '13\r\r4\r\r\r\r\r\r\r' C
run_case "Esc at the end" folder '\r\r\r\r\r\r\r\x1b' C
run_case "no such drive" folder '\r\r\r\r\r\r\r' Q
# An image held open for writing by another program (a Windows process, as share modes hold
# between wine's processes): the run ends with failure 70 before writing, the image untouched.
if [ -n "$holder" ]; then
  dir="$work/held"
  lay_out "$dir" image
  cp "$dir/c.img" "$dir/before.img"
  mkfifo "$dir/hold"
  "$wine_run" "$holder" "$(windows_path "$dir/c.img")" <"$dir/hold" >"$dir/holder.out" 2>&1 &
  holder_pid=$!
  exec 9>"$dir/hold"
  for _ in $(seq 600); do
    grep -q held "$dir/holder.out" && break
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  printf '\r\r\r\r\r\r\r' | ZIDODUVA_DRIVE_C="$(windows_path "$dir/c.img")" ZIDODUVA_DISPLAY=vga \
    "$wine_run" "$exe" DRIVE C >"$dir/run.out" 2>"$dir/run.err" || status=$?
  exec 9>&-
  wait "$holder_pid" || true
  if ! grep -q held "$dir/holder.out"; then
    echo "FAILED: the holder never held the image: $(cat "$dir/holder.out")"
    failures=$((failures + 1))
  elif [ "$status" = 0 ] || ! grep -q "70" "$dir/run.out" ||
    ! grep -q "open in another program" "$dir/run.err" || ! cmp -s "$dir/c.img" "$dir/before.img"; then
    echo "FAILED: an image held by another program: status $status"
    tail -5 "$dir/run.out"
    cat "$dir/run.err"
    failures=$((failures + 1))
  else
    echo "ok: an image another program holds ends the run with 70 (status $status), untouched"
  fi
fi
exit $((failures > 0))
