#!/bin/bash
# Runs a Windows program under Wine in a prefix private to the build folder,
# creating and configuring the prefix once. Passes the program's exit code
# through.
#   wine-run.sh [--prefix=DIR] PROGRAM [ARGS...]
# Without --prefix the prefix is <build folder>/wineprefix, the build folder
# being the nearest directory upward holding a CMakeCache.txt.
set -u

find_build_root() {
  local dir=$PWD
  while [[ $dir != / ]]; do
    if [[ -f $dir/CMakeCache.txt ]]; then
      echo "$dir"
      return
    fi
    dir=$(dirname "$dir")
  done
  echo "$PWD"
}

if [[ ${1:-} == --prefix=* ]]; then
  WINEPREFIX=${1#--prefix=}
  shift
else
  WINEPREFIX=$(find_build_root)/wineprefix
fi
export WINEPREFIX
export WINEDEBUG=-all
# No desktop integration, no Mono or Gecko prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export DISPLAY=

# Parallel test runs share one prefix: the first makes it, the rest wait.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f $WINEPREFIX/.pellorin-ready ]]; then
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  # Windows that need no display: the null graphics driver.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >/dev/null 2>&1 || { echo "wine-run: cannot configure $WINEPREFIX" >&2; exit 125; }
  wineserver -w
  touch "$WINEPREFIX/.pellorin-ready"
fi
flock -u 9
exec 9>&-

# A wine server that goes away under a starting program ("cannot connect to
# it", "Connection reset by peer") says nothing about the program itself:
# such a run is started again, at most twice.
#
# The program's standard error goes to a file that tail copies as it grows.
# A pipe would not do: the service processes that a starting wine server
# brings up inherit the error stream of the program that started them, and a
# pipe they hold stays open, its reader waiting, for as long as the server
# lives, which is for as long as any other test keeps it busy.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2 3; do
  : >"$errors"
  wine "$@" <&0 2>"$errors" &
  program=$!
  tail -q -n +1 -s 0.05 -f --pid="$program" "$errors" >&2 &
  copier=$!
  wait "$program"
  rc=$?
  wait "$copier"
  if ((attempt < 3)) &&
    grep -q -e 'cannot connect to it' -e 'wine client error' "$errors"; then
    echo "wine-run: the wine server went away; starting $1 again" >&2
    sleep 1
    continue
  fi
  # A fault of the Windows program itself is an exception that Wine reports
  # ("Unhandled page fault") and turns into an exit code. A SIGSEGV that ends
  # the wine process is Wine's own, seen under load as the process exits
  # after its work is done: such a run is started again too.
  if ((attempt < 3 && rc == 139)) && ! grep -q 'Unhandled' "$errors"; then
    echo "wine-run: wine itself crashed (SIGSEGV); starting $1 again" >&2
    sleep 1
    continue
  fi
  exit $rc
done
