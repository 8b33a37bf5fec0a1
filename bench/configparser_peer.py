#!/usr/bin/env python3
"""The configparser peer: read plus get, timed inside Python.

    configparser_peer.py KEY PATH SECTION OPTION EXPECTED [REPS]

Prints one "record KEY SECONDS REPS" line with the median time.
"""
import configparser
import statistics
import sys
import time


def read_one_value(path, section, option):
    parser = configparser.ConfigParser()
    parser.read(path)
    return parser.get(section, option)


def main():
    key, path, section, option, expected = sys.argv[1:6]
    reps = int(sys.argv[6]) if len(sys.argv) > 6 else 5
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        value = read_one_value(path, section, option)
        times.append(time.perf_counter() - start)
        if value != expected:
            sys.exit(f"configparser answered {value!r}")
    print(f"record {key} {statistics.median(times):.9g} {reps}", flush=True)


if __name__ == "__main__":
    main()
