// Timing: the median of repeated runs, each timed on its own, with
// untimed preparation before each run.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The median of times.
inline double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// Runs prepare (untimed) and then run (timed) `reps` times, after `warmups`
// untimed rounds of both; the median time in seconds.
inline double MedianSeconds(int reps, int warmups,
                            const std::function<void()>& prepare,
                            const std::function<void()>& run) {
  for (int i = 0; i < warmups; ++i) {
    if (prepare) prepare();
    run();
  }
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    if (prepare) prepare();
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  return Median(times);
}

// The same for several runs measured in turn, round by round, so that a
// disk or a machine that changes its pace during the measurement weighs
// on each alike: the median time of each, in the order given.
inline std::vector<double> MedianSecondsInTurn(
    int reps, int warmups, const std::function<void()>& prepare,
    const std::vector<std::function<void()>>& runs) {
  std::vector<std::vector<double>> times(runs.size());
  for (int i = 0; i < warmups + reps; ++i) {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (prepare) prepare();
      auto start = std::chrono::steady_clock::now();
      runs[r]();
      if (i >= warmups) {
        times[r].push_back(Seconds(std::chrono::steady_clock::now() - start));
      }
    }
  }
  std::vector<double> medians;
  for (const std::vector<double>& t : times) medians.push_back(Median(t));
  return medians;
}

// One measured figure, in the line format that report.py reads:
//   record <key> <value> <reps>
inline void Record(const std::string& key, double value, int reps) {
  std::printf("record %s %.9g %d\n", key.c_str(), value, reps);
  std::fflush(stdout);
}

// Stops the run: a benchmark that got a wrong answer measures nothing.
[[noreturn]] inline void Fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::fflush(stderr);
  std::exit(3);
}

}  // namespace bench
