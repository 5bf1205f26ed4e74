// The library's encoder against the reference that follows the definition
// literally: the same bytes for every minimum code size, both row orders,
// images from one pixel to megapixels, and inputs made to hit the rare
// paths (the key-0 string lost, many table-full clear codes).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "bitmap_to_gif.h"
#include "encoder_support.h"
#include "test_support.h"

namespace {

using Generator = std::function<std::vector<int>(size_t count, int colourCount, std::mt19937& random)>;

// Mostly runs of one index: long strings, few codes.
std::vector<int> Runs(size_t count, int colourCount, std::mt19937& random) {
  std::vector<int> indices(count);
  int current = 0;
  for (int& index : indices) {
    if (random() % 40 == 0) current = static_cast<int>(random() % colourCount);
    index = current;
  }
  return indices;
}

// Index 0 alone between others, with pairs 16·p, p (whose strings take hash
// slot 0) and now and then two zeros in a row: the string "0 after 0" is
// stored after slot 0 was taken, away from slot 0, where later strings can
// overwrite it.
std::vector<int> ZeroBetweenPairs(size_t count, int colourCount, std::mt19937& random) {
  std::vector<int> indices;
  indices.reserve(count + 2);
  while (indices.size() < count) {
    const uint32_t choice = random() % 16;
    const int p = 1 + static_cast<int>(random() % 3);
    if (choice < 5 && 16 * p < colourCount) {
      indices.push_back(16 * p);
      indices.push_back(p);
    } else if (choice < 11) {
      indices.push_back(0);
    } else if (choice == 11) {
      indices.push_back(0);
      indices.push_back(0);
    } else {
      indices.push_back(static_cast<int>(random() % colourCount));
    }
  }
  indices.resize(count);
  return indices;
}

std::vector<int> Uniform(size_t count, int colourCount, std::mt19937& random) {
  std::vector<int> indices(count);
  for (int& index : indices) index = static_cast<int>(random() % colourCount);
  return indices;
}

// Zeros with sparse noise: the key-0 string is used constantly.
std::vector<int> MostlyZero(size_t count, int colourCount, std::mt19937& random) {
  std::vector<int> indices(count);
  for (int& index : indices) index = random() % 4 == 0 ? static_cast<int>(random() % colourCount) : 0;
  return indices;
}

// Runs of zeros and of other indices, some hundreds long, between bursts of
// the pairs above: long one-colour strings while the key-0 string comes and goes.
std::vector<int> RunsAndPairs(size_t count, int colourCount, std::mt19937& random) {
  std::vector<int> indices;
  indices.reserve(count + 400);
  while (indices.size() < count) {
    const uint32_t choice = random() % 3;
    if (choice == 2) {
      const std::vector<int> burst = ZeroBetweenPairs(24, colourCount, random);
      indices.insert(indices.end(), burst.begin(), burst.end());
    } else {
      const int index = choice == 0 ? 0 : static_cast<int>(random() % colourCount);
      indices.insert(indices.end(), 1 + random() % 300, index);
    }
  }
  indices.resize(count);
  return indices;
}

std::vector<int> AllZero(size_t count, int, std::mt19937&) { return std::vector<int>(count, 0); }

struct ComparisonCase {
  std::string name;
  Generator generator;
  int width, height;
  int minKeyZeroLosses;    // over all minimum code sizes and both row orders
  int minTableFullClears;
  uint64_t minFastPixels = 0;  // taken by the library more than one at a time
};

struct Totals {
  literal::EncodingCounts counts;
  uint64_t fastPixels = 0;
};

// oneBit: indices 0 and 1 only, held in a 1-bit DIB (minimum code size 2).
void CompareOn(const ComparisonCase& c, int minCodeSize, bool interlaced, uint32_t seed,
               Totals& totals, bool oneBit = false) {
  std::mt19937 random(seed);
  const std::vector<int> indices =
      c.generator(static_cast<size_t>(c.width) * c.height, oneBit ? 2 : 1 << minCodeSize, random);
  literal::EncodingCounts counts;
  const std::vector<uint8_t> expected =
      EncodeLiterally(minCodeSize, c.width, c.height, interlaced, indices, &counts);
  uint64_t fastPixels = 0;
  const std::vector<uint8_t> actual =
      EncodeWithLibrary(minCodeSize, c.width, c.height, interlaced, indices, &fastPixels, oneBit);
  ASSERT_EQ(actual.size(), expected.size()) << c.name << " minimum code size " << minCodeSize;
  const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin());
  EXPECT_TRUE(difference.first == actual.end())
      << c.name << " minimum code size " << minCodeSize << (interlaced ? " interlaced" : "")
      << ": first difference at byte " << (difference.first - actual.begin());
  totals.counts.keyZeroLosses += counts.keyZeroLosses;
  totals.counts.tableFullClears += counts.tableFullClears;
  totals.fastPixels += fastPixels;
}

// The rare paths this image is here for were taken, as the reference and the
// library counted them.
void ExpectRarePathsTaken(const ComparisonCase& c, const Totals& totals, const char* label) {
  EXPECT_GE(totals.counts.keyZeroLosses, c.minKeyZeroLosses);
  EXPECT_GE(totals.counts.tableFullClears, c.minTableFullClears);
  EXPECT_GE(totals.fastPixels, c.minFastPixels);
  std::cout << c.name << label << ": key-0 strings lost " << totals.counts.keyZeroLosses
            << ", table-full clear codes " << totals.counts.tableFullClears
            << ", pixels taken more than one at a time " << totals.fastPixels << "\n";
}

