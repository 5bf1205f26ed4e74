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

enum class Stream { Jpeg, Png, Huffman };

// Whether this build reads the stream: JPEG and PNG only with their libraries.
bool Decodes(Stream stream) {
#ifdef ZELLIB_HAVE_JPEG
  constexpr bool ReadsJpeg = true;
#else
  constexpr bool ReadsJpeg = false;
#endif
#ifdef ZELLIB_HAVE_PNG
  constexpr bool ReadsPng = true;
#else
  constexpr bool ReadsPng = false;
#endif
  return stream == Stream::Jpeg ? ReadsJpeg : stream == Stream::Png ? ReadsPng : true;
}

// The suite's JPEG and PNG files: read only by a build with the libraries, else refused.
ZelStatus ExpectedStatus(const std::string& file, ZelStatus status) {
  const bool jpeg = file.find("jpeg") != std::string::npos;
  const bool png = file.find("png") != std::string::npos;
  if ((jpeg && !Decodes(Stream::Jpeg)) || (png && !Decodes(Stream::Png))) return ZelEmbeddedImageUnsupported;
  return status;
}

// The picture as another program reads it; false when it cannot.
bool ReadWith(Reader reader, const std::filesystem::path& path, Rgba& out) {
  const ProcessResult result =
      RunCommand({SystemPython, std::string(TESTS_DIR) + "/bmp_rgba_reader.py",
                  reader == Reader::Pillow ? "pillow" : "imagemagick", path.string()},
                 "/");
  if (result.exitStatus != 0) return false;
  const size_t lineEnd = result.output.find('\n');
  if (lineEnd == std::string::npos ||
      std::sscanf(result.output.c_str(), "%d %d", &out.width, &out.height) != 2) {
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
  const ZelStatus expected = ExpectedStatus(c.file, c.status);
  ASSERT_EQ(DecodeBmp(ReadBytes(Suite / c.file), ours), expected);
  if (expected != ZelOk) return;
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
    EXPECT_LE(LargestDifference(ours, theirs), c.tolerance)
        << (reader == Reader::Pillow ? "Pillow" : "ImageMagick");
  }
  if (c.check != Check::Nothing && compared == 0) MissingChecker(std::string("a reader that reads ") + c.file);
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

#include "api/colour_tables.h"
#include "reading/bmp_reader.h"
#include "reading/dib_reader.h"

namespace {

// The older reader's pixels and colour table for a file it reads, or false when it refuses it.
bool ReadWithOlderReader(const std::vector<uint8_t>& file, Rgba& out, ColourTable& colours) {
  BmpImage image;
  if (OpenBmp(file.data(), file.size(), image) != ZelOk) return false;
  DibSource dib = PrepareDibSource(image.dibHeader, image.pixels);
  ReadDibColours(image.dibHeader, dib.bitsPerPixel, colours);
  dib.topDown = image.topDown;
  dib.pixelBytes = image.pixelBytes;
  out.width = dib.width;
  out.height = dib.height;
  out.bytes.clear();
  std::vector<uint8_t> buffer(DibRowBufferSize);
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
      // Cut inside the rows, between rows, inside the second colour and after the headers.
      for (const size_t size : {whole.size(), whole.size() - 1, whole.size() / 2, size_t{60}, size_t{54}}) {
        if (size > whole.size()) continue;
        const std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<long>(size));
        Rgba older, ours;
        ColourTable colours;
        if (!ReadWithOlderReader(file, older, colours)) continue;
        SCOPED_TRACE(entry.path().string() + " cut to " + std::to_string(size));
        BmpPicture picture;
        ASSERT_EQ(DecodeBmp(file, ours, &picture), ZelOk);
        EXPECT_EQ(ours.bytes, older.bytes);
        ASSERT_TRUE(picture.indexed);
        for (int i = 0; i < picture.paletteSize; ++i) {
          EXPECT_EQ(Rgb({picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]}),
                    Rgb({static_cast<uint8_t>(colours.red[i]), static_cast<uint8_t>(colours.green[i]),
                         static_cast<uint8_t>(colours.blue[i])}))
              << "entry " << i;
        }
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
    if (ExpectedStatus(name, ZelOk) != ZelOk) continue;
    Rgba full;
    ASSERT_EQ(DecodeBmp(whole, full), ZelOk) << name;
    for (size_t size = 0; size < whole.size(); size += 1 + size / 16) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(size));
      const std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<long>(size));
      Rgba cut;
      const ZelStatus status = DecodeBmp(file, cut);
      EXPECT_TRUE(status == ZelOk || status == ZelDamagedBitmap || status == ZelNotABitmap) << status;
      if (status == ZelOk) {
        EXPECT_EQ(cut.bytes.size(), full.bytes.size());
      }
    }
  }
}

}  // namespace

