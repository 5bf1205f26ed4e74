// BMP files through the library: every accepted layout gives the GIF of the
// same picture held as a DIB, a file cut short reads as if its missing bytes
// were zeros, and every refusal is its own status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "bitmap_to_gif.h"
#include "reading/bmp_headers.h"
#include "test_support.h"

namespace {

// A copy in a heap block of exactly its size: a read past it shows under AddressSanitizer.
struct ExactCopy {
  // The block is exactly size bytes, or 1 byte when size is 0 so there is still a pointer to pass
  // and free. Only the first size bytes of bytes are copied, so size must not exceed bytes.size().
  explicit ExactCopy(const std::vector<uint8_t>& bytes, size_t size)
      : data(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size))), size(size) {
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(size), data);
  }
  ~ExactCopy() { std::free(data); }
  // Copying is deleted so that each block is freed exactly once, by the one object that allocated
  // it.
  ExactCopy(const ExactCopy&) = delete;
  ExactCopy& operator=(const ExactCopy&) = delete;
  uint8_t* data;
  size_t size;
};

// Converts only the first size bytes of file, held in an exact block, so a cut file is read with
// nothing readable past its end. The GIF is appended to gif, and the library's status is returned
// unchanged.
ZelStatus ConvertBmp(const std::vector<uint8_t>& file, size_t size, const ZelGifOptions* options,
                     std::vector<uint8_t>& gif) {
  const ExactCopy bmp(file, size);
  unsigned char* bytes = nullptr;
  size_t gifSize = 0;
  const ZelStatus status = ZelConvertBmp(bmp.data, bmp.size, options, &bytes, &gifSize);
  // On failure bytes is expected to stay null with gifSize 0, so this assigns an empty range and
  // gif ends up empty.
  gif.assign(bytes, bytes + gifSize);
  if (status != ZelOk) {
    EXPECT_EQ(bytes, nullptr);
  }
  // Called on success and failure alike, so the test's handling is the same on every path.
  ZelFreeGif(bytes);
  return status;
}

// The whole-file form, for files that must convert: a status other than ZelOk fails the calling
// test, and whatever GIF came back is returned.
std::vector<uint8_t> ConvertBmp(const std::vector<uint8_t>& file, const ZelGifOptions* options = nullptr) {
  std::vector<uint8_t> gif;
  EXPECT_EQ(ConvertBmp(file, file.size(), options, gif), ZelOk);
  return gif;
}

// Builds the reference GIF. The same IndexedImage is turned into a DIB header and pixel block and
// encoded directly, so a BMP conversion can be compared with it byte for byte.
std::vector<uint8_t> EncodeDib(const IndexedImage& image, const ZelGifOptions* options = nullptr) {
  const Dib dib = MakeDib(image);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(ZelEncodeGif(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(),
                         options, &bytes, &size),
            ZelOk);
  std::vector<uint8_t> gif(bytes, bytes + size);
  ZelFreeGif(bytes);
  return gif;
}

// Writes the GIF to a temporary file and decodes it with the test helper. The indices it returns
// check the GIF against the picture itself, not only against the other encoder.
std::vector<uint8_t> DecodedIndices(const std::vector<uint8_t>& gif) {
  TempFolder folder;
  WriteFileBytes(folder / "x.gif", gif);
  const DecodedGif decoded = DecodeGif(folder / "x.gif");
  EXPECT_TRUE(decoded.ok) << decoded.error;
  return decoded.indices;
}

