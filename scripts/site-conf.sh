#!/usr/bin/env bash
# Lays out a web site for lighttpd and prints its lighttpd.conf.
#
#   scripts/site-conf.sh SITE PORT BUILD > SITE/lighttpd.conf
#   lighttpd -D -f SITE/lighttpd.conf
#
# How the programs run, chosen by the environment:
#   KX_SERVE=worker  (the default) each program is a FastCGI worker
#                    (mod_fastcgi) that serves request after request and
#                    keeps its database connection; lighttpd starts up to
#                    KX_WORKERS processes per program (default 2) when the
#                    first request comes, and ends one idle for
#                    KX_WORKER_IDLE seconds (default 300).
#   KX_SERVE=cgi     each request starts the program anew (mod_cgi).
# ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS, when set, reach the programs
# (the test command's sanitized build).
#
# KX_CONN_PER_ADDRESS (default 64) and KX_MAX_CONNECTIONS (default 2048):
# the connections one client address may hold (the firewall ruleset that
# site-conf.sh --firewall PORT prints) and the server's own limit.
#
# SITE   the site folder (created when missing; absolute or relative)
# PORT   the TCP port to listen on, on 127.0.0.1
# BUILD  the build folder whose cgi-bin/ holds the programs (NAME.exe)
#
# Layout made under SITE (links point at BUILD and the source tree, so a
# rebuild needs no new run):
#   htdocs/                 document root
#   htdocs/kx/cgi-bin/      every program of BUILD/cgi-bin but the login,
#                           served as /kx/cgi-bin/NAME.exe (also the chart
#                           program elq_chart.exe that the time-use report
#                           links its images to)
#   htdocs/cgi-bin/         ELQ_Login.exe, served as /cgi-bin/ELQ_Login.exe
#   htdocs/kx/              the static files of www/static (style sheet,
#                           logout page), served as /kx/...
#   htdocs/favicon.ico      the site icon, which browsers ask for at the root
#   htdocs/kx/wwwroot       a link to htdocs/kx itself: KX_Info measures the
#                           manuals manual_KX_<lang>.pdf put in htdocs/kx/
#                           as ../wwwroot/ of its working folder and links
#                           them as /kx/manual_KX_<lang>.pdf; no URL reaches
#                           through it (the CGI folder would be static there)
#   export/                 the export folder (EXCELPATH), outside the
#                           document root: /kx/excelfiles/NAME goes to
#                           KX_ExportFile.exe, which hands a file only to the
#                           logged-in user it was made for; never a listing
#   htdocs/kx/font/         the chart font folder beside the CGI folder
#                           ("../font" of the programs, also named by
#                           GDFONTPATH): arial.ttf is Liberation Sans
#                           Regular, the metric-compatible face; not served
#   etc/                    odbc.ini, odbcinst.ini, registry.ini (given to
#                           the programs by setenv; outside the document root).
#                           The data source reaches the database as a role
#                           with no rights beyond its tables, by password
#                           through PgBouncer; the web server's user has no
#                           way into the database's socket (see the README,
#                           "Production database settings")
#   log/                    lighttpd's error log; LOGDIR may point here
#   run/                    the workers' sockets (worker mode; the caller
#                           makes it writable for server.username)
#   tmp/                    lighttpd's temporary files of request bodies
#                           (the caller makes it writable for
#                           server.username)
#
# The caller writes config.ini (and CgiUpload.ini) into both CGI folders and
# etc/odbc.ini. CGI programs run with their own folder as working folder.
# Only NAME.exe runs in the CGI folders; nothing else there is served, and no
# .ini or .log file is served anywhere.
set -euo pipefail

