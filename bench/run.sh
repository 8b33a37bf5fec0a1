#!/usr/bin/env bash
# ./run bench: builds the benchmark program natively and for Windows, runs
# every workload with its peers side by side, prints the table and writes
# it to BENCHMARKS.md.
#   bench/run.sh [SIZE_MB...]     default sizes: 1 10 100
# BENCH_LINUX_DIR and BENCH_WINDOWS_DIR choose other build folders.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
LINUX_DIR=${BENCH_LINUX_DIR:-build/linux}
WINDOWS_DIR=${BENCH_WINDOWS_DIR:-build/windows}
SIZES=("$@")
((${#SIZES[@]})) || SIZES=(1 10 100)

log() { printf '==> %s\n' "$*" >&2; }

log "building the benchmark (native and Windows)"
cmake --preset linux -B "$LINUX_DIR" >/dev/null
cmake --build "$LINUX_DIR" --target pellorin_bench pellorin pellorin_trivial -j2 >/dev/null
cmake --preset windows -B "$WINDOWS_DIR" >/dev/null
cmake --build "$WINDOWS_DIR" --target pellorin_bench pellorin pellorin_trivial -j2 >/dev/null

# The data lives only for this run.
DATA=$(mktemp -d /tmp/pellorin-bench.XXXXXX)
WINE_PREFIX=$ROOT/$WINDOWS_DIR/wineprefix
cleanup() {
  rm -rf "$DATA"
  WINEPREFIX=$WINE_PREFIX wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

log "native workloads 1 to 6 (sizes: ${SIZES[*]} MB)"
"$LINUX_DIR/pellorin_bench" "$DATA" "${SIZES[@]}" | tee "$DATA/native.txt" >&2

log "native: loading and freeing the library, and a host's exit (workloads 8, 9)"
"$LINUX_DIR/pellorin_bench" --unload "$DATA" | tee "$DATA/native_unload.txt" >&2

log "configparser"
: >"$DATA/python.txt"
while read -r _ key path section option value; do
  case $key in
    *.100MB) reps=1 ;;
    *.10MB) reps=3 ;;
    *) reps=5 ;;
  esac
  python3 bench/configparser_peer.py "$key.configparser" "$path" "$section" \
    "$option" "$value" "$reps" | tee -a "$DATA/python.txt" >&2
done < <(grep '^file ' "$DATA/native.txt")

log "Wine: the product DLL against the profile API"
WINE_DATA="Z:${DATA//\//\\}"
bash cmake/wine-run.sh --prefix="$WINE_PREFIX" \
  "$WINDOWS_DIR/pellorin_bench.exe" "$WINE_DATA" | tr -d '\r' |
  tee "$DATA/wine.txt" >&2

log "Wine: loading and freeing the DLL, and a host's exit (workloads 8, 9)"
bash cmake/wine-run.sh --prefix="$WINE_PREFIX" \
  "$WINDOWS_DIR/pellorin_bench.exe" --unload "$WINE_DATA" | tr -d '\r' |
  tee "$DATA/wine_unload.txt" >&2

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
mem=$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)
machine="$cpu, $(nproc) cores, $mem RAM, $(uname -sr), $(wine --version 2>/dev/null || echo 'no Wine'), $(g++ --version | head -1), load average $(cut -d' ' -f1-3 /proc/loadavg) at the end of the run, $(date -u '+%Y-%m-%d %H:%M UTC')"

echo
python3 bench/report.py BENCHMARKS.md "$machine" \
  "$DATA/native.txt" "$DATA/python.txt" "$DATA/wine.txt" \
  "$DATA/native_unload.txt" "$DATA/wine_unload.txt"
