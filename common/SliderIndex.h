// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 25 vertical sliders of a track: volume, the eight generator parameters and the 16
// autoregressive weights, in panel order. The composition file keeps the first nine in this order
// too, and the weights apart.

namespace velk {

inline constexpr int kSliderCount = 25;
inline constexpr int kWeightSliderCount = 16;
// Vol and the eight generator parameters.
inline constexpr int kParameterSliderCount = kSliderCount - kWeightSliderCount;

enum SliderIndex : int {
  kSliderVol = 0,
  kSliderH,   // chordBias
  kSliderR,   // meterBias
  kSliderPC,  // pitchOffset
  kSliderPR,  // pitchNoise
  kSliderDC,  // durationOffset
  kSliderDR,  // durationNoise
  kSliderVC,  // velocityOffset
  kSliderVR,  // velocityNoise
  kSliderWeight0,
};

constexpr int WeightSlider(int j) { return kSliderWeight0 + j; }
constexpr bool IsWeightSlider(int k) { return k >= kSliderWeight0 && k < kSliderCount; }

}  // namespace velk
