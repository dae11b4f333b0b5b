# Sourced by scripts/serve-cluster and bench/service-load: a throw-away PostgreSQL cluster in a
# folder, reached through a Unix socket in that folder (no TCP port). The server refuses to run
# as root, so under root the cluster belongs to the user "nobody".

pg_bin_dir() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV) $(dirname "$(command -v initdb 2>/dev/null || echo /none/x)"); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then echo "$d"; return 0; fi
  done
  return 1
}

pg_as_owner() {  # runs a server program as the cluster's owner
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

# pg_cluster_start DIR: initialises DIR/data on first use, starts the server, creates the
# database "standin" and prints its address.
pg_cluster_start() {
  local dir=$1 bin
  bin=$(pg_bin_dir) || { echo "PostgreSQL server programs (initdb, pg_ctl) not found; install postgresql" >&2; return 1; }
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown nobody: "$dir"; fi
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    pg_as_owner "$bin/initdb" -D "$dir/data" -A trust -U standin -E UTF8 --no-instructions >"$dir/initdb.log" 2>&1 \
      || { echo "initdb failed: see $dir/initdb.log" >&2; return 1; }
  fi
  pg_as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses= -c max_connections=300" start >/dev/null \
    || { echo "PostgreSQL did not start: see $dir/server.log" >&2; return 1; }
  "$bin/psql" -h "$dir" -U standin -d postgres -qAt -c "SELECT 1 FROM pg_database WHERE datname = 'standin'" \
    | grep -q 1 || "$bin/createdb" -h "$dir" -U standin standin
  echo "postgresql://standin@/standin?host=$dir"
}

# pg_cluster_stop DIR [MODE]: fast (default) or immediate (as a crash).
pg_cluster_stop() {
  local bin
  bin=$(pg_bin_dir) || return 0
  [ -f "$1/data/postmaster.pid" ] || return 0
  pg_as_owner "$bin/pg_ctl" -D "$1/data" -m "${2:-fast}" -w stop >/dev/null 2>&1 || true
}
