// 16, 24 and 32-bit pixels as RGBA: each channel a mask of the stored
// value, scaled from its own range to 0..255 with rounding (so a full
// channel of any width is 255).
#pragma once

#include <cstddef>
#include <cstdint>

enum Channel { Red, Green, Blue, Alpha, ChannelCount };

// Channels of up to 12 bits look their levels up in a table made once per file.
constexpr uint32_t LevelTableSize = 4096;

// One mask per channel, applied as a shift and a scale worked out once per file.
struct PixelChannels {
  uint32_t masks[ChannelCount];   // 0: the channel is absent
  int shifts[ChannelCount];       // of the mask's lowest set bit
  uint32_t maxima[ChannelCount];  // the mask shifted down: the channel's largest value
  uint8_t levels[ChannelCount][LevelTableSize];  // 0..maximum to 0..255, when maximum < LevelTableSize
};

// Without bit fields: 5-5-5 in 16 bits, 8-8-8 in 32, neither with alpha.
constexpr uint32_t Default16BitMasks[ChannelCount] = {0x7C00, 0x03E0, 0x001F, 0};
constexpr uint32_t Default32BitMasks[ChannelCount] = {0xFF0000, 0x00FF00, 0x0000FF, 0};

void ChannelsFromMasks(const uint32_t masks[ChannelCount], PixelChannels& channels);

// width pixels of 16 or 32 bits (little-endian) into width * 4 bytes of RGBA.
// An absent colour channel is 0; an absent alpha channel is 255.
void ReadMaskedRow(const uint8_t* stored, int bitsPerPixel, const PixelChannels& channels, int32_t width,
                   uint8_t* rgba);
// width pixels of blue, green, red bytes into RGBA, opaque.
void Read24BitRow(const uint8_t* stored, int32_t width, uint8_t* rgba);
