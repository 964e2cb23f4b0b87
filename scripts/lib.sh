# Shared steps of run.sh and test.sh: packages, build, a PostgreSQL cluster.
# Sourced, not run.

KX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KX_PACKAGES=(build-essential cmake ninja-build pkg-config unixodbc unixodbc-dev odbc-postgresql
  postgresql postgresql-client libgd-dev libpng-dev libjpeg-dev libfreetype-dev zlib1g-dev
  lighttpd fonts-liberation fonts-dejavu-core curl openssl libcrypt-dev libgtest-dev googletest
  ca-certificates procps pgbouncer libfcgi-dev nftables iproute2)

kx_log() { printf '==> %s\n' "$*"; }

# The package manager's locks (fcntl locks that apt and dpkg hold while they
# work): another install, or the machine's automatic updates, which hold
# them for minutes after boot.
KX_APT_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
KX_APT_WAIT="${KX_APT_WAIT:-900}"

# kx_apt_lock_holder: "LOCK process PID (NAME)" for the first lock that a
# process holds now (/proc/locks names the device and inode of each), ""
# when all are free.
kx_apt_lock_holder() {
  local lock id pid _rest
  for lock in "${KX_APT_LOCKS[@]}"; do
    [ -e "$lock" ] || continue
    id=$(stat -L -c '%Hd %Ld %i' "$lock" 2>/dev/null | awk '{ printf "%02x:%02x:%s", $1, $2, $3 }') || continue
    pid=$(awk -v id="$id" '$6 == id || $7 == id { print ($6 == id ? $5 : $6); exit }' /proc/locks 2>/dev/null)
    if [ -n "$pid" ]; then
      echo "$lock process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo '?'))"
      return
    fi
  done
}

# kx_apt_get ARGS...: apt-get ARGS, waiting up to KX_APT_WAIT seconds (15
# minutes) for the package manager's locks instead of failing: before each
# try while a lock is held, and again when apt-get itself found one taken
# (another process may take a lock between the look and the try; apt-get's
# own DPkg::Lock::Timeout covers dpkg's locks but not the lists lock of an
# update). Any other failure is apt-get's.
kx_apt_get() {
  local start=$SECONDS said="" holder err status
  err=$(mktemp)
  while :; do
    while holder=$(kx_apt_lock_holder) && [ -n "$holder" ] && (( SECONDS - start < KX_APT_WAIT )); do
      if [ "$said" != "$holder" ]; then
        kx_log "the package manager is busy ($holder holds it): waiting for it, up to $(( KX_APT_WAIT / 60 )) minutes" >&2
        said=$holder
      fi
      sleep 2
    done
    if [ -n "$said" ]; then
      kx_log "the package manager is free: going on after $(( SECONDS - start )) s" >&2
      said=""
    fi
    status=0
    apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$err" || status=$?
    if [ "$status" -ne 0 ] && grep -qiE 'could not get lock|unable to (acquire|lock)' "$err" &&
       (( SECONDS - start < KX_APT_WAIT )); then
      kx_log "the package manager is busy ($(grep -iE -m1 'could not get lock|unable to (acquire|lock)' "$err")): waiting for it" >&2
      sleep 5
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$status"
  done
}

kx_install_packages() {
  local missing=()
  for p in "${KX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    kx_log "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    kx_apt_get update -qq
    kx_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # lighttpd's and PgBouncer's packages may start servers on their default
  # ports; ours run on their own.
  if command -v service >/dev/null 2>&1; then
    service lighttpd stop >/dev/null 2>&1 || true
    service pgbouncer stop >/dev/null 2>&1 || true
  fi
}

