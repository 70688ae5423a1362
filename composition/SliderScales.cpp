// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/SliderScales.h"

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
