#!/usr/bin/env bash
# Installs what the project needs, builds, starts a local PostgreSQL (schema,
# installation and demo data) and lighttpd, and prints the URL and the demo
# logins. Stays in the foreground; Ctrl-C stops both servers.
#
#   PORT      web server port (default 8080)
#   KX_PGPORT PostgreSQL port on 127.0.0.1 (default 5499)
#   KX_BOUNCER_PORT  PgBouncer port on 127.0.0.1, the one the programs use
#             (default 6499)
#   KX_DB_CONNECTIONS  most connections the site holds to the database,
#             however many programs and workers run (default 20; PostgreSQL
#             allows 100)
#   KX_VAR    folder for the cluster and the site (default <repo>/var)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

PORT="${PORT:-8080}"
KX_PGPORT="${KX_PGPORT:-5499}"
KX_BOUNCER_PORT="${KX_BOUNCER_PORT:-6499}"
KX_DB_CONNECTIONS="${KX_DB_CONNECTIONS:-20}"
VAR="${KX_VAR:-$KX_ROOT/var}"
SITE="$VAR/site"
PGDATA_DIR="$VAR/pgdata"
PGSOCK="$VAR/pgsock"
WEBUSER=www-data

kx_install_packages
kx_build "$KX_ROOT/build" -DKX_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON

mkdir -p "$VAR"
chmod 755 "$VAR"

# --- PostgreSQL -------------------------------------------------------------
# Least privilege (see kx_pg_secure in lib.sh): no connection is trusted, only
# the OS user postgres reaches the socket, the superuser never logs in over
# TCP, and the programs' role kx owns the application's tables and nothing
# else. An older cluster in var/ gets the same rules on every run.
kx_web_user "$WEBUSER"
if [ ! -f "$VAR/db-password" ]; then
  (umask 077; openssl rand -hex 16 > "$VAR/db-password")
fi
DBPW="$(cat "$VAR/db-password")"
if [ ! -f "$PGDATA_DIR/PG_VERSION" ]; then
  kx_log "creating the PostgreSQL cluster in $PGDATA_DIR"
  kx_pg_init_secure "$PGDATA_DIR"
fi
kx_bouncer_stop "$VAR/pgbouncer"
kx_pg_stop "$PGDATA_DIR"
kx_pg_secure "$PGDATA_DIR" "$PGSOCK" kx
kx_log "starting PostgreSQL on 127.0.0.1:$KX_PGPORT"
kx_pg_start "$PGDATA_DIR" "$KX_PGPORT" "$PGSOCK" "$VAR/postgres.log" \
  "-c listen_addresses=127.0.0.1 -c max_connections=100 -c password_encryption=scram-sha-256 $KX_PG_SETTINGS"
# psql and the other clients below run as the OS user postgres (kx_as_postgres).
export PGHOST="$PGSOCK" PGPORT="$KX_PGPORT" PGUSER=postgres
kx_pg_app_role kx "$DBPW"

# The database is made anew when the schema, installation data, words or demo
# data changed since it was loaded.
dbhash="$(cd "$KX_ROOT" && find db scripts/db-load.sh -type f -print0 | sort -z | xargs -0 sha1sum | sha1sum | cut -c1-40)"
if [ "$(cat "$VAR/db-hash" 2>/dev/null)" != "$dbhash" ] && \
   kx_as_postgres psql -X -Atqc "SELECT 1 FROM pg_database WHERE datname = 'kx'" postgres | grep -q 1; then
  kx_log "db/ changed since the database was made: making it anew"
  kx_as_postgres dropdb --force kx
fi
fresh_db=0
if [ "$(kx_pg_app_database kx kx)" = new ]; then
  fresh_db=1
  kx_log "creating the database kx with installation and demo data"
  kx_as_postgres env PGUSER=kx PGOPTIONS="-c client_min_messages=error" "$KX_ROOT/scripts/db-load.sh" kx --demo
  echo "$dbhash" > "$VAR/db-hash"
fi

