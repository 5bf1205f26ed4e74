// Every kind of BMP file through OpenBmpPicture and ReadPictureRow, checked
// against readers we did not write (Pillow, ImageMagick): the public BMP
// suite file by file, files written by other programs in every form they
// write, the older reader's indices for the files it reads, files cut short
// anywhere, and a tiny stream that claims the largest picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reading/bmp_picture.h"
#include "test_support.h"

namespace {

const std::filesystem::path Suite = BMPSUITE_DIR;
constexpr char SystemPython[] = "/usr/bin/python3";  // Debian's Pillow lives there

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A picture as RGBA, top row first: ours with indices looked up in the palette.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

// The file in a heap block of exactly its size, so that a read past it shows
// under AddressSanitizer; every row read bottom to top, then top to bottom.
ZelStatus DecodeBmp(const std::vector<uint8_t>& file, Rgba& out, BmpPicture* opened = nullptr) {
  auto* bmp = static_cast<uint8_t*>(std::malloc(file.empty() ? 1 : file.size()));
  std::copy(file.begin(), file.end(), bmp);
  BmpPicture picture;
  const ZelStatus status = OpenBmpPicture(bmp, file.size(), picture);
  if (status == ZelOk) {
    out.width = picture.width;
    out.height = picture.height;
    out.bytes.assign(4 * static_cast<size_t>(picture.width) * picture.height, 0);
    std::vector<uint8_t> row(4 * static_cast<size_t>(picture.width));
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < picture.height; ++i) {
        const int y = pass == 0 ? picture.height - 1 - i : i;
        ReadPictureRow(picture, y, row.data());
        uint8_t* into = out.bytes.data() + 4 * static_cast<size_t>(picture.width) * y;
        for (int x = 0; x < picture.width; ++x) {
          if (picture.indexed) {
            std::copy(picture.palette[row[x]], picture.palette[row[x]] + 3, into + 4 * x);
            into[4 * x + 3] = 255;
          } else {
            std::copy(&row[4 * x], &row[4 * x] + 4, into + 4 * x);
          }
        }
      }
    }
    if (opened != nullptr) {
      *opened = picture;
      opened->decoder = nullptr;
    }
    ClosePicture(picture);
  }
  std::free(bmp);
  return status;
}

enum class Reader { Pillow, ImageMagick };

// The picture as another program reads it; false when it cannot.
bool ReadWith(Reader reader, const std::filesystem::path& path, Rgba& out) {
  const ProcessResult result = RunCommand({SystemPython, std::string(TESTS_DIR) + "/bmp_rgba_reader.py",
                                           reader == Reader::Pillow ? "pillow" : "imagemagick", path.string()},
                                          "/");
  if (result.exitStatus != 0) return false;
  const size_t lineEnd = result.output.find('\n');
  if (lineEnd == std::string::npos || std::sscanf(result.output.c_str(), "%d %d", &out.width, &out.height) != 2) {
    return false;
  }
  out.bytes.assign(result.output.begin() + static_cast<long>(lineEnd) + 1, result.output.end());
  return true;
}

// The largest difference of any channel of any pixel, or 256 when the sizes differ.
int LargestDifference(const Rgba& a, const Rgba& b, bool withAlpha = true) {
  if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    if (!withAlpha && i % 4 == 3) continue;
    largest = std::max(largest, std::abs(a.bytes[i] - b.bytes[i]));
  }
  return largest;
}

}  // namespace