# What the browser suite needs beyond the build: Debian's chromium, and
# Node.js with npm from Debian unless a node with npm is already installed
# (Debian's npm package would clash with such an install).
kx_install_browser_tools() {
  local missing=()
  dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed' || missing+=(chromium)
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
  if [ ${#missing[@]} -gt 0 ]; then
    kx_log "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    kx_apt_get update -qq
    kx_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The browser suite's client (tests/browser/package-lock.json) in
# BUILD/browser-suite, installed again only when the lock file changed. No
# browser is downloaded: the suite drives Debian's chromium.
kx_browser_modules() {
  local dir="${1:-$KX_ROOT/build}/browser-suite" lock="$KX_ROOT/tests/browser/package-lock.json"
  mkdir -p "$dir"
  if ! cmp -s "$lock" "$dir/package-lock.json" || [ ! -d "$dir/node_modules/puppeteer-core" ]; then
    kx_log "installing the browser suite's node modules in $dir"
    cp "$KX_ROOT/tests/browser/package.json" "$lock" "$dir/"
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}

# kx_build [DIR [CMAKE OPTIONS...]]
kx_build() {
  local dir="${1:-$KX_ROOT/build}"
  shift || true
  kx_log "building in $dir"
  cmake -S "$KX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  ninja -C "$dir" ${KX_NINJA_FLAGS:-} | tail -n 1
}

kx_pgbin() {
  ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1
}

# Runs a command as the postgres user (PostgreSQL refuses to run as root).
kx_as_postgres() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# kx_pg_init DATADIR AUTH: a new cluster owned by postgres. With
# KX_PG_NOSYNC set (throwaway clusters of the tests) initdb does not wait
# for the disk.
kx_pg_init() {
  local data="$1" auth="$2" bin
  bin="$(kx_pgbin)"
  mkdir -p "$data"
  [ "$(id -u)" = 0 ] && chown postgres:postgres "$data"
  chmod 700 "$data"
  kx_as_postgres "$bin/initdb" -D "$data" -U postgres -A "$auth" --locale=C -E UTF8 ${KX_PG_NOSYNC:+--no-sync} >/dev/null
}

# kx_pg_start DATADIR PORT SOCKETDIR LOGFILE [extra postgres options]
kx_pg_start() {
  local data="$1" port="$2" sock="$3" logfile="$4" extra="${5:-}" bin
  bin="$(kx_pgbin)"
  mkdir -p "$sock"
  touch "$logfile"
  if [ "$(id -u)" = 0 ]; then chown postgres:postgres "$sock" "$logfile"; fi
  kx_as_postgres "$bin/pg_ctl" -D "$data" -l "$logfile" -w -t 60 \
    -o "-p $port -k $sock $extra" start >/dev/null
}

# --- the production cluster (run.sh; tests/dbaccess checks it) ---------------
#
# Only the OS user postgres (which runs PostgreSQL and PgBouncer) reaches the
# cluster's unix socket: the socket folder is postgres's alone (mode 700),
# and pg_hba lets a local connection in only by peer through the ident map
# kx (OS user postgres as role postgres or as the programs' role). Over TCP
# every role logs in by SCRAM, and the superuser not at all. Nothing trusts
# a connection, so the web server's user (www-data) can neither reach the
# socket nor log in as the superuser, and the programs' role has no rights
# beyond its tables.

# kx_pg_init_secure DATADIR: a new cluster with peer and SCRAM instead of
# trust (an existing one is left as it is; kx_pg_secure fixes its rules).
kx_pg_init_secure() {
  local data="$1"
  [ -f "$data/PG_VERSION" ] && return 0
  mkdir -p "$data"
  [ "$(id -u)" = 0 ] && chown postgres:postgres "$data"
  chmod 700 "$data"
  kx_as_postgres "$(kx_pgbin)/initdb" -D "$data" -U postgres --auth-local=peer \
    --auth-host=scram-sha-256 --locale=C -E UTF8 ${KX_PG_NOSYNC:+--no-sync} >/dev/null
}

# kx_pg_secure DATADIR SOCKETDIR ROLE: writes the cluster's pg_hba.conf and
# pg_ident.conf (also over an older cluster's, which may have trusted every
# local connection) and makes the socket folder postgres's alone. ROLE is
# the programs' role. Takes effect when the cluster (re)starts.
kx_pg_secure() {
  local data="$1" sock="$2" role="$3"
  case "$role" in ''|*[!a-z0-9_]*) echo "kx_pg_secure: bad role name: $role" >&2; return 1 ;; esac
  cat > "$data/pg_hba.conf" <<HBA
# Written by scripts/lib.sh (kx_pg_secure); rewritten on every start.
# TYPE  DATABASE  USER      ADDRESS       METHOD
local   all       all                     peer map=kx
host    all       postgres  all           reject
host    all       all       127.0.0.1/32  scram-sha-256
host    all       all       ::1/128       scram-sha-256
HBA
  cat > "$data/pg_ident.conf" <<IDENT
# Written by scripts/lib.sh (kx_pg_secure): only the OS user postgres
# (PostgreSQL's and PgBouncer's) logs in over the socket, as the superuser
# or as the programs' role.
# MAPNAME  SYSTEM-USERNAME  PG-USERNAME
kx         postgres         postgres
kx         postgres         $role
IDENT
  if [ "$(id -u)" = 0 ]; then chown postgres:postgres "$data/pg_hba.conf" "$data/pg_ident.conf"; fi
  chmod 600 "$data/pg_hba.conf" "$data/pg_ident.conf"
  mkdir -p "$sock"
  if [ "$(id -u)" = 0 ]; then chown postgres:postgres "$sock"; fi
  chmod 700 "$sock"
}

# kx_pg_app_role ROLE PASSWORD: the programs' role, made or brought back to
# least privilege: it logs in with PASSWORD (SCRAM) and may not be a
# superuser, make roles or databases, replicate, pass row security or run
# server-side programs and files (COPY ... PROGRAM). Runs as postgres over
# the socket of PGHOST.
kx_pg_app_role() {
  local role="$1" password="$2"
  kx_as_postgres psql -X -q -v ON_ERROR_STOP=1 -d postgres -v role="$role" -v pw="$password" <<'SQL' >/dev/null
SET client_min_messages = warning;
SELECT format('CREATE ROLE %I LOGIN', :'role') WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'role')
\gexec
SET password_encryption = 'scram-sha-256';
ALTER ROLE :"role" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS PASSWORD :'pw';
SELECT format('REVOKE %I FROM %I', r.rolname, :'role') FROM pg_auth_members m
  JOIN pg_roles r ON r.oid = m.roleid JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = :'role'
\gexec
SQL
}

# kx_pg_app_database DB ROLE: the database DB (made when missing, WIN1252)
# belongs to postgres; ROLE may connect, make temporary tables and make the
# application's tables in its public schema (it owns those and nothing else).
# Prints "new" when the database was made.
kx_pg_app_database() {
  local db="$1" role="$2"
  case "$db" in ''|*[!a-z0-9_]*) echo "kx_pg_app_database: bad database name: $db" >&2; return 1 ;; esac
  if ! kx_as_postgres psql -X -Atq -d postgres -c "SELECT 1 FROM pg_database WHERE datname = '$db'" | grep -q 1; then
    kx_as_postgres createdb -E WIN1252 --locale=C -T template0 "$db"
    echo new
  fi
  kx_as_postgres psql -X -q -v ON_ERROR_STOP=1 -d "$db" -v db="$db" -v role="$role" <<'SQL' >/dev/null
ALTER DATABASE :"db" OWNER TO postgres;
REVOKE ALL ON DATABASE :"db" FROM PUBLIC;
GRANT CONNECT, TEMPORARY ON DATABASE :"db" TO :"role";
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE, CREATE ON SCHEMA public TO :"role";
SQL
}