# The programs reach the database through PgBouncer, which holds at most
# KX_DB_CONNECTIONS connections to it.
kx_log "starting PgBouncer on 127.0.0.1:$KX_BOUNCER_PORT (at most $KX_DB_CONNECTIONS connections)"
kx_bouncer_start "$VAR/pgbouncer" "$KX_BOUNCER_PORT" "$PGSOCK" "$KX_PGPORT" kx "$KX_DB_CONNECTIONS" kx

# --- the site ---------------------------------------------------------------
kx_log "laying out the site in $SITE"
"$KX_ROOT/scripts/site-conf.sh" "$SITE" "$PORT" "$KX_ROOT/build" > "$VAR/lighttpd.conf"
cat >> "$VAR/lighttpd.conf" <<CONF
# Programs run as the web server's own user, never as root.
server.username = "$WEBUSER"
server.groupname = "$WEBUSER"
setenv.add-environment = ("GDFONTPATH" => "$SITE/htdocs/kx/font")
CONF
# The per-address connection limit (see the README): loaded into this
# machine's firewall where it may be (nftables, CAP_NET_ADMIN), else left
# in var/ to load by hand.
"$KX_ROOT/scripts/site-conf.sh" --firewall "$PORT" > "$VAR/firewall.nft"
FIREWALL=""
if command -v nft >/dev/null 2>&1 && nft -f "$VAR/firewall.nft" 2>"$VAR/firewall.err"; then
  FIREWALL="kx_site_$PORT"
  kx_log "per-address connection limit loaded into the firewall (table inet $FIREWALL)"
else
  kx_log "per-address connection limit NOT applied (needs nftables and CAP_NET_ADMIN; $(head -n 1 "$VAR/firewall.err" 2>/dev/null)): load $VAR/firewall.nft with nft -f"
fi
cat > "$SITE/htdocs/index.htm" <<'HTML'
<html><head><meta http-equiv="refresh" content="0; url=/cgi-bin/ELQ_Login.exe"></head><body></body></html>
HTML
kx_site_odbc "$SITE" kx "$KX_BOUNCER_PORT" kx
kx_site_config "$SITE" kx kx "$DBPW" "APPVERSION 1.0" "* written by scripts/run.sh"
# The demo's documents go with its database: installed when the database was
# made anew, or into a document folder that is still empty.
if [ "$fresh_db" = 1 ] || [ -z "$(ls -A "$SITE/data/docs")" ]; then
  kx_log "installing the demo documents in $SITE/data/docs"
  kx_demo_documents "$SITE/data/docs"
fi
for dir in "$SITE/htdocs/kx/cgi-bin" "$SITE/htdocs/cgi-bin"; do
  chown root:"$WEBUSER" "$dir/config.ini"
  chmod 640 "$dir/config.ini"
done
chown root:"$WEBUSER" "$SITE/etc/odbc.ini"
chmod 640 "$SITE/etc/odbc.ini"
chown -R "$WEBUSER:$WEBUSER" "$SITE/export" "$SITE/data" "$SITE/log" "$SITE/run" "$SITE/tmp"

cleanup() {
  kx_log "stopping"
  [ -n "${LPID:-}" ] && kill "$LPID" 2>/dev/null || true
  kx_bouncer_stop "$VAR/pgbouncer"
  kx_pg_stop "$PGDATA_DIR"
  [ -n "$FIREWALL" ] && nft delete table inet "$FIREWALL" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

lighttpd -tt -f "$VAR/lighttpd.conf" >/dev/null
lighttpd -D -f "$VAR/lighttpd.conf" &
LPID=$!
if ! kx_wait_port "$PORT" || ! kill -0 "$LPID" 2>/dev/null; then
  echo "lighttpd did not start; see $SITE/log/lighttpd-error.log" >&2
  exit 1
fi
cat <<MSG

  Open  http://127.0.0.1:$PORT/  (the login page; it leads to the main menu)

  Demo logins (user / password):
$(sed -n 's/^| *\(admin\|leader\|anna\|bob\) *| *\([^ |]*\).*$/    \1 \/ \2/p' "$KX_ROOT/db/demo/README.md" 2>/dev/null)

  Press Ctrl-C to stop the web server, PgBouncer and PostgreSQL.
MSG
wait "$LPID"
