#!/bin/bash
# End-to-end tests of pellorin-host: the built host and library run as a
# user runs them, natively or under Wine.
#   host_e2e_test.sh HOST [RUNNER...]
# RUNNER (e.g. cmake/wine-run.sh --prefix=DIR) runs the Windows build.
set -u
# Wine reads the arguments and the console in the locale's encoding.
export LC_ALL=C.UTF-8
host=$1
shift
runner=("$@")
# The tests run in a folder of their own: relative paths are made absolute.
absolute() { [[ $1 == */* && $1 != /* ]] && echo "$PWD/$1" || echo "$1"; }
host=$(absolute "$host")
((${#runner[@]})) && runner[0]=$(absolute "${runner[0]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
case $host in
  *.exe)
    other_library=kernel32.dll
    test_library=$(dirname "$host")/pellorin_testcmds.dll
    ;;
  *)
    other_library=libc.so.6
    test_library=$(dirname "$host")/libpellorin_testcmds.so
    ;;
esac

# Runs the host; leaves its output in $out, $err and its status in $status.
run() {
  "${runner[@]}" "$host" "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

run_stdin() {
  local input=$1
  shift
  printf '%s' "$input" | "${runner[@]}" "$host" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

fail() {
  echo "FAIL: $1"
  echo "  status: $status"
  echo "  stdout: $(printf '%s' "$out" | sed 's/^/    /')"
  echo "  stderr: $err"
  failures=$((failures + 1))
}

# expect NAME STATUS STDOUT [STDERR]
expect() {
  local name=$1 want_status=$2 want_out=$3 want_err=${4:-}
  if [[ $status != "$want_status" || $out != "$want_out" || $err != "$want_err" ]]; then
    fail "$name (want status $want_status, stdout '$want_out', stderr '$want_err')"
  else
    echo "ok: $name"
  fi
}

# The file's text without the CR of each line end.
file_text() { tr -d '\r' <"$1"; }

# --- one command at a time ------------------------------------------------
run setVal path=app.ini section=Main key=Color value=Blue
expect "setVal creates the file" 0 "0  Success."
if [[ $(file_text app.ini) != $'[Main]\nColor=Blue' ]]; then
  echo "FAIL: app.ini after setVal: $(cat -A app.ini)"
  failures=$((failures + 1))
fi

run getVal path=app.ini section=Main key=Color
expect "getVal prints the result and the code" 0 $'result=Blue\n0  Success.'

run getVal path=app.ini section=main key=color result=colour
expect "an OUT parameter names the variable" 0 $'colour=Blue\n0  Success.'

run setVal path=app.ini section=Main key=Title "value=a=b  c = d"
run getVal path=app.ini section=Main key=Title
expect "a value keeps '=' and blanks" 0 $'result=a=b  c = d\n0  Success.'

run setVal path=app.ini section=Main key=Name "value=café €"
run getVal path=app.ini section=Main key=Name
expect "non-ASCII text arrives and prints as UTF-8" 0 $'result=café €\n0  Success.'
if [[ $(grep -c $'^Name=caf\xe9 \x80\r$' app.ini) != 1 ]]; then
  echo "FAIL: the file holds the value in the ANSI code page: $(cat -A app.ini)"
  failures=$((failures + 1))
fi

run --trace-window
expect "--trace-window alone waits for the end of input" 0 ""

run getVal path=missing.ini section=Main key=Color
expect "a failing command exits with 1 and says why on standard error" 1 \
  "2  INI file not found." "trace: getVal: missing.ini: not found (error 2)"

run enumSections path=missing.ini defaultValue=none
expect "enumSections gives its default for a missing file" 1 $'result=none\n2  INI file not found.' \
  "trace: enumSections: missing.ini: not found (error 2)"

run --raw getVal path=app.ini section=Main key=Color
expect "--raw prints the result packet" 0 $'00000000020000000006result0000000004Blue\n0  Success.'

run getVall path=app.ini
expect "an unknown command names itself, the commands and the nearest, and returns -3" 1 \
  "-3  The command specified does not exist." \
  "pellorin-host: warning: ini1 has no command 'getVall'; its commands are deleteSection, deleteKey, enumSections, getVal, enumKeys, setVal; did you mean 'getVal'?"$'\n'"trace: ini1.getVall: no such command; the instance has deleteSection,deleteKey,enumSections,getVal,enumKeys,setVal"

run getVal path=app.ini section=Main key=Size key=Color
expect "a parameter given twice warns; the library takes the last" 0 \
  $'result=Blue\n0  Success.' \
  "pellorin-host: warning: getVal: parameter 'key' is given more than once; the library takes the last one"

run --commands --aliases --alias " first "
expect "--commands and --aliases" 0 $'deleteSection,deleteKey,enumSections,getVal,enumKeys,setVal\nFIRST'

run --manifest
if [[ $status != 0 || $(printf '%s\n' "$out" | head -3) != $'<Tarvex>\n  <Pellorin>\n    <errors>' ||
      $out != *'<command name="getVal" description="Retrieve a value'* ]]; then
  fail "--manifest prints the manifest"
else
  echo "ok: --manifest prints the manifest"
fi

mkdir -p sub
run --moniker "cfg=sub" --moniker "other=x" setVal 'path=cfg\m.ini' section=S key=K value=V
run getVal 'path=sub\m.ini' section=S key=K
expect "--moniker expands file paths" 0 $'result=V\n0  Success.'

# --- asynchronous ------------------------------------------------------------
run --async getVal path=app.ini section=Main key=Color
expect "--async prints each message, then the code" 0 $'result=Blue\nrc=0\n0  Success.'

run --async getVal path=app.ini section=Main key=Color result=rc
expect "--async keeps the return code apart from an OUT variable named rc" 0 \
  $'rc=Blue\nrc1=0\n0  Success.'

run --async getVal path=missing.ini section=Main key=Color
expect "--async failing command" 1 $'rc=2\n2  INI file not found.' \
  "trace: getVal: missing.ini: not found (error 2)"

run --async --raw getVal path=app.ini section=Main key=Color
expect "--async --raw prints each message text" 0 \
  $'B9A8638E9F624A5796B7BAFF89AD132C00000000020000000006result0000000004Blue\nB9A8638E9F624A5796B7BAFF89AD132C00000000020000000002rc00000000010\n0  Success.'

run --async nosuchCommand
expect "--async unknown command" 1 $'rc=-3\n-3  The command specified does not exist.' \
  "pellorin-host: warning: ini1 has no command 'nosuchCommand'; its commands are deleteSection, deleteKey, enumSections, getVal, enumKeys, setVal; did you mean 'enumSections'?"$'\n'"trace: ini1.nosuchCommand: no such command; the instance has deleteSection,deleteKey,enumSections,getVal,enumKeys,setVal"

# --- with the library of test commands ------------------------------------------
run --library "$test_library" aba
expect "a name delivered twice keeps its last value, newest first" 0 $'a=3\nb=2\n0  Success.'

run --library "$test_library" --async aba
expect "--async shows every message in order" 0 $'a=1\nb=2\na=3\nrc=0\n0  Success.'

run --library "$test_library" asyncOnly
expect "a command that is asynchronous only" 1 "-5  The command can only be called asynchronously." \
  "trace: ini1.asyncOnly: the command can only be called through Dispatch"

run --library "$test_library" throwCom
expect "values before an exception are kept" 1 $'before=1\n-4  The plugin raised a \'COM\' exception.' \
  "trace: throwCom: the command raised a COM exception"

run --library "$test_library" --async --timeout 1 sleep ms=4000
expect "no return code in time gives exit status 3" 3 "" \
  "pellorin-host: no return code arrived within 1 s"

# --- scripts -------------------------------------------------------------------
cat >script.txt <<'SCRIPT'
# settings for the demo
setVal path=app.ini section=Win key=Width value=1024
setVal path=app.ini section=Win key=Name value="Main window"
--async enumKeys path=app.ini section=Win delimiter=;

getVal path=app.ini section=Win key=Name
SCRIPT
run --script script.txt
expect "--script runs every line" 0 "> setVal path=app.ini section=Win key=Width value=1024
0  Success.
> setVal path=app.ini section=Win key=Name value=\"Main window\"
0  Success.
> --async enumKeys path=app.ini section=Win delimiter=;
result=Width;Name
rc=0
0  Success.
> getVal path=app.ini section=Win key=Name
result=Main window
0  Success."

run_stdin $'getVal path=app.ini section=Win key=Width\ngetVal path=missing.ini section=A key=B\n' --script -
expect "--script - reads standard input; any failure gives 1" 1 "> getVal path=app.ini section=Win key=Width
result=1024
0  Success.
> getVal path=missing.ini section=A key=B
2  INI file not found." "trace: getVal: missing.ini: not found (error 2)"

printf 'getVal path=app.ini section=Win key=Width\ngetVal oops\n' >bad.txt
run --script bad.txt
expect "a bad script line stops the script before anything runs" 2 "" \
  "pellorin-host: script line 2: parameter 'oops' has no '=' (write name=value)"

# Checked against the manifest before the first line runs: a misspelt
# command or parameter on line 2 or 3 leaves line 1 unrun.
printf 'setVal path=checked.ini section=A key=B value=C\ngetVall path=checked.ini\ngetVal path=checked.ini sectoin=A key=B\n' >misspelt.txt
run --script misspelt.txt
expect "--script with a bad second line runs nothing" 2 "" \
  "pellorin-host: script line 2: ini1 has no command 'getVall'; its commands are deleteSection, deleteKey, enumSections, getVal, enumKeys, setVal; did you mean 'getVal'?
pellorin-host: script line 3: getVal has no parameter 'sectoin' (the library ignores it); its parameters are path, section, key, defaultValue, result"
if [[ -e checked.ini ]]; then
  echo "FAIL: the first line of a refused script ran: $(cat -A checked.ini)"
  failures=$((failures + 1))
fi

# Notepad's "ANSI": the code page (1252 here and under Wine), no mark.
printf 'setVal path=ansi.ini section=Main key=Name value=Caf\xe9\r\ngetVal path=ansi.ini section=Main key=Name\r\n' >ansi.txt
run --script ansi.txt
expect "an ANSI script is read in the code page" 0 "> setVal path=ansi.ini section=Main key=Name value=Café
0  Success.
> getVal path=ansi.ini section=Main key=Name
result=Café
0  Success."
# Stored as the four characters, in the code page, not as U+FFFD in UTF-16.
if [[ $(cat ansi.ini) != $'[Main]\r\nName=Caf\xe9\r' ]]; then
  echo "FAIL: ansi.ini does not hold Caf\\xe9 in the code page: $(od -c ansi.ini | head -3)"
  failures=$((failures + 1))
fi

# UTF-16 little endian without its mark is told by its NUL bytes.
printf 'getVal path=app.ini section=Win key=Width\r\n' | iconv -f UTF-8 -t UTF-16LE >utf16-nomark.txt
run --script utf16-nomark.txt
expect "--script reads UTF-16 without a mark" 0 "> getVal path=app.ini section=Win key=Width
result=1024
0  Success."
# Not nul.txt: Windows reads that name as its NUL device.
printf 'get\0\0Val a=1\n' >zero-bytes.txt
run --script zero-bytes.txt
expect "--script refuses NUL bytes that are not UTF-16" 2 "" \
  "pellorin-host: the script holds NUL bytes but is not UTF-16 without a byte-order mark either; save it as UTF-8, or as UTF-16 with its mark"

# --- bad usage -------------------------------------------------------------------
run --frobnicate getVal
expect "unknown option" 2 "" "pellorin-host: unknown option --frobnicate"

run getVal path=app.ini section
expect "parameter without '='" 2 "" "pellorin-host: parameter 'section' has no '=' (write name=value)"

run
expect "nothing to do" 2 "" "pellorin-host: nothing to do: give a command, --script or an option (see --help)"

# Notepad's "Unicode": UTF-16 little endian with its mark.
printf 'getVal path=app.ini section=Win key=Width\r\n' | iconv -f UTF-8 -t UTF-16LE |
  { printf '\xFF\xFE'; cat; } >utf16.txt
run --script utf16.txt
expect "--script reads UTF-16 with a mark" 0 "> getVal path=app.ini section=Win key=Width
result=1024
0  Success."

run getVal path=app.ini sectoin=Win key=Width
expect "a parameter the command does not declare is warned about" 0 \
  $'result=\n0  Success.' \
  "pellorin-host: warning: getVal has no parameter 'sectoin' (the library ignores it); its parameters are path, section, key, defaultValue, result"

run --script no-such-script.txt
expect "unreadable script" 2 "" "pellorin-host: cannot read the script no-such-script.txt"

run --library no-such-library getVal path=app.ini
if [[ $status != 2 || -n $out || $err != "pellorin-host: cannot load the library no-such-library"* ||
      $(printf '%s\n' "$err" | wc -l) != 1 ]]; then
  fail "a library that cannot be loaded"
else
  echo "ok: a library that cannot be loaded"
fi

run --library "$other_library" getVal path=app.ini
expect "a library without the exports" 2 "" \
  "pellorin-host: the library $other_library lacks the export OnLoad"

# --- help ------------------------------------------------------------------------
run --help
help_ok=1
for option in "--library PATH" "--alias NAME" "--moniker NAME=PATH" "--async" "--raw" \
  "--script FILE" "--timeout SECONDS" "--manifest" "--commands" "--aliases" \
  "--trace-window" "-h, /?, --help"; do
  [[ $(printf '%s\n' "$out" | grep -c -- "^  $option ") == 1 ]] || help_ok=0
done
if [[ $status != 0 || $help_ok != 1 ]]; then
  fail "--help lists every option on a line of its own"
else
  echo "ok: --help lists every option on a line of its own"
fi
help=$out
for form in -h /?; do
  run "$form"
  expect "$form prints the help" 0 "$help"
done

echo
if ((failures)); then
  echo "$failures host end-to-end checks failed"
  exit 1
fi
echo "all host end-to-end checks passed"
