/*
 * Turns stored BMP pixels into RGBA rows: ChannelsFromMasks first derives each mask's shift and
 * largest value, plus a table of 0 to 255 levels when that value is small; ReadMaskedRow then
 * decodes 16- or 32-bit pixels with them, while Read24BitRow reorders blue, green, red bytes
 * directly.
 */
#include "reading/bmp_bitfields.h"

#include <cstring>

namespace {

constexpr uint8_t Opaque = 255;

// v of 0..maximum to 0..255, to the nearest: v * 255 / maximum in 64 bits, as masks reach 32 bits.
uint8_t Scale(uint32_t value, uint32_t maximum) {
  // Adding maximum before dividing by 2 * maximum rounds to the nearest: for maximum 31 and value
  // 16, (8160 + 31) / 62 gives 132.
  return static_cast<uint8_t>((uint64_t{value} * 510 + maximum) / (uint64_t{maximum} * 2));
}

}  // namespace

void ChannelsFromMasks(const uint32_t masks[ChannelCount], PixelChannels& channels) {
  for (int c = 0; c < ChannelCount; ++c) {
    // The shift counts the mask's low zero bits; a zero mask keeps shift 0 and maximum 0.
    int shift = 0;
    while (masks[c] != 0 && ((masks[c] >> shift) & 1) == 0) ++shift;
    channels.masks[c] = masks[c];
    channels.shifts[c] = shift;
    channels.maxima[c] = masks[c] >> shift;
    const uint32_t maximum = channels.maxima[c];
    // Larger maxima get no table and are scaled per pixel in ReadMaskedRow.
    for (uint32_t value = 0; maximum != 0 && maximum < LevelTableSize && value <= maximum; ++value) {
      channels.levels[c][value] = Scale(value, maximum);
    }
  }
}

void ReadMaskedRow(const uint8_t* stored, int bitsPerPixel, const PixelChannels& channels, int32_t width,
                   uint8_t* rgba) {
  const int bytesPerPixel = bitsPerPixel / 8;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* pixel = stored + static_cast<size_t>(x) * bytesPerPixel;
    // Little-endian: two bytes for 16-bit pixels, four for 32-bit.
    uint32_t value = pixel[0] | uint32_t{pixel[1]} << 8;
    if (bytesPerPixel == 4) value |= uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
    for (int c = 0; c < ChannelCount; ++c) {
      const uint32_t maximum = channels.maxima[c];
      const uint32_t channel = (value & channels.masks[c]) >> channels.shifts[c];
      // A channel without a mask reads as 0, alpha as opaque.
      uint8_t level = c == Alpha ? Opaque : 0;
      if (maximum != 0) {
        level = maximum < LevelTableSize ? channels.levels[c][channel] : Scale(channel, maximum);
      }
      rgba[4 * static_cast<size_t>(x) + c] = level;
    }
  }
}

void Read24BitRow(const uint8_t* stored, int32_t width, uint8_t* rgba) {
  int32_t x = 0;
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
  // Four pixels a step: their 12 bytes as three little-endian words; each
  // pixel's blue, green, red in the low three bytes of a word, swapped into
  // red, green, blue and given an opaque alpha.
  static_assert(Red == 0 && Green == 1 && Blue == 2 && Alpha == 3, "RGBA in memory order");
  constexpr uint32_t OpaqueWord = uint32_t{Opaque} << 24;
  for (; x + 4 <= width; x += 4) {
    uint32_t in[3];
    std::memcpy(in, stored + 3 * static_cast<size_t>(x), sizeof in);
    const uint32_t pixels[4] = {in[0], in[0] >> 24 | in[1] << 8, in[1] >> 16 | in[2] << 16, in[2] >> 8};
    uint32_t out[4];
    // Shifting left by 8 puts blue, green, red in bytes 1 to 3; the swap moves them to bytes 0 to
    // 2, leaving byte 3 zero for the alpha.
    for (int i = 0; i < 4; ++i) out[i] = __builtin_bswap32(pixels[i] << 8) | OpaqueWord;
    std::memcpy(rgba + 4 * static_cast<size_t>(x), out, sizeof out);
  }
#endif
  // The last pixels of the row, or all of them on big-endian machines.
  for (; x < width; ++x) {
    const uint8_t* pixel = stored + 3 * static_cast<size_t>(x);
    uint8_t* out = rgba + 4 * static_cast<size_t>(x);
    out[Red] = pixel[2];
    out[Green] = pixel[1];
    out[Blue] = pixel[0];
    out[Alpha] = Opaque;
  }
}
