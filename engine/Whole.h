// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions of the engine's single-precision values to integers. Raw values can grow without
// limit under extreme settings (sixteen weights of 1, large offsets), so every conversion
// saturates instead of leaving the int range; kWholeLimit is far beyond any musical value and
// leaves headroom for the tick arithmetic that follows.

#include <cmath>
#include <cstdint>

namespace velk {

inline constexpr int32_t kWholeLimit = 1 << 30;

// floor(x), plus 0.5, truncated toward zero: floor(x) for x >= 0, floor(x) + 1 for negative x.
// ToWhole(-0.5) = 0, ToWhole(-1.2) = -1, ToWhole(-3.0) = -2. NaN gives 0.
inline int32_t ToWhole(double x) {
  if (!(x == x)) return 0;
  double f = std::floor(x);
  if (f >= kWholeLimit) return kWholeLimit;
  if (f <= -kWholeLimit) return -kWholeLimit;
  return f >= 0 ? static_cast<int32_t>(f) : static_cast<int32_t>(f) + 1;
}

// Truncation toward zero, saturating like ToWhole.
inline int32_t TruncateToInt(double x) {
  if (!(x == x)) return 0;
  if (x >= kWholeLimit) return kWholeLimit;
  if (x <= -kWholeLimit) return -kWholeLimit;
  return static_cast<int32_t>(x);
}

// The mathematical remainder, 0..m-1 for m > 0 whatever the sign of x.
inline int64_t Modulo(int64_t x, int64_t m) {
  int64_t r = x % m;
  return r < 0 ? r + m : r;
}

}  // namespace velk
