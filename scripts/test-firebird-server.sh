#!/usr/bin/env bash
# A private Firebird 3 server for a test run, kept in its own folder:
#   test-firebird-server.sh start DIR [OWNER_PID]  fresh root, security database, free port, start
#   test-firebird-server.sh restart DIR            start again on the same port with the same users
#   test-firebird-server.sh stop DIR               stop it (also a stale one left by a killed run)
# DIR/connection (mode 0600) holds three lines: "127.0.0.1/PORT", the user SYSDBA and its
# password, made for the run. The server listens on 127.0.0.1 only and stops by itself when
# OWNER_PID (by default the caller: ctest for the test fixture) is gone. After a restart the
# connection file may name another port.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|restart|stop CARPETA [PID]" >&2; exit 2; }
owner=${3:-$PPID}

server_bin=${VELMORA_FIREBIRD_SERVER:-/usr/sbin/firebird}
system_root=""
for r in /usr/lib/x86_64-linux-gnu/firebird/3.0 /usr/lib/aarch64-linux-gnu/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
  if [ -f "$r/plugins/libEngine12.so" ]; then system_root=$r; break; fi
done

root="$dir/root"
pidfile="$dir/firebird.pid"
watchfile="$dir/watch.pid"

# True when PID is alive and runs the given program (a recycled number is left alone).
runs() {
  local pid=$1 prog=$2
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' '\n' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$prog"
}

stop_server() {
  local pid=""
  [ -f "$watchfile" ] && { local w; w=$(cat "$watchfile"); runs "$w" test-firebird-server && kill "$w" 2>/dev/null || true; rm -f "$watchfile"; }
  [ -f "$pidfile" ] && pid=$(cat "$pidfile")
  if runs "$pid" "$server_bin"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do runs "$pid" "$server_bin" || break; sleep 0.1; done
    runs "$pid" "$server_bin" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

# True when process PID holds the listening socket on 127.0.0.1:PORT (not another program that
# took the port meanwhile).
listens() {
  local pid=$1 port=$2 hex inode
  hex=$(printf '%04X' "$port")
  for inode in $(awk -v p=":$hex" '$2 == "0100007F" p && $4 == "0A" { print $10 }' /proc/net/tcp); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "socket:[$inode]" && return 0
  done
  return 1
}

# Moves the server to new free ports (the old one was taken while it was down).
move_ports() {
  local port aux
  port=$(free_port)
  aux=$(free_port)
  while [ "$aux" = "$port" ]; do aux=$(free_port); done
  sed -i -e "s/^RemoteServicePort = .*/RemoteServicePort = $port/" -e "s/^RemoteAuxPort = .*/RemoteAuxPort = $aux/" "$root/firebird.conf"
  local user password
  user=$(sed -n 2p "$dir/connection")
  password=$(sed -n 3p "$dir/connection")
  (umask 077; printf '127.0.0.1/%s\n%s\n%s\n' "$port" "$user" "$password" > "$dir/connection.new")
  mv "$dir/connection.new" "$dir/connection"
}

launch() {
  local port
  port=$(sed -n 's/^RemoteServicePort = //p' "$root/firebird.conf")
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" \
    setsid "$server_bin" </dev/null >>"$dir/server.out" 2>&1 &
  local pid=$!
  echo "$pid" > "$pidfile"
  # Up to 30 s: a loaded machine (a parallel build) can be slow to start it.
  for _ in $(seq 600); do
    if listens "$pid" "$port"; then
      # The watcher ends the server when its owner (the test run) is gone, however it ended.
      setsid bash "$0" watch "$dir" "$owner" </dev/null >/dev/null 2>&1 &
      echo $! > "$watchfile"
      return 0
    fi
    runs "$pid" "$server_bin" || break
    sleep 0.05
  done
  echo "El servidor Firebird de pruebas no ha arrancado; véase $dir/server.out y $root/firebird.log" >&2
  stop_server
  return 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

setup() {
  [ -n "$system_root" ] || { echo "No se encuentra el motor Firebird 3 instalado" >&2; exit 1; }
  [ -x "$server_bin" ] || { echo "Falta $server_bin (paquete firebird3.0-server)" >&2; exit 1; }
  rm -rf "$root" "$dir/connection" "$dir/server.out"
  mkdir -p "$root/lock" "$root/tmp"
  chmod 700 "$dir" "$root"
  for e in plugins intl firebird.msg plugins.conf UDF lib; do
    [ -e "$system_root/$e" ] && ln -s "$system_root/$e" "$root/$e"
  done
  local port aux password
  port=$(free_port)
  aux=$(free_port)
  while [ "$aux" = "$port" ]; do aux=$(free_port); done
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
  cat > "$root/firebird.conf" <<EOF
# Private server of a test run.
ServerMode = Super
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
# Events come back on a fixed port, as on an office server behind a firewall.
RemoteAuxPort = $aux
SecurityDatabase = $root/security3.fdb
AuthServer = Srp256, Srp
UserManager = Srp
TempDirectories = $root/tmp
EOF
  # The alias an installed server has for its security database, reachable by services only.
  cat > "$root/databases.conf" <<EOF
security.db = $root/security3.fdb
{
	RemoteAccess = false
}
EOF
  # The security database, with SYSDBA's password, made through the embedded engine of this root.
  # The password goes through standard input, never the command line.
  local isql=/usr/bin/isql-fb
  [ -x "$isql" ] || isql=$(command -v isql-fb || command -v isql)
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" "$isql" -q -b >/dev/null <<EOF
CREATE DATABASE '$root/security3.fdb' USER SYSDBA;
CREATE USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
COMMIT;
EOF
  (umask 077; printf '127.0.0.1/%s\nSYSDBA\n%s\n' "$port" "$password" > "$dir/connection")
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    stop_server   # a server left by an interrupted run
    # Another program may take the chosen port before the server binds it: choose again.
    for attempt in 1 2 3; do
      setup
      launch && exit 0
    done
    exit 1
    ;;
  restart)
    stop_server
    # Another program may have taken the port while the server was down: the connection file
    # then names the new one.
    port=$(sed -n 's/^RemoteServicePort = //p' "$root/firebird.conf")
    if python3 -c 'import socket, sys; s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
      launch && exit 0
    fi
    for attempt in 1 2; do
      move_ports
      launch && exit 0
    done
    exit 1
    ;;
  stop)
    stop_server
    rm -f "$dir/connection"
    ;;
  watch)
    pid=$(cat "$pidfile" 2>/dev/null || true)
    while kill -0 "$owner" 2>/dev/null && runs "$pid" "$server_bin"; do sleep 1; done
    if runs "$pid" "$server_bin" && [ "$(cat "$pidfile" 2>/dev/null)" = "$pid" ]; then
      kill -TERM "$pid" 2>/dev/null || true
      sleep 2
      runs "$pid" "$server_bin" && kill -KILL "$pid" 2>/dev/null || true
      rm -f "$pidfile" "$dir/connection"
    fi
    [ "$(cat "$watchfile" 2>/dev/null)" = "$$" ] && rm -f "$watchfile"
    ;;
  *)
    echo "uso: $0 start|restart|stop CARPETA [PID]" >&2; exit 2
    ;;
esac