# --limits SITE: the largest request body of each program, as lighttpd
# configuration (in KiB, rounded up), so that lighttpd refuses a longer body
# with 413 from its length, before it reads a byte of it or starts the
# program. Each program says what it takes: run in its folder with
# KX_LIST_REQUESTS=1 it lists its requests and ends with "body|BYTES" (its
# own limit within the REQUEST_MAX_SIZE of the folder's CgiUpload.ini). A
# program that lists no limit gets its folder's REQUEST_MAX_SIZE, or without
# one 10,000,000 bytes, or UPLOAD_MAX_SIZE (default 2,000,000) plus 1,000,000
# when that is more. The configuration below runs this when lighttpd starts,
# so the limits follow the programs and the CgiUpload.ini files written
# after the layout (a changed file needs a restart). A program that answers
# a longer body with its own page ("body|BYTES|answers": the document
# cabinet) gets its bodies up to the site's ceiling (64 MiB) and, seeing the
# length, reads none of it. A program that checks the session before it
# reads a byte of the body ("|streams": the programs that take uploads) is
# handed its body as it comes, never spooled: a request without a session
# is answered with its body unread, and a logged-in upload holds one of the
# program's workers while it lasts.
if [ "${1:-}" = --limits ]; then
    [ $# -eq 2 ] || { echo "usage: $0 --limits SITE" >&2; exit 2; }
    ceiling=65536
    ini_number() {  # FILE KEY: the last "KEY value" line's leading digits, "" without one
        [ -r "$1" ] || return 0
        awk -v key="$2" 'BEGIN { key = tolower(key) }
            /^\*/ { next }
            tolower($1) == key { v = $2; found = 1 }
            END { if (found) { match(v, /^[+]?[0-9]+/); n = substr(v, 1, RLENGTH); sub(/^[+]/, "", n); print (n == "" ? "0" : n) } }' "$1"
    }
    kib() {  # BYTES: in KiB, at least 1 (0 would mean no limit), at most 4 GiB, into kib
        kib=$(( ($1 + 1023) / 1024 ))
        (( kib >= 1 )) || kib=1
        (( kib <= 4194304 )) || kib=4194304
    }
    lists=$(mktemp -d)
    trap 'rm -rf "$lists"' EXIT
    for folder in cgi-bin kx/cgi-bin; do
        dir="$2/htdocs/$folder"
        ini="$dir/CgiUpload.ini"
        bytes=$(ini_number "$ini" REQUEST_MAX_SIZE)
        if [ -z "$bytes" ]; then
            upload=$(ini_number "$ini" UPLOAD_MAX_SIZE)
            bytes=$(awk -v u="${upload:-2000000}" 'BEGIN { printf "%.0f", (u + 1000000 > 10000000 ? u + 1000000 : 10000000) }')
        fi
        kib "$bytes"
        echo "\$HTTP[\"url\"] =~ \"^/$folder/\" { server.max-request-size = $kib }"
        # Each program lists in its folder (a minute at most for them all).
        mkdir -p "$lists/$folder"
        (cd "$dir" 2>/dev/null && KX_LIST_REQUESTS=1 timeout 60 bash -c '
            for exe in *.exe; do
                case $exe in *[!A-Za-z0-9_.]*) continue ;; esac
                [ -x "$exe" ] && "./$exe" </dev/null >"$1/$exe" 2>/dev/null
            done' _ "$lists/$folder") || true
        for listed in "$lists/$folder"/*.exe; do
            [ -e "$listed" ] || continue
            name=${listed##*/}
            line=""
            while IFS= read -r l; do
                case $l in body\|*) line=${l%$'\r'} ;; esac
            done < "$listed"
            IFS='|' read -r _ limit flags <<< "$line"
            case $limit in
                ''|*[!0-9]*) echo "site-conf.sh: $folder/$name lists no body limit; its folder's applies" >&2; continue ;;
            esac
            kib "$limit"
            case "|$flags|" in *"|answers|"*) [ "$kib" -lt "$ceiling" ] && kib=$ceiling ;; esac
            stream=""
            case "|$flags|" in *"|streams|"*) stream=" server.stream-request-body = 2" ;; esac
            echo "\$HTTP[\"url\"] == \"/$folder/$name\" { server.max-request-size = $kib$stream }"
        done
    done
    exit 0
fi

# --firewall PORT: the per-address connection limit, as an nftables ruleset
# (load it with nft -f; it needs CAP_NET_ADMIN): a client address holding
# KX_CONN_PER_ADDRESS connections to PORT (default 64) has each further one
# refused at once (a TCP reset), before lighttpd ever sees it. lighttpd's
# own limit (below) lies far above, so one address cannot fill it. Loading
# the ruleset again replaces the table of that port.
per_address=${KX_CONN_PER_ADDRESS:-64}
max_connections=${KX_MAX_CONNECTIONS:-2048}
case $per_address in ''|*[!0-9]*|0) echo "$0: bad KX_CONN_PER_ADDRESS: $per_address" >&2; exit 2 ;; esac
case $max_connections in ''|*[!0-9]*|0) echo "$0: bad KX_MAX_CONNECTIONS: $max_connections" >&2; exit 2 ;; esac
if [ $(( max_connections )) -lt $(( 4 * per_address )) ]; then
    echo "$0: KX_MAX_CONNECTIONS ($max_connections) must be at least 4 times KX_CONN_PER_ADDRESS ($per_address)" >&2
    exit 2
