#!/usr/bin/env bash
# A local update and help service: a ClickHouse server of its own, with its
# configuration, accounts, data and logs in one folder, listening on the
# loopback address only. It is not the system's clickhouse-server service and
# touches nothing outside the folder.
#
#   local-server.sh start DIR [--http-port N] [--tcp-port N] [--owner PID] [--reader-database DB ...]
#       Writes DIR/config.xml and DIR/users.xml with fresh random passwords,
#       starts the server in the background, waits until it answers, creates
#       the database "tallymere" with the tables of schema.sql and the rows of
#       sample-rows.sql, and writes DIR/online.ini: the [Online] section that
#       points the program at this service (copy it into kf.ini). Ports
#       default to 18123 (HTTP, used by the program) and 19000 (native, used
#       by clickhouse-client to load the tables), clear of the 8123 and 9000
#       of the system's own service. With --owner the server also stops
#       within a second of that process ending. The program's read-only
#       account reads database "tallymere" only (and each --reader-database,
#       for test data): other databases, and what the system tables tell of
#       them, stay hidden from it.
#   local-server.sh load DIR DATABASE [FILE.sql ...]
#       Creates DATABASE with the tables of schema.sql and runs the files in
#       it (rows of one's own, test data).
#   local-server.sh stop DIR
#       Stops the server of DIR.
#
# Exit status: 0 done, 2 wrong use, 3 ClickHouse is not installed, 4 the
# server did not start, 5 a load failed (start then stops its server).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"

die() { echo "local-server.sh: $2" >&2; exit "$1"; }

# Whether a process runs; a finished child that nobody reaped counts as gone.
alive() {
    local pid="$1" state
    [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
    state="$(sed -E 's/^.*\) (.).*$/\1/' "/proc/$pid/stat" 2>/dev/null)" || return 1
    [ -n "$state" ] && [ "$state" != "Z" ] && [ "$state" != "X" ]
}

find_tool() {
    local name="$1"
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return; fi
    if [ -x "/usr/sbin/$name" ]; then echo "/usr/sbin/$name"; return; fi
    if [ -x "/usr/bin/$name" ]; then echo "/usr/bin/$name"; return; fi
    die 3 "$name not found: install the Debian package $name (scripts/deps.sh does)"
}

random_secret() { od -An -tx1 -N16 /dev/urandom | tr -d ' \n'; }
sha256_hex() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }

valid_port() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge 1 ] && [ "$1" -le 65535 ]; }

# Runs clickhouse-client as the loading account; arguments go to the client.
client() {
    "$(find_tool clickhouse-client)" --config-file="$dir/client.xml" "$@"
}

