// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/SliderScales.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/TrackGenerator.h"

namespace velk {
namespace {

constexpr std::array<std::string_view, kSliderCount> kLabels = {
    "Vol", "H", "R", "PC", "PR", "DC", "DR", "VC", "VR", "0",  "1",  "2",  "3",
    "4",   "5", "6", "7",  "8",  "9",  "10", "11", "12", "13", "14", "15"};

bool ValidSlider(int k) { return k >= 0 && k < kSliderCount; }

// The three kinds of scale. Each keeps the rounding the values have always had: worked out in
// double and stored as float, so that a position gives the same generator value on every build.
float Fraction(int32_t p) { return static_cast<float>((100 - p) / 100.0); }

float CentredSquare(int32_t p) {
  const float x = static_cast<float>(50 - p);
  const double s = x < 0 ? -1.0 : 1.0;
  return static_cast<float>(static_cast<double>(x) * x * 0.02 * s);
}

float PlainSquare(int32_t p) {
  const float y = static_cast<float>(100 - p);
  return static_cast<float>(static_cast<double>(y) * y * 0.01);
}

// Vol, H, R and the weights show whole percents; the others show their stored value.
bool ShowsPercent(int k) { return k <= kSliderR || IsWeightSlider(k); }

}  // namespace

std::string_view SliderLabel(int k) {
  return ValidSlider(k) ? kLabels[static_cast<size_t>(k)] : std::string_view();
}

float SliderValue(int k, int32_t p) {
  p = ClampSliderPosition(p);
  switch (k) {
    case kSliderVol:
      return static_cast<float>(100 - p);
    case kSliderPC:
    case kSliderDC:
    case kSliderVC:
      return CentredSquare(p);
    case kSliderPR:
    case kSliderDR:
    case kSliderVR:
      return PlainSquare(p);
    default:
      return ValidSlider(k) ? Fraction(p) : 0.0f;
  }
}

std::string SliderText(int k, int32_t p) {
  if (!ValidSlider(k)) return {};
  char text[32];
  if (ShowsPercent(k)) {
    std::snprintf(text, sizeof text, "%d", 100 - ClampSliderPosition(p));
  } else {
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(SliderValue(k, p)));
  }
  return text;
}

std::optional<int32_t> SliderPositionFromText(int k, std::string_view text) {
  if (!ValidSlider(k)) return std::nullopt;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // The percent sign the unit shows may be typed with the number.
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double typed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, typed, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(typed)) return std::nullopt;
  // A value as the box shows it: a whole percent, or the generator's value.
  const auto shown = [k](int32_t p) {
    return ShowsPercent(k) ? 100.0 - p : static_cast<double>(SliderValue(k, p));
  };
  // Every scale is a fixed table of 101 positions: the nearest by value, whatever its shape.
  int32_t best = kSliderTop;
  for (int32_t p = kSliderTop; p <= kSliderBottom; ++p) {
    if (std::fabs(shown(p) - typed) < std::fabs(shown(best) - typed)) best = p;
  }
  return best;
}

std::string_view SliderUnit(int k) {
  switch (k) {
    case kSliderVol: return "%";
    case kSliderPC:
    case kSliderPR: return "semitones";
    case kSliderDC:
    case kSliderDR: return "ticks";
    default: return IsWeightSlider(k) ? "%" : "";
  }
}

float* SliderField(int k, CTrackGenerator& g) {
  switch (k) {
    case kSliderH: return &g.chordBias;
    case kSliderR: return &g.meterBias;
    case kSliderPC: return &g.pitchOffset;
    case kSliderPR: return &g.pitchNoise;
    case kSliderDC: return &g.durationOffset;
    case kSliderDR: return &g.durationNoise;
    case kSliderVC: return &g.velocityOffset;
    case kSliderVR: return &g.velocityNoise;
    default:
      return IsWeightSlider(k) ? &g.weights[static_cast<size_t>(k - kSliderWeight0)] : nullptr;
  }
}

bool WriteSliderValue(int k, int32_t p, CTrackGenerator& generator) {
  float* field = SliderField(k, generator);
  if (field == nullptr) return false;
  *field = SliderValue(k, p);
  return true;
}

}  // namespace velk