fi
if [ "${1:-}" = --firewall ]; then
    [ $# -eq 2 ] || { echo "usage: $0 --firewall PORT" >&2; exit 2; }
    case $2 in ''|*[!0-9]*) echo "$0: bad port: $2" >&2; exit 2 ;; esac
    table="kx_site_$2"
    cat <<NFT
# Per-address connection limit of the site on port $2 (made by scripts/site-conf.sh).
table inet $table
delete table inet $table
table inet $table {
  set clients4 { type ipv4_addr; size 65535; flags dynamic; }
  set clients6 { type ipv6_addr; size 65535; flags dynamic; }
  chain input {
    type filter hook input priority filter; policy accept;
    tcp dport $2 ct state new add @clients4 { ip saddr ct count over $per_address } reject with tcp reset
    tcp dport $2 ct state new add @clients6 { ip6 saddr ct count over $per_address } reject with tcp reset
  }
}
NFT
    exit 0
fi

if [ $# -ne 3 ]; then
    echo "usage: $0 SITE PORT BUILD" >&2
    exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
site=$(cd "$1" && pwd)
port=$2
build=$(cd "$3" && pwd)
case $port in ''|*[!0-9]*) echo "$0: bad port: $port" >&2; exit 2 ;; esac
case $site in *'"'*|*'\'*) echo "$0: the site path may not hold quotes or backslashes" >&2; exit 2 ;; esac
case $root in *"'"*|*'"'*|*'\'*) echo "$0: the source path may not hold quotes or backslashes" >&2; exit 2 ;; esac
serve=${KX_SERVE:-worker}
workers=${KX_WORKERS:-2}
sanitizers=""
for var in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!var:-}" ] && sanitizers="$sanitizers
  \"$var\" => \"${!var}\","
done
idle=${KX_WORKER_IDLE:-300}
case $serve in worker|cgi) ;; *) echo "$0: KX_SERVE must be worker or cgi: $serve" >&2; exit 2 ;; esac
case $workers in ''|*[!0-9]*|0) echo "$0: bad KX_WORKERS: $workers" >&2; exit 2 ;; esac
case $idle in ''|*[!0-9]*) echo "$0: bad KX_WORKER_IDLE: $idle" >&2; exit 2 ;; esac

mkdir -p "$site/htdocs/kx/cgi-bin" "$site/htdocs/cgi-bin" "$site/export" "$site/htdocs/kx/font" \
    "$site/etc" "$site/log" "$site/run" "$site/tmp"
