#!/usr/bin/env bash
# Makes the release package for host authors from a built windows preset:
#   package.sh BUILD_DIR OUT_DIR
# writes OUT_DIR/pellorin-<version>-win32.zip (what a host needs),
# OUT_DIR/pellorin-<version>-win32-symbols.zip (the debug information) and
# OUT_DIR/SHA256SUMS, and leaves the unpacked folders beside them. The DLL
# and the host are stripped; the DLL names its debug file by a debug link
# (pellorin.dll.debug).
#
# The zips are the same bytes for the same sources and toolchain wherever
# the checkout is: entries sorted, with fixed modes and the time of
# SOURCE_DATE_EPOCH (default: the time of the last commit).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tool=i686-w64-mingw32

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build" >&2; exit 1; }
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
name=pellorin-$version-win32
stage=$out/$name
symbols=$out/$name-symbols
rm -rf "$stage" "$symbols" "$out/$name.zip" "$out/$name-symbols.zip" "$out/SHA256SUMS"
mkdir -p "$stage/include" "$stage/examples" "$symbols"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The DLL without its debug information, which it finds again by name (the
# build may have split it off already).
if [[ -f $build/pellorin.dll.debug ]]; then
  cp "$build/pellorin.dll.debug" "$symbols/pellorin.dll.debug"
else
  "$tool-objcopy" --only-keep-debug "$build/pellorin.dll" "$symbols/pellorin.dll.debug"
fi
"$tool-strip" --strip-all --remove-section=.gnu_debuglink -o "$stage/pellorin.dll" "$build/pellorin.dll"
cp "$symbols/pellorin.dll.debug" "$stage/"
(cd "$stage" && "$tool-objcopy" --add-gnu-debuglink=pellorin.dll.debug pellorin.dll)
rm "$stage/pellorin.dll.debug"
"$tool-strip" --strip-all -o "$stage/pellorin-host.exe" "$build/pellorin-host.exe"

# The import library: the stdcall names callers use (_OnLoad@4) bound to
# the undecorated exports of the DLL. llvm-dlltool writes the short import
# format, which Microsoft's linker takes without the SAFESEH complaint that
# GNU dlltool's import objects earn, and GNU ld takes too; it names nothing
# after the build's paths.
cp "$root/library/pellorin.def" "$stage/pellorin.def"
cat >"$work/pellorin-decorated.def" <<'DEF'
LIBRARY pellorin.dll
EXPORTS
  OnLoad@4
  OnUnload@4
  Get@8
  Set@8
  Dispatch@4
  DispatchSync@8
DEF
llvm-dlltool -m i386 -k -d "$work/pellorin-decorated.def" -l "$stage/pellorin.lib"

cp "$build/include/pellorin.h" "$stage/include/"
cp "$root/examples/minimal_host.c" "$stage/examples/"
cp "$root/HOST-GUIDE.md" "$root/CHANGELOG.md" "$root/LICENSE" "$stage/"
python3 "$root/cmake/third_party_notices.py" "$stage/THIRD-PARTY-NOTICES.txt"
cp "$root/LICENSE" "$stage/THIRD-PARTY-NOTICES.txt" "$symbols/"

python3 - "$out" "$name" "$name-symbols" <<'PY'
import os, sys, time, zipfile
out = sys.argv[1]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
for name in sys.argv[2:]:
    paths = []
    for folder, _, files in os.walk(os.path.join(out, name)):
        paths += [os.path.join(folder, f) for f in files]
    with zipfile.ZipFile(os.path.join(out, name + ".zip"), "w") as z:
        for path in sorted(paths):
            entry = zipfile.ZipInfo(os.path.relpath(path, out), stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the modes below count
            mode = 0o755 if path.endswith((".exe", ".dll")) else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            with open(path, "rb") as f:
                z.writestr(entry, f.read(), compresslevel=9)
PY
(cd "$out" && sha256sum "$name.zip" "$name-symbols.zip" >SHA256SUMS)
echo "$out/$name.zip"
