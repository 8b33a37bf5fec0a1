#!/bin/bash
# The release package as a host author receives it: ./run package's script
# run on the windows build, then the zips' listings and checksums, the DLL's
# size, exports, version resource and pre-release flag, the header's version
# macros, the notices, the example built with the line it gives and run
# from the zip's root, a host linked against the import library, no
# absolute build path in any shipped file, and the same bytes from a second
# run. With --with-e2e also the end-to-end tests with the DLL loaded from the
# unpacked zip under Wine (they need the test build, which ./run package
# does not make).
#   package_test.sh BUILD_DIR [--with-e2e]
set -u
build=$(cd "$1" && pwd)
with_e2e=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine_run() { "$root/cmake/wine-run.sh" --prefix="$build/wineprefix" "$@"; }
listing() { python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$1"; }
unzip_to() { python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }

zip=$(bash "$root/cmake/package.sh" "$build" "$work/dist") || { echo "FAIL: package.sh"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=pellorin-$version-win32
[[ $(basename "$zip") == "$name.zip" ]] || fail "zip name $(basename "$zip")"
symbols_zip=$work/dist/$name-symbols.zip

# --- what the zips hold --------------------------------------------------------
expected=$(printf "$name/%s\n" CHANGELOG.md HOST-GUIDE.md LICENSE THIRD-PARTY-NOTICES.txt \
  examples/minimal_host.c include/pellorin.h pellorin-host.exe pellorin.def \
  pellorin.dll pellorin.lib | sort)
got=$(listing "$zip")
[[ $got == "$expected" ]] || fail "zip listing:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
symbol_files=(LICENSE THIRD-PARTY-NOTICES.txt pellorin.dll.debug)
expected=$(printf "$name-symbols/%s\n" "${symbol_files[@]}" | sort)
got=$(listing "$symbols_zip")
[[ $got == "$expected" ]] || fail "symbols zip listing:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
(cd "$work/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the zips"
[[ $(wc -l <"$work/dist/SHA256SUMS") == 2 ]] || fail "SHA256SUMS lists $(wc -l <"$work/dist/SHA256SUMS") files, not 2"

unpacked=$work/unpacked
unzip_to "$zip" "$unpacked"
unzip_to "$symbols_zip" "$unpacked"
pkg=$unpacked/$name

# --- the DLL -------------------------------------------------------------------
size=$(stat -c %s "$pkg/pellorin.dll")
# A guard against growth nobody meant (a library pulled in whole, debug
# information left in): the DLL was 529 KB when the scans gained their
# SSE2 and plain-word forms and the rewrite its own room.
((size < 576 * 1024)) || fail "pellorin.dll is $size bytes, not under 576 KB"
echo "pellorin.dll: $size bytes; zip: $(stat -c %s "$zip") bytes; symbols zip: $(stat -c %s "$symbols_zip") bytes"
i686-w64-mingw32-objdump -h "$pkg/pellorin.dll" | grep -q '\.debug_info' && fail "pellorin.dll still carries debug information"
i686-w64-mingw32-objdump -h "$pkg/pellorin.dll" | grep -q '\.gnu_debuglink' || fail "pellorin.dll does not name its debug file"
cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL="$pkg/pellorin.dll" \
  -P "$root/tests/check_exports.cmake" || fail "exports of the packaged DLL"

# The one version: the header's macros, the fixed part of both version
# resources, and the pre-release flag against the CHANGELOG's entry.
header_version=$(sed -n 's/^#define PELLORIN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$pkg/include/pellorin.h" | paste -sd.)
[[ $header_version == "$version" ]] || fail "header version macros give '$header_version', not $version"
grep -qx "#define PELLORIN_VERSION_STRING \"$version\"" "$pkg/include/pellorin.h" ||
  fail "PELLORIN_VERSION_STRING is not \"$version\""
grep -q '^#ifndef PELLORIN_NO_PROTOTYPES' "$pkg/include/pellorin.h" || fail "no PELLORIN_NO_PROTOTYPES switch"
if grep -q "^## $version (unreleased)" "$pkg/CHANGELOG.md"; then prerelease=1; else prerelease=0; fi
grep -q "^## $version\b" "$pkg/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
for file in pellorin.dll pellorin-host.exe; do
  resource=$(python3 - "$pkg/$file" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO
ms, ls, pms, pls, mask, flags = struct.unpack_from("<6I", data, at + 8)
print("%d.%d.%d.%d %d.%d.%d.%d %d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF,
      pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF, (flags & mask & 2) >> 1))
PY
)
  [[ $resource == "$version.0 $version.0 $prerelease" ]] ||
    fail "$file: version resource '$resource', want '$version.0 $version.0 $prerelease' (pre-release flag as the CHANGELOG says)"
done

# --- the notices and the guide ---------------------------------------------------
for notice in "winpthreads" "mingw-w64-crt" "GCC RUNTIME LIBRARY EXCEPTION" "libstdc++-v3" \
  "GNU GENERAL PUBLIC LICENSE"; do
  grep -q -- "$notice" "$pkg/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt lacks '$notice'"
done
# The guide stands alone: it names nothing that only the source tree has.
for needle in "./run" "cmake/" "build/windows" "RELIABILITY.md"; do
  grep -qF -- "$needle" "$pkg/HOST-GUIDE.md" && fail "HOST-GUIDE.md refers to '$needle', which is not in the zip"
done

# --- no absolute build path in any shipped file ---------------------------------
python3 - "$unpacked" "$root" "$build" "$(realpath "$root")" "$(realpath "$build")" <<'PY' || fail "absolute build paths in shipped files"
import os, sys
top, needles = sys.argv[1], {p.rstrip("/") for p in sys.argv[2:]}
bad = 0
for folder, _, files in os.walk(top):
    for f in files:
        data = open(os.path.join(folder, f), "rb").read()
        for needle in needles:
            for form in (needle.encode(), needle.encode("utf-16-le")):
                if form in data:
                    print("%s holds %s" % (os.path.relpath(os.path.join(folder, f), top), needle))
                    bad += 1
sys.exit(bad > 0)
PY

# --- the example, built with the line it gives, from the zip's root -------------
build_line=$(sed -n 's/^ \*   \(i686-w64-mingw32-gcc .*\)$/\1/p' "$pkg/examples/minimal_host.c")
if [[ -z $build_line ]]; then
  fail "examples/minimal_host.c gives no mingw build line"
else
  echo "building the example: $build_line"
  (cd "$pkg" && eval "$build_line") || fail "the example's build line: $build_line"
  out=$(cd "$pkg" && wine_run ./minimal_host.exe pellorin.dll example.ini 2>&1 | tr -d '\r')
  [[ $out == $'setVal: 0\ngetVal: 0\n  val=Blue\nDispatch getVal: 0\nmessage:  val=Blue\nmessage:  rc=0' ]] ||
    fail "the example built from the zip printed: $out"
  rm -f "$pkg/minimal_host.exe" "$pkg/example.ini"
fi

# --- a host linked against the import library ------------------------------------
i686-w64-mingw32-gcc -std=c99 -I "$pkg/include" "$root/tests/import_library_check.c" \
  "$pkg/pellorin.lib" -loleaut32 -static -o "$pkg/import_check.exe" || fail "link against pellorin.lib"
out=$(cd "$pkg" && wine_run ./import_check.exe 2>&1 | tr -d '\r')
[[ $out == "OnLoad 0, Get 0, Plugin_Name=Pellorin, OnUnload 0" ]] || fail "import library host printed: $out"
rm -f "$pkg/import_check.exe"

# The same import library under an MSVC-compatible toolchain (clang for the
# MSVC target and lld-link): an object without the C runtime, with /SAFESEH
# as Visual Studio's x86 projects link.
cat >"$work/msvc_host.c" <<'C'
__declspec(dllimport) int __stdcall OnLoad(const unsigned short *name);
__declspec(dllimport) int __stdcall OnUnload(const unsigned short *name);
int start(void) {
  static const unsigned short name[] = {'i', 'n', 'i', '1', 0};
  int loaded = OnLoad(name);
  return 40 + loaded + OnUnload(name);
}
C
if clang --target=i686-pc-windows-msvc -O1 -c "$work/msvc_host.c" -o "$work/msvc_host.obj" &&
  lld-link /nologo /safeseh /out:"$pkg/msvc_host.exe" "$work/msvc_host.obj" "$pkg/pellorin.lib" \
    /entry:start /subsystem:console /nodefaultlib; then
  (cd "$pkg" && wine_run ./msvc_host.exe >/dev/null 2>&1)
  status=$?
  ((status == 40)) || fail "the MSVC-style host linked against pellorin.lib exited with $status, not 40"
  rm -f "$pkg/msvc_host.exe"
else
  fail "an MSVC-style link against pellorin.lib"
fi

# --- the same bytes again ----------------------------------------------------------
bash "$root/cmake/package.sh" "$build" "$work/again" >/dev/null || fail "package.sh, second run"
cmp -s "$work/dist/SHA256SUMS" "$work/again/SHA256SUMS" ||
  fail "a second package of the same build differs:"$'\n'"$(diff "$work/dist/SHA256SUMS" "$work/again/SHA256SUMS")"

# --- the end-to-end tests against the packaged DLL ----------------------------------
if [[ $with_e2e == --with-e2e ]]; then
  export PELLORIN_LIBRARY_DIR="Z:$pkg"
  wine_run "$build/tests/e2e_tests.exe" \
    --gtest_filter='IniHost.*:UnicodeHost.*:VersionResource.*:OneVersion.*' >"$work/e2e.log" 2>&1 ||
    { cat "$work/e2e.log"; fail "end-to-end tests against the packaged DLL"; }
  grep -E '^\[  PASSED  \]' "$work/e2e.log" || fail "no end-to-end test ran"
else
  echo "the end-to-end tests against the packaged DLL run with --with-e2e (ctest's release_package)"
fi

((failures == 0)) && echo "package: ok"
exit $((failures > 0))
