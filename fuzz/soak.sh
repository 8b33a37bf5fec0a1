#!/usr/bin/env bash
# Builds and runs the soak program: asynchronous commands through the
# message pump to a real window from several host threads, under Wine.
#   fuzz/soak.sh [COMMANDS [THREADS [ROUND]]]            windows preset, Wine
#   fuzz/soak.sh --native [COMMANDS [THREADS [ROUND]]]   linux preset
# Defaults: 100000 commands, 8 threads, rounds of 10000. Long (minutes under
# Wine), so ./run test does not run it. Prints the figures; exits non-zero
# when a message was lost, doubled or wrong, or memory grew by more than 10%.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

preset=windows
if [[ ${1:-} == --native ]]; then
  preset=linux
  shift
fi

echo "==> building soak_dispatch ($preset)" >&2
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target soak_dispatch

cd "build/$preset"
if [[ $preset == windows ]]; then
  exec bash "$ROOT/cmake/wine-run.sh" ./soak_dispatch.exe "$@"
fi
exec ./soak_dispatch "$@"
