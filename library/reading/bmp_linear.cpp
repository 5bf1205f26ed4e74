/*
 * Turns rows of 64-bit linear-light pixels into 8-bit RGBA. Each colour channel is clamped to
 * 0..1.0 by ReadFixed and then mapped to an sRGB level through SrgbLevels, a table of 8193 entries
 * built at compile time from SrgbThresholds. Alpha skips the table and is scaled straight to
 * 0..255. ReadLinearRow is the only entry point; the tables and ReadFixed serve it alone.
 */
#include "reading/bmp_linear.h"

#include <array>
#include <cstddef>

namespace {

constexpr int32_t FixedOne = 8192;  // 1.0 in s2.13

// Printed by make_srgb_thresholds.py: SrgbThresholds[k - 1] is the least
// linear value, in 1/8192 units, whose sRGB level rounds to k or more.
constexpr uint16_t SrgbThresholds[255] = {
    2, 4, 7, 9, 12, 14, 17, 19, 22, 24, 27, 29, 32, 35, 38, 41,
    45, 48, 52, 56, 60, 64, 68, 73, 78, 83, 88, 93, 98, 104, 110, 116,
    122, 128, 135, 142, 149, 156, 163, 170, 178, 186, 194, 203, 211, 220, 229, 238,
    247, 257, 267, 277, 287, 297, 308, 319, 330, 341, 353, 365, 377, 389, 401, 414,
    427, 440, 454, 467, 481, 495, 509, 524, 539, 554, 569, 585, 600, 617, 633, 649,
    666, 683, 700, 718, 736, 754, 772, 791, 809, 828, 848, 867, 887, 907, 928, 948,
    969, 990, 1012, 1034, 1055, 1078, 1100, 1123, 1146, 1169, 1193, 1217, 1241, 1266, 1290, 1315,
    1341, 1366, 1392, 1418, 1444, 1471, 1498, 1525, 1553, 1581, 1609, 1637, 1666, 1695, 1724, 1754,
    1784, 1814, 1844, 1875, 1906, 1938, 1969, 2001, 2034, 2066, 2099, 2132, 2166, 2199, 2233, 2268,
    2303, 2338, 2373, 2409, 2444, 2481, 2517, 2554, 2591, 2629, 2667, 2705, 2743, 2782, 2821, 2860,
    2900, 2940, 2981, 3021, 3062, 3104, 3145, 3187, 3229, 3272, 3315, 3358, 3402, 3446, 3490, 3535,
    3580, 3625, 3670, 3716, 3763, 3809, 3856, 3903, 3951, 3999, 4047, 4096, 4145, 4194, 4244, 4294,
    4344, 4394, 4445, 4497, 4548, 4600, 4653, 4706, 4759, 4812, 4866, 4920, 4974, 5029, 5084, 5140,
    5196, 5252, 5308, 5365, 5423, 5480, 5538, 5597, 5655, 5714, 5774, 5833, 5894, 5954, 6015, 6076,
    6138, 6200, 6262, 6325, 6388, 6451, 6515, 6579, 6643, 6708, 6773, 6839, 6905, 6971, 7038, 7105,
    7173, 7240, 7309, 7377, 7446, 7515, 7585, 7655, 7725, 7796, 7867, 7939, 8011, 8083, 8156};

// The sRGB level of every linear value 0..1.0, counted from the thresholds.
constexpr std::array<uint8_t, FixedOne + 1> SrgbLevels = [] {
  // One entry per fixed-point value from 0 to 1.0, so a clamped value indexes it directly.
  std::array<uint8_t, FixedOne + 1> levels{};
  int level = 0;
  // A single upward sweep: the thresholds ascend, so level never has to fall back, and it ends as
  // the count of thresholds at or below value.
  for (int32_t value = 0; value <= FixedOne; ++value) {
    while (level < 255 && value >= SrgbThresholds[level]) ++level;
    levels[value] = static_cast<uint8_t>(level);
  }
  return levels;
}();

// One little-endian channel, clamped to 0..FixedOne so that it always indexes SrgbLevels in range.
int32_t ReadFixed(const uint8_t* bytes) {
  // The int16_t cast makes stored values of 0x8000 and above negative. For example, bytes 0x00,
  // 0xE0 give 0xE000, which is -8192, and that clamps to 0.
  const int32_t value = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  return value < 0 ? 0 : value > FixedOne ? FixedOne : value;
}

}  // namespace

void ReadLinearRow(const uint8_t* stored, int32_t width, uint8_t* rgba) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* pixel = stored + 8 * static_cast<size_t>(x);
    uint8_t* out = rgba + 4 * static_cast<size_t>(x);
    // Stored order is blue, green, red, alpha at byte offsets 0, 2, 4, 6, while the output is red
    // first, so the offsets run backwards here.
    out[0] = SrgbLevels[ReadFixed(pixel + 4)];
    out[1] = SrgbLevels[ReadFixed(pixel + 2)];
    // For example, a half alpha of 4096 gives (4096 * 255 + 4096) / 8192 = 128.
    out[2] = SrgbLevels[ReadFixed(pixel)];
    // Alpha is a proportion, not light: scaled to 0..255 with rounding.
    out[3] = static_cast<uint8_t>((ReadFixed(pixel + 6) * 255 + FixedOne / 2) / FixedOne);
  }
}
