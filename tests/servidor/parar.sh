#!/usr/bin/env bash
# Stops the test server started by arrancar.sh (every server process of the firebird user);
# with --de-golpe at once, as a machine that loses its power.
if [ "${1:-}" = --de-golpe ]; then
  pkill -9 -u firebird -x firebird 2>/dev/null || true
  for _ in $(seq 1 50); do
    pgrep -u firebird -x firebird >/dev/null || exit 0
    sleep 0.1
  done
  exit 1
fi
pkill -u firebird -x firebird 2>/dev/null || true
for _ in $(seq 1 50); do
  pgrep -u firebird -x firebird >/dev/null || exit 0
  sleep 0.1
done
pkill -9 -u firebird -x firebird 2>/dev/null || true