# Creates a database and its tables, then runs the given SQL files in it.
load_database() {
    local db="$1"; shift
    [[ "$db" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die 2 "not a database name: $db"
    client --query="CREATE DATABASE IF NOT EXISTS $db" || die 5 "could not create database $db"
    client --database="$db" --multiquery <"$here/schema.sql" || die 5 "could not create the tables in $db"
    local file
    for file in "$@"; do
        client --database="$db" --multiquery <"$file" || die 5 "could not load $file into $db"
    done
}

start() {
    local http_port=18123 tcp_port=19000 owner="" reader_databases="<database>tallymere</database>"
    while [ $# -gt 0 ]; do
        case "$1" in
            --reader-database)
                [[ "${2:-}" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die 2 "not a database name: ${2:-}"
                reader_databases+="<database>$2</database>"
                shift 2 ;;
            --http-port) http_port="${2:-}"; shift 2 ;;
            --tcp-port) tcp_port="${2:-}"; shift 2 ;;
            --owner) owner="${2:-}"; shift 2 ;;
            *) die 2 "unknown option: $1" ;;
        esac
    done
    valid_port "$http_port" || die 2 "not a port: $http_port"
    valid_port "$tcp_port" || die 2 "not a port: $tcp_port"
    [ -z "$owner" ] || [[ "$owner" =~ ^[0-9]+$ ]] || die 2 "not a process id: $owner"

    local server
    server="$(find_tool clickhouse-server)"
    find_tool clickhouse-client >/dev/null

    # The paths go into XML and sed replacements: keep to plain characters.
    [[ "$dir" =~ ^[A-Za-z0-9_./-]+$ ]] || die 2 "use a folder path of letters, digits, '.', '_', '-' and '/': $dir"
    # A folder of its own: only one made here is made private.
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir"
        chmod 700 "$dir"
    fi
    if [ -f "$dir/server.pid" ] && alive "$(cat "$dir/server.pid")"; then
        die 2 "a server of $dir is already running"
    fi
    mkdir -p "$dir/log" "$dir/data" "$dir/tmp" "$dir/user_files" "$dir/format_schemas"

    local reader_password loader_password
    reader_password="$(random_secret)"
    loader_password="$(random_secret)"
    (
        umask 077
        sed -e "s|@DIR@|$dir|g" -e "s|@HTTP_PORT@|$http_port|g" -e "s|@TCP_PORT@|$tcp_port|g" \
            "$here/config.xml.in" >"$dir/config.xml"
        sed -e "s|@READER_SHA256@|$(sha256_hex "$reader_password")|g" \
            -e "s|@LOADER_SHA256@|$(sha256_hex "$loader_password")|g" \
            -e "s|@READER_DATABASES@|$reader_databases|g" \
            "$here/users.xml.in" >"$dir/users.xml"
        cat >"$dir/client.xml" <<EOF
<config>
    <host>127.0.0.1</host>
    <port>$tcp_port</port>
    <user>tallymere_loader</user>
    <password>$loader_password</password>
</config>
EOF
    )

    "$server" --config-file="$dir/config.xml" </dev/null >"$dir/log/console.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$dir/server.pid"

    # Up to 30 seconds for the server to answer.
    local tries=0
    until client --query="SELECT 1" >/dev/null 2>&1; do
        if ! alive "$pid"; then
            tail -n 20 "$dir/log/console.log" "$dir/log/server.err.log" >&2 2>/dev/null || true
            die 4 "the server ended at start (ports $http_port and $tcp_port free?)"
        fi
        tries=$((tries + 1))
        if [ "$tries" -ge 300 ]; then
            stop
            die 4 "the server did not answer within 30 seconds"
        fi
        sleep 0.1
    done

    if [ -n "$owner" ]; then
        (
            while alive "$owner" && alive "$pid"; do sleep 1; done
            kill -TERM "$pid" 2>/dev/null || true
        ) </dev/null >/dev/null 2>&1 &
        echo $! >"$dir/watcher.pid"
    fi

    # A server whose tables cannot be made is of no use: it is stopped.
    if ! (load_database tallymere "$here/sample-rows.sql"); then
        stop
        exit 5
    fi

    (
        umask 077
        cat >"$dir/online.ini" <<EOF
[Online]
scheme=http
host=127.0.0.1
port=$http_port
database=tallymere
user=tallymere_reader
password=$reader_password
EOF
    )
    echo "Service running on http://127.0.0.1:$http_port (process $pid)."
    echo "Settings for kf.ini: $dir/online.ini"
}

stop() {
    local pid=""
    if [ -f "$dir/watcher.pid" ]; then
        kill -TERM "$(cat "$dir/watcher.pid")" 2>/dev/null || true
        rm -f "$dir/watcher.pid"
    fi
    [ -f "$dir/server.pid" ] && pid="$(cat "$dir/server.pid")"
    if [ -n "$pid" ] && alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        local tries=0
        while alive "$pid" && [ "$tries" -lt 150 ]; do sleep 0.1; tries=$((tries + 1)); done
        if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    rm -f "$dir/server.pid"
}

[ $# -ge 2 ] || die 2 "usage: local-server.sh start|load|stop DIR ..."
command="$1"
dir="$2"
shift 2
case "$dir" in
    /*) ;;
    *) dir="$(pwd)/$dir" ;;
esac

case "$command" in
    start) start "$@" ;;
    load)
        [ $# -ge 1 ] || die 2 "usage: local-server.sh load DIR DATABASE [FILE.sql ...]"
        [ -f "$dir/client.xml" ] || die 2 "no server was started in $dir"
        find_tool clickhouse-client >/dev/null
        load_database "$@"
        ;;
    stop) stop ;;
    *) die 2 "unknown command: $command" ;;
esac
