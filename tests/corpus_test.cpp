// Every file of a public BMP test suite made by others: ZELCONV either writes
// a GIF that shows the picture Pillow reads from the bitmap, or prints the
// expected error and ends with status 1. Nothing else is left in the folder.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bitmap_to_gif.h"
#include "messages.h"
#include "test_support.h"

namespace {

// BMPSUITE_DIR names the suite's folder; when it is missing, CorpusFiles returns nothing.
const std::filesystem::path CorpusFolder = BMPSUITE_DIR;
// Number of .bmp files expected in the g, q and b folders together, checked in IsPresent.
constexpr size_t CorpusFileCount = 90;
constexpr char SystemPython[] = "/usr/bin/python3";  // Debian's Pillow lives there

// Files that convert but that Pillow refuses; the test's own reader gives
// their expected picture.
const std::set<std::string> PillowRefuses = {"b/badpalettesize.bmp", "b/shortfile.bmp",
                                             "q/pal8oversizepal.bmp"};

// Files that end in an error, by the text it carries; all others convert.
const std::map<std::string, const char*> ExpectedErrors = {
    {"b/badbitcount.bmp", UnsupportedDepthText},     {"b/badheadersize.bmp", FileDamagedText},
    {"b/badrle.bmp", CompressedNotSupportedText},    {"b/badrle4.bmp", CompressedNotSupportedText},
    {"b/badrle4bis.bmp", CompressedNotSupportedText}, {"b/badrle4ter.bmp", CompressedNotSupportedText},
    {"b/badrlebis.bmp", CompressedNotSupportedText}, {"b/badrleter.bmp", CompressedNotSupportedText},
    {"b/badwidth.bmp", FileDamagedText},             {"b/reallybig.bmp", UnsupportedDepthText},
    {"b/rgb16-880.bmp", CompressedNotSupportedText}, {"b/rletopdown.bmp", CompressedNotSupportedText},
    {"g/pal4rle.bmp", CompressedNotSupportedText},   {"g/pal8os2.bmp", FileDamagedText},
    {"g/pal8rle.bmp", CompressedNotSupportedText},   {"g/rgb16-565.bmp", CompressedNotSupportedText},
    {"g/rgb16-565pal.bmp", CompressedNotSupportedText}, {"g/rgb16.bmp", UnsupportedDepthText},
    {"g/rgb16bfdef.bmp", CompressedNotSupportedText}, {"g/rgb24.bmp", UnsupportedDepthText},
    {"g/rgb24pal.bmp", UnsupportedDepthText},        {"g/rgb32.bmp", UnsupportedDepthText},
    {"g/rgb32bf.bmp", CompressedNotSupportedText},   {"g/rgb32bfdef.bmp", CompressedNotSupportedText},
    {"q/pal1huffmsb.bmp", FileDamagedText},          {"q/pal2.bmp", UnsupportedDepthText},
    {"q/pal2color.bmp", UnsupportedDepthText},       {"q/pal4rlecut.bmp", CompressedNotSupportedText},
    {"q/pal4rletrns.bmp", CompressedNotSupportedText}, {"q/pal8os2-hs.bmp", FileDamagedText},
    {"q/pal8os2-sz.bmp", FileDamagedText},           {"q/pal8os2sp.bmp", FileDamagedText},
    {"q/pal8os2v2-16.bmp", FileDamagedText},         {"q/pal8os2v2-sz.bmp", FileDamagedText},
    {"q/pal8os2v2.bmp", FileDamagedText},            {"q/pal8rlecut.bmp", CompressedNotSupportedText},
    {"q/pal8rletrns.bmp", CompressedNotSupportedText}, {"q/rgb16-231.bmp", CompressedNotSupportedText},
    {"q/rgb16-3103.bmp", CompressedNotSupportedText}, {"q/rgb16faketrns.bmp", UnsupportedDepthText},
    {"q/rgb24jpeg.bmp", CompressedNotSupportedText}, {"q/rgb24largepal.bmp", UnsupportedDepthText},
    {"q/rgb24lprof.bmp", UnsupportedDepthText},      {"q/rgb24png.bmp", CompressedNotSupportedText},
    {"q/rgb24prof.bmp", UnsupportedDepthText},       {"q/rgb24prof2.bmp", UnsupportedDepthText},
    {"q/rgb24rle24.bmp", FileDamagedText},           {"q/rgb32-111110.bmp", CompressedNotSupportedText},
    {"q/rgb32-7187.bmp", CompressedNotSupportedText}, {"q/rgb32-xbgr.bmp", CompressedNotSupportedText},
    {"q/rgb32fakealpha.bmp", UnsupportedDepthText},  {"q/rgb32h52.bmp", FileDamagedText},
    {"q/rgba16-1924.bmp", CompressedNotSupportedText}, {"q/rgba16-4444.bmp", CompressedNotSupportedText},
    {"q/rgba16-5551.bmp", CompressedNotSupportedText}, {"q/rgba32-1.bmp", CompressedNotSupportedText},
    {"q/rgba32-1010102.bmp", CompressedNotSupportedText}, {"q/rgba32-2.bmp", CompressedNotSupportedText},
    {"q/rgba32-61754.bmp", CompressedNotSupportedText}, {"q/rgba32-81284.bmp", CompressedNotSupportedText},
    {"q/rgba32abf.bmp", CompressedNotSupportedText}, {"q/rgba32h56.bmp", FileDamagedText},
    {"q/rgba64.bmp", UnsupportedDepthText},
};

// Little-endian 32-bit value at offset at; each byte past the end reads as 0, so a cut header
// yields zeros instead of a failure. Bytes 28 00 00 00 give 40.
uint32_t Uint32At(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0);
  return value;
}

