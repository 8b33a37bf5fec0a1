#!/bin/bash
# The walk-through of ./run demo: pellorin-host.exe drives pellorin.dll under
# Wine against a copy of host/sample.ini in a temporary folder.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PELLORIN_DEMO_BUILD:-$root/build/windows}
host_exe=$build/pellorin-host.exe
for file in "$host_exe" "$build/pellorin.dll"; do
  if [[ ! -f $file ]]; then
    echo "demo: $file is missing; build the windows preset first (./run build windows)" >&2
    exit 1
  fi
done
wine_run=("$root/cmake/wine-run.sh" "--prefix=$build/wineprefix")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$root/host/sample.ini" app.ini

bold=$'\e[1m'
plain=$'\e[0m'
if [[ ! -t 1 ]]; then
  bold=""
  plain=""
fi

step() { printf '\n%s== %s ==%s\n' "$bold" "$1" "$plain"; }

# Shows the command as a user types it, then runs it.
host() {
  local arg
  printf '$ pellorin-host'
  for arg in "$@"; do
    if [[ $arg =~ [[:space:]\;\|\&\<\>\$] ]]; then
      printf ' "%s"' "$arg"
    else
      printf ' %s' "$arg"
    fi
  done
  printf '\n'
  "${wine_run[@]}" "$host_exe" "$@" 2>&1 | sed 's/^/  /'
  local status=${PIPESTATUS[0]}
  printf '  (exit status %s)\n' "$status"
}

# The file as a person reads it: line ends shown plainly, lines indented.
show() {
  printf -- '--- %s ---\n' "$1"
  tr -d '\r' <"$1" | sed 's/^/  /'
}

started=$SECONDS
echo "Pellorin demo: pellorin-host.exe and pellorin.dll under Wine"
echo "working in $work (removed at the end)"

step "The sample file"
show app.ini

step "Reading: getVal, enumSections and enumKeys (a script runs one command a line)"
cat >read.txt <<'SCRIPT'
getVal path=app.ini section=Window key=Width
getVal path=app.ini section=Window key=Colour defaultValue=unset
enumSections path=app.ini
enumKeys path=app.ini "section=Recent Files" "delimiter= | "
SCRIPT
show read.txt
host --script read.txt

step "setVal creates a file that does not exist yet"
host setVal path=new.ini section=Display key=Theme value=Dark
show new.ini

step "setVal changes a value and adds a key"
cat >write.txt <<'SCRIPT'
setVal path=app.ini section=Window key=Width value=1280
setVal path=app.ini section=Window key=Docked value=left
SCRIPT
host --script write.txt
show app.ini

step "deleteKey removes one key"
host deleteKey path=app.ini section=Window key=Maximized
show app.ini

step "deleteSection removes a section with all its lines"
host deleteSection "path=app.ini" "section=Recent Files"
show app.ini

step "An asynchronous call: each WM_COPYDATA message as it arrives, the return code last"
host --async enumKeys path=app.ini section=General

step "A failing call: the return code and its meaning from the manifest"
host getVal path=missing.ini section=General key=AppName

step "The command list"
host --commands

printf '\nDemo finished in %d s.\n' $((SECONDS - started))
