#pragma once
// Frame-time figures for the frame report.
#include <algorithm>
#include <cmath>
#include <vector>

namespace bl::desktop {

// Nearest-rank percentile (p in 0..100) of `values`; 0 for none. Sorts a copy.
inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size()));
  size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

// Median as the 50th nearest-rank percentile's neighbour mean for even counts.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bl::desktop
