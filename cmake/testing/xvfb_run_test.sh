#!/usr/bin/env bash
# xvfb_run.sh ends its server after the command even when the server does not
# end when asked: a stand-in Xvfb that ignores SIGTERM must not hold it.
# usage: xvfb_run_test.sh XVFB_RUN_SCRIPT
set -u
script=$1
fake=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run-test.XXXXXX")
trap 'rm -rf "$fake"' EXIT
cat >"$fake/Xvfb" <<'SERVER'
#!/bin/sh
trap '' TERM
echo 99 >&3
exec 3>&-
sleep 30 &
wait
SERVER
chmod +x "$fake/Xvfb"

started=$(date +%s)
PATH="$fake:$PATH" timeout 25 bash "$script" sh -c 'test "$DISPLAY" = ":99"'
status=$?
took=$(($(date +%s) - started))
if [ "$status" -ne 0 ]; then
  echo "FAIL: exit $status after $took s (124: still waiting for the server)"
  exit 1
fi
echo "ended after $took s"
