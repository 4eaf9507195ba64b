#pragma once
// Measures of mixed sound (interleaved 16-bit stereo at AudioOut::kRate): loudness and pitch
// over windows, and the onsets of clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bl::test {

struct Window {
  double fromS = 0, toS = 0;
};

inline size_t FrameAt(double s, int rate) { return static_cast<size_t>(std::max(0.0, s) * rate); }

// Root mean square of both channels over [fromS, toS), full scale 1.
inline double Rms(const std::vector<int16_t>& st, int rate, Window w) {
  size_t a = FrameAt(w.fromS, rate) * 2, b = std::min(st.size(), FrameAt(w.toS, rate) * 2);
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(st[i]) * st[i];
  return std::sqrt(sum / double(b - a)) / 32768.0;
}

inline double Dbfs(double rms) { return rms > 0 ? 20 * std::log10(rms) : -200; }

// RMS of one channel (0 left, 1 right).
inline double ChannelRms(const std::vector<int16_t>& st, int rate, Window w, int channel) {
  size_t a = FrameAt(w.fromS, rate), b = std::min(st.size() / 2, FrameAt(w.toS, rate));
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(st[2 * i + channel]) * st[2 * i + channel];
  return std::sqrt(sum / double(b - a)) / 32768.0;
}

// Zero crossings per second of the left and right sum, after a gentle low-pass that keeps the
// fundamental of a low engine note and drops hiss.
inline double ZeroCrossingsPerS(const std::vector<int16_t>& st, int rate, Window w) {
  size_t a = FrameAt(w.fromS, rate), b = std::min(st.size() / 2, FrameAt(w.toS, rate));
  if (b <= a + 1) return 0;
  double y = 0, prev = 0;
  int crossings = 0;
  const double k = 1 - std::exp(-2 * 3.14159265 * 400.0 / rate);
  for (size_t i = a; i < b; ++i) {
    double x = double(st[2 * i]) + st[2 * i + 1];
    y += k * (x - y);
    if (i > a && ((prev < 0 && y >= 0) || (prev >= 0 && y < 0))) ++crossings;
    prev = y;
  }
  return crossings / (double(b - a) / rate);
}

// Times (s) where the short-term level of the sound's edges (its sample-to-sample change, which
// keeps clicks and drops engine rumble) jumps from quiet to loud: clicks and ticks.
inline std::vector<double> Onsets(const std::vector<int16_t>& st, int rate, double thresholdRms,
                                  double minGapS = 0.1) {
  std::vector<double> out;
  const size_t hop = rate / 200;  // 5 ms
  const size_t frames = st.size() / 2;
  bool loud = false;
  for (size_t f = 1; f + hop <= frames; f += hop) {
    double sum = 0;
    for (size_t i = f; i < f + hop; ++i) {
      double d = (double(st[2 * i]) + st[2 * i + 1] - st[2 * i - 2] - st[2 * i - 1]) / 2;
      sum += d * d;
    }
    const double r = std::sqrt(sum / double(hop)) / 32768.0;
    const double t = double(f) / rate;
    if (!loud && r > thresholdRms) {
      if (out.empty() || t - out.back() >= minGapS) out.push_back(t);
      loud = true;
    } else if (loud && r < thresholdRms * 0.5) {
      loud = false;
    }
  }
  return out;
}

}  // namespace bl::test