// One BMP layout. bitsPerPixel sets the palette depth of the random image, and options tell
// MakeBmpFile how to lay the file out. Its third field is clrUsed.
struct LayoutCase {
  const char* name;
  int width, height, bitsPerPixel;
  BmpOptions options;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BmpLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayout, GivesTheGifOfTheSamePictureAsADib) {
  const LayoutCase& c = GetParam();
  // The seed is 500 plus the width, so the pixels vary with the case's width.
  IndexedImage image = RandomImage(c.width, c.height, c.bitsPerPixel, 500 + c.width);
  const std::vector<uint8_t> file = MakeBmpFile(image, c.options);
  // A table shorter than the depth leaves the rest black.
  if (c.options.clrUsed != 0 && c.options.clrUsed < image.palette.size()) {
    // For example, ShortTable stores 20 entries for an 8-bit image, so palette entries 20 to 255
    // are set to black before the comparison.
    std::fill(image.palette.begin() + c.options.clrUsed, image.palette.end(), Rgb{0, 0, 0});
  }
  // Each layout is checked under three option sets. Under each, the conversion must match the DIB
  // encoding and decode back to the same indices.
  for (const ZelGifOptions& options :
       {ZelGifOptions{0, 0, 0, 0}, ZelGifOptions{1, 1, 1, 0}, ZelGifOptions{0, 0, 1, 1}}) {
    const std::vector<uint8_t> gif = ConvertBmp(file, &options);
    EXPECT_EQ(gif, EncodeDib(image, &options));
    EXPECT_EQ(DecodedIndices(gif), image.indices);
  }
}