// The offset is 64-bit so that positions computed from 32-bit header fields, table sizes and row
// strides cannot wrap.
uint8_t ByteAt(const std::vector<uint8_t>& bytes, uint64_t at) {
  return at < bytes.size() ? bytes[at] : 0;
}

// The image the GIF must hold, read the test's own way for the files Pillow
// refuses: the colour table after the info header, the pixel rows at
// bfOffBits unless it points into the table, bytes past the end of the file
// read as 0, and the palette's high nibbles copied into the low ones unless a
// component of the table is exactly 15.
IndexedImage ReadReferenceBmp(const std::vector<uint8_t>& file) {
  const uint32_t infoSize = Uint32At(file, 14);
  // Width and height are signed 32-bit fields; a negative stored height means the rows run
  // top-down.
  const int width = static_cast<int32_t>(Uint32At(file, 18));
  const int storedHeight = static_cast<int32_t>(Uint32At(file, 22));
  // The bit count is the 16-bit field at 28; the mask drops bytes 30 and 31, which belong to the
  // compression field.
  const int bits = static_cast<int>(Uint32At(file, 28) & 0xFFFF);
  const uint32_t clrUsed = Uint32At(file, 46);
  const int height = std::abs(storedHeight);
  IndexedImage image{width, height, bits, {}, {}};

  // Every palette gets 2^bits entries, whatever biClrUsed says: 2 for 1 bit, 16 for 4, 256 for 8.
  const size_t colourCount = size_t{1} << bits;
  const uint64_t tableAt = 14 + uint64_t{infoSize};
  bool hasFifteen = false;
  for (size_t i = 0; i < colourCount; ++i) {
    Rgb colour{0, 0, 0};
    // When biClrUsed is set, entries from that index on stay black.
    if (clrUsed == 0 || i < clrUsed) {
      // Table entries are stored as blue, green, red, then a spare byte.
      colour = {ByteAt(file, tableAt + 4 * i + 2), ByteAt(file, tableAt + 4 * i + 1),
                ByteAt(file, tableAt + 4 * i)};
    }
    hasFifteen |= colour.red == 15 || colour.green == 15 || colour.blue == 15;
    image.palette.push_back(colour);
  }
  // Example: 0x37 becomes 0x33 and 0xA0 becomes 0xAA; a single component equal to 15 anywhere in
  // the palette leaves every entry as stored.
  if (!hasFifteen) {
    for (Rgb& colour : image.palette) {
      for (uint8_t* c : {&colour.red, &colour.green, &colour.blue}) *c = (*c & 0xF0) | (*c >> 4);
    }
  }

  // The table ends after biClrUsed entries when that field is set, otherwise after the full
  // 2^bits.
  const uint64_t tableEnd = tableAt + 4 * uint64_t{clrUsed != 0 ? clrUsed : colourCount};
  // Rows start at bfOffBits unless it points before the end of the table: with a 40-byte header, 8
  // bits and biClrUsed 0 the table ends at 1078, so a bfOffBits of 54 reads the rows from 1078.
  const uint64_t pixelsAt = std::max<uint64_t>(tableEnd, Uint32At(file, 10));
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 4 bits take 12 bits, so the stride is 4
  // bytes.
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store display row y as stored row height - 1 - y.
    const uint64_t row = pixelsAt + stride * uint64_t(storedHeight < 0 ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint64_t bit = uint64_t(x) * bits;
      const int byte = ByteAt(file, row + bit / 8);
      // Pixels fill each byte from the high bits down: at 1 bit, pixel x = 3 is shifted right by 8
      // - 1 - 3 = 4. The mask keeps every index below 2^bits, inside the palette.
      image.indices.push_back(static_cast<uint8_t>((byte >> (8 - bits - bit % 8)) & ((1 << bits) - 1)));
    }
  }
  return image;
}

