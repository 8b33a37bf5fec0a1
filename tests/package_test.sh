#!/bin/bash
# The release package as a host author receives it: ./run package's script
# run on the windows build, then the zip's listing, the DLL's size and
# exports, the import library, and the end-to-end tests with the DLL loaded
# from the unpacked zip under Wine.
#   package_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine_run() { "$root/cmake/wine-run.sh" --prefix="$build/wineprefix" "$@"; }

zip=$(bash "$root/cmake/package.sh" "$build" "$work/dist") || { echo "FAIL: package.sh"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $(basename "$zip") == "pellorin-$version-win32.zip" ]] || fail "zip name $(basename "$zip")"

# The listing, read back from the zip itself.
listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
expected=$(printf "pellorin-$version-win32/%s\n" CHANGELOG.md LICENSE README.md \
  examples/minimal_host.c include/pellorin.h pellorin-host.exe pellorin.def \
  pellorin.dll pellorin.dll.debug pellorin.lib | sort)
[[ $listing == "$expected" ]] || fail "zip listing:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"

unpacked=$work/unpacked
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
pkg=$unpacked/pellorin-$version-win32
size=$(stat -c %s "$pkg/pellorin.dll")
((size < 512 * 1024)) || fail "pellorin.dll is $size bytes, not under 512 KB"
echo "pellorin.dll: $size bytes"
i686-w64-mingw32-objdump -h "$pkg/pellorin.dll" | grep -q '\.debug_info' && fail "pellorin.dll still carries debug information"
i686-w64-mingw32-objdump -h "$pkg/pellorin.dll" | grep -q '\.gnu_debuglink' || fail "pellorin.dll does not name its debug file"
cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL="$pkg/pellorin.dll" \
  -P "$root/tests/check_exports.cmake" || fail "exports of the packaged DLL"

# A host linked against the import library, run beside the packaged DLL.
i686-w64-mingw32-gcc -std=c99 -I "$pkg/include" "$root/tests/import_library_check.c" \
  "$pkg/pellorin.lib" -loleaut32 -static -o "$pkg/import_check.exe" || fail "link against pellorin.lib"
out=$(cd "$pkg" && wine_run ./import_check.exe 2>&1 | tr -d '\r')
[[ $out == "OnLoad 0, Get 0, Plugin_Name=Pellorin, OnUnload 0" ]] || fail "import library host printed: $out"
rm -f "$pkg/import_check.exe"

# The end-to-end tests that load the product, with the DLL (and the host,
# for its version resource) taken from the unpacked zip.
export PELLORIN_LIBRARY_DIR="Z:$pkg"
wine_run "$build/tests/e2e_tests.exe" \
  --gtest_filter='IniHost.*:UnicodeHost.*:VersionResource.*' >"$work/e2e.log" 2>&1 ||
  { cat "$work/e2e.log"; fail "end-to-end tests against the packaged DLL"; }
grep -E '^\[  PASSED  \]' "$work/e2e.log" || fail "no end-to-end test ran"

((failures == 0)) && echo "package: ok"
exit $((failures > 0))
