#!/usr/bin/env python3
"""Turns the benchmark's record lines into the table of BENCHMARKS.md.

    report.py OUT.md MACHINE_LINE RECORDS...

Each RECORDS file holds lines "record KEY VALUE REPS" (seconds, or bytes for
the memory figures). The table goes to standard output and, with a heading
and the machine line, to OUT.md.
"""
import sys


def load(paths):
    records = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 4 and parts[0] == "record":
                    records[parts[1]] = (float(parts[2]), int(parts[3]))
    return records


def duration(seconds):
    if seconds >= 1:
        return f"{seconds:.2f} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    if seconds >= 1e-6:
        return f"{seconds * 1e6:.1f} µs"
    return f"{seconds * 1e9:.0f} ns"


class Table:
    def __init__(self, records):
        self.records = records
        self.rows = []
        self.missing = []

    def get(self, key):
        if key not in self.records:
            self.missing.append(key)
            return None
        return self.records[key]

    def row(self, workload, size, ours_label, ours_key, other_label,
            other_key, goal=None, unit=duration):
        ours = self.get(ours_key)
        other = self.get(other_key) if other_key else None
        ratio = verdict = ""
        if ours and other and other[0] > 0:
            r = ours[0] / other[0]
            ratio = f"{r:.2f}×"
            if goal is not None:
                verdict = "met" if r <= goal else f"missed ({r / goal:.1f}× over)"
        self.rows.append([
            workload, size, ours_label,
            f"{unit(ours[0])} ({ours[1]})" if ours else "—",
            other_label,
            f"{unit(other[0])} ({other[1]})" if other else "",
            ratio, f"≤ {goal}×" if goal is not None else "", verdict])

    def diff_row(self, workload, size, ours_label, ours_key, other_label,
                 other_key, allowance, unit, allowance_text):
        """A row whose goal is ours at most other's plus allowance."""
        ours = self.get(ours_key)
        other = self.get(other_key)
        diff = verdict = ""
        if ours and other:
            d = ours[0] - other[0]
            diff = ("+" if d >= 0 else "−") + unit(abs(d))
            verdict = "met" if d <= allowance else "missed"
        self.rows.append([
            workload, size, ours_label,
            f"{unit(ours[0])} ({ours[1]})" if ours else "—",
            other_label,
            f"{unit(other[0])} ({other[1]})" if other else "",
            diff, allowance_text, verdict])

    def render(self):
        head = ["workload", "size", "Pellorin", "median (runs)", "against",
                "median (runs)", "ratio", "goal", "verdict"]
        lines = ["| " + " | ".join(head) + " |",
                 "|" + "---|" * len(head)]
        for r in self.rows:
            lines.append("| " + " | ".join(r) + " |")
        return "\n".join(lines)