ln -sfn /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf "$site/htdocs/kx/font/arial.ttf"
for exe in "$build"/cgi-bin/*.exe; do
    [ -e "$exe" ] || continue
    name=$(basename "$exe")
    if [ "$name" = ELQ_Login.exe ]; then
        ln -sfn "$exe" "$site/htdocs/cgi-bin/$name"
    else
        ln -sfn "$exe" "$site/htdocs/kx/cgi-bin/$name"
    fi
done
for f in "$root"/www/static/*; do
    [ -e "$f" ] && ln -sfn "$f" "$site/htdocs/kx/$(basename "$f")"
done
ln -sfn "$root/www/static/favicon.ico" "$site/htdocs/favicon.ico"
ln -sfn . "$site/htdocs/kx/wwwroot"
for f in odbc.ini odbcinst.ini registry.ini; do
    [ -e "$site/etc/$f" ] || : > "$site/etc/$f"
done

cat <<CONF
# lighttpd configuration of the site $site (made by scripts/site-conf.sh).
server.modules = ("mod_access", "mod_rewrite", "mod_setenv", "mod_cgi", "mod_fastcgi")
server.document-root = "$site/htdocs"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$site/log/lighttpd-error.log"
server.follow-symlink = "enable"
# The time-use report's chart links carry every bar: a year of daily bars is
# about 20 KB of URL.
server.max-request-field-size = 65535
# The pages are Windows-1252, so their forms and scripts send every byte
# from %80 to %FF in a query; the programs read them as Windows-1252. Those
# bytes are not UTF-8 (%C0, %C1 and %F5-%FF never are), so lighttpd's check
# for invalid UTF-8 is off; every other check stays on: strict headers and
# host, no control characters, and the path normalized (%2F decoded, dot
# segments removed) before any rule or file is matched.
server.http-parseopts = (
  "header-strict" => "enable",
  "host-strict" => "enable",
  "host-normalize" => "enable",
  "url-normalize-unreserved" => "enable",
  "url-ctrls-reject" => "enable",
  "url-path-2f-decode" => "enable",
  "url-path-dotseg-remove" => "enable",
  "url-invalid-utf8-reject" => "disable"
)
index-file.names = ("index.htm", "index.html")
# A program is handed a request only when its body is whole: lighttpd reads
# it first (into temporary files in tmp/ past a small size), so a client
# that sends slowly holds a connection of the server, never a program. (The
# programs that take uploads check the session first and get their bodies
# as they come: see --limits.) A
# body longer than its program's own limit is refused from its length with
# 413, before a byte of it is read and without starting the program (the
# limits of the programs below); nothing else takes a body.
server.stream-request-body = 0
server.upload-dirs = ("$site/tmp")
server.max-request-size = 1
include_shell "'$root/scripts/site-conf.sh' --limits '$site'"
# Connections: one address holds at most $per_address of them (the firewall's
# rule, site-conf.sh --firewall), so that a client that opens many and
# trickles cannot reach this limit alone. A connection whose body waits for
# a busy worker holds the client's socket, the worker's, and its body's
# temporary file, opened once per piece sent on (about ten descriptors for
# 1 MB): eight are kept per connection.
server.max-connections = $max_connections
server.max-fds = $(( 8 * max_connections ))
# A client silent for 4 s while it sends its request headers or body is cut
# off, and so is one idle for 5 s between two requests.
server.max-read-idle = 4
server.max-keep-alive-idle = 5
# Answers go to the client as the program writes them, kept in temporary
# files while the client reads slower (a slow reader never holds a
# program). The programs give the length of every answer they hold whole; one
# written in pieces goes chunked to an HTTP/1.1 client: either way an answer
# cut short (a program that died) is seen as cut.
server.stream-response-body = 1
# The Server header does not name the server's version.
server.tag = ""
mimetype.assign = (
  ".htm" => "text/html; charset=windows-1252",
  ".html" => "text/html; charset=windows-1252",
  ".css" => "text/css",
  ".js" => "text/javascript",
  ".png" => "image/png",
  ".jpg" => "image/jpeg",
  ".gif" => "image/gif",
  ".ico" => "image/x-icon",
  ".pdf" => "application/pdf",
  ".xls" => "application/vnd.ms-excel",
  "" => "application/octet-stream"
)
setenv.set-environment = ($sanitizers
  "ODBCINI" => "$site/etc/odbc.ini",
  "ODBCSYSINI" => "$site/etc",
  "KX_REGISTRY_FILE" => "$site/etc/registry.ini"
)
# A program file is never sent as a file: .exe runs only as a program of a
# CGI folder, and nothing else there is served.
url.access-deny = (".ini", ".log", "~", ".exe")
# Exports only through the program that checks whose they are.
url.rewrite-once = ("^/kx/excelfiles/([^/?]+)(\\?.*)?\$" => "/kx/cgi-bin/KX_ExportFile.exe?File=\$1")
\$HTTP["url"] =~ "^/kx/wwwroot(/|\$)" {
  url.access-deny = ("")
}
\$HTTP["url"] =~ "^/kx/font/" {
  url.access-deny = ("")
}
\$HTTP["url"] =~ "^/(kx/)?cgi-bin/" {
  url.access-deny = ("")
}
\$HTTP["url"] =~ "^/(kx/)?cgi-bin/[A-Za-z0-9_]+\\.exe\$" {
  url.access-deny = (".ini", ".log", "~")
CONF

if [ "$serve" = cgi ]; then
    echo '  cgi.assign = (".exe" => "")'
else
    # One FastCGI application per program, started in its own folder (the
    # folder of bin-path) with the environment the CGI programs get.
    echo '  fastcgi.server = ('
    for exe in "$site"/htdocs/cgi-bin/*.exe "$site"/htdocs/kx/cgi-bin/*.exe; do
        [ -e "$exe" ] || continue
        name=$(basename "$exe" .exe)
        case $name in *[!A-Za-z0-9_]*) continue ;; esac
        url=${exe#"$site/htdocs"}
        cat <<APP
    "$url" => ((
      "socket" => "$site/run/$name.socket",
      "bin-path" => "$exe",
      "max-procs" => $workers,
      "min-procs" => 0,
      "idle-timeout" => $idle,
      "check-local" => "disable",
      "bin-environment" => ($sanitizers
        "ODBCINI" => "$site/etc/odbc.ini",
        "ODBCSYSINI" => "$site/etc",
        "KX_REGISTRY_FILE" => "$site/etc/registry.ini",
        "GDFONTPATH" => "$site/htdocs/kx/font"
      )
    )),
APP
    done
    echo '  )'
fi
echo '}'
