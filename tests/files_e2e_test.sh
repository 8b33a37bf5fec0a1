#!/bin/bash
# Several processes on one INI file, run as a user runs them: natively, or
# the Windows build under Wine.
#   files_e2e_test.sh HOST TESTINI POLLER [RUNNER...]
# HOST is pellorin-host, TESTINI the INI commands over the test build of the
# seam (whose pauses stop a rewrite at one step), POLLER file_poller.
# RUNNER (cmake/wine-run.sh --prefix=DIR) runs the Windows build; programs
# that run beside others, or that a test kills, are started with wine
# itself, so that their process is the one the shell knows (and signals).
set -u
# Wine reads the arguments in the locale's encoding.
export LC_ALL=C.UTF-8
absolute() { [[ $1 == */* && $1 != /* ]] && echo "$PWD/$1" || echo "$1"; }
host=$(absolute "$1")
testini=$(absolute "$2")
poller=$(absolute "$3")
shift 3
runner=("$@")
((${#runner[@]})) && runner[0]=$(absolute "${runner[0]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

windows=0
if [[ $host == *.exe ]]; then
  windows=1
  for arg in "${runner[@]}"; do
    [[ $arg == --prefix=* ]] && export WINEPREFIX=${arg#--prefix=}
  done
  export WINEDEBUG=-all DISPLAY=
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
  # Makes the prefix once and starts the wine server.
  "${runner[@]}" "$host" --commands >/dev/null || exit 1
fi

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}
ok() { echo "ok: $1"; }

# Runs a program to its end.
run() { "${runner[@]}" "$@" </dev/null; }
# Starts a program in the background; its process id is then in $!.
start() {
  if ((windows)); then
    wine "$@" </dev/null &
  else
    "$@" </dev/null &
  fi
}

# Starts a setVal of the test library that stops at STEP until pause.mark
# is removed, and waits (at most 60 s) until it stands there; its output
# goes to victim.out and its process id to $victim.
start_paused() { # STEP SETVAL-ARGS...
  local step=$1
  shift
  rm -f pause.mark
  PELLORIN_TEST_PAUSE="$step:pause.mark" start "$host" --library "$testini" \
    setVal "$@" >victim.out 2>&1
  victim=$!
  for _ in $(seq 1 1200); do
    [[ -e pause.mark ]] && break
    sleep 0.05
  done
}

# The path of a file under the work folder as the other spelling a user
# might write: absolute, and in capitals where names ignore case (Wine).
other_spelling() {
  if ((windows)); then
    local path="Z:$work/$1"
    path=${path//\//\\}
    echo "${path^^}"
  else
    echo "$work/./$1"
  fi
}

now() { date +%s.%N; }
# Milliseconds from one time of now() to another.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

# Lines of "0  Success." in a host's output.
successes() { tr -d '\r' <"$1" | grep -c '^0  Success\.$'; }

# The names in a folder, one line, but for the lock files that writers
# leave beside their INI files on purpose.
entries() { (cd "$1" && ls -A | grep -v -e '\.~pel-lock$' -e '^\.~pel-[0-9a-f]*\.lock$' | tr '\n' ' '); }

# --- two writers at once -------------------------------------------------------
earlier=$'; settings\r\n[S]\r\ninit=1\r\n[Other]\r\nx=1\r\n'
for run_number in 1 2 3; do
  rm -rf data && mkdir data
  printf '%s' "$earlier" >data/f.ini
  : >w1.txt
  : >w2.txt
  alias_path=$(other_spelling data/f.ini)
  for k in $(seq 0 199); do
    echo "setVal path=data/f.ini section=S key=a$k value=$k" >>w1.txt
    echo "setVal \"path=$alias_path\" section=S key=b$k value=$k" >>w2.txt
  done
  began=$(now)
  start "$host" --script w1.txt >out1.txt 2>&1
  p1=$!
  start "$host" --script w2.txt >out2.txt 2>&1
  p2=$!
  wait $p1
  s1=$?
  wait $p2
  s2=$?
  took=$(elapsed "$began" "$(now)")
  text=$(tr -d '\r' <data/f.ini)
  missing=0
  for k in $(seq 0 199); do
    grep -qx "a$k=$k" <<<"$text" || missing=$((missing + 1))
    grep -qx "b$k=$k" <<<"$text" || missing=$((missing + 1))
  done
  for line in '; settings' '[S]' 'init=1' '[Other]' 'x=1'; do
    grep -qxF "$line" <<<"$text" || missing=$((missing + 1))
  done
  calls=$(($(successes out1.txt) + $(successes out2.txt)))
  if [[ $s1 != 0 || $s2 != 0 || $calls != 400 || $missing != 0 ||
        $(entries data) != "f.ini " ]]; then
    fail "two writers, run $run_number: status $s1 $s2, $calls of 400 calls gave 0, $missing keys or earlier lines missing, folder: $(entries data)"
    tr -d '\r' <out1.txt | grep -v -e '^> ' -e '^0  Success\.$' | head -3
  else
    ok "two writers × 200 keys, run $run_number: 400 calls 0, every key and earlier line there ($took ms)"
  fi
done

# --- a poller and a reader while another process rewrites ---------------------
rm -rf data && mkdir data
{
  printf '[Main]\r\ncounter=0\r\n'
  for s in $(seq 1 100); do
    printf '[Filler%d]\r\n' "$s"
    for k in $(seq 1 20); do printf 'key%d = a value of some length %d\r\n' "$k" "$s"; done
  done
  printf '[Zed]\r\nlast=1\r\n'
} >data/f.ini
: >writer.txt
: >reader.txt
for i in $(seq 1 200); do
  echo "setVal path=data/f.ini section=Main key=counter value=$i" >>writer.txt
done
for i in $(seq 1 300); do
  echo "getVal path=data/f.ini section=Main key=counter defaultValue=MISSING" >>reader.txt
done
rm -f stop.flag
start "$poller" data/f.ini stop.flag '[Zed]\r\nlast=1\r\n' >poll.txt 2>&1
poller_pid=$!
for _ in $(seq 1 600); do
  grep -q polling poll.txt 2>/dev/null && break
  sleep 0.05
done
began=$(now)
start "$host" --script writer.txt >writer.out 2>&1
writer_pid=$!
start "$host" --script reader.txt >reader.out 2>&1
reader_pid=$!
wait $writer_pid
writer_status=$?
took=$(elapsed "$began" "$(now)")
wait $reader_pid
reader_status=$?
touch stop.flag
wait $poller_pid
report=$(tr -d '\r' <poll.txt | tail -1)
reads_ok=$(successes reader.out)
not_found=$(tr -d '\r' <reader.out | grep -c '^2  ' || true)
wrong=$(tr -d '\r' <reader.out | grep '^result=' | grep -cvx 'result=[0-9]*' || true)
values=$(tr -d '\r' <reader.out | grep '^result=' | sort -u | wc -l)
if [[ $writer_status != 0 || $(successes writer.out) != 200 ]]; then
  fail "the writer's 200 rewrites: status $writer_status, $(successes writer.out) gave 0; others: $(tr -d '\r' <writer.out | grep -v -e '^> ' -e '^0  Success\.$' | sort | uniq -c | tr '\n' ' ')"
else
  ok "200 rewrites of a $(wc -c <data/f.ini)-byte file in one process ($took ms)"
fi
if [[ $report =~ ^polls\ ([0-9]+)\ missing\ 0\ unreadable\ 0\ torn\ 0\ versions\ ([0-9]+)$ ]] &&
   ((BASH_REMATCH[1] > 0 && BASH_REMATCH[2] >= 2)); then
  ok "an outside poller never found the file missing or torn ($report)"
else
  fail "outside poller: $report"
fi
if [[ $reader_status != 0 || $reads_ok != 300 || $not_found != 0 || $wrong != 0 ]]; then
  fail "reader: status $reader_status, $reads_ok of 300 gave 0, $not_found gave 2, $wrong wrong values"
else
  ok "a reader process got 0 and a value 300 times, never 2 ($values different values seen)"
fi
if [[ $(entries data) != "f.ini " ]]; then
  fail "stray files after the rewrites: $(entries data)"
fi

# --- writers killed while holding the lock, and in the rename step ------------
# The victim, with the pauses of the test build, stops at a step; a second
# writer starts and waits for the lock; the victim gets SIGKILL. The second
# writer must then go ahead, and its rewrite must find the old content (or,
# after the rename, the new one) whole.
render() { # TARGET WAITER
  printf '[Main]\r\ntarget=%s\r\nwaiter=%s\r\n' "$1" "$2"
  for s in $(seq 1 20); do
    printf '[Filler%d]\r\n' "$s"
    for k in $(seq 1 20); do printf 'key%d=value %d\r\n' "$k" "$s"; done
  done
  printf '[Zed]\r\nlast=1\r\n'
}
rm -rf data && mkdir data
target=start
render "$target" none >data/f.ini
kill_failures=0
delays=()
if ((windows)); then settle=1; else settle=0.2; fi
for i in $(seq 1 40); do
  if ((i <= 20)); then
    step=locked
  elif ((i % 2)); then
    step=before-rename
  else
    step=after-rename
  fi
  start_paused "$step" path=data/f.ini section=Main key=target value=k$i
  if [[ ! -e pause.mark ]]; then
    fail "kill $i ($step): the writer never reached the step"
    { kill -KILL $victim && wait $victim; } 2>/dev/null
    kill_failures=$((kill_failures + 1))
    continue
  fi
  start "$host" setVal path=data/f.ini section=Main key=waiter value=w$i >waiter.out 2>&1
  waiter=$!
  sleep $settle
  { kill -KILL $victim && wait $victim; } 2>/dev/null
  died=$(now)
  wait $waiter
  waiter_status=$?
  done_at=$(now)
  delays+=("$(elapsed "$died" "$done_at")")
  [[ $step == after-rename ]] && target=k$i
  expected=$(render "$target" w$i | od -An -tx1)
  problem=""
  if [[ $waiter_status != 0 || $(successes waiter.out) != 1 ]]; then
    problem="the next writer returned $waiter_status: $(tr -d '\r' <waiter.out)"
  elif [[ $(od -An -tx1 <data/f.ini) != "$expected" ]]; then
    problem="the file is neither the old nor the new content with the next write"
  elif [[ $(entries data) != "f.ini " ]]; then
    problem="left behind after the next write: $(entries data)"
  fi
  if [[ -n $problem ]]; then
    fail "kill $i ($step): $problem"
    kill_failures=$((kill_failures + 1))
    # The next round starts from a known file.
    rm -rf data && mkdir data
    render "$target" w$i >data/f.ini
  fi
done
max_delay=$(printf '%s\n' "${delays[@]}" | sort -n | tail -1)
median_delay=$(printf '%s\n' "${delays[@]}" | sort -n | sed -n "$(((${#delays[@]} + 1) / 2))p")
if ((kill_failures == 0)); then
  ok "40 writers killed (20 holding the lock, 20 in the rename step): old or new content every time; the next writer finished ${median_delay} ms after the death (median), ${max_delay} ms at most"
fi

# --- a writer that holds the lock too long -------------------------------------
# The wait for another process's lock is bounded: after it the command
# returns 3 and the file is as it was.
before=$(od -An -tx1 <data/f.ini)
start_paused "locked" path=data/f.ini section=Main key=target value=never
started=$(now)
run "$host" setVal path=data/f.ini section=Main key=waiter value=late >waiter.out 2>waiter.err
waiter_status=$?
waited=$(elapsed "$started" "$(now)")
{ kill -KILL $victim && wait $victim; } 2>/dev/null
if [[ $waiter_status == 1 && $(tr -d '\r' <waiter.out) == "3  Can't open the file for writing." &&
      $(tr -d '\r' <waiter.err) == "trace: setVal: data/f.ini: another writer held the file's lock for too long" &&
      $(od -An -tx1 <data/f.ini) == "$before" && $(entries data) == "f.ini " ]]; then
  ok "a writer held up by another process's lock gave up with 3 after $waited ms, file untouched"
else
  fail "held-up writer: status $waiter_status after $waited ms: $(tr -d '\r' <waiter.out) $(tr -d '\r' <waiter.err); folder: $(entries data)"
fi

# --- symbolic links ----------------------------------------------------------------
rm -rf data other && mkdir data other
printf '[A]\r\nx=1\r\n' >other/real.ini
ln -s ../other/real.ini data/link.ini
printf '[A]\r\nx=1\r\n' >data/near.ini
ln -s near.ini data/near-link.ini
run "$host" setVal path=data/link.ini section=A key=x value=2 >out.txt 2>&1
run "$host" setVal path=data/near-link.ini section=A key=x value=3 >>out.txt 2>&1
run "$host" deleteKey path=data/link.ini section=A key=missing >>out.txt 2>&1
if [[ $(successes out.txt) == 3 && -L data/link.ini && -L data/near-link.ini &&
      $(readlink data/link.ini) == ../other/real.ini &&
      $(readlink data/near-link.ini) == near.ini &&
      $(cat other/real.ini) == $'[A]\r\nx=2\r' && $(cat data/near.ini) == $'[A]\r\nx=3\r' &&
      $(entries data) == "link.ini near-link.ini near.ini " &&
      $(entries other) == "real.ini " ]]; then
  ok "a symbolic link stays a link and its target gets the new content"
else
  fail "symbolic links: $(tr -d '\r' <out.txt | tr '\n' ' '); data: $(entries data); other: $(entries other); $(ls -l data other | tr '\n' ' ')"
fi

# --- only disk files: a FIFO and a folder --------------------------------------
rm -rf data && mkdir data data/dir.ini
mkfifo data/pipe.ini
began=$(now)
run "$host" getVal path=data/pipe.ini section=A key=x defaultValue=d >get.out 2>get.err
get_status=$?
run "$host" setVal path=data/pipe.ini section=A key=x value=1 >set.out 2>set.err
set_status=$?
run "$host" deleteKey path=data/dir.ini section=A key=x >del.out 2>del.err
took=$(elapsed "$began" "$(now)")
if [[ $(tr -d '\r' <get.out) == "2  "* && $(tr -d '\r' <get.err) == *"data/pipe.ini: is a device" &&
      $(tr -d '\r' <set.out) == "3  "* && $(tr -d '\r' <set.err) == *"data/pipe.ini: is a device" &&
      $(tr -d '\r' <del.out) == "3  "* && $(tr -d '\r' <del.err) == *"data/dir.ini: is a folder" &&
      -p data/pipe.ini && -d data/dir.ini && $(entries data) == "dir.ini pipe.ini " ]] && ((took < 20000)); then
  ok "a FIFO gives 2 (getVal) and 3 (setVal), a folder 3 (deleteKey), each with its reason, in $took ms"
else
  fail "FIFO and folder: $get_status $set_status after $took ms: $(cat get.out get.err set.out set.err del.out del.err | tr -d '\r' | tr '\n' ' '); data: $(entries data)"
fi

# --- device names (Windows) -------------------------------------------------------
# COM1, AUX, NUL and a device name with an extension in any folder: each
# command answers at once (2 or 3) with "is a device", never blocking on a
# port.
if ((windows)); then
  device_problems=""
  began=$(now)
  for device in COM1 AUX NUL 'C:\users\aux.ini' 'C:\users\com1.ini'; do
    for command in "getVal:2" "setVal:3" "deleteKey:3" "deleteSection:3"; do
      name=${command%%:*}
      want=${command##*:}
      timeout 20 "${runner[@]}" "$host" "$name" "path=$device" section=A key=x value=1 </dev/null >dev.out 2>&1
      # The reason and the code, in whichever order the two streams met.
      dev_text=$(tr -d '\r' <dev.out)
      if [[ $dev_text != *"$name: $device: is a device"* || $dev_text != *"$want  "* ]]; then
        device_problems+="$device $name: $(tr -d '\r' <dev.out | tr '\n' ' '); "
      fi
    done
  done
  took=$(elapsed "$began" "$(now)")
  if [[ -z $device_problems ]]; then
    ok "COM1, AUX, NUL, C:\\users\\aux.ini and C:\\users\\com1.ini: 20 commands answered 2 or 3 with \"is a device\" ($took ms in all)"
  else
    fail "device names: $device_problems"
  fi
fi

# --- a name of 240 characters: rewritten through a short temporary file --------
rm -rf data && mkdir data
long=$(printf 'n%.0s' $(seq 1 236)).ini
printf '[A]\r\nx=1\r\n' >"data/$long"
inode_before=$(stat -c %i "data/$long")
run "$host" setVal "path=data/$long" section=A key=x value=2 >out.txt 2>&1
if [[ $(successes out.txt) == 1 && $(cat "data/$long") == $'[A]\r\nx=2\r' &&
      $(stat -c %i "data/$long") != "$inode_before" && $(entries data) == "$long " ]]; then
  ok "a 240-character name is rewritten through a temporary file (a new inode), nothing left beside it"
else
  fail "240-character name: $(tr -d '\r' <out.txt | tr '\n' ' '); inode $inode_before -> $(stat -c %i "data/$long"); data: $(entries data)"
fi

# --- a full disk: no space, no inode left ---------------------------------------
# On small tmpfs mounts of their own (root only).
full_disk() { # NAME MOUNT-OPTIONS FILL LINK
  local name=$1 options=$2 fill=$3 link=$4
  local disk=$work/disk-$name
  mkdir -p "$disk"
  if ! mount -t tmpfs -o "$options" tmpfs "$disk" 2>/dev/null; then
    echo "skipped: full disk ($name): no tmpfs mount here (needs root)"
    return
  fi
  {
    printf '[Main]\r\ncounter=0\r\n'
    for s in $(seq 1 200); do
      printf '[Filler%d]\r\n' "$s"
      for k in $(seq 1 20); do printf 'key%d = a value of some length %d\r\n' "$k" "$s"; done
    done
    printf '[Zed]\r\nlast=1\r\n'
  } >"$disk/f.ini"
  [[ $link == link ]] && ln "$disk/f.ini" "$disk/g.ini"
  local before
  before=$(md5sum <"$disk/f.ini")
  if [[ $fill == inodes ]]; then
    local i=0
    while { : >"$disk/fill$i"; } 2>/dev/null; do i=$((i + 1)); done
  else
    dd if=/dev/zero of="$disk/fill" bs=4k 2>/dev/null
  fi
  local path=$disk/f.ini
  ((windows)) && path="Z:${path//\//\\}"
  # A value longer than a page, so that even the rewrite in place needs
  # room that the disk does not have.
  run "$host" setVal "path=$path" section=Main key=counter "value=$(printf 'v%.0s' $(seq 1 9000))" >"$work/full.out" 2>"$work/full.err"
  # (Shrinking in place needs no room: only the replacing rewrite is tried.)
  local expected=1
  if [[ $link != link ]]; then
    run "$host" deleteSection "path=$path" section=Filler3 >>"$work/full.out" 2>>"$work/full.err"
    expected=2
  fi
  local stray
  stray=$(entries "$disk" | tr ' ' '\n' | grep -v -e '^fill' -e '^f.ini$' -e '^g.ini$' | tr '\n' ' ')
  if [[ $(tr -d '\r' <"$work/full.out" | grep -c "^3  ") == "$expected" && $(md5sum <"$disk/f.ini") == "$before" &&
        $(tr -d '\r' <"$work/full.err") == *"the disk is full"* && -z $stray ]]; then
    ok "full disk ($name): $expected rewrites give 3, the $(wc -c <"$disk/f.ini")-byte file byte-identical"
  else
    fail "full disk ($name): $(cat "$work/full.out" "$work/full.err" | tr -d '\r' | tr '\n' ' '); stray: $stray; same: $([[ $(md5sum <"$disk/f.ini") == "$before" ]] && echo yes || echo no)"
  fi
  umount "$disk"
}
full_disk inodes size=8m,nr_inodes=64 inodes plain
full_disk space size=2m,nr_inodes=1000 space plain
full_disk space-hard-linked size=2m,nr_inodes=1000 space link

# --- the temporary file swapped for a link during the rewrite (natively) -------
# Whoever may write the folder renames a symbolic link to another file over
# the temporary file while the writer is at its rename: no file outside
# the INI file may change, and the link never takes the INI file's name.
if ((!windows)); then
  rm -rf data other && mkdir data other
  printf 'secret\n' >other/secret
  chmod 600 other/secret
  printf '[A]\r\nx=1\r\n' >data/f.ini
  chmod 644 data/f.ini
  secret_before=$(stat -c '%a %u %g %s %Y' other/secret)
  start_paused "before-rename" path=data/f.ini section=A key=x value=2
  temp=$(cd data && ls -A | grep '~pel-' | head -1)
  if [[ -n $temp ]]; then
    ln -s ../other/secret data/swap.link && mv -f data/swap.link "data/$temp"
  fi
  rm -f pause.mark
  wait $victim
  victim_status=$?
  if [[ -n $temp && $(stat -c '%a %u %g %s %Y' other/secret) == "$secret_before" &&
        $(cat other/secret) == secret && ! -L data/f.ini && $(cat data/f.ini) == $'[A]\r\nx=1\r' &&
        $victim_status != 0 && $(tr -d '\r' <victim.out | grep -c '^3  ') == 1 ]]; then
    ok "a link swapped in for the temporary file: 3, the INI file and the other file unchanged"
  else
    fail "link swap: temp '$temp', status $victim_status: $(tr -d '\r' <victim.out | tr '\n' ' '); secret $(stat -c '%a %u %g %s %Y' other/secret) (was $secret_before); data: $(ls -l data | tr '\n' ' ')"
  fi
fi

# --- writers that share no private lock meet on the lock file beside the file ---
# Two writers of 100 keys each, started as given (a command line each, the
# path last but one, spelled for that writer): every acknowledged key must
# be in the file, and no live temporary file may be removed (a writer would
# fail).
writers_meet() { # LABEL PATH-A PATH-B -- COMMAND-A... -- COMMAND-B...
  local label=$1 path_a=$2 path_b=$3
  shift 4
  local -a first=() second=()
  while [[ $1 != -- ]]; do first+=("$1"); shift; done
  shift
  second=("$@")
  # Emptied, not made again: a bind mount may show the folder elsewhere.
  mkdir -p data && find data -mindepth 1 -delete
  printf '%s' "$earlier" >data/f.ini
  : >wa.txt
  : >wb.txt
  for k in $(seq 0 99); do
    echo "setVal \"path=$path_a\" section=S key=a$k value=$k" >>wa.txt
    echo "setVal \"path=$path_b\" section=S key=b$k value=$k" >>wb.txt
  done
  "${first[@]}" --script wa.txt </dev/null >outa.txt 2>&1 &
  local pa=$!
  "${second[@]}" --script wb.txt </dev/null >outb.txt 2>&1 &
  local pb=$!
  wait $pa
  wait $pb
  local text lost=0 acknowledged
  text=$(tr -d '\r' <data/f.ini)
  acknowledged=$(($(successes outa.txt) + $(successes outb.txt)))
  # Each "0  Success." acknowledges the key of the command above it.
  for side in a b; do
    local key=""
    while read -r line; do
      if [[ $line =~ ^\>\ setVal.*\ key=([^ ]*)\ value=([^ ]*)$ ]]; then
        key="${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
      elif [[ $line == "0  Success." && -n $key ]]; then
        grep -qxF "$key" <<<"$text" || lost=$((lost + 1))
        key=""
      fi
    done < <(tr -d '\r' <out$side.txt)
  done
  if ((lost == 0 && acknowledged == 200)) && [[ $(entries data) == "f.ini " ]]; then
    ok "$label: 200 of 200 setVal acknowledged, 0 keys lost"
  else
    fail "$label: $acknowledged of 200 acknowledged, $lost acknowledged keys lost; data: $(entries data); $(cat outa.txt outb.txt | tr -d '\r' | grep -v -e '^> ' -e '^0  Success\.$' | sort | uniq -c | head -3 | tr '\n' ' ')"
  fi
}

if ((!windows)); then
  # A bind mount: two paths, two private locks, one file.
  rm -rf data bind && mkdir data bind
  if mount --bind data bind 2>/dev/null; then
    writers_meet "two writers through a bind mount" data/f.ini bind/f.ini -- "$host" -- "$host"
    umount bind
  else
    echo "skipped: bind mount (needs root)"
  fi
else
  # A second Wine prefix: its own server, its own mutexes.
  second_prefix=$work/prefix2
  if "${runner[0]}" --prefix="$second_prefix" "$host" --commands >/dev/null 2>&1; then
    writers_meet "writers in two Wine prefixes" data/f.ini data/f.ini -- \
      wine "$host" -- env WINEPREFIX="$second_prefix" wine "$host"
    WINEPREFIX=$second_prefix wineserver -k 2>/dev/null
  else
    fail "a second Wine prefix could not be made"
  fi
  # The native build beside the Windows build.
  native_host=$(dirname "$0")/../build/linux/pellorin-host
  if [[ -x $native_host ]]; then
    writers_meet "the Windows and the native build on one file" data/f.ini "$work/data/f.ini" -- \
      wine "$host" -- "$(absolute "$native_host")"
  else
    echo "skipped: the native build and the Windows build on one file (no native build at $native_host)"
  fi
fi

# --- readers during rewrites in place --------------------------------------------
# A file with a second name, and (natively) a file in a folder that takes
# no new file, are rewritten in place: readers of a key that never changes
# must never get anything else.
in_place_readers() { # LABEL PREFIX-COMMAND...
  local label=$1
  shift
  : >writer.txt
  : >reader.txt
  for i in $(seq 1 100); do
    echo "setVal path=$inplace section=Main key=counter value=$i$(printf 'x%.0s' $(seq 1 $((i % 7 * 40))))" >>writer.txt
  done
  for i in $(seq 1 300); do
    echo "getVal path=$inplace section=Zed key=last defaultValue=MISSING" >>reader.txt
  done
  "$@" "${host_cmd[@]}" --script reader.txt </dev/null >reader1.out 2>&1 &
  local r1=$!
  "$@" "${host_cmd[@]}" --script reader.txt </dev/null >reader2.out 2>&1 &
  local r2=$!
  "$@" "${host_cmd[@]}" --script writer.txt </dev/null >writer.out 2>&1
  wait $r1
  wait $r2
  local reads wrong written
  reads=$(cat reader1.out reader2.out | tr -d '\r' | grep -c '^result=' || true)
  wrong=$(cat reader1.out reader2.out | tr -d '\r' | grep '^result=' | grep -cvx 'result=1' || true)
  written=$(successes writer.out)
  if ((reads == 600 && wrong == 0 && written == 100)); then
    ok "$label: 100 rewrites in place, 600 reads, 0 wrong answers"
  else
    fail "$label: $written of 100 rewrites gave 0, $reads of 600 reads answered, $wrong wrong; $(cat writer.out reader1.out | tr -d '\r' | grep -v -e '^> ' -e '^0  Success\.$' -e '^result=1$' | sort | uniq -c | head -3 | tr '\n' ' ')"
  fi
}
if ((windows)); then host_cmd=(wine "$host"); else host_cmd=("$host"); fi
big_in_place() {
  printf '[Main]\r\ncounter=0\r\n'
  for s in $(seq 1 60); do
    printf '[Filler%d]\r\n' "$s"
    for k in $(seq 1 20); do printf 'key%d = a value of some length %d\r\n' "$k" "$s"; done
  done
  printf '[Zed]\r\nlast=1\r\n'
}
rm -rf data && mkdir data
big_in_place >data/f.ini
ln data/f.ini data/g.ini
inplace=data/f.ini
in_place_readers "readers during rewrites of a hard-linked file"
if ((!windows)) && id nobody >/dev/null 2>&1 && [[ $(id -u) == 0 ]]; then
  rm -rf fixed && mkdir fixed
  big_in_place >fixed/f.ini
  chown nobody fixed/f.ini
  # The lock file is made while the folder still takes one.
  run "$host" setVal path=fixed/f.ini section=Main key=counter value=0 >/dev/null 2>&1
  chmod 666 fixed/.f.ini.~pel-lock
  chmod 755 "$work" fixed
  inplace=$work/fixed/f.ini
  # The user's private lock folder in a runtime folder of its own, so that
  # nothing of the test stays in /tmp.
  mkdir -m 700 xdg-nobody && chown nobody xdg-nobody
  in_place_readers "readers during rewrites in a folder that takes no new file" \
    env XDG_RUNTIME_DIR="$work/xdg-nobody" runuser -u nobody --
  chmod 700 "$work"
  if [[ $(entries fixed) != "f.ini " ]]; then fail "in place, no new file: the folder holds $(entries fixed)"; fi
elif ((!windows)); then
  echo "skipped: readers during rewrites in a folder that takes no new file (needs root and the user nobody)"
fi

# --- the lock file removed while it is held --------------------------------------
# A /tmp cleaner, say. The writer holding it is paused; a second writer
# must still wait for it, and both keys must be there in the end.
rm -rf data && mkdir data
printf '[A]\r\nx=1\r\n' >data/f.ini
run "$host" setVal path=data/f.ini section=A key=made value=1 >/dev/null 2>&1
start_paused "locked" path=data/f.ini section=A key=first value=1
removed=no
[[ -e data/.f.ini.~pel-lock ]] && rm -f data/.f.ini.~pel-lock && removed=yes
start "$host" setVal path=data/f.ini section=A key=second value=2 >waiter.out 2>&1
waiter=$!
sleep 2
if kill -0 $waiter 2>/dev/null; then still_waiting=yes; else still_waiting=no; fi
rm -f pause.mark
wait $victim
victim_status=$?
wait $waiter
waiter_status=$?
text=$(tr -d '\r' <data/f.ini)
# The first writer, finding its lock file gone, may not know whether another
# writer went in meanwhile: it gives up with 3 (its key absent) or
# finishes (its key there), never 0 without its key.
if grep -qx first=1 <<<"$text"; then first_ok=$((victim_status == 0)); else first_ok=$((victim_status == 1)); fi
if [[ $removed == yes && $still_waiting == yes && $first_ok == 1 && $waiter_status == 0 ]] &&
   grep -qx second=2 <<<"$text"; then
  ok "a lock file removed while held: the second writer still waited; the first gave $victim_status, truthfully"
else
  fail "lock file removed while held: removed $removed, waited $still_waiting, status $victim_status $waiter_status; $(tr '\r\n' '  ' <data/f.ini)"
fi

# --- three readers on a 20 MB file while one process writes --------------------
rm -rf data && mkdir data
{
  printf '[Main]\r\ncounter=0\r\n'
  # 170 lines of 120 bytes a section (the last line end added below).
  block=$(for k in $(seq 1 170); do printf 'key%03d = a value of some length that fills the file up %053d\r\n' "$k" 0; done)
  for s in $(seq 1 1200); do printf '[Filler%d]\r\n%s\n' "$s" "$block"; done
  printf '[Zed]\r\nlast=1\r\n'
} >data/f.ini
: >reader.txt
for i in $(seq 1 100000); do
  echo "getVal path=data/f.ini section=Zed key=last defaultValue=MISSING"
done >reader.txt
: >writer.txt
for i in $(seq 1 20); do
  echo "setVal path=data/f.ini section=Main key=counter value=$i" >>writer.txt
done
readers=()
for r in 1 2 3; do
  start "$host" --script reader.txt >reader$r.out 2>&1
  readers+=($!)
done
sleep 1
began=$(now)
run "$host" --script writer.txt >writer.out 2>&1
took=$(elapsed "$began" "$(now)")
for pid in "${readers[@]}"; do kill $pid 2>/dev/null; wait $pid 2>/dev/null; done
written=$(successes writer.out)
wrong=$(cat reader1.out reader2.out reader3.out | tr -d '\r' | grep '^result=' | grep -cvx 'result=1' || true)
reads=$(cat reader1.out reader2.out reader3.out | tr -d '\r' | grep -c '^result=' || true)
if ((written >= 19 && wrong == 0 && reads > 0)); then
  ok "three readers on a $(($(wc -c <data/f.ini) / 1048576)) MB file: $written of 20 setVal gave 0 ($took ms), $reads reads, 0 wrong"
else
  fail "three readers on a 20 MB file: $written of 20 setVal gave 0, $reads reads, $wrong wrong; $(tr -d '\r' <writer.out | grep -v -e '^> ' -e '^0  Success\.$' | sort | uniq -c | head -3 | tr '\n' ' ')"
fi

# --- another user's private lock folder (natively) ------------------------------
# Another user made /tmp/pellorin-locks-<uid> of the victim first. The
# victim's writes go through on the lock file beside the file, and where no
# lock file can be made either, fail with a line that names the folder.
if ((!windows)) && id nobody >/dev/null 2>&1 && [[ $(id -u) == 0 ]]; then
  victim_uid=$(id -u nobody)
  squat=/tmp/pellorin-locks-$victim_uid
  if [[ -e $squat ]]; then
    echo "skipped: another user's lock folder ($squat exists already)"
  else
    mkdir -m 0777 "$squat"
    rm -rf shared && mkdir -m 0777 shared
    printf '[A]\r\nx=1\r\n' >shared/f.ini
    chmod 666 shared/f.ini
    chmod 755 "$work"
    env -u XDG_RUNTIME_DIR runuser -u nobody -- "$host" setVal "path=$work/shared/f.ini" section=A key=x value=2 >squat.out 2>&1
    # A folder that takes no new file: no lock file, no private lock.
    rm -f shared/.f.ini.~pel-lock
    chmod 755 shared
    env -u XDG_RUNTIME_DIR runuser -u nobody -- "$host" setVal "path=$work/shared/f.ini" section=A key=x value=3 >squat2.out 2>&1
    rm -rf "$squat"
    chmod 700 "$work"
    if [[ $(successes squat.out) == 1 && $(tr -d '\r' <squat2.out) == *"3  "* &&
          $(tr -d '\r' <squat2.out) == *"the private lock folder belongs to another user"* &&
          $(tr -d '\r' <shared/f.ini) == $'[A]\nx=2' ]]; then
      ok "another user's lock folder: the write goes through on the lock file beside; without one, 3 with a line naming the folder"
    else
      fail "another user's lock folder: $(cat squat.out squat2.out | tr -d '\r' | tr '\n' ' '); file: $(tr '\r\n' '  ' <shared/f.ini)"
    fi
  fi
elif ((!windows)); then
  echo "skipped: another user's lock folder (needs root and the user nobody)"
fi

echo
if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
