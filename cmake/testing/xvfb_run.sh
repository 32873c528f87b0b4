#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, as `xvfb-run -a -s ARGS
# COMMAND...` does, with DISPLAY and XAUTHORITY set for it, and ends the server
# after it; the command's exit status is this script's.
#
# The server picks a free display itself (-displayfd) instead of this script
# guessing one from the lock files: with many tests starting servers at once,
# xvfb-run's guess can hand its command a display that another server has
# just taken, and the command then fails with "Authorization required".
#
# usage: xvfb_run.sh [-a] [-s "SERVER ARGS"] COMMAND [ARGS...]
set -u

server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
  case "$1" in
    -a | --auto-servernum) shift ;;  # always: the server chooses
    -s | --server-args)
      server_args="$2"
      shift 2
      ;;
    --)
      shift
      break
      ;;
    -*)
      echo "xvfb_run.sh: unknown option $1" >&2
      exit 2
      ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "xvfb_run.sh: no command given" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run.XXXXXX") || exit 1
server=
# A pause that starts no program (a sleep does, every time): a read of a
# pipe of the script's own, which nobody writes. Held open both ways, it
# never waits at the open.
mkfifo "$dir/still" || exit 1
exec {still}<>"$dir/still"
pause() { read -r -t "$1" -u "$still" _ 2>/dev/null; }
# A server stuck in a blocking call may not end when asked: after 5 s it is
# killed, so that the script (and the test waiting for it) ends all the same.
end_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    for _ in {1..500}; do
      kill -0 "$server" 2>/dev/null || break
      pause 0.01
    done
    kill -9 "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap end_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads its cookie from the file when it starts, whatever display
# the file names, and the command's clients find it there: an entry of the
# family that stands for any address, with no display number, matches the
# display the server takes. The cookie is 128 bits from the kernel's random
# source (bash's SRANDOM), written as `xauth add` writes an entry (each field
# a two-byte length before it), so that no program starts for either.
cookie=
for _ in 1 2 3 4; do
  printf -v part '%08x' "$SRANDOM"
  cookie+=$part
done
entry='\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'
for ((at = 0; at < 32; at += 2)); do entry+="\\x${cookie:at:2}"; done
# shellcheck disable=SC2059  # the entry is written through printf's escapes
printf "$entry" >"$dir/Xauthority" || exit 1
# -noreset: the server otherwise starts over whenever its last client goes
# (the program as it quits, each picture program a script starts in turn),
# loading its software OpenGL driver and compiling its keymap anew for
# nobody, only to be ended a moment later.
# shellcheck disable=SC2086  # the server's arguments are words, as xvfb-run takes them
Xvfb -displayfd 3 $server_args -nolisten tcp -noreset -auth "$dir/Xauthority" 3>"$dir/display" {still}>&- >/dev/null 2>&1 &
server=$!
# The number arrives as one line once the server listens (read succeeds on
# a whole line only); at most 10 s.
number=
for _ in {1..1000}; do
  if { IFS= read -r number <"$dir/display"; } 2>/dev/null && [ -n "$number" ]; then break; fi
  number=
  kill -0 "$server" 2>/dev/null || break
  pause 0.01
done
if [ -z "$number" ]; then
  echo "xvfb_run.sh: Xvfb failed to start" >&2
  exit 1
fi

DISPLAY=":$number" XAUTHORITY="$dir/Xauthority" "$@" {still}>&-
status=$?
exit "$status"