namespace {

void PutLittleEndian(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// File and info headers of infoSize bytes (12: OS/2 1), nothing after them.
std::vector<uint8_t> Headers(uint32_t infoSize, int32_t width, int32_t height, int bits,
                             uint32_t compression = 0) {
  std::vector<uint8_t> file(14 + std::max<uint32_t>(infoSize, 40), 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLittleEndian(file, 14, infoSize, 4);
  if (infoSize == 12) {
    PutLittleEndian(file, 18, static_cast<uint32_t>(width), 2);
    PutLittleEndian(file, 20, static_cast<uint32_t>(height), 2);
    PutLittleEndian(file, 22, 1, 2);
    PutLittleEndian(file, 24, static_cast<uint32_t>(bits), 2);
    file.resize(26);
  } else {
    PutLittleEndian(file, 18, static_cast<uint32_t>(width), 4);
    PutLittleEndian(file, 22, static_cast<uint32_t>(height), 4);
    PutLittleEndian(file, 26, 1, 2);
    PutLittleEndian(file, 28, static_cast<uint32_t>(bits), 2);
    PutLittleEndian(file, 30, compression, 4);
  }
  return file;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t size) {
  file.resize(size);
  return file;
}

struct InfoCase {
  const char* name;
  std::vector<uint8_t> headers;
  ZelStatus status;
  int colourCount = 0;
  size_t bytesUsed = 0;
  bool zerosChangeIt = false;  // made up with zeros the file means something else (see the case)
};
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t Rle8 = 1, BitFields = 3, Os2Huffman = 3, Jpeg = 4, Unknown = 7;

class BmpInfoOfEveryKind : public testing::TestWithParam<InfoCase> {};

// ZelReadBmpInfo from the headers alone, and the picture reader on the same
// headers made up to 2 KiB of zeros, give the same answer.
TEST_P(BmpInfoOfEveryKind, FromTheHeadersAlone) {
  const InfoCase& c = GetParam();
  ZelBmpInfo info;
  ASSERT_EQ(ZelReadBmpInfo(c.headers.data(), c.headers.size(), &info), c.status);
  std::vector<uint8_t> file = c.headers;
  file.resize(2048, 0);
  Rgba pixels;
  if (!c.zerosChangeIt) {
    EXPECT_EQ(DecodeBmp(file, pixels), c.status);
  }
  if (c.status != ZelOk) return;
  EXPECT_EQ(info.colourCount, c.colourCount);
  EXPECT_EQ(info.bytesUsed, c.bytesUsed);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpInfoOfEveryKind,
    testing::Values(
        // 24 bits, 5 pixels: rows of 16 bytes after the 54 bytes of headers.
        InfoCase{"TwentyFourBits", Headers(40, 5, 3, 24), ZelOk, 0, 54 + 16 * 3},
        InfoCase{"TwoBits", Headers(40, 5, -3, 2), ZelOk, 4, 54 + 4 * 4 + 4 * 3},
        InfoCase{"SixtyFourBits", Headers(40, 1, 1, 64), ZelOk, 0, 54 + 8},
        InfoCase{"Os2Core", Headers(12, 3, 2, 8), ZelOk, 256, 26 + 3 * 256 + 4 * 2},
        InfoCase{"BitFieldsAfterTheHeader", Headers(40, 2, 2, 16, BitFields), ZelOk, 0, 54 + 12 + 4 * 2},
        InfoCase{"RunLengthEndsByReading", Headers(40, 7, 7, 8, Rle8), ZelOk, 256, SIZE_MAX},
        InfoCase{"HuffmanOnOs2", Headers(64, 9, 9, 1, Os2Huffman), ZelOk, 2, SIZE_MAX},
        // Zeros are no JPEG stream: the picture reader refuses them.
        InfoCase{"JpegWithoutBits", Headers(124, 9, 9, 0, Jpeg), ZelOk, 0, SIZE_MAX, true},
        InfoCase{"UnknownCompression", Headers(40, 2, 2, 8, Unknown), ZelCompressedBitmap},
        InfoCase{"ZeroBits", Headers(40, 2, 2, 0), ZelUnsupportedDepth},
        InfoCase{"ThreeBits", Headers(40, 2, 2, 3), ZelUnsupportedDepth},
        InfoCase{"ThirtyThreeBits", Headers(40, 2, 2, 33), ZelUnsupportedDepth},
        InfoCase{"RunLength8OfFourBits", Headers(40, 2, 2, 4, Rle8), ZelDamagedBitmap},
        InfoCase{"BitFieldsOfOneBit", Headers(40, 2, 2, 1, BitFields), ZelDamagedBitmap},
        InfoCase{"RunLengthTopDown", Headers(40, 2, -2, 8, Rle8), ZelDamagedBitmap},
        InfoCase{"HeaderOf66Bytes", Headers(66, 2, 2, 8), ZelDamagedBitmap},
        InfoCase{"CoreHeaderCut", Cut(Headers(12, 2, 2, 8), 25), ZelDamagedBitmap, 0, 0, true},
        InfoCase{"Os2WidthZero", Headers(12, 0, 2, 8), ZelDamagedBitmap},
        InfoCase{"Wide", Headers(40, 65536, 2, 24), ZelTooLargeForGif},
        InfoCase{"TallOs2", Headers(64, 2, 70000, 24), ZelTooLargeForGif}),
    [](const testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The pictures the programs below start from, written at test time: a
// picture of many colours, the same in 2, 16 and 200 colours, and one with
// an alpha channel as well.
constexpr int SourceWidth = 37;   // odd, so that rows need padding at every depth
constexpr int SourceHeight = 21;

std::vector<uint8_t> SourcePixel(int x, int y, int colours) {
  if (colours == 0) {
    return {static_cast<uint8_t>(x * 255 / (SourceWidth - 1)),
            static_cast<uint8_t>(y * 255 / (SourceHeight - 1)), static_cast<uint8_t>(x * y % 256)};
  }
  const int index = (x / 3 + y / 2 * 5) % colours;
  return {static_cast<uint8_t>(index * 37 % 256), static_cast<uint8_t>(255 - index * 11 % 256),
          static_cast<uint8_t>(index * 101 % 256)};
}

void WriteSource(const std::filesystem::path& path, int colours, bool alpha) {
  std::string pixels;
  for (int y = 0; y < SourceHeight; ++y) {
    for (int x = 0; x < SourceWidth; ++x) {
      const std::vector<uint8_t> rgb = SourcePixel(x, y, colours);
      pixels.append(rgb.begin(), rgb.end());
      if (alpha) pixels.push_back(static_cast<char>((x * 7 + y * 40) % 256));
    }
  }
  std::ofstream file(path, std::ios::binary);
  if (alpha) {
    file << "P7\nWIDTH " << SourceWidth << "\nHEIGHT " << SourceHeight
         << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  } else {
    file << "P6\n" << SourceWidth << " " << SourceHeight << "\n255\n";
  }
  file << pixels;
}

// A BMP written by another program, and the reader that checks ours.
struct WrittenForm {
  const char* name;
  std::vector<std::string> command;  // "<in>" and "<out>" stand for the source and the BMP
  const char* source;                // many.ppm, two.ppm, sixteen.ppm, few.ppm (200 colours), alpha.pam
  Reader reader = Reader::Pillow;
  int tolerance = 0;                 // 5 and 6-bit channels: the readers copy high bits, we round (1 at most)
  // Channels ImageMagick reads by shifting their n-bit values v up to 8 bits
  // (v << (8 - n)) where we scale them (v * 255 / (2^n - 1), rounded): its
  // levels are turned into ours before the comparison. Red, green, blue, alpha.
  std::vector<int> shiftedBits = {};
};
void PrintTo(const WrittenForm& form, std::ostream* out) { *out << form.name; }

const char* const Magick = "convert-im6.q16";
std::vector<std::string> Pillow(const std::string& conversion) {
  return {SystemPython, "-c",
          "import sys; from PIL import Image; im = Image.open(sys.argv[1]); " + conversion, "<in>", "<out>"};
}
std::vector<std::string> Ffmpeg(const std::string& pixelFormat) {
  return {"ffmpeg", "-loglevel", "error", "-y", "-i", "<in>", "-pix_fmt", pixelFormat, "<out>"};
}
std::vector<std::string> Netpbm(const std::string& bits, const std::string& header) {
  return {"sh", "-c", "ppmtobmp -bpp " + bits + " " + header + " \"$0\" > \"$1\"", "<in>", "<out>"};
}

const WrittenForm WrittenForms[] = {
    {"MagickOs2Core24", {Magick, "<in>", "BMP2:<out>"}, "many.ppm"},
    {"MagickOs2Core8", {Magick, "<in>", "BMP2:<out>"}, "few.ppm"},
    {"MagickOs2Core1", {Magick, "<in>", "-type", "Bilevel", "BMP2:<out>"}, "two.ppm"},
    {"MagickInfo24", {Magick, "<in>", "BMP3:<out>"}, "many.ppm"},
    {"MagickInfo8", {Magick, "<in>", "BMP3:<out>"}, "few.ppm"},
    {"MagickInfo4", {Magick, "<in>", "BMP3:<out>"}, "sixteen.ppm"},
    {"MagickInfo1", {Magick, "<in>", "-type", "Bilevel", "BMP3:<out>"}, "two.ppm"},
    {"MagickRle8", {Magick, "<in>", "-compress", "RLE", "BMP3:<out>"}, "few.ppm"},
    {"MagickRle8FewColours", {Magick, "<in>", "-compress", "RLE", "BMP3:<out>"}, "sixteen.ppm"},
    {"MagickV5With24Bits", {Magick, "<in>", "BMP:<out>"}, "many.ppm"},
    {"MagickV5WithAlpha", {Magick, "<in>", "BMP:<out>"}, "alpha.pam", Reader::ImageMagick},
    {"MagickRgb565",
     {Magick, "<in>", "-define", "bmp:subtype=RGB565", "BMP:<out>"},
     "many.ppm",
     Reader::Pillow,
     1},
    {"MagickRgb555",
     {Magick, "<in>", "-define", "bmp:subtype=RGB555", "BMP:<out>"},
     "many.ppm",
     Reader::Pillow,
     1},
    {"MagickArgb4444",
     {Magick, "<in>", "-define", "bmp:subtype=ARGB4444", "BMP:<out>"},
     "alpha.pam",
     Reader::ImageMagick,
     0,
     {4, 4, 4, 4}},
    {"MagickArgb1555",
     {Magick, "<in>", "-define", "bmp:subtype=ARGB1555", "BMP:<out>"},
     "alpha.pam",
     Reader::ImageMagick,
     0,
     {5, 5, 5, 1}},
    {"MagickArgb8888",
     {Magick, "<in>", "-define", "bmp:subtype=ARGB8888", "BMP:<out>"},
     "alpha.pam",
     Reader::ImageMagick},
    {"PillowOneBit", Pillow("im.convert('1').save(sys.argv[2])"), "two.ppm"},
    {"PillowGrey", Pillow("im.convert('L').save(sys.argv[2])"), "many.ppm"},
    {"PillowPalette", Pillow("im.convert('P', palette=Image.ADAPTIVE, colors=50).save(sys.argv[2])"),
     "many.ppm"},
    {"PillowRgb", Pillow("im.save(sys.argv[2])"), "many.ppm"},
    {"PillowRgba", Pillow("a = im.convert('RGBA'); a.putalpha(im.convert('L')); a.save(sys.argv[2])"),
     "many.ppm"},
    {"FfmpegBgr24", Ffmpeg("bgr24"), "many.ppm"},
    {"FfmpegBgra", Ffmpeg("bgra"), "many.ppm"},
    {"FfmpegRgb555", Ffmpeg("rgb555le"), "many.ppm", Reader::Pillow, 1},
    {"FfmpegRgb565", Ffmpeg("rgb565le"), "many.ppm", Reader::ImageMagick, 1},
    {"FfmpegPal8", Ffmpeg("pal8"), "many.ppm"},
    {"FfmpegGray", Ffmpeg("gray"), "many.ppm"},
    {"FfmpegMonow", Ffmpeg("monow"), "two.ppm"},
    {"FfmpegRgb4Byte", Ffmpeg("rgb4_byte"), "many.ppm"},
    {"NetpbmWindows1", Netpbm("1", "-windows"), "two.ppm"},
    {"NetpbmWindows4", Netpbm("4", "-windows"), "sixteen.ppm"},
    {"NetpbmWindows8", Netpbm("8", "-windows"), "few.ppm"},
    {"NetpbmWindows24", Netpbm("24", "-windows"), "many.ppm"},
    {"NetpbmOs2One", Netpbm("1", "-os2"), "two.ppm"},
    {"NetpbmOs2Four", Netpbm("4", "-os2"), "sixteen.ppm"},
    {"NetpbmOs2Eight", Netpbm("8", "-os2"), "few.ppm"},
    {"NetpbmOs2TwentyFour", Netpbm("24", "-os2"), "many.ppm"},
};

// The source pictures, written once into a folder removed at exit.
const TempFolder& Sources() {
  static const TempFolder folder;
  static const bool written = [] {
    WriteSource(folder / "many.ppm", 0, false);
    WriteSource(folder / "two.ppm", 2, false);
    WriteSource(folder / "sixteen.ppm", 16, false);
    WriteSource(folder / "few.ppm", 200, false);
    WriteSource(folder / "alpha.pam", 0, true);
    return true;
  }();
  (void)written;
  return folder;
}

// Runs a program's command on a source; false when the program is not installed.
bool WriteWith(std::vector<std::string> command, const char* source, const std::filesystem::path& out) {
  const std::string program = command[0] == "sh" ? command[2].substr(0, command[2].find(' ')) : command[0];
  if (RunCommand({"sh", "-c", "command -v \"$0\"", program}, "/").exitStatus != 0) return false;
  for (std::string& argument : command) {
    for (const auto& [mark, path] :
         {std::pair<std::string, std::string>{"<in>", (Sources() / source).string()},
          std::pair<std::string, std::string>{"<out>", out.string()}}) {
      const size_t at = argument.find(mark);
      if (at != std::string::npos) argument.replace(at, mark.size(), path);
    }
  }
  EXPECT_EQ(RunCommand(command, Sources().path()).exitStatus, 0) << command[0];
  return true;
}

class WrittenByOthers : public testing::TestWithParam<WrittenForm> {};

TEST_P(WrittenByOthers, ReadAsPillowOrImageMagickReadsThem) {
  const WrittenForm& form = GetParam();
  const std::filesystem::path bmp = Sources() / (std::string(form.name) + ".bmp");
  if (!WriteWith(form.command, form.source, bmp)) return MissingChecker(form.command[0]);
  Rgba ours, theirs;
  ASSERT_EQ(DecodeBmp(ReadBytes(bmp), ours), ZelOk);
  ASSERT_TRUE(ReadWith(form.reader, bmp, theirs)) << "the checking reader cannot read " << bmp;
  if (!form.shiftedBits.empty()) {
    for (size_t i = 0; i < theirs.bytes.size(); ++i) {
      const int bits = form.shiftedBits[i % 4];
      const int maximum = (1 << bits) - 1;
      theirs.bytes[i] =
          static_cast<uint8_t>(((theirs.bytes[i] >> (8 - bits)) * 510 + maximum) / (2 * maximum));
    }
  }
  EXPECT_LE(LargestDifference(ours, theirs), form.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Forms, WrittenByOthers, testing::ValuesIn(WrittenForms),
                         [](const testing::TestParamInfo<WrittenForm>& info) { return info.param.name; });

}  // namespace

namespace {

// A stream another program writes, put inside a BMP by the test: JPEG and
// PNG behind a 124-byte header, Huffman 1D behind a 64-byte OS/2 2 header
// with white as colour 0 and black as colour 1.
struct EmbeddedForm {
  const char* name;
  Stream stream;
  std::vector<std::string> command;  // "<in>", "<out>" as above; Huffman also writes the picture as <out>.pbm
  const char* source;
  bool hasAlpha = false;
};
void PrintTo(const EmbeddedForm& form, std::ostream* out) { *out << form.name; }

// Huffman 1D rows run from the bottom up, fax pages from the top down: the page is turned over first.
std::vector<std::string> Fax(const std::string& options) {
  return {"sh", "-c",
          "ppmtopgm \"$0\" | pgmtopbm -threshold > \"$1.pbm\" && pamflip -tb \"$1.pbm\" | pbmtog3 "
          "-nofixedwidth " +
              options + " > \"$1\"",
          "<in>", "<out>"};
}

const EmbeddedForm EmbeddedForms[] = {
    {"JpegBaseline", Stream::Jpeg, {Magick, "<in>", "JPG:<out>"}, "many.ppm"},
    {"JpegProgressive", Stream::Jpeg, {Magick, "<in>", "-interlace", "Plane", "JPG:<out>"}, "many.ppm"},
    {"JpegGrey", Stream::Jpeg, {Magick, "<in>", "-colorspace", "Gray", "JPG:<out>"}, "many.ppm"},
    {"JpegNoSubsampling", Stream::Jpeg, {Magick, "<in>", "-sampling-factor", "1x1", "JPG:<out>"}, "many.ppm"},
    {"PngRgb", Stream::Png, {Magick, "<in>", "PNG24:<out>"}, "many.ppm"},
    {"PngInterlaced", Stream::Png, {Magick, "<in>", "-interlace", "PNG", "PNG24:<out>"}, "many.ppm"},
    {"PngSixteenBits", Stream::Png, {Magick, "<in>", "-depth", "16", "PNG48:<out>"}, "many.ppm"},
    {"PngPalette", Stream::Png, {Magick, "<in>", "PNG8:<out>"}, "sixteen.ppm"},
    {"PngGrey", Stream::Png, {Magick, "<in>", "-colorspace", "Gray", "PNG:<out>"}, "many.ppm"},
    {"PngRgba", Stream::Png, {Magick, "<in>", "PNG32:<out>"}, "alpha.pam", true},
    {"PngPaletteTransparent", Stream::Png,
     Pillow("im.convert('P', palette=Image.ADAPTIVE, colors=16).save(sys.argv[2], 'PNG', transparency=3)"),
     "sixteen.ppm", true},
    {"FaxRows", Stream::Huffman, Fax(""), "two.ppm"},
    {"FaxRowsByteAligned", Stream::Huffman, Fax("-align8"), "two.ppm"},
};

std::vector<uint8_t> Embedded(const std::vector<uint8_t>& stream, Stream kind) {
  const bool fax = kind == Stream::Huffman;
  std::vector<uint8_t> file = Headers(fax ? 64 : 124, SourceWidth, SourceHeight, fax ? 1 : 0,
                                      kind == Stream::Jpeg ? 4 : kind == Stream::Png ? 5 : 3);
  PutLittleEndian(file, 34, static_cast<uint32_t>(stream.size()), 4);  // biSizeImage
  if (fax) file.insert(file.end(), {255, 255, 255, 0, 0, 0, 0, 0});    // white, then black
  PutLittleEndian(file, 10, static_cast<uint32_t>(file.size()), 4);     // bfOffBits
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

class StreamsWrittenByOthers : public testing::TestWithParam<EmbeddedForm> {};

TEST_P(StreamsWrittenByOthers, ReadAsPillowReadsThePicture) {
  const EmbeddedForm& form = GetParam();
  const std::filesystem::path stream = Sources() / form.name;
  if (!WriteWith(form.command, form.source, stream)) return MissingChecker(form.command[0]);
  Rgba ours, theirs;
  BmpPicture picture;
  const ZelStatus status = DecodeBmp(Embedded(ReadBytes(stream), form.stream), ours, &picture);
  if (!Decodes(form.stream)) {
    EXPECT_EQ(status, ZelEmbeddedImageUnsupported);
    return;
  }
  ASSERT_EQ(status, ZelOk);
  EXPECT_EQ(picture.hasAlpha, form.hasAlpha);
  const std::filesystem::path picturePath =
      form.stream == Stream::Huffman ? std::filesystem::path(stream.string() + ".pbm") : stream;
  ASSERT_TRUE(ReadWith(Reader::Pillow, picturePath, theirs)) << "Pillow cannot read " << picturePath;
  EXPECT_EQ(LargestDifference(ours, theirs), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamsWrittenByOthers, testing::ValuesIn(EmbeddedForms),
                         [](const testing::TestParamInfo<EmbeddedForm>& info) { return info.param.name; });

}  // namespace

namespace {

// The JPEG inside a BMP made to claim 65500 x 65500 pixels (libjpeg's
// largest), in its frame header and in the BMP's.
std::vector<uint8_t> ClaimingTheLargestPicture(std::vector<uint8_t> bmp) {
  constexpr uint8_t FrameMarkers[] = {0xC0, 0xC2};  // baseline, progressive
  constexpr int Largest = 65500;
  PutLittleEndian(bmp, 18, Largest, 4);
  PutLittleEndian(bmp, 22, Largest, 4);
  for (size_t i = 138; i + 9 < bmp.size(); ++i) {
    if (bmp[i] == 0xFF &&
        std::find(std::begin(FrameMarkers), std::end(FrameMarkers), bmp[i + 1]) != std::end(FrameMarkers)) {
      for (const size_t at : {i + 5, i + 7}) {  // height, then width: big-endian
        bmp[at] = Largest >> 8;
        bmp[at + 1] = Largest & 0xFF;
      }
      break;
    }
  }
  return bmp;
}

// A baseline JPEG decodes a row at a time: it opens and its rows read (the
// data runs out at once, and libjpeg fills in the rest). A progressive one
// needs the whole picture's coefficients (some 13 GB), past the decoder's
// memory cap: it is refused before anything of that size is asked for.
TEST(EmbeddedJpeg, ClaimingTheLargestPictureStaysSmall) {
  if (!Decodes(Stream::Jpeg)) GTEST_SKIP() << "this build reads no JPEG";
  const std::vector<uint8_t> baseline = ClaimingTheLargestPicture(ReadBytes(Suite / "q/rgb24jpeg.bmp"));
  BmpPicture picture;
  ASSERT_EQ(OpenBmpPicture(baseline.data(), baseline.size(), picture), ZelOk);
  std::vector<uint8_t> row(4 * 65535);
  for (const int y : {0, 1, 2, 0}) ReadPictureRow(picture, y, row.data());
  ClosePicture(picture);

  const std::filesystem::path progressive = Sources() / "progressive.jpg";
  if (!WriteWith({Magick, "<in>", "-interlace", "Plane", "JPG:<out>"}, "many.ppm", progressive)) {
    return MissingChecker(Magick);
  }
  const std::vector<uint8_t> file = ClaimingTheLargestPicture(Embedded(ReadBytes(progressive), Stream::Jpeg));
  EXPECT_EQ(OpenBmpPicture(file.data(), file.size(), picture), ZelDamagedBitmap);
}

}  // namespace