def build(records):
    t = Table(records)
    sizes = [s for s in ("1MB", "10MB", "100MB")
             if f"w1.{s}.pellorin" in records]
    for s in sizes:
        big = s == "100MB"
        p = f"w1.{s}."
        t.row("1 read one value", s, "getVal", p + "pellorin", "inih",
              p + "inih", 1.0 if big else None)
        t.row("", s, "", p + "pellorin", "SimpleIni", p + "simpleini",
              0.5 if big else None)
        t.row("", s, "", p + "pellorin", "configparser", p + "configparser",
              0.2 if big else None)
        t.row("", s, "", p + "pellorin", "read floor (1 MB blocks, memchr)",
              p + "floor", {"100MB": 1.3, "1MB": 1.5}.get(s))
    for s in sizes:
        big = s == "100MB"
        p = f"w2.{s}."
        t.row("2 write one value", s, "setVal", p + "pellorin",
              "SimpleIni (no flush to disk)", p + "simpleini",
              0.5 if big else None)
        t.row("", s, "", p + "pellorin", "copy floor (copy, flush, rename)",
              p + "floor", 1.3 if big else None)
    for cmd in ("enumSections", "enumKeys"):
        small = records.get(f"w3.{cmd}.10000")
        large = records.get(f"w3.{cmd}.100000")
        if small and large:
            per_small = (small[0] / 10000, small[1])
            per_large = (large[0] / 100000, large[1])
            t.records[f"w3.{cmd}.per.10000"] = per_small
            t.records[f"w3.{cmd}.per.100000"] = per_large
            t.row("3 lists", "10,000 names", cmd + " (whole list)",
                  f"w3.{cmd}.10000", "", None)
            t.row("", "100,000 names", cmd + " (whole list)",
                  f"w3.{cmd}.100000", "", None)
            t.row("", "per name", cmd + " at 100,000",
                  f"w3.{cmd}.per.100000", "per name at 10,000",
                  f"w3.{cmd}.per.10000", 1.5)
    for tag, where in (("", "native"), ("wine.", "Wine")):
        if tag + "w4.pellorin" not in records:
            continue
        t.row(f"4 call cost ({where})", "200 B", "DispatchSync getVal",
              tag + "w4.pellorin",
              "thread floor (empty thread started and joined + handler called directly)",
              tag + "w4.floor", 1.5)
        t.row("", "", "floor, of which: empty thread", tag + "w4.thread", "",
              None)
        t.row("", "", "floor, of which: handler called directly",
              tag + "w4.handler", "", None)
        if tag + "w4.shared" in records:
            getval = records[tag + "w4.pellorin"]
            shared = records[tag + "w4.shared"]
            t.records[tag + "w4.get.unlocked"] = (getval[0] - shared[0],
                                                  getval[1])
            t.row("", "", "of which: reader lock (lock file opened, shared "
                  "range taken and released)", tag + "w4.shared",
                  "the rest of getVal", tag + "w4.get.unlocked", 0.15)
        if tag + "w4.lock" in records:
            setval = records[tag + "w4.set.pellorin"]
            lock = records[tag + "w4.lock"]
            t.records[tag + "w4.set.unlocked"] = (setval[0] - lock[0],
                                                  setval[1])
            t.row("", "200 B", "DispatchSync setVal", tag + "w4.set.pellorin",
                  "", None)
            t.row("", "", "of which: writer lock (key resolved, private lock "
                  "and lock file taken and released)", tag + "w4.lock",
                  "the rest of setVal", tag + "w4.set.unlocked", 0.1)
            t.row("", "", "of which: the look for leftovers of crashed writers",
                  tag + "w4.leftovers", "", None)
    for tag, where in (("", "native"), ("wine.", "Wine")):
        key = tag + "w5.pellorin"
        if key not in records:
            continue
        calls = records[key]
        t.records[tag + "w5.rate"] = (10000 / calls[0], calls[1])
        t.row(f"5 asynchronous ({where})", "10,000 calls",
              "Dispatch getVal, results at a window", key,
              "10,000 empty threads created and joined", tag + "w5.threads", 1.5)
        t.row("", "", "calls per second", tag + "w5.rate", "", None,
              unit=lambda v: f"{v:,.0f}/s")
    if "w6.peak" in records:
        t.records["w6.ratio"] = (records["w6.peak"][0] / records["w6.size"][0], 1)
        mib = lambda v: f"{v / 2**20:.0f} MiB"
        t.row("6 memory", "100 MB", "setVal peak resident memory (whole process)",
              "w6.peak", "file size", "w6.size", 4.0, unit=mib)
        t.row("", "", "of which: process before the call", "w6.baseline", "",
              None, unit=mib)
    if "wine.w7.get.pellorin" in records:
        t.row("7 Wine, product DLL", "10 MB", "getVal", "wine.w7.get.pellorin",
              "GetPrivateProfileStringW, file touched before each call",
              "wine.w7.get.profile", 0.13)
        t.row("", "10 MB", "setVal", "wine.w7.set.pellorin",
              "WritePrivateProfileStringW, file touched before each call",
              "wine.w7.set.profile", 0.31)
        t.row("", "200 B", "DispatchSync getVal (call cost)", "wine.w4.pellorin",
              "GetPrivateProfileStringW, file touched before each call",
              "wine.w7.call.profile", 1.0)
        if "wine.w4.apartment" in records:
            t.row("", "", "of which at least: a thread entering and leaving "
                  "its COM apartment, started and joined",
                  "wine.w4.apartment", "GetPrivateProfileStringW",
                  "wine.w7.call.profile", None)
    bytes_per_cycle = lambda v: f"{v:,.0f} B"
    handles_per_cycle = lambda v: f"{v:.2f}"
    for tag, where in (("", "native"), ("wine.", "Wine")):
        if tag + "w8.pellorin" not in records:
            continue
        t.row(f"8 load and free ({where})", "cycle",
              "load, OnLoad, Get \"Plugin_Name\", OnUnload, free",
              tag + "w8.pellorin",
              "the same cycle of a trivial library (same toolchain and flags)",
              tag + "w8.trivial", 3.0 if tag else None)
        memory = ("private memory growth per cycle, after 100 cycles"
                  if tag else "C heap in use, growth per cycle, after 100 cycles")
        t.diff_row("", "", memory, tag + "w8.pellorin.private",
                   "trivial library", tag + "w8.trivial.private", 1024,
                   bytes_per_cycle, "≤ trivial + 1 KB")
        if tag + "w8.pellorin.committed" in records:
            t.diff_row("", "", "committed private memory growth per cycle",
                       tag + "w8.pellorin.committed", "trivial library",
                       tag + "w8.trivial.committed", 1024, bytes_per_cycle,
                       "≤ trivial + 1 KB")
        t.diff_row("", "", "handles, growth per cycle",
                   tag + "w8.pellorin.handles", "trivial library",
                   tag + "w8.trivial.handles", 0, handles_per_cycle,
                   "≤ trivial")
        t.row("", "20 MB", "free while a setVal runs: median", tag + "w8.busy_free",
              "", None)
        t.row("", "20 MB", "free while a setVal runs: slowest",
              tag + "w8.busy_free_max", "", None)
    for tag, where in (("", "native"), ("wine.", "Wine")):
        if tag + "w9.busy" not in records:
            continue
        t.diff_row(f"9 host exit ({where})", "20 MB",
                   "process that exits while 4 commands run",
                   tag + "w9.busy", "process that ran none", tag + "w9.idle",
                   1.0, duration, "≤ none + 1 s")
        t.diff_row("", "", "process that ran none", tag + "w9.idle",
                   "process that never loaded the library", tag + "w9.bare",
                   1.0, duration, "≤ never + 1 s")
    return t


