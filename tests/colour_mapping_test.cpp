// The colour stage below the exports: palettes chosen from RGBA rows and rows
// mapped to them, against brute-force searches and the pixels themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"
#include "colours/nearest_colour.h"
#include "colours/palette_refinement.h"
#include "colours/wu_cut.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
  int rowsRead = 0;

  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Picture Blank(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.assign(static_cast<size_t>(width) * height * 4, 255);
  return picture;
}

void SetColour(uint8_t* pixel, uint32_t colour) {
  pixel[0] = static_cast<uint8_t>(colour >> 16);
  pixel[1] = static_cast<uint8_t>(colour >> 8);
  pixel[2] = static_cast<uint8_t>(colour);
}

const uint8_t* ReadRow(void* context, int y, uint8_t*) {
  auto& picture = *static_cast<Picture*>(context);
  ++picture.rowsRead;
  return picture.At(0, y);
}

RgbaRows RowsOf(Picture& picture) { return {picture.width, picture.height, &picture, ReadRow}; }

struct Mapped {
  ChosenPalette palette;
  std::vector<uint8_t> indices;  // width * height
};

Mapped Convert(Picture& picture, int maxColours, bool dither) {
  Mapped mapped;
  EXPECT_EQ(ChoosePalette(RowsOf(picture), maxColours, mapped.palette), ZelOk);
  mapped.indices.resize(static_cast<size_t>(picture.width) * picture.height);
  RowMapper* mapper = StartMapping(mapped.palette, picture.width, dither);
  EXPECT_NE(mapper, nullptr);
  for (int y = 0; y < picture.height; ++y) {
    MapRow(*mapper, picture.At(0, y), &mapped.indices[static_cast<size_t>(y) * picture.width]);
  }
  EndMapping(mapper);
  return mapped;
}

uint32_t Distance(const ChosenPalette& palette, int entry, const uint8_t* rgb) {
  const int r = rgb[0] - palette.red[entry], g = rgb[1] - palette.green[entry],
            b = rgb[2] - palette.blue[entry];
  return static_cast<uint32_t>(r * r + g * g + b * b);
}

// The literal search: every opaque entry measured, the first of the nearest kept.
int BruteForceNearest(const ChosenPalette& palette, const uint8_t* rgb) {
  int best = -1;
  for (int entry = 0; entry < palette.size; ++entry) {
    if (entry == palette.transparentIndex) continue;
    if (best < 0 || Distance(palette, entry, rgb) < Distance(palette, best, rgb)) best = entry;
  }
  return best;
}

// The literal search by the eye's measure: squared RGB distance plus 7/8 of
// the squared BT.601 luma difference, in floating point (exact here: every
// value is a whole number far below 2^53).
int BruteForceNearestToTheEye(const ChosenPalette& palette, const uint8_t* rgb) {
  int best = -1;
  double bestDistance = 0;
  for (int entry = 0; entry < palette.size; ++entry) {
    if (entry == palette.transparentIndex) continue;
    const double red = rgb[0] - palette.red[entry];
    const double green = rgb[1] - palette.green[entry];
    const double blue = rgb[2] - palette.blue[entry];
    const double luma = (77 * red + 150 * green + 29 * blue) / 256;
    const double distance = 8 * (red * red + green * green + blue * blue) + 7 * luma * luma;
    if (best < 0 || distance < bestDistance) {
      best = entry;
      bestDistance = distance;
    }
  }
  return best;
}

// A photograph's traits: smooth gradients, grain, a few hard edges; seeded.
Picture PhotoLike(int width, int height, uint32_t seed) {
  Picture picture = Blank(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = picture.At(x, y);
      const int grain = static_cast<int>(random() % 7) - 3;
      const bool disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                        (height / 4) * (height / 4);
      const int red = disc ? 200 - y * 80 / height : x * 255 / width;
      const int green = disc ? 40 + x * 60 / width : y * 255 / height;
      const int blue = (x + y) * 255 / (width + height) / (disc ? 3 : 1);
      pixel[0] = static_cast<uint8_t>(std::min(255, std::max(0, red + grain)));
      pixel[1] = static_cast<uint8_t>(std::min(255, std::max(0, green + grain)));
      pixel[2] = static_cast<uint8_t>(std::min(255, std::max(0, blue - grain)));
    }
  }
  return picture;
}