# kx_web_user NAME: the web server's user (www-data), made when missing.
kx_web_user() {
  id -u "$1" >/dev/null 2>&1 && return 0
  [ "$(id -u)" = 0 ] || { echo "no user $1 (run as root to make it)" >&2; return 1; }
  useradd --system --no-create-home --home-dir /var/www --shell /usr/sbin/nologin --user-group "$1"
}

kx_pg_stop() {
  local data="$1" bin
  bin="$(kx_pgbin)"
  kx_as_postgres "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
}

# kx_free_port [START]: a port no socket of this machine holds, from START
# on. Ports are taken below the kernel's range of outgoing ports
# (/proc/sys/net/ipv4/ip_local_port_range), where a client connection of
# another test may take any port at any moment; START is folded into
# 10000 up to that range. tests/support/TestServers.h picks them alike.
kx_free_port() {
  local first=32768 _rest
  read -r first _rest < /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  [ "${first:-0}" -gt 1024 ] 2>/dev/null || first=32768
  local low=10000
  [ "$first" -gt 10001 ] || low=1024
  local span=$(( first - low ))
  local start="${1:-$((low + (RANDOM * 32768 + RANDOM) % span))}" held port i
  start=$(( low + ((start - low) % span + span) % span ))
  held=" "
  local _ addr
  while read -r _ addr _; do
    [[ "$addr" == *:* ]] && held+="$(( 16#${addr##*:} )) "
  done < <(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  for (( i = 0; i < span; i++ )); do
    port=$(( low + (start - low + i) % span ))
    case "$held" in *" $port "*) continue ;; esac
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    echo "$port"
    return
  done
  return 1
}