namespace {

// How a suite file's pixels are checked.
enum class Check {
  Readers,   // against Pillow and ImageMagick, each where it reads the file
  Magick,    // against ImageMagick only (Pillow misreads it; see the case's note)
  Pillow,    // against Pillow only (ImageMagick misreads it; see the note)
  SameAs,    // against another suite file showing the same picture, read by us
  Nothing,   // a status only: no reader reads it and no other file shows it
};

struct SuiteCase {
  const char* file;
  ZelStatus status;
  Check check = Check::Readers;
  int tolerance = 0;          // largest difference of a channel allowed
  const char* same = nullptr; // Check::SameAs: the other file
  int meanTolerance = 0;      // Check::SameAs: mean difference allowed instead, for lossy copies
};

void PrintTo(const SuiteCase& c, std::ostream* out) { *out << c.file; }

// The suite's notes allow three renderings of pixels an RLE stream skips
// (transparent, black, palette colour 0); ours is index 0, as ImageMagick's.
// Channels of under 8 bits are scaled to 0..255 with rounding, as the notes
// ask; 5-bit channels differ from Pillow and ImageMagick by 1 at most.
const SuiteCase SuiteCases[] = {
    {"g/pal1.bmp", ZelOk},
    {"g/pal1bg.bmp", ZelOk},
    {"g/pal1wb.bmp", ZelOk},
    {"g/pal4.bmp", ZelOk},
    {"g/pal4gs.bmp", ZelOk},
    // Pillow reads this RLE4 stream's runs wrongly; the suite's reference is pal4.bmp.
    {"g/pal4rle.bmp", ZelOk, Check::SameAs, 0, "g/pal4.bmp"},
    {"g/pal8-0.bmp", ZelOk},
    {"g/pal8.bmp", ZelOk},
    {"g/pal8gs.bmp", ZelOk},
    {"g/pal8nonsquare.bmp", ZelOk},
    {"g/pal8os2.bmp", ZelOk},
    {"g/pal8rle.bmp", ZelOk},
    {"g/pal8topdown.bmp", ZelOk},
    {"g/pal8v4.bmp", ZelOk},
    {"g/pal8v5.bmp", ZelOk},
    {"g/pal8w124.bmp", ZelOk},
    {"g/pal8w125.bmp", ZelOk},
    {"g/pal8w126.bmp", ZelOk},
    {"g/rgb16-565.bmp", ZelOk, Check::Readers, 1},
    {"g/rgb16-565pal.bmp", ZelOk, Check::Readers, 1},
    {"g/rgb16.bmp", ZelOk, Check::Readers, 1},
    {"g/rgb16bfdef.bmp", ZelOk, Check::Readers, 1},
    {"g/rgb24.bmp", ZelOk},
    {"g/rgb24pal.bmp", ZelOk},
    {"g/rgb32.bmp", ZelOk},
    {"g/rgb32bf.bmp", ZelOk},
    {"g/rgb32bfdef.bmp", ZelOk},
    // Huffman 1D: white runs are index 0, which this file's table makes white: pal1.bmp's picture.
    {"q/pal1huffmsb.bmp", ZelOk, Check::SameAs, 0, "g/pal1.bmp"},
    {"q/pal1p1.bmp", ZelOk},
    // 2 bits per pixel: neither reader takes it.
    {"q/pal2.bmp", ZelOk, Check::Nothing},
    {"q/pal2color.bmp", ZelOk, Check::Nothing},
    // Skipped pixels: Pillow makes them black, ImageMagick (and we) palette colour 0.
    {"q/pal4rlecut.bmp", ZelOk, Check::Nothing},
    {"q/pal4rletrns.bmp", ZelOk, Check::Magick},
    {"q/pal8offs.bmp", ZelOk},
    // OS/2 1 headers whose size fields are odd: ImageMagick refuses them, Pillow reads them.
    {"q/pal8os2-hs.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    {"q/pal8os2-sz.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    {"q/pal8os2sp.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    {"q/pal8os2v2-16.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    {"q/pal8os2v2-40sz.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    {"q/pal8os2v2-sz.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    // ImageMagick reads the OS/2 2 table as 3-byte entries; Pillow agrees with the suite's reference.
    {"q/pal8os2v2.bmp", ZelOk, Check::Pillow},
    {"q/pal8oversizepal.bmp", ZelOk, Check::SameAs, 0, "g/pal8.bmp"},
    {"q/pal8rlecut.bmp", ZelOk, Check::Nothing},
    {"q/pal8rletrns.bmp", ZelOk, Check::Magick},
    // ImageMagick shifts narrow and wide channels instead of scaling them; no other reader takes these.
    {"q/rgb16-231.bmp", ZelOk, Check::Nothing},
    {"q/rgb16-3103.bmp", ZelOk, Check::Nothing},
    {"q/rgb16faketrns.bmp", ZelOk, Check::Readers, 1},
    // A lossy copy of rgb24.bmp.
    {"q/rgb24jpeg.bmp", ZelOk, Check::SameAs, 0, "g/rgb24.bmp", 4},
    {"q/rgb24largepal.bmp", ZelOk},
    {"q/rgb24lprof.bmp", ZelOk},
    {"q/rgb24png.bmp", ZelOk, Check::SameAs, 0, "g/rgb24.bmp"},
    {"q/rgb24prof.bmp", ZelOk},
    // Profiles are not applied: the channels as stored, as both readers give them.
    {"q/rgb24prof2.bmp", ZelOk},
    // A dithered copy of rgb24.bmp, in fewer colours.
    {"q/rgb24rle24.bmp", ZelOk, Check::SameAs, 0, "g/rgb24.bmp", 16},
    // 10 and 11-bit channels rounded to 8 bits: ImageMagick truncates.
    {"q/rgb32-111110.bmp", ZelOk, Check::Magick, 1},
    {"q/rgb32-7187.bmp", ZelOk, Check::Magick, 2},
    {"q/rgb32-xbgr.bmp", ZelOk},
    // The unused byte of a plain 32-bit file is not alpha: the notes' first rendering, and Pillow's.
    {"q/rgb32fakealpha.bmp", ZelOk, Check::Pillow},
    {"q/rgb32h52.bmp", ZelOk},
    {"q/rgba16-1924.bmp", ZelOk, Check::Nothing},
    {"q/rgba16-4444.bmp", ZelOk, Check::Nothing},
    {"q/rgba16-5551.bmp", ZelOk, Check::Nothing},
    {"q/rgba32-1.bmp", ZelOk},
    {"q/rgba32-1010102.bmp", ZelOk, Check::Nothing},
    {"q/rgba32-2.bmp", ZelOk},
    {"q/rgba32-61754.bmp", ZelOk, Check::Nothing},
    {"q/rgba32-81284.bmp", ZelOk, Check::Nothing},
    {"q/rgba32abf.bmp", ZelOk, Check::SameAs, 0, "q/rgba32h56.bmp"},
    {"q/rgba32h56.bmp", ZelOk},
    // Linear light to sRGB: the 8-bit rgba32-1.bmp shows the same picture, to 1 level.
    {"q/rgba64.bmp", ZelOk, Check::SameAs, 1, "q/rgba32-1.bmp"},
    {"b/badbitcount.bmp", ZelUnsupportedDepth, Check::Nothing},
    // Fields a reader has no need of (image size, file size, density, planes): read as usual.
    {"b/badbitssize.bmp", ZelOk},
    {"b/baddens1.bmp", ZelOk},
    {"b/baddens2.bmp", ZelOk},
    {"b/badfilesize.bmp", ZelOk},
    {"b/badheadersize.bmp", ZelDamagedBitmap, Check::Nothing},
    // A colour count past any table: the pixels then lie past the file's end, and read as 0.
    {"b/badpalettesize.bmp", ZelOk, Check::Nothing},
    {"b/badplanes.bmp", ZelOk, Check::Pillow},
    // Streams that run off their rows: clipped, each reader its own way.
    {"b/badrle.bmp", ZelOk, Check::Nothing},
    {"b/badrle4.bmp", ZelOk, Check::Nothing},
    {"b/badrle4bis.bmp", ZelOk, Check::Nothing},
    {"b/badrle4ter.bmp", ZelOk, Check::Nothing},
    {"b/badrlebis.bmp", ZelOk, Check::Nothing},
    {"b/badrleter.bmp", ZelOk, Check::Nothing},
    {"b/badwidth.bmp", ZelDamagedBitmap, Check::Nothing},
    // Indices past the table's entries are black.
    {"b/pal8badindex.bmp", ZelOk, Check::Nothing},
    {"b/reallybig.bmp", ZelTooLargeForGif, Check::Nothing},
    // No blue bits: blue is 0 (the notes' rendering), as ImageMagick gives it.
    {"b/rgb16-880.bmp", ZelOk, Check::Magick},
    {"b/rletopdown.bmp", ZelDamagedBitmap, Check::Nothing},
    // Cut in the pixels: the missing rows read as index 0.
    {"b/shortfile.bmp", ZelOk, Check::Nothing},
};

class SuiteFile : public testing::TestWithParam<SuiteCase> {};

TEST_P(SuiteFile, OpensAndReadsAsOtherReadersDo) {
  const SuiteCase& c = GetParam();
  Rgba ours;
  ASSERT_EQ(DecodeBmp(ReadBytes(Suite / c.file), ours), c.status);
  if (c.status != ZelOk) return;
  if (c.check == Check::SameAs) {
    Rgba other;
    ASSERT_EQ(DecodeBmp(ReadBytes(Suite / c.same), other), ZelOk);
    ASSERT_EQ(ours.bytes.size(), other.bytes.size());
    if (c.meanTolerance == 0) {
      EXPECT_LE(LargestDifference(ours, other), c.tolerance);
    } else {
      uint64_t sum = 0;
      for (size_t i = 0; i < ours.bytes.size(); ++i) sum += std::abs(ours.bytes[i] - other.bytes[i]);
      EXPECT_LE(sum / ours.bytes.size(), static_cast<uint64_t>(c.meanTolerance));
    }
    return;
  }
  int compared = 0;
  for (const Reader reader : {Reader::Pillow, Reader::ImageMagick}) {
    if ((reader == Reader::Pillow && c.check == Check::Magick) ||
        (reader == Reader::ImageMagick && c.check == Check::Pillow) || c.check == Check::Nothing) {
      continue;
    }
    Rgba theirs;
    if (!ReadWith(reader, Suite / c.file, theirs)) continue;
    ++compared;
    EXPECT_LE(LargestDifference(ours, theirs), c.tolerance) << (reader == Reader::Pillow ? "Pillow" : "ImageMagick");
  }
  if (c.check != Check::Nothing && compared == 0) GTEST_SKIP() << "no reader installed reads " << c.file;
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, SuiteFile, testing::ValuesIn(SuiteCases));

// Every file of the suite is in the table.
TEST(SuiteFile, TableHoldsEveryFile) {
  size_t files = 0;
  for (const char* group : {"g", "q", "b"}) {
    for (const auto& entry : std::filesystem::directory_iterator(Suite / group)) {
      const std::string name = std::string(group) + "/" + entry.path().filename().string();
      ++files;
      EXPECT_TRUE(std::any_of(std::begin(SuiteCases), std::end(SuiteCases),
                              [&](const SuiteCase& c) { return name == c.file; }))
          << name;
    }
  }
  EXPECT_EQ(files, std::size(SuiteCases));
}

}  // namespace

#include "reading/bmp_reader.h"
#include "reading/dib_reader.h"

namespace {

// The older reader's indices and colours for a file it reads, or false when it refuses it.
bool ReadWithOlderReader(const std::vector<uint8_t>& file, Rgba& out) {
  BmpImage image;
  if (OpenBmp(file.data(), file.size(), image) != ZelOk) return false;
  ColourTable colours;
  DibSource dib = PrepareDibSource(image.dibHeader, image.pixels, colours);
  dib.topDown = image.topDown;
  dib.pixelBytes = image.pixelBytes;
  out.width = dib.width;
  out.height = dib.height;
  out.bytes.clear();
  std::vector<uint8_t> buffer(RowBufferSize);
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* row = ReadDibRow(dib, y, buffer.data());
    for (int x = 0; x < dib.width; ++x) {
      out.bytes.insert(out.bytes.end(), {static_cast<uint8_t>(colours.red[row[x]]),
                                         static_cast<uint8_t>(colours.green[row[x]]),
                                         static_cast<uint8_t>(colours.blue[row[x]]), 255});
    }
  }
  return true;
}

// Files the older reader takes (uncompressed, 1, 4 or 8 bits), whole and cut
// anywhere: the same pixels and colours through both readers.
TEST(OlderReaderFiles, ReadAsTheOlderReaderReadsThem) {
  int compared = 0;
  for (const char* group : {"g", "q", "b"}) {
    for (const auto& entry : std::filesystem::directory_iterator(Suite / group)) {
      const std::vector<uint8_t> whole = ReadBytes(entry.path());
      for (const size_t size : {whole.size(), whole.size() - 1, whole.size() / 2, size_t{60}, size_t{54}}) {
        if (size > whole.size()) continue;
        const std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<long>(size));
        Rgba older, ours;
        if (!ReadWithOlderReader(file, older)) continue;
        SCOPED_TRACE(entry.path().string() + " cut to " + std::to_string(size));
        ASSERT_EQ(DecodeBmp(file, ours), ZelOk);
        EXPECT_EQ(ours.bytes, older.bytes);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100);
}

// A few bytes of RLE8 that claim 65535 x 65535 pixels: the rows come from
// an index of one entry per row, all index 0. Under AddressSanitizer a
// buffer the size of the picture would fail the run; the test itself holds
// one row at a time.
TEST(RunLengthPicture, LargestFromAFewBytes) {
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // bfOffBits 62
                               40, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0};
  file.resize(54 + 8, 0);                          // the rest of the header and a table of two black entries
  file[46] = 2;                                    // biClrUsed
  file.insert(file.end(), {0, 2, 0xFF, 0xFF,      // delta: 255 up
                           4, 7, 0, 0, 0, 1});     // 4 pixels of index 7, end of line, end of bitmap
  BmpPicture picture;
  ASSERT_EQ(OpenBmpPicture(file.data(), file.size(), picture), ZelOk);
  ASSERT_EQ(picture.height, 65535);
  std::vector<uint8_t> row(65535);
  for (int y = 0; y < picture.height; ++y) {
    ReadPictureRow(picture, y, row.data());
    const bool setRow = y == 65535 - 1 - 255;  // where the delta lands: columns 255 to 258 set
    for (const int x : {0, 254, 255, 258, 259, 65534}) {
      ASSERT_EQ(row[x], setRow && x >= 255 && x <= 258 ? 7 : 0) << "row " << y << " column " << x;
    }
  }
  ClosePicture(picture);
}

// Every RLE and Huffman file cut at many lengths opens, or is refused, and
// every row reads without a byte read past the cut (checked under
// AddressSanitizer); a cut file that opens is the whole picture's size.
TEST(StreamedFiles, CutAnywhere) {
  for (const char* name : {"g/pal4rle.bmp", "g/pal8rle.bmp", "q/pal4rlecut.bmp", "q/pal4rletrns.bmp",
                           "q/pal8rlecut.bmp", "q/pal8rletrns.bmp", "q/rgb24rle24.bmp", "q/pal1huffmsb.bmp",
                           "q/rgb24jpeg.bmp", "q/rgb24png.bmp"}) {
    const std::vector<uint8_t> whole = ReadBytes(Suite / name);
    Rgba full;
    ASSERT_EQ(DecodeBmp(whole, full), ZelOk) << name;
    for (size_t size = 0; size < whole.size(); size += 1 + size / 16) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(size));
      const std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<long>(size));
      Rgba cut;
      const ZelStatus status = DecodeBmp(file, cut);
      EXPECT_TRUE(status == ZelOk || status == ZelDamagedBitmap || status == ZelNotABitmap) << status;
      if (status == ZelOk) EXPECT_EQ(cut.bytes.size(), full.bytes.size());
    }
  }
}

}  // namespace