// A picture of exactly colourCount distinct opaque colours, spread over the cube, in random places.
Picture FewColours(int colourCount, uint32_t seed) {
  Picture picture = Blank(64, 48);
  std::mt19937 random(seed);
  std::vector<uint32_t> colours(colourCount);
  for (int i = 0; i < colourCount; ++i) colours[i] = (static_cast<uint32_t>(i) * 0x010307u * 37u) & 0xFFFFFF;
  for (int i = 0; i < 64 * 48; ++i) {
    // Every colour at least once, the rest at random.
    const uint32_t colour = i < colourCount ? colours[i] : colours[random() % colourCount];
    SetColour(&picture.rgba[static_cast<size_t>(i) * 4], colour);
  }
  return picture;
}

double Psnr(const Picture& picture, const Mapped& mapped, bool blurred) {
  // Blurred: both pictures through the same 3 x 3 binomial filter, so that
  // dithering's fine pattern counts as the average colour it makes.
  const int w = picture.width, h = picture.height;
  auto value = [&](bool original, int x, int y, int channel) -> double {
    x = std::min(w - 1, std::max(0, x));
    y = std::min(h - 1, std::max(0, y));
    const size_t i = static_cast<size_t>(y) * w + x;
    if (original) return picture.rgba[i * 4 + channel];
    const int entry = mapped.indices[i];
    const uint8_t* table[] = {mapped.palette.red, mapped.palette.green, mapped.palette.blue};
    return table[channel][entry];
  };
  auto sample = [&](bool original, int x, int y, int channel) {
    if (!blurred) return value(original, x, y, channel);
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        sum += (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1) * value(original, x + dx, y + dy, channel);
      }
    }
    return sum / 16;
  };
  double squares = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        const double step = sample(true, x, y, channel) - sample(false, x, y, channel);
        squares += step * step;
      }
    }
  }
  return 10 * std::log10(255.0 * 255.0 * w * h * 3 / squares);
}

// FNV-1a over the palette and the indices.
uint32_t Digest(const Mapped& mapped) {
  uint32_t hash = 2166136261u;
  auto add = [&](uint32_t byte) { hash = (hash ^ byte) * 16777619u; };
  add(static_cast<uint32_t>(mapped.palette.size));
  add(static_cast<uint32_t>(mapped.palette.transparentIndex + 1));
  for (int entry = 0; entry < mapped.palette.size; ++entry) {
    add(mapped.palette.red[entry]);
    add(mapped.palette.green[entry]);
    add(mapped.palette.blue[entry]);
  }
  for (uint8_t index : mapped.indices) add(index);
  return hash;
}