# kx_wait_port PORT [SECONDS]: waits until something listens on
# 127.0.0.1:PORT, at most SECONDS (60: a loaded two-core machine may take
# that long to start a server); false when nothing did.
kx_wait_port() {
  local port="$1" tries=$(( ${2:-60} * 10 )) i
  for (( i = 0; i < tries; i++ )); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# kx_stop_with OWNER COMMAND...: runs COMMAND (a function of this file or a
# program) once the process OWNER has ended, whichever way it ended. A
# test's trap does not run when ctest kills it at its timeout (SIGKILL),
# and a cluster that pg_ctl started or a PgBouncer that went to the
# background is no child of the test: this watchdog stops them. It holds
# none of the test's output, so ctest does not wait for it. COMMAND runs in
# a new shell that has sourced this file.
kx_stop_with() {
  local owner="$1"; shift
  # A session of its own: a kill of the test's process group (timeout(1)
  # sends one) does not reach the watchdog.
  setsid -f bash -c '. "$1"; owner="$2"; shift 2
    while kill -0 "$owner" 2>/dev/null; do sleep 1; done
    "$@"' _ "$KX_ROOT/scripts/lib.sh" "$owner" "$@" </dev/null >/dev/null 2>&1
}

# kx_kill_server PID WORD: ends PID (and waits for it) if it still runs a
# command line that holds WORD (a configuration file's path), so that a
# pid taken by another process since is left alone.
kx_kill_server() {
  local pid="$1" word="$2" _
  case "$pid" in ''|*[!0-9]*) return 0 ;; esac
  tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$word" || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

# kx_create_db NAME [--demo]: a WIN1252 database with schema and data.
kx_create_db() {
  local name="$1"; shift
  createdb -E WIN1252 --locale=C -T template0 "$name"
  "$KX_ROOT/scripts/db-load.sh" "$name" "$@"
}

# kx_demo_documents DOCS: the files of the demo data's document cabinet
# (db/demo/documents/<project>/<folder>/<name>) into the site's document
# folder DOCS, where the cabinet reads them. Files already there are
# replaced by the demo's own.
kx_demo_documents() {
  local docs="$1"
  mkdir -p "$docs"
  cp -R "$KX_ROOT/db/demo/documents/." "$docs/"
}

# PostgreSQL settings of every cluster the scripts start. With
# parallel_setup_cost at 3000 statements that read a few thousand rows (the
# planner's calendar of a project's members) stay serial, where starting
# parallel workers cost more than they saved, while the sums over all
# projects' time rows still run parallel (at about 4300 and above the sum per
# part turns to a serial plan four times slower).
KX_PG_SETTINGS="-c parallel_setup_cost=3000"

# kx_bouncer_start DIR PORT PGSOCK PGPORT DBNAMES MAXCONN ROLE: PgBouncer in
# transaction mode on 127.0.0.1:PORT in front of the databases DBNAMES (one
# or more, blank-separated), reached through the cluster's unix socket as
# the OS user postgres (peer, see kx_pg_secure), with at most MAXCONN
# connections to each database however many clients connect. Clients log in
# as ROLE with its password: the auth file holds its SCRAM verifier (no
# clear text), mode 600, owned by the user that runs PgBouncer (postgres).
#
# No wait is long while the database is away: a client waits at most
# KX_BOUNCER_WAIT seconds (default 5) for a server connection, then gets an
# error that the programs answer with their "database cannot be reached"
# page; PgBouncer tries the server again every second, so the site works
# again about a second after PostgreSQL is back. Statements themselves have
# no time limit (long reports run for seconds).
kx_bouncer_start() {
  local dir="$1" port="$2" sock="$3" pgport="$4" dbs="$5" max="$6" role="$7" db
  mkdir -p "$dir"
  chmod 700 "$dir"
  (umask 077
   kx_as_postgres psql -X -Atq -d postgres -v role="$role" <<'SQL' > "$dir/users.txt"
SELECT '"' || rolname || '" "' || rolpassword || '"' FROM pg_authid WHERE rolname = :'role' AND rolpassword IS NOT NULL
SQL
  )
  {
    echo "; made by scripts/lib.sh (kx_bouncer_start)"
    echo "[databases]"
    for db in $dbs; do echo "$db = host=$sock port=$pgport dbname=$db"; done
  } > "$dir/pgbouncer.ini"
  cat >> "$dir/pgbouncer.ini" <<INI
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $dir/users.txt
pool_mode = transaction
default_pool_size = $max
max_db_connections = $max
max_client_conn = 2000
; A client waits for a free server connection rather than failing, but
; not for long: while PostgreSQL is away it gets an error within seconds.
query_wait_timeout = ${KX_BOUNCER_WAIT:-5}
; A server that refused or dropped a connection is tried again after a
; second (not 15), and a connection attempt that hangs is given up soon.
server_login_retry = 1
server_connect_timeout = 3
; psqlODBC sends it at start-up; PgBouncer need not track it.
ignore_startup_parameters = extra_float_digits
log_connections = 0
log_disconnections = 0
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
  if [ "$(id -u)" = 0 ]; then chown -R postgres:postgres "$dir"; fi
  kx_as_postgres pgbouncer -q -d "$dir/pgbouncer.ini"
  kx_wait_port "$port" "${KX_START_WAIT:-60}" && return 0
  echo "PgBouncer did not start; see $dir/pgbouncer.log" >&2
  return 1
}

# kx_bouncer_stop DIR: stops the PgBouncer that kx_bouncer_start started
# there (only a process that runs with that configuration file).
kx_bouncer_stop() {
  local pid
  pid="$(cat "$1/pgbouncer.pid" 2>/dev/null || true)"
  case "$pid" in ''|*[!0-9]*) return 0 ;; esac
  if tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF "$1/pgbouncer.ini"; then
    kill "$pid" 2>/dev/null || true
    local _
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$1/pgbouncer.pid"
}

