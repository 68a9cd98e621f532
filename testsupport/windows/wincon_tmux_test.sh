#!/usr/bin/env bash
# The Win32 console front end in a real terminal: wine draws the console of wincon_probe.exe in a
# tmux pane of 80 x 25, keys are typed there as a terminal sends them, and the pane is read back.
# Keys go in their xterm forms: wine's console makes no key of tmux's own vt220 Home and End.
# With ZIDODUVA_EXE, the program itself then goes through a whole dialogue in a pane of its own.
# Usage: wincon_tmux_test.sh WINE_RUN PROBE_EXE [ZIDODUVA_EXE]
set -euo pipefail
wine_run=$1
probe=$2
program=${3:-}
socket="zd-wincon-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

failures=0
pane=probe
screen() { tmux_ capture-pane -p -t "$pane"; }
# Waits (polling, up to a minute: wine may start slowly on a busy machine) for text in the pane.
await() {
  local text=$1
  for _ in $(seq 600); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "FAILED: never saw: $text"
  echo "--- the pane:"
  screen
  exit 1
}
check() {
  local what=$1 text=$2
  if screen | grep -qF -- "$text"; then
    echo "ok: $what"
  else
    echo "FAILED: $what: no \"$text\" on the screen"
    failures=$((failures + 1))
  fi
}

tmux_ new-session -d -s probe -x 80 -y 25 \
  "'$wine_run' '$probe'; echo \"probe ended: \$?\"; read -r"
await "Please choose your printer by number"
check "the title row" "S K A R V E L           CONFIGURATION PROCEDURE           Ver 3.00"
check "the printer list" "SKARVEL supports these printers:"
check "code page 437 glyphs" "ENTER ◄─┘"

# 1 2, Home, 2, Enter: the line editor overwrites, so Home makes the line 22 (without Home it
# would be 122, which is refused, and an Esc would have left 2).
tmux_ send-keys -t probe 1 2
await "6 ): 12"
tmux_ send-keys -t probe -l $'\e[H'
tmux_ send-keys -t probe 2 Enter
await "printer 22"
echo "ok: Home in the line editor"

keys=(Left $'\e[1;5D' Right $'\e[1;5C' $'\e[F' $'\e[1;5F' $'\e[1;5H' F1 F10 F11 F12 Up Down
      C-c)
codes=(0:75 0:115 0:77 0:116 0:79 0:117 0:119 0:59 0:68 0:133 0:134 0:72 0:80 3)
for i in "${!keys[@]}"; do
  if [[ ${keys[$i]} == $'\e'* ]]; then
    tmux_ send-keys -t probe -l "${keys[$i]}"
  else
    tmux_ send-keys -t probe "${keys[$i]}"
  fi
  # Each key's code is its own, so the line it brings is told apart from those before it.
  await "key ${codes[$i]}"
  echo "ok: key ${codes[$i]}"
done
# Outside a line read Ctrl-C was the key 3; in one it is the break key.
tmux_ send-keys -t probe q
await "Last?"
# wine's console drops the input not yet read when Ctrl-C comes, as a console does with
# processed input on: what comes before it is waited for.
tmux_ send-keys -t probe a b
await "Last? ab"
tmux_ send-keys -t probe C-c
await "Last? ab*Break*"
await "probe ended: 4"
echo "ok: Ctrl-C breaks a line read"

# The program on a folder for drive C:, from the printer screen to its last screen, Enter taking
# each default after the first answer. Each Enter waits for the screen it brings.
if [ -n "$program" ]; then
  drive=$(mktemp -d)
  trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$drive"' EXIT
  printf 'fake command processor\r\n' >"$drive/COMMAND.COM"
  windows_drive="Z:${drive//\//\\}"
  pane=run
  tmux_ new-session -d -s run -x 80 -y 25 \
    "ZIDODUVA_DRIVE_C='$windows_drive' '$wine_run' '$program' DRIVE C; echo \"zidoduva ended: \$?\"; read -r"
  await "Please choose your printer by number"
  check "the program's printer screen" "SKARVEL supports these printers:"
  tmux_ send-keys -t run 1 2
  await "6 ): 12"
  tmux_ send-keys -t run -l $'\e[H'
  tmux_ send-keys -t run 3
  await "6 ): 32"
  tmux_ send-keys -t run BSpace BSpace
  echo "ok: Home in the program's line editor"
  for _ in $(seq 20); do
    before=$(screen)
    if grep -qF "zidoduva ended:" <<<"$before"; then break; fi
    tmux_ send-keys -t run Enter
    for _ in $(seq 600); do
      [ "$(screen)" != "$before" ] && break
      sleep 0.1
    done
  done
  await "zidoduva ended: 0"
  check "the closing screen" "SKARVEL/3 is customized and ready for use."
  if grep -q '^\.ID FX,' "$drive/KV.DEF"; then
    echo "ok: a whole run in the console wrote KV.DEF"
  else
    echo "FAILED: no KV.DEF of the defaults in the drive"
    failures=$((failures + 1))
  fi
fi
if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "wincon in tmux: all passed"