void PrintTo(const ComparisonCase& c, std::ostream* os) { *os << c.name; }

// The whole GIF of the picture's indices (in a DIB of bitsPerPixel), interlaced:
// the same bytes in memory, through a write function, in a file, and from the
// original export.
void ExpectSameBytesThroughEveryOutput(const ComparisonCase& c, int bitsPerPixel) {
  std::mt19937 random(7);
  const std::vector<int> indices =
      c.generator(static_cast<size_t>(c.width) * c.height, 1 << bitsPerPixel, random);
  IndexedImage image;
  image.width = c.width;
  image.height = c.height;
  image.bitsPerPixel = bitsPerPixel;
  image.indices.assign(indices.begin(), indices.end());
  for (int i = 0; i < 1 << bitsPerPixel; ++i) {
    image.palette.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  }
  const Dib dib = MakeDib(image);
  const ZelGifOptions options = {0, 0, 1, 0};

  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelEncodeGif(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(), &options,
                         &bytes, &size),
            ZelOk);
  const std::vector<uint8_t> inMemory(bytes, bytes + size);
  ZelFreeGif(bytes);
  std::vector<uint8_t> streamed;
  EXPECT_EQ(ZelEncodeGifTo(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(), &options,
                           AppendToVector, &streamed),
            ZelOk);
  EXPECT_TRUE(streamed == inMemory) << c.name << ": through a write function and in memory differ";
  TempFolder folder;
  const std::string path = (folder / "zel.gif").string();
  EXPECT_EQ(ZelWriteGifFile(path.c_str(), dib.header.data(), dib.header.size(), dib.pixels.data(),
                            dib.pixels.size(), &options),
            ZelOk);
  EXPECT_TRUE(ReadFileBytes(path) == inMemory) << c.name << ": to a file and in memory differ";
  const std::string legacyPath = (folder / "legacy.gif").string();
  ConvertBitmapToGIFEx2(legacyPath.c_str(), dib.header.data(), dib.pixels.data(), 0, 0, 1);
  EXPECT_TRUE(ReadFileBytes(legacyPath) == inMemory) << c.name << ": the original export and in memory differ";
}

class EncoderComparison : public testing::TestWithParam<ComparisonCase> {};

TEST_P(EncoderComparison, SameBytesAsTheReference) {
  const ComparisonCase& c = GetParam();
  Totals totals;
  for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
    for (const bool interlaced : {false, true}) {
      CompareOn(c, minCodeSize, interlaced, static_cast<uint32_t>(minCodeSize * 2 + interlaced), totals);
    }
  }
  ExpectRarePathsTaken(c, totals, "");
}

TEST_P(EncoderComparison, SameBytesThroughEveryOutput) { ExpectSameBytesThroughEveryOutput(GetParam(), 8); }

INSTANTIATE_TEST_SUITE_P(
    Images, EncoderComparison,
    testing::Values(ComparisonCase{"OnePixel", Uniform, 1, 1, 0, 0},
                    ComparisonCase{"OneRow", Uniform, 1000, 1, 0, 0},
                    ComparisonCase{"OneColumn", Uniform, 1, 1000, 0, 0},
                    ComparisonCase{"OddNoise", Uniform, 333, 77, 0, 20},
                    ComparisonCase{"Runs", Runs, 640, 480, 0, 20},
                    ComparisonCase{"MostlyZero", MostlyZero, 500, 300, 0, 50},
                    ComparisonCase{"ZeroBetweenPairs", ZeroBetweenPairs, 700, 500, 200, 100},
                    ComparisonCase{"LargeNoise", Uniform, 1500, 1000, 500, 1000},
                    ComparisonCase{"FourMegapixelRuns", Runs, 2048, 2048, 50, 200},
                    ComparisonCase{"RunsAndPairs", RunsAndPairs, 1200, 900, 100, 100, 5000000},
                    ComparisonCase{"AllZero", AllZero, 4096, 2560, 0, 10, 100000000}),
    [](const testing::TestParamInfo<ComparisonCase>& info) { return info.param.name; });

// 1-bit pictures, read from packed rows up to five pixels a step.
class OneBitComparison : public testing::TestWithParam<ComparisonCase> {};

TEST_P(OneBitComparison, SameBytesAsTheReference) {
  const ComparisonCase& c = GetParam();
  Totals totals;
  for (uint32_t seed = 0; seed < 4; ++seed) {
    for (const bool interlaced : {false, true}) CompareOn(c, 2, interlaced, seed, totals, true);
  }
  ExpectRarePathsTaken(c, totals, " (1-bit)");
}

TEST_P(OneBitComparison, SameBytesThroughEveryOutput) { ExpectSameBytesThroughEveryOutput(GetParam(), 1); }

INSTANTIATE_TEST_SUITE_P(
    Images, OneBitComparison,
    testing::Values(ComparisonCase{"OnePixel", Uniform, 1, 1, 0, 0},
                    ComparisonCase{"NarrowRows", Uniform, 13, 90, 0, 0, 2000},
                    ComparisonCase{"OddNoise", Uniform, 333, 77, 0, 0, 80000},
                    ComparisonCase{"Noise", Uniform, 1500, 1000, 0, 200, 5000000},
                    ComparisonCase{"Runs", Runs, 1000, 700, 1, 10, 2000000},
                    ComparisonCase{"MostlyZero", MostlyZero, 900, 800, 0, 40, 2000000},
                    ComparisonCase{"RunsAndPairs", RunsAndPairs, 1200, 900, 0, 10, 4000000}),
    [](const testing::TestParamInfo<ComparisonCase>& info) { return info.param.name; });

}  // namespace