kx_odbc_driver() {
  local d
  for d in /usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so /usr/lib/*/odbc/psqlodbca.so; do
    [ -f "$d" ] && { echo "$d"; return; }
  done
  echo psqlodbca.so
}

# kx_site_odbc SITE DSN PORT DB: the site's data source DSN (etc/odbc.ini):
# the database DB through PgBouncer on 127.0.0.1:PORT, no server-side
# prepare (see the README). The programs give up a connect after a few
# seconds by their login timeout, which the driver passes on as libpq's
# connect_timeout; a connect_timeout in pqopt as well makes the driver
# refuse every connect ("conflicts with other ordinary option").
kx_site_odbc() {
  local site=$1 dsn=$2 port=$3 db=$4
  cat > "$site/etc/odbc.ini" <<INI
[$dsn]
Driver = $(kx_odbc_driver)
Servername = 127.0.0.1
Port = $port
Database = $db
ConnSettings = SET client_encoding TO 'WIN1252'
UseServerSidePrepare = 0
INI
}

# kx_site_config SITE DSN LOGIN PASSWORD [LINE...]: the programs' config.ini
# (data source, login, site folders and any further LINEs) and CgiUpload.ini
# in both program folders of a site laid out by site-conf.sh, and the site's
# data folders. Owners and modes are the caller's to set.
kx_site_config() {
  local site=$1 dsn=$2 login=$3 password=$4 dir line
  shift 4
  mkdir -p "$site/data/log" "$site/data/upload" "$site/data/docs"
  for dir in "$site/htdocs/kx/cgi-bin" "$site/htdocs/cgi-bin"; do
    {
      printf 'SERVER %s\nLOGIN %s\nPWD %s\n' "$dsn" "$login" "$password"
      printf 'DEFAULTLANGUAGE EN\nSessionIDName SessionID\n'
      printf 'LOGDIR %s/data/log/\nMALLPATH %s/www/templates/\nHELPDIR %s/www/help/\n' "$site" "$KX_ROOT" "$KX_ROOT"
      printf 'EXCELPATH %s/export/\nDocumentPath %s/data/docs/\n' "$site" "$site"
      for line in "$@"; do printf '%s\n' "$line"; done
    } > "$dir/config.ini"
    # An upload up to UPLOAD_MAX_SIZE is stored. A larger body is never
    # read; the document cabinet answers it with its own page in the user's
    # language (the web server's own limit, site-conf.sh, lies above).
    printf 'UPLOAD_PATH %s/data/upload/\nUPLOAD_MAX_SIZE 20000000\n' "$site" > "$dir/CgiUpload.ini"
  done
}