// Lists the .bmp files of the g, q and b folders as "group/file" names, sorted so that the tests
// and their names come in a fixed order; a missing corpus folder gives an empty list.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(CorpusFolder)) return files;  // IsPresent fails
  for (const char* group : {"g", "q", "b"}) {
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder / group)) {
      if (entry.path().extension() == ".bmp") {
        files.push_back(std::string(group) + "/" + entry.path().filename().string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Decoders made by others that read a GIF and print its pixels as RGB bytes.
struct ExternalDecoder {
  const char* name;
  std::vector<std::string> probe;    // succeeds when the decoder is installed
  std::vector<std::string> command;  // GifPathMark stands for the GIF's path
};

constexpr char GifPathMark[] = "<gif>";

// Each command writes the picture as raw RGB bytes to standard output, the same form as the rgb
// string it is compared with.
const std::vector<ExternalDecoder> ExternalDecoders = {
    {"Pillow",
     {"/usr/bin/python3", "-c", "import PIL"},
     {"/usr/bin/python3", "-c",
      "import sys; from PIL import Image; "
      "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())",
      GifPathMark}},
    {"ImageMagick",
     {"convert-im6.q16", "-version"},
     {"convert-im6.q16", GifPathMark, "-depth", "8", "rgb:-"}},
};

// Each probe runs only once per process; its result is kept in a static map under the decoder's
// name.
bool IsInstalled(const ExternalDecoder& decoder) {
  static std::map<std::string, bool> installed;
  const auto known = installed.find(decoder.name);
  if (known != installed.end()) return known->second;
  return installed[decoder.name] = RunCommand(decoder.probe, "/").exitStatus == 0;
}

// The picture as Pillow reads it, with the library's palette rule applied;
// false when Pillow refuses the file.
bool ReadWithPillow(const std::filesystem::path& bmp, int& width, int& height, std::string& rgb) {
  // The script runs with "/" as its working folder; status 3 means Pillow refused the file, and
  // any other status but 0 is a failure. Its output is the size as "width height" on the first
  // line, followed by the RGB bytes.
  const ProcessResult result = RunCommand(
      {SystemPython, std::string(TESTS_DIR) + "/pillow_bmp_rgb.py", bmp.string()}, "/");
  if (result.exitStatus == 3) return false;
  EXPECT_EQ(result.exitStatus, 0) << "Pillow failed on " << bmp;
  const size_t lineEnd = result.output.find('\n');
  if (lineEnd == std::string::npos || std::sscanf(result.output.c_str(), "%d %d", &width, &height) != 2) {
    ADD_FAILURE() << "no size from Pillow for " << bmp;
    return false;
  }
  rgb = result.output.substr(lineEnd + 1);
  return true;
}

// Expands each index through the GIF's palette into three bytes; at() throws on an index beyond
// the palette instead of reading past it.
std::string GifRgb(const DecodedGif& gif) {
  std::string rgb;
  for (uint8_t index : gif.indices) {
    const Rgb& colour = gif.palette.at(index);
    rgb += {static_cast<char>(colour.red), static_cast<char>(colour.green), static_cast<char>(colour.blue)};
  }
  return rgb;
}

// Counts the whole pixels that differ over the common length, then adds the pixels one string has
// beyond the other: 6 bytes against 9, with the first pixel changed, gives 1 + 1 = 2.
size_t DifferentPixels(const std::string& a, const std::string& b) {
  size_t count = 0;
  for (size_t i = 0; i + 2 < std::min(a.size(), b.size()); i += 3) count += a.compare(i, 3, b, i, 3) != 0;
  return count + (std::max(a.size(), b.size()) - std::min(a.size(), b.size())) / 3;
}

// Indices from ReadReferenceBmp are masked below 2^bits, and the palette holds 2^bits entries, so
// operator[] stays in range.
std::string ExpectedRgb(const IndexedImage& image) {
  std::string rgb;
  for (uint8_t index : image.indices) {
    const Rgb& colour = image.palette[index];
    rgb += {static_cast<char>(colour.red), static_cast<char>(colour.green), static_cast<char>(colour.blue)};
  }
  return rgb;
}

// Write function for ZelConvertBmpTo: the user pointer is the std::vector, and each call appends
// its bytes to it.
int ZELLIB_CALL AppendBytes(void* vector, const unsigned char* bytes, size_t count) {
  auto& gathered = *static_cast<std::vector<uint8_t>*>(vector);
  gathered.insert(gathered.end(), bytes, bytes + count);
  return 0;
}

class Corpus : public testing::TestWithParam<std::string> {};

// Runs ZELCONV first, then collects the name of every file left in its working folder for the
// checks below.
TEST_P(Corpus, ConvertsOrFailsCleanly) {
  const std::string& name = GetParam();
  const std::filesystem::path input = CorpusFolder / name;
  TempFolder folder;
  const ProcessResult result = RunConverter({input.string(), "out.gif"}, folder.path());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    left.push_back(entry.path().filename().string());
  }

  // The library's reader on the file's bytes in memory: the same GIF. (It
  // reads more kinds than ZELCONV converts; what it makes of each file of the
  // suite is the reader's own table.)
  const std::vector<uint8_t> bmp = ReadFileBytes(input);
  unsigned char* gifBytes = nullptr;
  size_t gifSize = 0;
  // The library's buffer is copied into a vector before ZelFreeGif releases it.
  const ZelStatus inMemory = ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &gifBytes, &gifSize);
  const std::vector<uint8_t> gifInMemory(gifBytes, gifBytes + gifSize);
  ZelFreeGif(gifBytes);
  // Through a write function and into a file: the same status, the same bytes.
  ZelConvertOptions options;
  // The GIF options are set to all zeros for this call; its status and bytes must still match
  // those of the call made with no options.
  ZelInitConvertOptions(&options);
  options.gif = ZelGifOptions{0, 0, 0, 0};
  std::vector<uint8_t> streamed;
  EXPECT_EQ(ZelConvertBmpTo(bmp.data(), bmp.size(), &options, AppendBytes, &streamed, nullptr), inMemory);
  TempFolder libraryFolder;
  const std::string libraryFile = (libraryFolder / "library.gif").string();
  EXPECT_EQ(ZelConvertBmpToFile(bmp.data(), bmp.size(), libraryFile.c_str(), nullptr), inMemory);
  // Bytes are compared only when the conversion succeeded; on a failure, only the statuses must
  // agree.
  if (inMemory == ZelOk) {
    EXPECT_TRUE(streamed == gifInMemory) << "through a write function and in memory differ";
    EXPECT_TRUE(ReadFileBytes(libraryFile) == gifInMemory) << "to a file and in memory differ";
  }

  // A file in the error table must print the banner and the framed error text, end with status 1
  // and leave the folder empty.
  const auto error = ExpectedErrors.find(name);
  if (error != ExpectedErrors.end()) {
    char line[256];
    std::snprintf(line, sizeof line, ErrorFrameText, error->second);
    EXPECT_EQ(result.output, BannerText + std::string(line));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(left.empty());
    return;
  }
  // Every other file must convert, leave only out.gif, and match the library's in-memory GIF byte
  // for byte.
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(left, std::vector<std::string>{"out.gif"});
  EXPECT_EQ(inMemory, ZelOk);
  EXPECT_TRUE(gifInMemory == ReadFileBytes(folder / "out.gif")) << "in memory and by ZELCONV differ";
  const DecodedGif gif = DecodeGif(folder / "out.gif");
  ASSERT_TRUE(gif.ok) << gif.error;
  int width = 0, height = 0;
  std::string rgb;
  // Whether Pillow refuses the file must match PillowRefuses; for refused files, the reference
  // reader supplies the palette, indices, size and RGB instead.
  const bool pillowReads = ReadWithPillow(input, width, height, rgb);
  EXPECT_EQ(pillowReads, PillowRefuses.count(name) == 0) << "Pillow reads or refuses " << name;
  if (!pillowReads) {
    const IndexedImage expected = ReadReferenceBmp(ReadFileBytes(input));
    EXPECT_EQ(gif.palette, expected.palette);
    EXPECT_EQ(gif.indices, expected.indices);
    width = expected.width, height = expected.height;
    rgb = ExpectedRgb(expected);
  }
  EXPECT_EQ(gif.width, width);
  EXPECT_EQ(gif.height, height);
  const std::string gifRgb = GifRgb(gif);
  // EXPECT_TRUE keeps the long byte strings out of the failure message, which reports the count of
  // differing pixels and which reading was used.
  EXPECT_TRUE(gifRgb == rgb) << name << ": " << DifferentPixels(gifRgb, rgb) << " of "
                             << width * height << " pixels differ from "
                             << (pillowReads ? "Pillow's reading" : "the test's reading");

  for (const ExternalDecoder& decoder : ExternalDecoders) {
    if (!IsInstalled(decoder)) continue;
    std::vector<std::string> command = decoder.command;
    // The mark is replaced by the GIF's path before the command is run in the test folder.
    std::replace(command.begin(), command.end(), std::string(GifPathMark), (folder / "out.gif").string());
    const ProcessResult decoded = RunCommand(command, folder.path());
    EXPECT_EQ(decoded.exitStatus, 0) << decoder.name;
    EXPECT_TRUE(decoded.output == rgb) << decoder.name << " reads other colours";
  }
}

// Test names are the file names with every byte that is not a letter or digit turned into '_':
// "g/pal8.bmp" becomes "g_pal8_bmp". The unsigned char cast keeps isalnum defined for bytes above
// 127.
INSTANTIATE_TEST_SUITE_P(BmpSuite, Corpus, testing::ValuesIn(CorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });
// Lets the suite have no instances when the corpus folder is missing.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// Returns at the first decoder that is not installed, passing its name to MissingChecker.
TEST(Corpus, ExternalDecodersAreInstalled) {
  for (const ExternalDecoder& decoder : ExternalDecoders) {
    if (!IsInstalled(decoder)) return MissingChecker(decoder.name);
  }
}

TEST(Corpus, IsPresent) {
  // The count catches a corpus that has lost or gained files.
  EXPECT_EQ(CorpusFiles().size(), CorpusFileCount) << "BMP files in " << CorpusFolder;
  // Every file named in the error table exists, so the table cannot go stale.
  for (const auto& [name, text] : ExpectedErrors) {
    EXPECT_TRUE(std::filesystem::exists(CorpusFolder / name)) << name;
  }
}

}  // namespace
