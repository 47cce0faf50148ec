#!/usr/bin/env bash
# Runs the display on a real terminal (a tmux pane of 100 x 30) and checks what it shows:
# the coloured screen and the page prompt, the cursor, the screen left readable above the
# shell's prompt, and a terminal in its normal mode after a normal end, Ctrl-C (once, and twice
# while the program stops), a hang-up, a termination signal, Ctrl-Z and fg, a resize, and on a
# small terminal. The program itself (the larkspur beside the driver) runs there with its output
# redirected to a file, and on the terminal itself through every page of a listing.
# Usage: tests/terminal/run.sh [path of larkspur_terminal_driver]; without one it checks the
# drivers of build/ and, when built, build-asan/.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v tmux >/dev/null 2>&1; then
  echo "terminal test: skipped, tmux is not installed"
  exit 0
fi
if [ $# -gt 0 ]; then
  drivers=("$1")
else
  drivers=(build/larkspur_terminal_driver)
  [ -x build-asan/larkspur_terminal_driver ] && drivers+=(build-asan/larkspur_terminal_driver)
fi
for driver in "${drivers[@]}"; do
  if [ ! -x "$driver" ]; then
    echo "terminal test: $driver is not built" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
socket="larkspur-terminal-$$"
unset TMUX
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "terminal test: FAIL: $*" >&2
  failures=$((failures + 1))
}

# Waits up to 10 seconds for the pane to show the text.
wait_for_text() {
  for _ in $(seq 100); do
    if tm capture-pane -t test -p | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "the pane never showed '$1'"
  tm capture-pane -t test -p >&2
  return 1
}

# Waits up to 10 seconds for a file to be written.
wait_for_file() {
  for _ in $(seq 100); do
    if [ -s "$1" ]; then sleep 0.2; return 0; fi
    sleep 0.1
  done
  fail "$1 was never written"
  return 1
}

# Checks that the terminal is back in its normal mode: line editing and echo.
check_terminal_mode() {
  local name="$1"
  tm send-keys -t test "stty -a > $out/$name.stty" Enter
  wait_for_file "$out/$name.stty" || return 0
  local mode
  mode="$(tr ';\n' '  ' < "$out/$name.stty")"
  for flag in icanon echo isig; do
    if ! grep -qE "(^| )$flag( |$)" <<<"$mode"; then fail "$name: $flag is off afterwards"; fi
  done
}

# Waits up to 10 seconds for a file to hold the text.
wait_for_file_text() {
  for _ in $(seq 100); do
    if grep -qF -- "$2" "$1" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  fail "$1 never held '$2'"
  return 1
}

# The program typed in the terminal with its output redirected: the listing goes to the file,
# nothing to the terminal; a page prompt waits for a key typed in the terminal.
check_redirected() {
  local larkspur="$1"
  local tree="$out/acme.ldif"
  cp examples/acme.ldif "$tree"
  local run="cd '$out' && LARKSPUR_DIRECTORY='$tree' '$larkspur'"

  tm send-keys -t test "clear; ($run -v -c -s -n '*.Sales.Acme' > list.txt); echo \$? > $out/list.status" Enter
  if wait_for_file "$out/list.status"; then
    [ "$(cat "$out/list.status")" = 0 ] || fail "redirected listing ended with $(cat "$out/list.status")"
    for text in "User: Dave.East.Sales.Acme" "TotalObjectCount = 5" "Note that all NDS object names"; do
      grep -qF -- "$text" "$out/list.txt" || fail "redirected listing: '$text' missing from the file"
    done
    if grep -q $'\e' "$out/list.txt"; then fail "redirected listing: escape sequences in the file"; fi
    if tm capture-pane -t test -p | grep -qF "TotalObjectCount"; then
      fail "redirected listing: the listing went to the terminal"
    fi
    check_terminal_mode list
  fi

  tm send-keys -t test "clear; ($run -v -s -n '*.Acme' > paged.txt); echo \$? > $out/paged.status" Enter
  if wait_for_file_text "$out/paged.txt" "Press any key to continue"; then
    sleep 0.3
    [ ! -e "$out/paged.status" ] || fail "redirected paged listing did not wait at its page prompt"
    if grep -qF "TotalObjectCount" "$out/paged.txt"; then fail "redirected paged listing went past its prompt"; fi
    tm send-keys -t test c
    if wait_for_file "$out/paged.status"; then
      [ "$(cat "$out/paged.status")" = 0 ] || fail "redirected paged listing ended with $(cat "$out/paged.status")"
      grep -qF "TotalObjectCount" "$out/paged.txt" || fail "redirected paged listing: the rest is missing"
      if tm capture-pane -t test -p | grep -q '^c'; then fail "redirected paged listing: the key was echoed"; fi
      check_terminal_mode paged
    fi
  fi
}

