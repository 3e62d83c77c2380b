#!/usr/bin/env bash
# Starts the private Firebird server of the tests labelled "servidor" in the folder
# NOMINAS_SERVIDOR_DIR, apart from any other Firebird server of the machine: a root folder of
# its own (raiz/: firebird.conf, databases.conf, its own security database and log), its own
# lock and temporary folders, a free port of 127.0.0.1 (written to "puerto"), and a test user
# whose password is made anew at every start (written to "clave"). The server runs as the
# firebird user; its PID and start time go to "servidor.pid", by which parar.sh stops it.
# Databases in db/ survive a restart, and so does the port while it is free.
set -euo pipefail
dir=${NOMINAS_SERVIDOR_DIR:?}
aqui=$(cd "$(dirname "$0")" && pwd)
servidor=/usr/sbin/firebird

if [ "$(id -u)" -ne 0 ]; then
  echo "arrancar.sh: must run as root (the server runs as the firebird user)" >&2
  exit 1
fi
fb=""
for d in /usr/lib/*/firebird/3.0; do
  [ -f "$d/plugins/libEngine12.so" ] && fb=$d && break
done
if [ -z "$fb" ] || [ ! -x "$servidor" ]; then
  echo "arrancar.sh: Firebird 3 server not installed (package firebird3.0-server)" >&2
  exit 1
fi

"$aqui/parar.sh"

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
raiz=$dir/raiz
rm -rf "$raiz" "$dir/lock" "$dir/tmp" "$dir/clave"
mkdir -p "$raiz" "$dir/lock" "$dir/tmp" "$dir/db"

# Firebird takes every folder but the lock and temporary ones from $FIREBIRD when
# FIREBIRD_BOOT_BUILD is set: configuration, plugins, messages, security database and log.
# The plugins are copied: the engine will not load them through a link.
cp -r "$fb/plugins" "$raiz/plugins"
cp "$fb/plugins.conf" "$raiz/plugins.conf"
ln -s "$fb/intl" "$raiz/intl"
ln -s "$fb/firebird.msg" "$raiz/firebird.msg"
# One process serves every connection (ServerMode Super), so that its PID names the whole
# server.
escribir_conf() {
  cat >"$raiz/firebird.conf" <<EOF
ServerMode = Super
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $1
SecurityDatabase = $raiz/security3.fdb
UdfAccess = None
EOF
}
cat >"$raiz/databases.conf" <<EOF
security.db = $raiz/security3.fdb
{
	RemoteAccess = false
}
EOF
escribir_conf 0

entorno=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin FIREBIRD_BOOT_BUILD=1 FIREBIRD="$raiz"
  FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp")

# A new security database holding only the test user, made through the embedded engine.
clave=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
"${entorno[@]}" isql-fb -q -user SYSDBA <<EOF
CREATE DATABASE '$raiz/security3.fdb';
CREATE USER NOMINASPRUEBA PASSWORD '$clave' USING PLUGIN Srp;
COMMIT;
EOF
(umask 077 && printf '%s\n' "$clave" >"$dir/clave")
# The embedded run left lock files of root's; the server starts on empty folders.
rm -rf "$dir/lock" "$dir/tmp"
mkdir -p "$dir/lock" "$dir/tmp"
# The server writes only its security database, its log and the folders below; its
# configuration stays root's.
touch "$raiz/firebird3.0.log"
chown firebird:firebird "$raiz/security3.fdb" "$raiz/firebird3.0.log"
chown -R firebird:firebird "$dir/lock" "$dir/tmp" "$dir/db"
chmod 755 "$dir"

# Whether process $1 listens on 127.0.0.1:$2.
escucha() {
  local hex inodos
  hex=$(printf '0100007F:%04X' "$2")
  inodos=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  [ -n "$inodos" ] || return 1
  awk -v local="$hex" -v inodos="$inodos" '
    BEGIN { n = split(inodos, a, "\n"); for (i = 1; i <= n; i++) s[a[i]] = 1 }
    $2 == local && $4 == "0A" && ($10 in s) { hallado = 1 }
    END { exit !hallado }' /proc/net/tcp
}
libre() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
inicio_de() { sed -E 's/^.*\) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }

puerto=""
[ -f "$dir/puerto" ] && puerto=$(tr -dc '0-9' <"$dir/puerto")
for intento in $(seq 1 10); do
  # The port of the last start while it is free, otherwise one at random below the range the
  # system gives to outgoing connections.
  if [ -z "$puerto" ] || [ "$intento" -gt 1 ] || ! libre "$puerto"; then
    puerto=""
    for _ in $(seq 1 50); do
      p=$((20000 + RANDOM % 12000))
      if libre "$p"; then puerto=$p && break; fi
    done
    [ -n "$puerto" ] || { echo "arrancar.sh: no free port found" >&2; exit 1; }
  fi
  escribir_conf "$puerto"
  rm -f "$dir/pid.nuevo"
  setsid bash -c 'echo $$ >"$1.tmp" && mv "$1.tmp" "$1" && shift && exec "$@"' _ "$dir/pid.nuevo" \
    setpriv --reuid=firebird --regid=firebird --init-groups "${entorno[@]}" "$servidor" \
    </dev/null >>"$dir/servidor.log" 2>&1 &
  for _ in $(seq 1 50); do
    [ -s "$dir/pid.nuevo" ] && break
    sleep 0.1
  done
  pid=$(cat "$dir/pid.nuevo" 2>/dev/null || true)
  rm -f "$dir/pid.nuevo"
  [ -n "$pid" ] || { echo "arrancar.sh: the server did not start" >&2; exit 1; }
  printf '%s %s\n' "$pid" "$(inicio_de "$pid")" >"$dir/servidor.pid"
  for _ in $(seq 1 100); do
    if escucha "$pid" "$puerto"; then
      printf '%s\n' "$puerto" >"$dir/puerto"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # Another program took the port first, or the server ended: stop ours and try another port.
  echo "arrancar.sh: the server did not listen on port $puerto; trying another" >&2
  "$aqui/parar.sh"
done
echo "arrancar.sh: the server did not start" >&2
cat "$dir/servidor.log" "$raiz/firebird3.0.log" >&2 2>/dev/null || true
exit 1