struct ExactCase {
  const char* name;
  int colourCount;
  bool transparent;  // some pixels under half opacity too
  int maxColours;
  bool reduced;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ColourCount : public testing::TestWithParam<ExactCase> {};

TEST_P(ColourCount, KeepsThePicturesColoursOrReducesThem) {
  const ExactCase& c = GetParam();
  Picture picture = FewColours(c.colourCount, 7);
  if (c.transparent) {
    for (int x = 0; x < picture.width; x += 5) picture.At(x, 3)[3] = 0;
  }
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "plain");
    const Mapped mapped = Convert(picture, c.maxColours, dither);
    const ChosenPalette& palette = mapped.palette;
    EXPECT_EQ(palette.reduced, c.reduced);
    EXPECT_LE(palette.size, c.maxColours);
    EXPECT_EQ(palette.transparentIndex, c.transparent ? palette.size - 1 : -1);
    if (c.reduced) {
      EXPECT_EQ(palette.size, c.maxColours) << "a picture of more colours fills the palette";
      continue;
    }
    EXPECT_EQ(palette.size, c.colourCount + (c.transparent ? 1 : 0));
    for (int entry = 1; entry < c.colourCount; ++entry) {
      const auto value = [&](int e) {
        return palette.red[e] << 16 | palette.green[e] << 8 | palette.blue[e];
      };
      EXPECT_LT(value(entry - 1), value(entry)) << "opaque entries ascend by 0xRRGGBB";
    }
    for (size_t i = 0; i < mapped.indices.size(); ++i) {
      const uint8_t* pixel = &picture.rgba[i * 4];
      const int entry = mapped.indices[i];
      if (pixel[3] < 128) {
        EXPECT_EQ(entry, palette.transparentIndex);
        continue;
      }
      ASSERT_EQ(Distance(palette, entry, pixel), 0u) << "pixel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ColourCount,
    testing::Values(ExactCase{"OneColour", 1, false, 256, false},
                    ExactCase{"TwoColours", 2, false, 2, false},
                    ExactCase{"TwoColoursWithTransparency", 2, true, 3, false},
                    ExactCase{"TwoColoursAndTransparencyInTwo", 2, true, 2, true},
                    ExactCase{"Colours255", 255, false, 256, false},
                    ExactCase{"Colours255WithTransparency", 255, true, 256, false},
                    ExactCase{"Colours256", 256, false, 256, false},
                    ExactCase{"Colours256WithTransparency", 256, true, 256, true},
                    ExactCase{"Colours16InEight", 16, false, 8, true},
                    ExactCase{"Colours256InSixteen", 256, false, 16, true}),
    [](const testing::TestParamInfo<ExactCase>& info) { return info.param.name; });

// Pictures of more colours than the palette holds, made so that a palette
// built from 4-level cells alone would come out short: the colours crowd into
// fewer cells than there are entries.
struct CrowdedCase {
  const char* name;
  int maxColours;
  bool transparent;
  uint32_t (*colour)(int i);  // the i-th distinct colour
  int colourCount;
  uint32_t farthest;          // the greatest squared distance of a pixel to its entry
};

void PrintTo(const CrowdedCase& c, std::ostream* os) { *os << c.name; }

class EveryEntryUsed : public testing::TestWithParam<CrowdedCase> {};

// A grey ramp and the same ramp a level bluer: 512 colours in 64 cells.
uint32_t TintedGrey(int i) { return static_cast<uint32_t>(i / 2) * 0x010101u + static_cast<uint32_t>(i % 2); }
// 40 colours inside one 4 x 4 x 4 cell.
uint32_t OneCell(int i) { return 0x646464u + static_cast<uint32_t>(i / 16 << 16 | i / 4 % 4 << 8 | i % 4); }
// 300 colours in clumps of 10 around 30 centres: more cells than entries of 16, fewer than 256.
uint32_t Clumps(int i) {
  const uint32_t centre = static_cast<uint32_t>(i / 10) * 0x070B05u;
  return (centre + static_cast<uint32_t>(i % 10)) & 0xFFFFFF;
}

TEST_P(EveryEntryUsed, FillsThePaletteWithColoursInUse) {
  const CrowdedCase& c = GetParam();
  Picture picture = Blank(64, 64);
  for (int i = 0; i < 64 * 64; ++i) SetColour(&picture.rgba[static_cast<size_t>(i) * 4], c.colour(i % c.colourCount));
  if (c.transparent) picture.At(5, 5)[3] = 0;
  const Mapped mapped = Convert(picture, c.maxColours, false);
  const ChosenPalette& palette = mapped.palette;
  ASSERT_TRUE(palette.reduced);
  EXPECT_EQ(palette.size, c.maxColours);
  std::vector<int> uses(palette.size, 0);
  for (uint8_t index : mapped.indices) ++uses[index];
  std::set<uint32_t> distinct;
  for (int entry = 0; entry < palette.size; ++entry) {
    EXPECT_GT(uses[entry], 0) << "entry " << entry << " is used by no pixel";
    if (entry != palette.transparentIndex) distinct.insert(static_cast<uint32_t>(palette.red[entry] << 16 | palette.green[entry] << 8 | palette.blue[entry]));
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(palette.size - (c.transparent ? 1 : 0)))
      << "no opaque entry repeats another";
  for (size_t i = 0; i < mapped.indices.size(); ++i) {
    if (picture.rgba[i * 4 + 3] < OpaqueAlpha) continue;
    ASSERT_LE(Distance(palette, mapped.indices[i], &picture.rgba[i * 4]), c.farthest) << "pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, EveryEntryUsed,
    // The distances: pairs of colours a level apart share an entry, a few
    // three; 16 entries for 30 clumps of 10 blue levels, spaced (7, 11, 5): two clumps an entry.
    testing::Values(CrowdedCase{"TintedGreyIn256", 256, false, TintedGrey, 512, 1},
                    CrowdedCase{"TintedGreyIn256WithTransparency", 256, true, TintedGrey, 512, 3},
                    CrowdedCase{"OneCellIn16", 16, false, OneCell, 40, 2},
                    CrowdedCase{"ClumpsIn256", 256, false, Clumps, 300, 1},
                    CrowdedCase{"ClumpsIn16", 16, false, Clumps, 300, 300}),
    [](const testing::TestParamInfo<CrowdedCase>& info) { return info.param.name; });

TEST(ColourMapping, AlphaUnderHalfIsTheTransparentEntry) {
  const uint8_t alphas[] = {0, 1, 127, 128, 200, 255};
  for (bool manyColours : {false, true}) {
    Picture picture = manyColours ? PhotoLike(60, 40, 3) : FewColours(20, 3);
    for (int x = 0; x < picture.width; ++x) picture.At(x, 5)[3] = alphas[x % 6];
    const Mapped mapped = Convert(picture, 256, true);
    ASSERT_GE(mapped.palette.transparentIndex, 0);
    for (int x = 0; x < picture.width; ++x) {
      const bool transparent = alphas[x % 6] < 128;
      EXPECT_EQ(mapped.indices[static_cast<size_t>(5) * picture.width + x] == mapped.palette.transparentIndex,
                transparent)
          << "alpha " << int{alphas[x % 6]};
    }
  }
}

TEST(ColourMapping, AllTransparentIsOneEntry) {
  Picture picture = PhotoLike(30, 20, 4);
  for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 0;
  const Mapped mapped = Convert(picture, 256, true);
  EXPECT_EQ(mapped.palette.size, 1);
  EXPECT_EQ(mapped.palette.transparentIndex, 0);
  for (uint8_t index : mapped.indices) ASSERT_EQ(index, 0);
}

TEST(ColourMapping, PlainMappingIsTheNearestEntry) {
  Picture picture = PhotoLike(120, 90, 5);
  picture.At(4, 4)[3] = 0;
  for (int maxColours : {2, 17, 256}) {
    SCOPED_TRACE(maxColours);
    const Mapped mapped = Convert(picture, maxColours, false);
    ASSERT_TRUE(mapped.palette.reduced);
    for (size_t i = 0; i < mapped.indices.size(); ++i) {
      const uint8_t* pixel = &picture.rgba[i * 4];
      if (pixel[3] < 128) continue;
      ASSERT_EQ(mapped.indices[i], BruteForceNearest(mapped.palette, pixel)) << "pixel " << i;
    }
  }
}

TEST(ColourMapping, DitheredIndicesAreOpaqueEntries) {
  Picture picture = PhotoLike(120, 90, 6);
  for (int maxColours : {2, 17, 256}) {
    const Mapped mapped = Convert(picture, maxColours, true);
    for (uint8_t index : mapped.indices) {
      ASSERT_LT(index, mapped.palette.size);
      ASSERT_NE(index, mapped.palette.transparentIndex);
    }
  }
}

// Rows of one palette colour after rows of noise: the diffused error dies
// out within a few rows (what lets repeated rows be mapped once), whatever
// the colour; before, a residue under one level could last for ever.
TEST(ColourMapping, DiffusionSettlesOnAPaletteColour) {
  ChosenPalette palette = {};
  palette.size = 8;
  palette.transparentIndex = -1;
  palette.reduced = true;
  for (int entry = 0; entry < palette.size; ++entry) {
    palette.red[entry] = static_cast<uint8_t>(30 * entry + 7);
    palette.green[entry] = static_cast<uint8_t>(255 - 29 * entry);
    palette.blue[entry] = static_cast<uint8_t>(90 + 17 * entry);
  }
  constexpr int Width = 64;
  std::mt19937 random(3);
  for (int entry = 0; entry < palette.size; ++entry) {
    SCOPED_TRACE(entry);
    RowMapper* mapper = StartMapping(palette, Width, true);
    ASSERT_NE(mapper, nullptr);
    std::vector<uint8_t> row(Width * 4), indices(Width);
    for (int y = 0; y < 8; ++y) {
      for (size_t i = 0; i < row.size(); ++i) row[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
      MapRow(*mapper, row.data(), indices.data());
    }
    for (int x = 0; x < Width; ++x) {
      row[x * 4] = palette.red[entry];
      row[x * 4 + 1] = palette.green[entry];
      row[x * 4 + 2] = palette.blue[entry];
    }
    int rows = 0;
    for (; rows < 64 && !CarriesNoError(*mapper); ++rows) MapRow(*mapper, row.data(), indices.data());
    EXPECT_LT(rows, 64);
    for (uint8_t index : indices) EXPECT_EQ(index, entry);
    EndMapping(mapper);
  }
}

// The per-cell lists against the literal searches by both measures, on
// palettes that make ties, far cells and crowded cells.
TEST(NearestColour, AgreesWithEveryEntryMeasured) {
  NearestColour* search = NewNearestColour();
  ASSERT_NE(search, nullptr);
  std::mt19937 random(11);
  for (int trial = 0; trial < 40; ++trial) {
    ChosenPalette palette = {};
    palette.size = 1 + static_cast<int>(random() % 256);
    palette.transparentIndex = trial % 3 == 0 ? static_cast<int>(random() % palette.size) : -1;
    if (palette.size == 1) palette.transparentIndex = -1;
    const int spread = trial % 4 == 0 ? 8 : 256;  // a tight cluster leaves most cells far away
    for (int entry = 0; entry < palette.size; ++entry) {
      const int copyOf = trial % 5 == 0 && entry > 0 ? static_cast<int>(random() % entry) : -1;
      palette.red[entry] = copyOf >= 0 ? palette.red[copyOf] : static_cast<uint8_t>(100 + random() % spread);
      palette.green[entry] = copyOf >= 0 ? palette.green[copyOf] : static_cast<uint8_t>(random() % spread);
      palette.blue[entry] = copyOf >= 0 ? palette.blue[copyOf] : static_cast<uint8_t>(random() % spread);
    }
    SetSearchPalette(*search, palette.red, palette.green, palette.blue, palette.size,
                     palette.transparentIndex);
    MakeLumaOrder(*search);
    for (int sample = 0; sample < 4000; ++sample) {
      const uint32_t colour = random();
      const uint8_t rgb[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour)};
      ASSERT_EQ(FindNearest(*search, rgb[0], rgb[1], rgb[2]), BruteForceNearest(palette, rgb))
          << "trial " << trial << " colour " << std::hex << (colour & 0xFFFFFF);
      const int byTheEye = BruteForceNearestToTheEye(palette, rgb);
      // The first searches in a small cell measure the cell's list, the later its own list.
      for (uint32_t visit = 0; visit <= SmallListVisits; ++visit) {
        ASSERT_EQ(FindNearestLumaWeighted(*search, rgb[0], rgb[1], rgb[2]), byTheEye)
            << "trial " << trial << " colour " << std::hex << (colour & 0xFFFFFF) << ", by the eye, search " << visit;
      }
      const uint8_t sameSmallCell[3] = {static_cast<uint8_t>(rgb[0] ^ 3), static_cast<uint8_t>(rgb[1] ^ 1),
                                        static_cast<uint8_t>(rgb[2] ^ 2)};
      ASSERT_EQ(FindNearestLumaWeighted(*search, sameSmallCell[0], sameSmallCell[1], sameSmallCell[2]),
                BruteForceNearestToTheEye(palette, sameSmallCell))
          << "trial " << trial << " colour " << std::hex << (colour & 0xFFFFFF) << " ^ 0x030102, by the eye";
      const int guess = search->searchableEntries[random() % search->searchableCount];
      ASSERT_EQ(FindNearestByLuma(*search, rgb[0], rgb[1], rgb[2], guess), byTheEye)
          << "trial " << trial << " colour " << std::hex << (colour & 0xFFFFFF) << ", by luma from " << guess;
    }
  }
  FreeNearestColour(search);
}

// Wu's cut reorders the histogram's cells; k-means after it needs each
// filled cell's count and sums exactly as counted, here summed pixel by
// pixel, and nothing else.
// A small picture's cells are found through a hash, a large one's (2^18
// pixels or more) by position.
TEST(WuCut, GivesTheHistogramBackAsCounted) {
  for (const auto& [width, height] : {std::pair{120, 90}, std::pair{520, 512}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    Picture picture = PhotoLike(width, height, 14);
    picture.At(3, 4)[3] = 0;
    ColourHistogram* histogram = NewColourHistogram(CoarseCellShift, static_cast<uint64_t>(width) * height);
    ASSERT_NE(histogram, nullptr);
    for (int y = 0; y < picture.height; ++y) CountRow(*histogram, picture.At(0, y), picture.width);
    EndCounting(*histogram);
    std::map<uint32_t, HistogramCell> counted;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const uint8_t* pixel = picture.At(x, y);
        if (pixel[3] < OpaqueAlpha) continue;
        HistogramCell& cell = counted[static_cast<uint32_t>(pixel[0] >> 2 << 12 | pixel[1] >> 2 << 6 | pixel[2] >> 2)];
        ++cell.count;
        cell.red += pixel[0];
        cell.green += pixel[1];
        cell.blue += pixel[2];
      }
    }
    ChosenPalette palette;
    CutPalette(*histogram, 200, palette);
    EXPECT_EQ(palette.size, 200);
    ASSERT_EQ(histogram->cellCount, static_cast<int>(counted.size()));
    std::set<uint32_t> seen;
    for (int i = 0; i < histogram->cellCount; ++i) {
      const HistogramCell& cell = histogram->cells[i];
      ASSERT_TRUE(seen.insert(cell.position).second) << "cell " << cell.position << " twice";
      ASSERT_EQ(counted.count(cell.position), 1u) << "cell " << cell.position;
      const HistogramCell& expected = counted[cell.position];
      ASSERT_EQ(cell.count, expected.count) << "cell " << cell.position;
      ASSERT_EQ(cell.red, expected.red) << "cell " << cell.position;
      ASSERT_EQ(cell.green, expected.green) << "cell " << cell.position;
      ASSERT_EQ(cell.blue, expected.blue) << "cell " << cell.position;
    }
    FreeColourHistogram(histogram);
  }
}

// Lloyd's k-means as palette_refinement.h tells it, every cell measured
// against every entry: the refinement's pruned searches must join each cell
// to the same entry, ties to the lower index included.
void LiteralRefinement(std::vector<HistogramCell> cells, int colourCount, ChosenPalette& palette) {
  auto mean = [](int64_t sum, int64_t count) { return static_cast<uint8_t>((sum + count / 2) / count); };
  for (int round = 0; round < MaxRefinementRounds; ++round) {
    std::vector<int64_t> errors(cells.size());
    std::vector<HistogramCell> clusters(static_cast<size_t>(colourCount));
    for (size_t i = 0; i < cells.size(); ++i) {
      const uint8_t rgb[3] = {mean(cells[i].red, cells[i].count), mean(cells[i].green, cells[i].count),
                              mean(cells[i].blue, cells[i].count)};
      const int entry = BruteForceNearest(palette, rgb);
      HistogramCell& cluster = clusters[static_cast<size_t>(entry)];
      cluster.count += cells[i].count;
      cluster.red += cells[i].red;
      cluster.green += cells[i].green;
      cluster.blue += cells[i].blue;
      errors[i] = cells[i].count * Distance(palette, entry, rgb);
    }
    ChosenPalette moved = palette;
    int kept = 0;
    for (int entry = 0; entry < colourCount; ++entry) {
      const HistogramCell& cluster = clusters[static_cast<size_t>(entry)];
      if (entry < palette.size && cluster.count > 0) {
        moved.red[kept] = mean(cluster.red, cluster.count);
        moved.green[kept] = mean(cluster.green, cluster.count);
        moved.blue[kept] = mean(cluster.blue, cluster.count);
        ++kept;
        continue;
      }
      // Unused or missing: to the worst served cell, if any cell is not met exactly.
      const auto worst = std::max_element(errors.begin(), errors.end());
      if (worst == errors.end() || *worst == 0) continue;
      const HistogramCell& cell = cells[static_cast<size_t>(worst - errors.begin())];
      moved.red[kept] = mean(cell.red, cell.count);
      moved.green[kept] = mean(cell.green, cell.count);
      moved.blue[kept] = mean(cell.blue, cell.count);
      *worst = 0;
      ++kept;
    }
    moved.size = kept;
    const bool same = moved.size == palette.size &&
                      std::equal(moved.red, moved.red + kept, palette.red) &&
                      std::equal(moved.green, moved.green + kept, palette.green) &&
                      std::equal(moved.blue, moved.blue + kept, palette.blue);
    palette = moved;
    if (same) return;
  }
}

// A lattice of colours 8 levels apart, each pixel one of them: the cells'
// means sit exactly halfway between entries again and again, so ties decide.
Picture Lattice(int width, int height, uint32_t seed) {
  Picture picture = Blank(width, height);
  std::mt19937 random(seed);
  for (int i = 0; i < width * height; ++i) {
    const uint32_t colour = (random() % 32 * 8) << 16 | (random() % 32 * 8) << 8 | (random() % 32 * 8);
    SetColour(&picture.rgba[static_cast<size_t>(i) * 4], colour);
  }
  return picture;
}

// Small pictures of a colour a pixel (the walk and the neighbour lists),
// crowded colours (one colour a cell), ties, and one large enough for the
// nearest-colour lists.
TEST(PaletteRefinement, SameEntriesAsMeasuringEveryEntry) {
  struct RefinementCase {
    const char* name;
    Picture picture;
    int colourCount;
    int cellShift;
  };
  RefinementCase cases[] = {
      {"photo 32 x 32", PhotoLike(32, 32, 31), 256, CoarseCellShift},
      {"photo 64 x 64", PhotoLike(64, 64, 32), 256, CoarseCellShift},
      {"photo 120 x 90, 16 colours", PhotoLike(120, 90, 33), 16, CoarseCellShift},
      {"photo 97 x 61, 2 colours", PhotoLike(97, 61, 34), 2, CoarseCellShift},
      {"lattice 64 x 64", Lattice(64, 64, 35), 255, CoarseCellShift},
      {"lattice 40 x 40, 37 colours", Lattice(40, 40, 36), 37, CoarseCellShift},
      {"crowded colours, one a cell", FewColours(600, 37), 200, FineCellShift},
      {"lattice 200 x 160", Lattice(200, 160, 38), 256, CoarseCellShift},
  };
  for (RefinementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t pixels = static_cast<uint64_t>(c.picture.width) * c.picture.height;
    ColourHistogram* histogram = NewColourHistogram(c.cellShift, pixels);
    ASSERT_NE(histogram, nullptr);
    for (int y = 0; y < c.picture.height; ++y) CountRow(*histogram, c.picture.At(0, y), c.picture.width);
    EndCounting(*histogram);
    ChosenPalette refined = {};
    CutPalette(*histogram, c.colourCount, refined);
    refined.transparentIndex = -1;
    ChosenPalette literal = refined;
    LiteralRefinement({histogram->cells, histogram->cells + histogram->cellCount}, c.colourCount, literal);
    ASSERT_TRUE(RefinePalette(*histogram, c.colourCount, refined));
    FreeColourHistogram(histogram);
    ASSERT_EQ(refined.size, literal.size);
    for (int entry = 0; entry < refined.size; ++entry) {
      EXPECT_EQ(refined.red[entry], literal.red[entry]) << "entry " << entry;
      EXPECT_EQ(refined.green[entry], literal.green[entry]) << "entry " << entry;
      EXPECT_EQ(refined.blue[entry], literal.blue[entry]) << "entry " << entry;
    }
  }
}

// Cells halfway between two entries, each cell joined last to the higher
// of the two: equally near both, it must go to the lower one. Entries on even
// levels, so that the halfway colours are whole; a few cells on the entries
// themselves keep every entry in use.
TEST(PaletteRefinement, CellsHalfwayGoToTheLowerEntry) {
  for (uint32_t seed = 40; seed < 46; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    ChosenPalette palette = {};
    palette.size = seed % 2 == 0 ? 64 : 12;
    palette.transparentIndex = -1;
    const int spread = seed % 3 == 0 ? 24 : 128;  // crowded or spread out
    for (int entry = 0; entry < palette.size; ++entry) {
      palette.red[entry] = static_cast<uint8_t>(2 * (random() % spread));
      palette.green[entry] = static_cast<uint8_t>(2 * (random() % spread));
      palette.blue[entry] = static_cast<uint8_t>(2 * (random() % spread));
    }
    std::vector<HistogramCell> cells;
    auto addCell = [&](int red, int green, int blue, int entry) {
      HistogramCell cell = {};
      cell.count = 1;
      cell.red = red;
      cell.green = green;
      cell.blue = blue;
      cell.entry = entry;
      cells.push_back(cell);
    };
    for (int entry = 0; entry < palette.size; ++entry) {
      addCell(palette.red[entry], palette.green[entry], palette.blue[entry], entry);
    }
    for (int i = 0; i < 300; ++i) {
      const int a = static_cast<int>(random() % palette.size);
      const int b = static_cast<int>(random() % palette.size);
      addCell((palette.red[a] + palette.red[b]) / 2, (palette.green[a] + palette.green[b]) / 2,
              (palette.blue[a] + palette.blue[b]) / 2, std::max(a, b));
    }
    ColourHistogram histogram = {};
    histogram.cells = cells.data();
    histogram.cellCount = static_cast<int>(cells.size());
    ChosenPalette literal = palette;
    LiteralRefinement(cells, palette.size, literal);
    ASSERT_TRUE(RefinePalette(histogram, palette.size, palette));
    ASSERT_EQ(palette.size, literal.size);
    for (int entry = 0; entry < palette.size; ++entry) {
      EXPECT_EQ(palette.red[entry], literal.red[entry]) << "entry " << entry;
      EXPECT_EQ(palette.green[entry], literal.green[entry]) << "entry " << entry;
      EXPECT_EQ(palette.blue[entry], literal.blue[entry]) << "entry " << entry;
    }
  }
}

TEST(ColourMapping, ReadsEveryRowOnceWhenChoosing) {
  Picture picture = PhotoLike(50, 33, 8);
  ChosenPalette palette;
  ASSERT_EQ(ChoosePalette(RowsOf(picture), 256, palette), ZelOk);
  EXPECT_EQ(picture.rowsRead, 33);
}

TEST(ColourMapping, RefusesAPaletteOutsideTwoTo256) {
  Picture picture = PhotoLike(8, 8, 9);
  ChosenPalette palette;
  for (int maxColours : {-1, 0, 1, 257}) {
    EXPECT_EQ(ChoosePalette(RowsOf(picture), maxColours, palette), ZelBadOptions) << maxColours;
  }
}

// Values recorded from the 64-bit build: every build must give the same bytes.
TEST(ColourMapping, SameBytesOnEveryBuild) {
  struct DigestCase {
    uint32_t seed;
    int maxColours;
    bool dither;
    uint32_t digest;
  };
  const DigestCase cases[] = {
      {21, 256, true, 3758831026u}, {21, 256, false, 1880809217u}, {22, 16, true, 2396316237u},
      {22, 16, false, 894933418u}, {23, 100, true, 1998232781u}, {23, 2, true, 2724413530u},
  };
  for (const DigestCase& c : cases) {
    Picture picture = PhotoLike(97, 61, c.seed);
    picture.At(10, 10)[3] = 0;
    EXPECT_EQ(Digest(Convert(picture, c.maxColours, c.dither)), c.digest)
        << "seed " << c.seed << ", " << c.maxColours << " colours, dither " << c.dither;
  }
}

// Floors measured on this picture, with a margin: a worse palette or a
// diffusion gone wrong falls below them.
TEST(ColourMapping, QualityOnAPhotoLikePicture) {
  Picture picture = PhotoLike(256, 192, 12);
  const Mapped plain = Convert(picture, 256, false);
  const Mapped dithered = Convert(picture, 256, true);
  EXPECT_GT(Psnr(picture, plain, false), 34.5);
  EXPECT_GT(Psnr(picture, dithered, false), 33.0);
  EXPECT_GT(Psnr(picture, plain, true), 37.0);
  EXPECT_GT(Psnr(picture, dithered, true), 42.5);
  EXPECT_GT(Psnr(picture, dithered, true), Psnr(picture, plain, true) + 3)
      << "diffusion brings the average colours closer";
}

// Two rows of the greatest width: the error rows and caches stay within the width.
TEST(ColourMapping, WidestPicture) {
  Picture picture = PhotoLike(65535, 2, 13);
  const Mapped mapped = Convert(picture, 256, true);
  ASSERT_TRUE(mapped.palette.reduced);
  for (uint8_t index : mapped.indices) ASSERT_LT(index, mapped.palette.size);
}

}  // namespace
