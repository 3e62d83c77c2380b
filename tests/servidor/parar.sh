#!/usr/bin/env bash
# Stops the server that arrancar.sh started in NOMINAS_SERVIDOR_DIR, by the PID it recorded, and
# only while that PID is still that process (the same start time and program): a stale record
# is dropped, no other process is signalled. With --de-golpe at once (SIGKILL), as a machine that
# loses its power; otherwise SIGTERM, and SIGKILL if it has not ended after 10 s.
set -uo pipefail
fichero=${NOMINAS_SERVIDOR_DIR:?}/servidor.pid
[ -f "$fichero" ] || exit 0
read -r pid inicio <"$fichero"

inicio_de() { sed -E 's/^.*\) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
# Whether the recorded process still runs (a zombie has ended).
vivo() {
  [[ $pid =~ ^[0-9]+$ ]] && [ -n "${inicio:-}" ] && [ "$(inicio_de "$pid")" = "$inicio" ] &&
    [ "$(readlink "/proc/$pid/exe")" = /usr/sbin/firebird ]
}
esperar() {
  for _ in $(seq 1 "$1"); do
    vivo || return 0
    sleep 0.1
  done
  ! vivo
}

if vivo; then
  if [ "${1:-}" = --de-golpe ]; then
    kill -KILL "$pid"
  else
    kill -TERM "$pid"
  fi
  if ! esperar 100; then
    vivo && kill -KILL "$pid"
    if ! esperar 50; then
      echo "parar.sh: the test server (PID $pid) does not end" >&2
      exit 1
    fi
  fi
fi
rm -f "$fichero"
