// Compressed BMP files cut short: every kind of stream reports the rows
// that arrived whole (ZelConvertReport.rowsFound), and those rows are the
// ones the whole file gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace {

const std::filesystem::path Corpus = std::filesystem::path(TESTS_DIR) / "data" / "bmpsuite";
constexpr size_t BfOffBitsOffset = 10;
constexpr int CutPoints = 8;  // the pixel data is cut at its start and after each eighth

struct Converted {
  ZelStatus status;
  ZelConvertReport report;
  std::vector<uint8_t> gif;
};

Converted Convert(const std::vector<uint8_t>& bmp) {
  Converted converted{};
  converted.report.structSize = sizeof converted.report;
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  converted.status = ZelConvertBmpEx(bmp.data(), bmp.size(), nullptr, &gif, &gifSize, &converted.report);
  converted.gif.assign(gif, gif + gifSize);
  ZelFreeGif(gif);
  return converted;
}

DecodedGif Decoded(const std::vector<uint8_t>& gif) {
  TempFolder folder;
  WriteFileBytes(folder / "picture.gif", gif);
  return DecodeGif(folder / "picture.gif");
}

struct CutKind {
  const char* name;
  const char* file;  // in the corpus: bottom row first
  bool indexed;      // its own colour table: the GIF's indices are the file's
};
void PrintTo(const CutKind& kind, std::ostream* out) { *out << kind.name; }

const CutKind CutKinds[] = {
    {"Rle8", "g/pal8rle.bmp", true},
    {"Rle4", "g/pal4rle.bmp", true},
    {"Rle24", "q/rgb24rle24.bmp", false},
    {"Huffman1D", "q/pal1huffmsb.bmp", true},
#ifdef ZELLIB_HAVE_JPEG
    {"Jpeg", "q/rgb24jpeg.bmp", false},
#endif
#ifdef ZELLIB_HAVE_PNG
    {"Png", "q/rgb24png.bmp", false},
#endif
};

class CutStream : public testing::TestWithParam<CutKind> {};

TEST_P(CutStream, ReportsTheRowsThatArrived) {
  const CutKind& kind = GetParam();
  const std::vector<uint8_t> file = ReadFileBytes(Corpus / kind.file);
  ASSERT_GT(file.size(), BfOffBitsOffset + 4);
  const size_t pixelsStart = file[BfOffBitsOffset] | file[BfOffBitsOffset + 1] << 8;
  ASSERT_LT(pixelsStart, file.size());
  const Converted whole = Convert(file);
  ASSERT_EQ(whole.status, ZelOk);
  const int height = whole.report.height;
  EXPECT_EQ(whole.report.rowsFound, height);
  const DecodedGif wholeGif = Decoded(whole.gif);
  ASSERT_TRUE(wholeGif.ok) << wholeGif.error;
  const size_t width = static_cast<size_t>(wholeGif.width);

  int rowsBefore = 0;
  for (int cut = 0; cut < CutPoints; ++cut) {
    const size_t size = pixelsStart + (file.size() - pixelsStart) * cut / CutPoints;
    SCOPED_TRACE(size);
    const Converted part = Convert(std::vector<uint8_t>(file.begin(), file.begin() + size));
    // A JPEG or PNG stream cut inside its own headers is no picture at all.
    if (!kind.indexed && part.status == ZelDamagedBitmap && rowsBefore == 0) continue;
    ASSERT_EQ(part.status, ZelOk);
    EXPECT_EQ(part.report.height, height);
    EXPECT_LT(part.report.rowsFound, height);
    EXPECT_GE(part.report.rowsFound, rowsBefore);  // more bytes, never fewer rows
    rowsBefore = part.report.rowsFound;
    if (!kind.indexed) continue;
    // The rows found, counted from the bottom, are the whole file's.
    const DecodedGif partGif = Decoded(part.gif);
    ASSERT_TRUE(partGif.ok) << partGif.error;
    for (int row = 0; row < part.report.rowsFound; ++row) {
      const size_t start = width * static_cast<size_t>(height - 1 - row);
      ASSERT_TRUE(std::equal(partGif.indices.begin() + start, partGif.indices.begin() + start + width,
                             wholeGif.indices.begin() + start))
          << "row " << row;
    }
  }
  EXPECT_GT(rowsBefore, 0);  // the last cut keeps some rows
}

INSTANTIATE_TEST_SUITE_P(Kinds, CutStream, testing::ValuesIn(CutKinds),
                         [](const testing::TestParamInfo<CutKind>& info) { return std::string(info.param.name); });

}  // namespace