# A listing on the real terminal where rows used to scroll off before anyone saw them: one user
# with eight rights rows, six with one. Every page is captured at its prompt and at the end;
# every rights row of the listing stands on one of them, and the banner on the first.
check_every_row() {
  local larkspur="$1"
  local tree="$out/rows.ldif"
  {
    printf 'dn: o=Acme\nobjectClass: organization\no: Acme\n\n'
    for i in 0 1 2 3 4 5; do
      printf 'dn: cn=U10%d,o=Acme\nobjectClass: inetOrgPerson\ncn: U10%d\nsn: U\n' "$i" "$i"
      printf 'ACL: 2#entry#cn=U10%d,o=Acme#Full Name\n\n' $(((i + 1) % 6))
    done
    printf 'dn: cn=Many,o=Acme\nobjectClass: inetOrgPerson\ncn: Many\nsn: M\n'
    for i in 0 1 2 3 4 5 6 7; do
      printf 'ACL: %d#entry#cn=U10%d,o=Acme#Attribute %02d\n' $((1 + i % 7)) $((i % 6)) "$i"
    done
  } > "$tree"
  # The rows to be seen, as the same program lists them without pages.
  (cd "$out" && LARKSPUR_DIRECTORY="$tree" "$larkspur" -v -s -c -n '*.Acme' < /dev/null) |
    grep -F ']  ' > "$out/rows.want"
  [ "$(wc -l < "$out/rows.want")" = 14 ] || fail "every row: the listing has $(wc -l < "$out/rows.want") rights rows, not 14"
  rm -f "$out/rows.status" "$out"/rows.page*
  tm send-keys -t test "clear; (cd '$out' && LARKSPUR_DIRECTORY='$tree' '$larkspur' -v -s -n '*.Acme'); echo \$? > $out/rows.status" Enter
  local page=0 previous="" now=""
  while [ "$page" -lt 20 ]; do
    # The next prompt, or the end: the screen has changed and holds a prompt, or the run ended.
    for _ in $(seq 100); do
      now="$(tm capture-pane -t test -p)"
      if [ -e "$out/rows.status" ] || { [ "$now" != "$previous" ] && grep -qF "Press any key to continue" <<<"$now"; }; then
        break
      fi
      sleep 0.1
    done
    sleep 0.2
    tm capture-pane -t test -p -e > "$out/rows.page$page"
    previous="$(tm capture-pane -t test -p)"
    page=$((page + 1))
    [ -e "$out/rows.status" ] && break
    tm send-keys -t test x
  done
  if [ ! -e "$out/rows.status" ]; then
    fail "every row: the listing did not end after $page pages"
    return 0
  fi
  [ "$(cat "$out/rows.status")" = 0 ] || fail "every row: the listing ended with $(cat "$out/rows.status")"
  [ "$page" -ge 3 ] || fail "every row: only $page pages captured"
  # The captures keep the colours; the rows are looked for in their text.
  sed -e 's/\x1b\[[0-9;]*m//g' "$out"/rows.page* > "$out/rows.seen"
  sed -e 's/\x1b\[[0-9;]*m//g' "$out/rows.page0" | grep -qF "Larkspur Version" ||
    fail "every row: the banner was not on the first page"
  while IFS= read -r row; do
    grep -qF -- "$row" "$out/rows.seen" || fail "every row: '$row' was on no page"
  done < "$out/rows.want"
}

