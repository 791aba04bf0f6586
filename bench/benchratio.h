#pragma once
// Timing a command beside its floor in the same run: each iteration runs the
// command, then the floor, and the bench reports both and their ratio.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace benchratio {

inline void ratioCounters(benchmark::State& state, double programSeconds, double floorSeconds) {
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["program_ms"] = 1000 * programSeconds / n;
  state.counters["floor_ms"] = 1000 * floorSeconds / n;
  state.counters["ratio"] = floorSeconds > 0 ? programSeconds / floorSeconds : 0;
}

// Each iteration: `before` (untimed), the command `run` (the iteration's
// time), `check` (untimed; false stops the bench with `error`), then the
// floor (timed beside it), and the ratio of the two.
inline void timeBesideFloor(benchmark::State& state, const std::function<void()>& before,
                            const std::function<void()>& run, const std::function<bool()>& check,
                            const std::function<void()>& floor, const char* error) {
  double runSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    before();
    QElapsedTimer t;
    t.start();
    run();
    const double r = double(t.nsecsElapsed()) / 1e9;
    if (!check()) {
      state.SkipWithError(error);
      break;
    }
    t.restart();
    floor();
    const double f = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(r);
    runSeconds += r;
    floorSeconds += f;
  }
  ratioCounters(state, runSeconds, floorSeconds);
}

// The command and its floor alone, nothing before or between them.
inline void timeBesideFloor(benchmark::State& state, const std::function<void()>& run,
                            const std::function<void()>& floor) {
  timeBesideFloor(
      state, [] {}, run, [] { return true; }, floor, "");
}

}  // namespace benchratio
