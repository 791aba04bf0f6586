#pragma once
// Per-question and per-choice counters that the marking engine fills while
// the analysis pass re-marks the sheets.

struct ItemCounters {
};
