#!/usr/bin/env bash
# Starts a private Firebird server on 127.0.0.1:3050 for the tests that need one, with a test
# user whose password is made anew at every start.
set -euo pipefail
dir=${NOMINAS_SERVIDOR_DIR:?}
seguridad=/var/lib/firebird/3.0/system/security3.fdb

"$(dirname "$0")/parar.sh" || true
if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then
  echo "arrancar.sh: another server already listens on 127.0.0.1:3050" >&2
  exit 1
fi
# Databases survive a restart (the lost-connection test stops and starts the server).
rm -rf "$dir/lock" "$dir/tmp"
mkdir -p "$dir/lock" "$dir/tmp" "$dir/db"
clave=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
umask 077
printf '%s\n' "$clave" > "$dir/clave"
# The user goes into the server's security database through the embedded engine; the lock
# folder of our own keeps root-owned lock files away from the server's.
printf "CREATE OR ALTER USER NOMINASPRUEBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$clave" > "$dir/usuario.sql"
FIREBIRD_LOCK="$dir/lock-root" FIREBIRD_TMP="$dir/tmp-root" isql-fb -q -user SYSDBA "$seguridad" -i "$dir/usuario.sql"
rm -f "$dir/usuario.sql"
rm -rf "$dir/lock-root" "$dir/tmp-root"
umask 022
chown firebird:firebird "$seguridad"
chown -R firebird:firebird "$dir/lock" "$dir/tmp" "$dir/db"
chmod 755 "$dir"

setsid runuser -u firebird -- env FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
  /usr/sbin/firebird >"$dir/servidor.log" 2>&1 </dev/null &
for _ in $(seq 1 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then
    exit 0
  fi
  sleep 0.1
done
echo "arrancar.sh: the server did not start" >&2
cat "$dir/servidor.log" >&2
exit 1