// The generator names each instance after its case, so a failure shows the layout by name.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpLayout,
    testing::Values(LayoutCase{"OneBit", 33, 7, 1, {}},
                    LayoutCase{"FourBit", 9, 5, 4, {}},
                    LayoutCase{"EightBit", 17, 6, 8, {}},
                    LayoutCase{"TopDownOneBit", 70, 9, 1, {40, 0, 0, true}},
                    LayoutCase{"TopDownEightBit", 5, 11, 8, {40, 0, 0, true}},
                    LayoutCase{"V4Header", 12, 3, 4, {108}},
                    LayoutCase{"V5HeaderTopDown", 31, 4, 8, {124, 0, 0, true}},
                    LayoutCase{"ShortTable", 8, 8, 8, {40, 0, 20}},
                    LayoutCase{"LongTable", 8, 8, 4, {40, 0, 300}},
                    LayoutCase{"GapBeforeRows", 6, 6, 1, {40, 0, 0, false, 13}},
                    LayoutCase{"EverythingAtOnce", 23, 5, 4, {124, 0, 7, true, 6}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Cut anywhere past the headers, a file converts as the whole file would
// with its missing bytes all 0: inside the table, inside a row, between rows.
TEST(BmpFile, CutShortReadsAsZeros) {
  // The image is 13 by 6 at 4 bits. Rows take 8 bytes each, so cuts land inside rows as well as
  // between them.
  const IndexedImage image = RandomImage(13, 6, 4, 77);
  // The first layout has a 40-byte header, 5 table entries, top-down rows and a 3-byte gap. The
  // second has a 108-byte header with no gap, so cuts from byte 54 to 121 fall inside that header.
  for (const BmpOptions& options : {BmpOptions{40, 0, 5, true, 3}, BmpOptions{108, 0, 0, false, 0}}) {
    const std::vector<uint8_t> file = MakeBmpFile(image, options);
    // Every prefix length is tried, from the empty file up to the whole file.
    for (size_t size = 0; size <= file.size(); ++size) {
      SCOPED_TRACE(size);
      std::vector<uint8_t> gif;
      const ZelStatus status = ConvertBmp(file, size, nullptr, gif);
      // Anything under 54 bytes (14 file-header bytes plus a 40-byte info header) is refused.
      // Below 2 bytes there is no signature to read, so the status is ZelNotABitmap; from 2 to 53
      // bytes it is ZelDamagedBitmap.
      if (size < 54) {
        EXPECT_EQ(status, size < 2 ? ZelNotABitmap : ZelDamagedBitmap);
        continue;
      }
      // The reference keeps the file's full length and zeros everything from the cut onward, so
      // both conversions see the same headers.
      std::vector<uint8_t> zeroed = file;
      std::fill(zeroed.begin() + static_cast<long>(size), zeroed.end(), 0);
      EXPECT_EQ(status, ZelOk);
      EXPECT_EQ(gif, ConvertBmp(zeroed));
    }
  }
}

// The rows start at bfOffBits when it lies past the stored table, else right after it.
TEST(BmpFile, PixelOffsetOutsideTheFileLeavesEveryPixelZero) {
  // A 10 by 4, 8-bit image whose palette is kept. Only its indices are expected to become 0.
  const IndexedImage image = RandomImage(10, 4, 8, 78);
  std::vector<uint8_t> file = MakeBmpFile(image);
  // Bytes 10 to 13 hold bfOffBits, little-endian. Setting all four to 0xFF puts the rows far past
  // the end of the file, so no row bytes are read.
  file[10] = 0xFF, file[11] = 0xFF, file[12] = 0xFF, file[13] = 0xFF;
  IndexedImage zero = image;
  std::fill(zero.indices.begin(), zero.indices.end(), 0);
  EXPECT_EQ(ConvertBmp(file), EncodeDib(zero));
}

// Writes the value's bits little-endian, low byte first. For example, 65536 gives {0, 0, 1, 0},
// and INT32_MIN gives {0, 0, 0, 0x80}.
std::vector<uint8_t> Int32Bytes(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Overwrites bytes at offset in a copy of file. offset plus bytes.size() must lie within the file.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t offset, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(offset));
  return file;
}

struct RefusalCase {
  const char* name;
  std::vector<uint8_t> file;
  ZelStatus status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class BmpRefusal : public testing::TestWithParam<RefusalCase> {};

// A refused file must give the same status from ZelReadBmpInfo, in-memory conversion, conversion
// to a path and path-to-path conversion. It must leave no GIF file behind and have status text of
// its own.
TEST_P(BmpRefusal, IsItsOwnStatusFromEveryFunction) {
  const RefusalCase& c = GetParam();
  ZelBmpInfo info;
  EXPECT_EQ(ZelReadBmpInfo(c.file.data(), c.file.size(), &info), c.status);
  std::vector<uint8_t> gif;
  EXPECT_EQ(ConvertBmp(c.file, c.file.size(), nullptr, gif), c.status);
  TempFolder folder;
  WriteFileBytes(folder / "in.bmp", c.file);
  const std::string bmpPath = (folder / "in.bmp").string(), gifPath = (folder / "out.gif").string();
  EXPECT_EQ(ZelConvertBmpToFile(c.file.data(), c.file.size(), gifPath.c_str(), nullptr), c.status);
  EXPECT_EQ(ZelConvertBmpFile(bmpPath.c_str(), gifPath.c_str(), nullptr), c.status);
  EXPECT_FALSE(std::filesystem::exists(gifPath));
  EXPECT_NE(std::string(ZelStatusText(c.status)), ZelStatusText(ZelOk));
}

// A valid 4 by 4, 8-bit file with a 40-byte info header. In it, offset 14 is the header size, 18
// the width, 22 the height, 28 the bit count and 30 the compression.
const std::vector<uint8_t> Good = MakeBmpFile(RandomImage(4, 4, 8, 79));

// HeadersCut is one byte short of the 54 needed. Wide sets a width of 65536, one past the largest
// a GIF can store in 16 bits. TallTopDown sets a top-down height of INT32_MIN, whose magnitude
// cannot be held in an int32.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BmpRefusal,
    testing::Values(
        RefusalCase{"Empty", {}, ZelNotABitmap},
        RefusalCase{"WrongSignature", Patched(Good, 0, {'B', 'A'}), ZelNotABitmap},
        RefusalCase{"HeadersCut", std::vector<uint8_t>(Good.begin(), Good.begin() + 53), ZelDamagedBitmap},
        RefusalCase{"UnknownHeaderSize", Patched(Good, 14, Int32Bytes(66)), ZelDamagedBitmap},
        RefusalCase{"WidthZero", Patched(Good, 18, Int32Bytes(0)), ZelDamagedBitmap},
        RefusalCase{"HeightZero", Patched(Good, 22, Int32Bytes(0)), ZelDamagedBitmap},
        RefusalCase{"UnknownCompression", Patched(Good, 30, Int32Bytes(7)), ZelCompressedBitmap},
        RefusalCase{"SevenBits", Patched(Good, 28, {7, 0}), ZelUnsupportedDepth},
        RefusalCase{"Wide", Patched(Good, 18, Int32Bytes(65536)), ZelTooLargeForGif},
        RefusalCase{"TallTopDown", Patched(Good, 22, Int32Bytes(INT32_MIN)), ZelTooLargeForGif}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The one header parser in its two forms: the library's, for every kind,
// and ZELCONV's, which refuses the kinds other than the classic ones first.
struct KindCase {
  const char* name;
  std::vector<uint8_t> file;
  // The status from the parser that accepts every kind of header.
  ZelStatus anyKind;  // ReadBmpHeaders
  ZelStatus classic;  // ReadClassicBmpHeaders; ZelOk exactly when IsClassicBmp
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class HeaderKinds : public testing::TestWithParam<KindCase> {};

TEST_P(HeaderKinds, OneParserTwoForms) {
  const KindCase& c = GetParam();
  // Only the first 54 bytes are given, in an exact block, so a read past them shows under
  // AddressSanitizer. The V4 and V5 cases are therefore cut inside their headers.
  const ExactCopy copy(c.file, 54);
  BmpHeaders headers{}, classicHeaders{};
  EXPECT_EQ(ReadBmpHeaders(copy.data, copy.size, headers), c.anyKind);
  EXPECT_EQ(ReadClassicBmpHeaders(copy.data, copy.size, classicHeaders), c.classic);
  // IsClassicBmp is checked only when the general parse succeeded, since only then are the headers
  // filled in.
  if (c.anyKind == ZelOk) {
    EXPECT_EQ(IsClassicBmp(headers), c.classic == ZelOk);
  }
}

// SixteenBitsWidthZero shows the order of the checks. The general parser reports the zero width as
// damage, while the classic form rejects the depth first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HeaderKinds,
    testing::Values(
        KindCase{"EightBits", Good, ZelOk, ZelOk},
        KindCase{"FourBitsV4Header", MakeBmpFile(RandomImage(4, 4, 4, 81), {108}), ZelOk, ZelOk},
        KindCase{"OneBitV5Header", MakeBmpFile(RandomImage(4, 4, 1, 82), {124}), ZelOk, ZelOk},
        KindCase{"Os2Header64", Patched(Good, 14, Int32Bytes(64)), ZelOk, ZelDamagedBitmap},
        KindCase{"Header56", Patched(Good, 14, Int32Bytes(56)), ZelOk, ZelDamagedBitmap},
        KindCase{"RunLength8", Patched(Good, 30, Int32Bytes(1)), ZelOk, ZelCompressedBitmap},
        KindCase{"BitFieldsOnEightBits", Patched(Good, 30, Int32Bytes(3)), ZelDamagedBitmap, ZelCompressedBitmap},
        KindCase{"TwentyFourBits", Patched(Good, 28, {24, 0}), ZelOk, ZelUnsupportedDepth},
        KindCase{"TwoBits", Patched(Good, 28, {2, 0}), ZelOk, ZelUnsupportedDepth},
        KindCase{"RunLength8OnTwentyFourBits", Patched(Patched(Good, 30, Int32Bytes(1)), 28, {24, 0}),
                 ZelDamagedBitmap, ZelCompressedBitmap},
        KindCase{"SixteenBitsWidthZero", Patched(Patched(Good, 28, {16, 0}), 18, Int32Bytes(0)), ZelDamagedBitmap,
                 ZelUnsupportedDepth},
        KindCase{"WidthZero", Patched(Good, 18, Int32Bytes(0)), ZelDamagedBitmap, ZelDamagedBitmap},
        KindCase{"Wide", Patched(Good, 18, Int32Bytes(65536)), ZelTooLargeForGif, ZelTooLargeForGif},
        KindCase{"UnknownHeaderSize", Patched(Good, 14, Int32Bytes(66)), ZelDamagedBitmap, ZelDamagedBitmap}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

TEST(BmpFile, InfoGivesTheHeadersAndTheBytesUsed) {
  const IndexedImage image = RandomImage(9, 5, 4, 80);
  const std::vector<uint8_t> file = MakeBmpFile(image, {108, 0, 3, true, 10});
  ZelBmpInfo info;
  // The headers alone are enough.
  ASSERT_EQ(ZelReadBmpInfo(file.data(), 54, &info), ZelOk);
  EXPECT_EQ(info.width, 9);
  // Top-down rows are reported as a negative height.
  EXPECT_EQ(info.height, -5);
  EXPECT_EQ(info.bitsPerPixel, 4);
  // The count follows the depth, so 4 bits gives 16, even though only 3 entries are stored.
  EXPECT_EQ(info.colourCount, 16);
  EXPECT_EQ(info.bytesUsed, file.size());
  // 14 + 108 + 12 for the table + 10 for the gap + 40 for the rows, which makes 184. Each 9-pixel
  // row at 4 bits is 36 bits, or 5 bytes, padded to a stride of 8, and there are 5 rows.
  EXPECT_EQ(info.bytesUsed, 14u + 108 + 3 * 4 + 10 + 8 * 5);
}

// Converting from a path, to a path or in memory must produce the same GIF bytes.
TEST(BmpFile, FromAPathAsFromMemory) {
  TempFolder folder;
  const IndexedImage image = RandomImage(40, 30, 8, 81);
  const std::vector<uint8_t> file = MakeBmpFile(image, {40, 0, 0, true});
  const ZelGifOptions options{1, 3, 1, 0};
  WriteFileBytes(folder / "in.bmp", file);
  const std::string gifPath = (folder / "out.gif").string();
  ASSERT_EQ(ZelConvertBmpFile((folder / "in.bmp").c_str(), gifPath.c_str(), &options), ZelOk);
  EXPECT_EQ(ReadFileBytes(gifPath), ConvertBmp(file, &options));
  ASSERT_EQ(ZelConvertBmpToFile(file.data(), file.size(), gifPath.c_str(), &options), ZelOk);
  EXPECT_EQ(ReadFileBytes(gifPath), ConvertBmp(file, &options));

  // A pipe is read into memory.
  const std::filesystem::path fifo = folder / "pipe.bmp";
  // Opening a FIFO for writing blocks until a reader opens it. The writer therefore runs on its
  // own thread while the conversion reads, and it is joined afterwards.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { WriteFileBytes(fifo, file); });
  EXPECT_EQ(ZelConvertBmpFile(fifo.c_str(), gifPath.c_str(), &options), ZelOk);
  writer.join();
  EXPECT_EQ(ReadFileBytes(gifPath), ConvertBmp(file, &options));

}

// An RLE8 file of the image, each pixel a run of one: the stream's end is
// known only by reading it, and at two bytes a pixel it can be large.
std::vector<uint8_t> RunLengthFile(const IndexedImage& image) {
  // Compression 1 is RLE8. The stored uncompressed rows, stride times height, are cut off the end
  // to leave the headers, table and any gap.
  std::vector<uint8_t> file = MakeBmpFile(image, {40, 1});
  file.resize(file.size() - static_cast<size_t>(RowStride(image.width, 8)) * image.height);  // the rows as stored
  // Rows are written bottom row first. Each pixel is a run of one, {1, index}, and each row ends
  // with the end-of-line pair {0, 0}. The indices must fit in a byte.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) file.insert(file.end(), {1, image.indices[static_cast<size_t>(y * image.width + x)]});
    file.insert(file.end(), {0, 0});
  }
  // {0, 1} marks the end of the bitmap, the only way the reader learns where the stream ends.
  file.insert(file.end(), {0, 1});
  return file;
}

// A stream whose end is known only by reading it, larger than the first
// block taken for it, through a pipe.
TEST(BmpFile, RunLengthStreamFromAPipe) {
  TempFolder folder;
  const std::vector<uint8_t> file = RunLengthFile(RandomImage(1100, 700, 8, 5));
  // The 770,000 pixels take 2 bytes each, plus 700 end-of-line pairs, which puts the stream well
  // past 1 MiB.
  ASSERT_GT(file.size(), size_t{1} << 20);
  // The expected GIF comes from the in-memory conversion of the same bytes.
  const std::vector<uint8_t> expected = ConvertBmp(file);
  const std::filesystem::path fifo = folder / "pipe.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { WriteFileBytes(fifo, file); });
  const std::string gifPath = (folder / "out.gif").string();
  EXPECT_EQ(ZelConvertBmpFile(fifo.c_str(), gifPath.c_str(), nullptr), ZelOk);
  writer.join();
  EXPECT_EQ(ReadFileBytes(gifPath), expected);
}

// A GIF path that names the BMP file itself, however spelt, is refused and
// leaves the file as it was; a path that only resembles it is not.
TEST(BmpFile, OutputThatIsTheInputIsRefused) {
  TempFolder folder;
  WriteFileBytes(folder / "in.bmp", Good);
  std::filesystem::create_hard_link(folder / "in.bmp", folder / "hard.gif");
  std::filesystem::create_symlink(folder / "in.bmp", folder / "soft.gif");
  const std::string in = (folder / "in.bmp").string();
  // Four spellings of the same file: the plain path, a path through "./", a hard link and a
  // symbolic link.
  const std::string names[] = {in, (folder / "./in.bmp").string(), (folder / "hard.gif").string(),
                               (folder / "soft.gif").string()};
  ZelConvertReport report{};
  // systemError starts at -1, so the check below shows that the call wrote 0 into it.
  report.structSize = sizeof report;
  report.systemError = -1;
  for (const std::string& gif : names) {
    SCOPED_TRACE(gif);
    EXPECT_EQ(ZelConvertBmpFile(in.c_str(), gif.c_str(), nullptr), ZelOutputIsInput);
    EXPECT_EQ(ZelConvertBmpFileEx(in.c_str(), gif.c_str(), nullptr, &report), ZelOutputIsInput);
    EXPECT_EQ(report.systemError, 0);
    EXPECT_EQ(ReadFileBytes(folder / "in.bmp"), Good);
  }
  // Input through the symbolic link and output through the hard link still name one file, so the
  // call is refused.
  EXPECT_EQ(ZelConvertBmpFile((folder / "soft.gif").c_str(), (folder / "hard.gif").c_str(), nullptr),
            ZelOutputIsInput);
  // This name shares the input's path as a prefix but is a separate file, so it converts normally.
  const std::string other = (folder / "in.bmp.gif").string();
  EXPECT_EQ(ZelConvertBmpFile(in.c_str(), other.c_str(), nullptr), ZelOk);
  EXPECT_EQ(ReadFileBytes(other), ConvertBmp(Good));
}

TEST(BmpFile, FailuresOfThePaths) {
  TempFolder folder;
  WriteFileBytes(folder / "in.bmp", Good);
  const std::string in = (folder / "in.bmp").string();
  EXPECT_EQ(ZelConvertBmpFile((folder / "missing.bmp").c_str(), (folder / "o.gif").c_str(), nullptr),
            ZelCannotOpenBitmap);
  EXPECT_EQ(ZelConvertBmpFile(in.c_str(), (folder / "no/o.gif").c_str(), nullptr), ZelCannotOpenOutput);
  EXPECT_EQ(ZelConvertBmpFile(nullptr, (folder / "o.gif").c_str(), nullptr), ZelInvalidArgument);
  EXPECT_EQ(ZelConvertBmpFile(in.c_str(), nullptr, nullptr), ZelInvalidArgument);
  // Null data with a nonzero size is expected to give ZelUnsupportedBitmap, not
  // ZelInvalidArgument.
  EXPECT_EQ(ZelConvertBmpToFile(nullptr, 10, (folder / "o.gif").c_str(), nullptr), ZelUnsupportedBitmap);
  // With 256 in the second field, the conversion is expected to be refused as
  // ZelBadTransparentIndex.
  const ZelGifOptions badIndex{1, 256, 0, 0};
  EXPECT_EQ(ZelConvertBmpFile(in.c_str(), (folder / "o.gif").c_str(), &badIndex), ZelBadTransparentIndex);
  EXPECT_EQ(ZelReadBmpInfo(Good.data(), Good.size(), nullptr), ZelInvalidArgument);
  // None of the failures above may leave o.gif behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "o.gif"));
}

}  // namespace
