# What the site benchmarks (bench/site, bench/bodies) share, sourced after
# scripts/lib.sh: a throwaway cluster when none is given, and a site laid out
# and started as run.sh's. The caller sets tmp, build, bport (PgBouncer's
# port), role and password.

# bench_cluster PORTHINT: a throwaway PostgreSQL in $tmp unless PGHOST and
# PGPORT name one; sets own_cluster. The cluster ends with the script.
bench_cluster() {
  own_cluster=""
  if [ -z "${PGHOST:-}" ] || [ -z "${PGPORT:-}" ]; then
    own_cluster=1
    local port
    port="$(kx_free_port "$1")"
    kx_log "starting a throwaway PostgreSQL on port $port"
    kx_pg_init "$tmp/data" trust
    kx_pg_start "$tmp/data" "$port" "$tmp" "$tmp/postgres.log" \
      "-c listen_addresses= -c max_connections=100 $KX_PG_SETTINGS"
    kx_stop_with $$ kx_pg_stop "$tmp/data"
    export PGHOST="$tmp" PGPORT="$port" PGUSER=postgres
  fi
  export PGUSER="${PGUSER:-postgres}"
}

# bench_site_start MODE DSN DB SITE: lays out SITE for MODE (cgi or worker)
# over DB through PgBouncer and starts its lighttpd, which ends with the
# script; sets lpid and site_port. 1 when worker mode is asked for and
# site-conf.sh has none.
bench_site_start() {
  local mode="$1" dsn="$2" db="$3" site="$4" wport
  mkdir -p "$site"
  wport="$(kx_free_port)"
  KX_SERVE="$mode" "$KX_ROOT/scripts/site-conf.sh" "$site" "$wport" "$build" > "$site/lighttpd.conf"
  if [ "$mode" = worker ] && ! grep -q fastcgi "$site/lighttpd.conf"; then
    echo "  (scripts/site-conf.sh has no worker mode here: worker figures left out)"
    return 1
  fi
  if [ "$(id -u)" = 0 ]; then
    printf 'server.username = "www-data"\nserver.groupname = "www-data"\n' >> "$site/lighttpd.conf"
  fi
  echo 'setenv.add-environment = ("GDFONTPATH" => "/usr/share/fonts/truetype/liberation")' >> "$site/lighttpd.conf"
  kx_site_odbc "$site" "$dsn" "$bport" "$db"
  kx_site_config "$site" "$dsn" "$role" "$password"
  if [ "$(id -u)" = 0 ]; then
    chown -R www-data:www-data "$site/export" "$site/data" "$site/log" "$site/tmp"
    if [ -d "$site/run" ]; then chown www-data:www-data "$site/run"; fi  # the workers' sockets
  fi
  lighttpd -tt -f "$site/lighttpd.conf" >/dev/null
  lighttpd -D -f "$site/lighttpd.conf" &
  lpid=$!
  kx_stop_with $$ kx_kill_server "$lpid" "$site/lighttpd.conf"
  kx_wait_port "$wport" || echo "  lighttpd did not start; see $site/log/lighttpd-error.log" >&2
  site_port="$wport"
}