NOTES = """\
Notes:
- Workload 1 reads a key of the last section through `DispatchSync`; inih
  parses with a handler that looks for it, SimpleIni (char interface) loads
  and gets, configparser reads and gets inside Python.
- Workload 2 sets a key of the middle section; each run starts from the
  generated file, restored untimed. `setVal` and the copy floor flush the new
  file to disk before they rename it; SimpleIni's `SaveFile` does not.
  `setVal` and the copy floor run in turn, round by round (5 rounds at
  100 MB): the disk's pace changes from one second to the next, and the
  floor measured alone after SimpleIni's unflushed writes came out at 77 to
  113 ms in runs of the same tree.
- Workloads 1 and 2 against the floors, before the one-pass reader (the
  last table before it, and the same bench program built from that tree in
  one run on a machine loaded by other builds), and after (the table
  above). Goals: `getVal` at most 1.3× the read floor at 100 MB and 1.5× at
  1 MB, `setVal` at most 1.3× the copy floor at 100 MB.

  | size | | before: last table | before: same-day run | after |
  |---|---|---|---|---|
  | 1 MB | `getVal` / read floor | 1.02 ms / 440.6 µs = 2.31× | 955.7 µs / 360.7 µs = 2.65× | see above |
  | 100 MB | `getVal` / read floor | 104.13 ms / 59.99 ms = 1.74× | 85.35 ms / 52.81 ms = 1.62× | see above |
  | 100 MB | `setVal` / copy floor | 249.62 ms / 139.00 ms = 1.80× | 268.06 ms / 122.54 ms = 2.19× | see above |

  Where the time went before: every byte was looked at about four times
  (`memchr` for each line's LF, two `memchr` passes per block for Ctrl-Z and
  NUL, a scan for the first byte above 0x7F that never ended in an ASCII
  file), plus an out-of-line call per line that returned its line through
  memory; a rewrite also scanned each block for a CR without an LF, called
  `memchr` once per kept line, copied every kept line into the writer's
  buffer and scanned that buffer again for its reading. Now one scan
  (SSE2, 32 bytes a step, with a plain-word form for processors without
  it) finds the LF or the "[" looked for together with Ctrl-Z, the first
  NUL and the first byte above 0x7F; the reading commands skip from one
  "[" to the next without making a line until their section. A rewrite
  that keeps its lines judges and copies them in one pass, 64 bytes a step
  as bit masks (which is also the scan for Ctrl-Z, NUL and lone CRs),
  straight into the writer's buffer; the blanks before an indented line
  are left out in the same pass (one addition over the blank bits clears
  each indent), so the generated file's indented lines, a third of them,
  no longer end a run, and the section starts of other sections are taken
  into the run too.

  `setVal` still misses its goal at 100 MB, at about 1.75× to 1.95× the
  copy floor. The floor spends no time of its own on the bytes: all its
  work is the kernel's copies in and out, the flush and the rename, which
  `setVal` pays as well. What `setVal` adds is the one pass, about 2 GB/s
  with SSE2 (about 50 ms for 100 MB, 45% of its processor time in a
  profile), more than the goal's whole margin of 0.3× (25 to 30 ms). With
  the same interleaved measurement, the tree before this pass gave 2.14×
  and 2.42× (175.8 ms / 82.0 ms, 209.3 ms / 86.6 ms) and this one 1.75×
  and 1.94× (137.0 ms / 78.5 ms, 148.2 ms / 76.4 ms). Closing the rest would
  take a faster pass (AVX2 behind a processor check roughly halves the mask
  work) or the kernel's copies overlapped with the pass on a second thread.
- Workload 4's floor is a thread created, started and joined with nothing to
  do, plus `getVal`'s handler called directly in the calling thread.
- Workload 4's `setVal` gives the 200-byte file a new value on every call,
  so each call writes, flushes and renames. The writer lock row is what the
  lock adds to each rewrite, timed alone: the file's key resolved (its
  canonical path, asked of the system through an open handle) and the
  process's and the system's lock (a named mutex on Windows, an `flock`
  natively) taken and released. Its goal, at most 0.1× the rest of
  `setVal`, is "at most 10% over a `setVal` without the lock". Every
  rewrite then also looks for leftovers of crashed writers (the next row).
- When the lock came in, this bench program was also built from the main
  branch before it (8b52149) and both were run five times alternately, on a
  machine loaded by other builds (load average 3 to 4): `DispatchSync
  setVal` medians 1.22 ms before and 1.43 ms after natively, 5.90 ms and
  8.01 ms under Wine, with spreads between runs (0.8 to 4.1 ms natively, 3.6
  to 9.7 ms under Wine) wider than the difference; under Wine each of the
  five pairs had the new build slower, by 0.1 to 3.8 ms. Timed alone in the
  same runs, the lock took 3 µs natively and 163 µs under Wine, the look for
  leftovers 2 µs and 39 µs: at most 4% of a `setVal`. Under Wine a `setVal`
  now makes about 30 more requests of the wine server (about 50 before, 80
  after), about half of them for the canonical path, which Wine asks of its
  mount manager.
- Workload 6 is the peak resident memory of a fresh process that loads the
  library and runs one `setVal`, so it includes the process itself.
- Workload 7 runs the Windows build under Wine; the file is given a new
  last-write time before each call of the profile API, so that its cache
  cannot answer.
- Workload 8 runs in a process of its own (`pellorin_bench --unload`). The
  trivial library exports the same six functions, does next to nothing and
  is built by the same build with the same toolchain, flags and statically
  linked runtime. The cycles of the two alternate. Growth is measured over
  400 cycles after 100 warm-up cycles: under Wine "private memory" is
  `PagefileUsage` (Wine reports resident anonymous memory there) and
  "committed" sums the committed private regions; natively it is the C
  heap in use and the stand-in's open handles. The free while a setVal runs
  comes 5 to 25 ms after `Dispatch`; the unload gives a command at most 5 s
  to unwind.
- Workload 9 starts host processes (`pellorin_bench --exit-child`): one
  that never loads the library, one that loads it, sets a window that takes
  a second per message and exits, and one that first starts two getVal and
  two setVal on a 20 MB file; medians of 7 runs of each, in turn.
"""


def main():
    out, machine, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    table = build(load(paths))
    text = table.render()
    print(text)
    if table.missing:
        print("missing figures: " + ", ".join(table.missing), file=sys.stderr)
    with open(out, "w") as f:
        f.write("# Benchmarks\n\n")
        f.write("The table of the last `./run bench`. Each figure is the median "
                "of the runs in brackets, measured side by side in the same "
                "run on files generated at run time; every command reads and "
                "writes the real file, and nothing is cached between runs. "
                "Ratios are Pellorin's time over the other's; goals apply to "
                "the rows that show one.\n\n")
        f.write(f"Machine: {machine}\n\n")
        f.write(text + "\n\n")
        f.write(NOTES)
    return 1 if table.missing else 0


if __name__ == "__main__":
    sys.exit(main())
