#!/usr/bin/env bash
# Makes the release package for host authors from a built windows preset:
#   package.sh BUILD_DIR OUT_DIR
# writes OUT_DIR/pellorin-<version>-win32.zip (and leaves its unpacked
# folder beside it). The DLL and the host are stripped; the DLL's debug
# information goes beside it as pellorin.dll.debug, linked by name.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tool=i686-w64-mingw32

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build" >&2; exit 1; }
name=pellorin-$version-win32
stage=$out/$name
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/include" "$stage/examples"

# The DLL without its debug information, which it finds again by name (the
# build may have split it off already).
if [[ -f $build/pellorin.dll.debug ]]; then
  cp "$build/pellorin.dll.debug" "$stage/pellorin.dll.debug"
else
  "$tool-objcopy" --only-keep-debug "$build/pellorin.dll" "$stage/pellorin.dll.debug"
fi
"$tool-strip" --strip-all --remove-section=.gnu_debuglink -o "$stage/pellorin.dll" "$build/pellorin.dll"
(cd "$stage" && "$tool-objcopy" --add-gnu-debuglink=pellorin.dll.debug pellorin.dll)
"$tool-strip" --strip-all -o "$stage/pellorin-host.exe" "$build/pellorin-host.exe"

# The import library: the stdcall names callers use (_OnLoad@4) bound to
# the undecorated exports of the DLL.
cp "$root/library/pellorin.def" "$stage/pellorin.def"
decorated=$(mktemp)
trap 'rm -f "$decorated"' EXIT
cat >"$decorated" <<'DEF'
LIBRARY pellorin.dll
EXPORTS
  OnLoad@4
  OnUnload@4
  Get@8
  Set@8
  Dispatch@4
  DispatchSync@8
DEF
"$tool-dlltool" --input-def "$decorated" --dllname pellorin.dll --kill-at \
  --output-lib "$stage/pellorin.lib"

cp "$root/include/pellorin.h" "$stage/include/"
cp "$root/examples/minimal_host.c" "$stage/examples/"
cp "$root/README.md" "$root/CHANGELOG.md" "$root/LICENSE" "$stage/"

python3 - "$out" "$name" <<'PY'
import os, sys, zipfile
out, name = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(os.path.join(out, name + ".zip"), "w",
                     zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in sorted(os.walk(os.path.join(out, name))):
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, out))
PY
echo "$out/$name.zip"
