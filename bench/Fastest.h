#pragma once

#include <algorithm>
#include <vector>

/** Other work on the machine only ever slows a run down: over repetitions,
    the fastest run is the figure to compare. Use as the "min" statistic. */
inline double fastest (const std::vector<double>& runs) { return *std::min_element (runs.begin(), runs.end()); }
