// The Python module's size arithmetic at 32 bits, where a picture's RGBA
// rows can outgrow size_t: the products and sums are refused, not wrapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "checked_size.h"

namespace {

struct ProductCase {
  const char* name;
  uint64_t width, height, bytes;
  std::optional<uint32_t> product;
};

const ProductCase ProductCases[] = {
    {"small", 640, 480, 4, 640u * 480u * 4u},
    {"largest GIF, one row", 65535, 1, 4, 65535u * 4u},
    {"32768 x 32767 RGBA fits", 32768, 32767, 4, 32768u * 32767u * 4u},
    {"a broadcast 32769 x 32768: 4 GiB", 32769, 32768, 4, std::nullopt},
    {"largest GIF", 65535, 65535, 4, std::nullopt},
    {"exactly 2^32", 65536, 16384, 4, std::nullopt},
    {"a zero", 0, 65535, 4, 0u},
};

TEST(CheckedSize, ProductsAt32Bits) {
  for (const ProductCase& c : ProductCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckedProduct<uint32_t>({c.width, c.height, c.bytes}), c.product);
  }
  // The same products all fit 64 bits.
  EXPECT_EQ(CheckedProduct<uint64_t>({65535, 65535, 4}), uint64_t{65535} * 65535 * 4);
}

TEST(CheckedSize, SumsAt32Bits) {
  EXPECT_EQ(CheckedSum<uint32_t>(UINT32_MAX - 1, 1), UINT32_MAX);
  EXPECT_EQ(CheckedSum<uint32_t>(UINT32_MAX, 1), std::nullopt);
  EXPECT_EQ(CheckedSum<uint32_t>(uint64_t{1} << 32, 0), std::nullopt);
}

}  // namespace
