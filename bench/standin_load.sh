#!/usr/bin/env bash
# Throughput of kovra-standin on loopback, measured with wrk from a second process:
#   portal   POST /api/user_data/retrieve          (session lookup + one row)
#   points   GET  /api/v1/json/points/total/PID
#   tallyon  POST /v1?hash=...  leaderboards/list  (hash check + board of 500 scores, 20 per page)
# Usage: bench/standin_load.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
connections=${3:-16}
command -v wrk >/dev/null || { echo "standin_load: wrk is not installed (apt-get install wrk)" >&2; exit 2; }
cmake --build "$build" --target kovra-standin >/dev/null

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/kovra-standin" --port 0 --db "$work/bench.sqlite" --threads "$connections" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/out" 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/out")
[ -n "$address" ] || { echo "standin_load: kovra-standin did not start: $(cat "$work/err")" >&2; exit 1; }
base="http://$address"
app=0123456789abcdef01234567

post() { curl -sf --noproxy '*' -H "Content-Type: $1" --data-binary "$3" "$base$2"; }
member() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p"; }

# A player with one stored value (registration runs the default, slow password hash once).
reply=$(post application/json /api/user_data/register \
  "{\"app_id\":\"$app\",\"email\":\"bench@example.com\",\"nickname\":\"bench\",\"password\":\"bench-password\"}")
session=$(echo "$reply" | member sessionKey)
player=$(echo "$reply" | member pid)
post application/json /api/user_data/submit "{\"session\":\"$session\",\"key\":\"progress\",\"value\":\"{\\\"level\\\":7}\"}" >/dev/null

# A score-service session and a board of 500 scores.
token=$(post text/plain '/v1?hash=1' "{\"appid\":\"$app\",\"section\":\"init\",\"action\":\"start\"}" | member appsession)
sign() { printf '%s%s' "$1" "$token" | sha256sum | cut -c1-20; }
for i in $(seq 500); do
  body="{\"playerid\":\"p$i\",\"playername\":\"Player $i\",\"points\":$(( (i * 7919) % 100000 )),\"table\":\"highscores\",\"allowduplicates\":false,\"highest\":true,\"appid\":\"$app\",\"section\":\"leaderboards\",\"action\":\"save\"}"
  echo "$body" > "$work/save.$i"
done
for i in $(seq 500); do
  body=$(cat "$work/save.$i")
  post text/plain "/v1?hash=$(sign "$body")" "$body" >/dev/null
done
list="{\"table\":\"highscores\",\"page\":3,\"perpage\":20,\"highest\":true,\"allowduplicates\":false,\"mode\":\"alltime\",\"appid\":\"$app\",\"section\":\"leaderboards\",\"action\":\"list\"}"
hash=$(sign "$list")
post text/plain "/v1?hash=$hash" "$list" | grep -q '"success":true' || { echo "standin_load: list request refused" >&2; exit 1; }

lua() {  # method, content type, body
  local escaped=${3//\\/\\\\}
  escaped=${escaped//\"/\\\"}
  printf 'wrk.method = "%s"\nwrk.headers["Content-Type"] = "%s"\nwrk.body = "%s"\n' "$1" "$2" "$escaped"
}
lua POST application/json "{\"session\":\"$session\",\"key\":\"progress\"}" > "$work/portal.lua"
lua POST text/plain "$list" > "$work/tallyon.lua"

run() {  # name, url, [lua]
  local name=$1 url=$2 script=${3:-}
  local out
  out=$(wrk -t4 -c"$connections" -d"${seconds}s" --latency ${script:+-s "$script"} "$url")
  local rps lat p99 errors
  rps=$(echo "$out" | sed -n 's/^Requests\/sec: *//p')
  lat=$(echo "$out" | awk '/^ *Latency/ {print $2; exit}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2; exit}')
  errors=$(echo "$out" | sed -n 's/^ *Non-2xx or 3xx responses: *//p')
  printf '%-8s %10s req/s   mean latency %-8s p99 %-8s non-2xx %s\n' "$name" "$rps" "$lat" "$p99" "${errors:-0}"
}
echo "kovra-standin at $address, wrk -t4 -c$connections -d${seconds}s, $(nproc) cores"
run portal "$base/api/user_data/retrieve" "$work/portal.lua"
run points "$base/api/v1/json/points/total/$player"
run tallyon "$base/v1?hash=$hash" "$work/tallyon.lua"