# Runs every check with one driver, in a fresh pane.
run_checks() {
  local driver
  driver="$(realpath "$1")"
  out="$(mktemp -d "$work/run.XXXXXX")"
  # Each driver gets a server of its own: one just told to end may still hold its socket.
  tm kill-server >/dev/null 2>&1 || true
  socket="larkspur-terminal-$$-$(basename "$out")"
  tm new-session -d -x 100 -y 30 -s test "env PS1='$ ' bash --norc --noprofile"
  wait_for_text '$'

  # A normal run: coloured lines, the page prompt, a key, the end.
  tm send-keys -t test "clear; '$driver' show; echo \$? > $out/normal.status" Enter
  if wait_for_text "Press any key to continue"; then
    sleep 0.3
    tm capture-pane -t test -p -e -N > "$out/prompt.txt"
    read -r x y < <(tm display-message -t test -p '#{cursor_x} #{cursor_y}')
    "$driver" check-prompt "$out/prompt.txt" "$x" "$y" || fail "the screen at the page prompt"
    tm send-keys -t test x
    if wait_for_file "$out/normal.status"; then
      [ "$(cat "$out/normal.status")" = 0 ] || fail "normal run ended with $(cat "$out/normal.status")"
      check_terminal_mode normal
      tm capture-pane -t test -p -e -N > "$out/end.txt"
      "$driver" check-end "$out/end.txt" || fail "the screen after the end"
    fi
  fi

  # Ctrl-C at the page prompt: the terminal comes back and the status is the signal's.
  # The shell drops the rest of a command line after Ctrl-C, so the status is asked for after it.
  tm send-keys -t test "clear; '$driver' show" Enter
  if wait_for_text "Press any key to continue"; then
    tm send-keys -t test C-c
    sleep 0.3
    tm send-keys -t test "echo \$? > $out/interrupt.status" Enter
    if wait_for_file "$out/interrupt.status"; then
      [ "$(cat "$out/interrupt.status")" = 130 ] ||
        fail "Ctrl-C ended with $(cat "$out/interrupt.status"), wanted 130"
      check_terminal_mode interrupt
      tm capture-pane -t test -p -e -N > "$out/interrupt.txt"
      "$driver" check-below "$out/interrupt.txt" || fail "the shell after Ctrl-C"
    fi
  fi

  # A second Ctrl-C while the program stops ends it at once, the terminal given back.
  tm send-keys -t test "clear; '$driver' show-slow-stop" Enter
  if wait_for_text "Press any key to continue"; then
    tm send-keys -t test C-c
    sleep 0.3
    tm send-keys -t test C-c
    sleep 0.5
    tm send-keys -t test "echo \$? > $out/twice.status" Enter
    if wait_for_file "$out/twice.status"; then
      [ "$(cat "$out/twice.status")" = 130 ] ||
        fail "a second Ctrl-C ended with $(cat "$out/twice.status"), wanted 130"
      check_terminal_mode twice
      tm capture-pane -t test -p -e -N > "$out/twice.txt"
      "$driver" check-below "$out/twice.txt" || fail "the shell after a second Ctrl-C"
    fi
  fi

  # A hang-up or a termination signal at the page prompt: the terminal comes back too.
  for signal in HUP TERM; do
    rm -f "$out/pid"
    tm send-keys -t test "clear; '$driver' show $out/pid" Enter
    if wait_for_text "Press any key to continue" && wait_for_file "$out/pid"; then
      kill -s "$signal" "$(cat "$out/pid")"
      sleep 0.3
      tm send-keys -t test "echo \$? > $out/$signal.status" Enter
      if wait_for_file "$out/$signal.status"; then
        want=$((128 + $(kill -l "$signal")))
        [ "$(cat "$out/$signal.status")" = "$want" ] ||
          fail "SIG$signal ended with $(cat "$out/$signal.status"), wanted $want"
        check_terminal_mode "$signal"
        tm capture-pane -t test -p -e -N > "$out/$signal.txt"
        "$driver" check-below "$out/$signal.txt" || fail "the shell after SIG$signal"
      fi
    fi
  done

  # Ctrl-Z at the page prompt gives the shell a normal terminal; after fg the screen is back.
  tm send-keys -t test "clear; '$driver' show" Enter
  if wait_for_text "Press any key to continue"; then
    tm send-keys -t test C-z
    if wait_for_text "Stopped"; then
      check_terminal_mode stopped
      tm send-keys -t test "clear; fg" Enter
      sleep 0.5
      tm capture-pane -t test -p -e -N > "$out/continued.txt"
      read -r x y < <(tm display-message -t test -p '#{cursor_x} #{cursor_y}')
      "$driver" check-prompt "$out/continued.txt" "$x" "$y" || fail "the screen after fg"
      tm send-keys -t test x
      sleep 0.3
      tm send-keys -t test "echo \$? > $out/continued.status" Enter
      if wait_for_file "$out/continued.status"; then
        [ "$(cat "$out/continued.status")" = 0 ] ||
          fail "the continued run ended with $(cat "$out/continued.status")"
        check_terminal_mode continued
      fi
    fi
  fi

  # Resized at the page prompt: smaller, only the cells that fit, each row cut at the edge;
  # grown back, the whole screen again.
  tm send-keys -t test "clear; '$driver' show; echo \$? > $out/resized.status" Enter
  if wait_for_text "Press any key to continue"; then
    tm resize-window -t test -x 70 -y 20
    sleep 0.5
    tm capture-pane -t test -p -e -N > "$out/shrunk.txt"
    "$driver" check-clipped "$out/shrunk.txt" 20 70 || fail "the screen on a pane of 70 x 20"
    [ "$(tm display-message -t test -p '#{cursor_flag}')" = 0 ] ||
      fail "the cursor is shown while it stands outside a pane of 70 x 20"
    tm resize-window -t test -x 100 -y 30
    sleep 0.5
    tm capture-pane -t test -p -e -N > "$out/grown.txt"
    read -r x y < <(tm display-message -t test -p '#{cursor_x} #{cursor_y}')
    "$driver" check-prompt "$out/grown.txt" "$x" "$y" || fail "the screen grown back to 100 x 30"
    tm send-keys -t test x
    if wait_for_file "$out/resized.status"; then
      [ "$(cat "$out/resized.status")" = 0 ] || fail "the resized run ended with $(cat "$out/resized.status")"
    fi
  fi

  check_redirected "$(dirname "$driver")/larkspur"
  check_every_row "$(dirname "$driver")/larkspur"

  # A terminal smaller than 80 x 25 gets the plain stream, no colours, keys still raw, and
  # pages that fit it: 18 rows above the prompt's row, the first of them still there.
  tm resize-window -t test -x 70 -y 20
  sleep 0.3
  tm send-keys -t test "clear; '$driver' show; echo \$? > $out/small.status" Enter
  if wait_for_text "Press any key to continue"; then
    tm capture-pane -t test -p -e > "$out/small.txt"
    grep -qF "Line 00 in colour 10" "$out/small.txt" || fail "small terminal: the page's first line scrolled away"
    grep -qF "Line 17 in colour 2" "$out/small.txt" || fail "small terminal: lines missing"
    if grep -qF "Line 18" "$out/small.txt"; then fail "small terminal: the page is longer than the terminal"; fi
    if grep -q $'\e\\[4[0-7]m' "$out/small.txt"; then fail "small terminal: coloured output"; fi
    tm send-keys -t test x
    if wait_for_file "$out/small.status"; then
      [ "$(cat "$out/small.status")" = 0 ] || fail "small terminal run ended with $(cat "$out/small.status")"
      if tm capture-pane -t test -p | grep -q '^x'; then fail "small terminal: the key was echoed"; fi
      check_terminal_mode small
    fi
  fi
}

for driver in "${drivers[@]}"; do
  echo "terminal test: $driver"
  run_checks "$driver"
done

if [ "$failures" -ne 0 ]; then
  echo "terminal test: $failures failure(s)" >&2
  exit 1
fi
echo "terminal test: passed"
