// Sizes worked out from a picture's dimensions, checked against the size
// type they are held in: on a 32-bit Python a picture of 65535 x 65535
// pixels is 16 GiB of RGBA, which size_t cannot count. Templated on that
// type so that the 32-bit arithmetic is tested on any machine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>

// The product of the factors as a Size, or nothing when it does not fit.
template <typename Size>
std::optional<Size> CheckedProduct(std::initializer_list<uint64_t> factors) {
  constexpr uint64_t Largest = std::numeric_limits<Size>::max();
  uint64_t product = 1;
  for (const uint64_t factor : factors) {
    if (factor != 0 && product > Largest / factor) return std::nullopt;
    product *= factor;
  }
  return static_cast<Size>(product);
}

// The sum as a Size, or nothing when it does not fit.
template <typename Size>
std::optional<Size> CheckedSum(uint64_t a, uint64_t b) {
  constexpr uint64_t Largest = std::numeric_limits<Size>::max();
  if (a > Largest || b > Largest - a) return std::nullopt;
  return static_cast<Size>(a + b);
}
