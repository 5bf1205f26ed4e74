// Files made to hurt the reader: headers that promise more or fewer bytes
// than the stream holds, read from a pipe or from the file being written,
// and JPEG or PNG streams that fail part way or hold work the rows do not
// need. Each case once overran a block (shown under AddressSanitizer), took
// memory by what the headers claimed, or took time far beyond the file's
// size.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef ZELLIB_HAVE_JPEG
#include <jpeglib.h>
#endif
#ifdef ZELLIB_HAVE_PNG
#include <png.h>
#include <zlib.h>
#endif

#include "bitmap_to_gif.h"
#include "reading/input_file.h"
#include "test_support.h"

#if defined(ZELLIB_HAVE_PNG) && defined(ZELLIB_COUNTS_PNG_STARTS)
// The library's calls to libpng's constructor pass through here (the test
// is linked with --wrap): each is a decoding started from the stream's start.
namespace {
int pngDecodersStarted = 0;
}
extern "C" png_structp __real_png_create_read_struct(png_const_charp, png_voidp, png_error_ptr, png_error_ptr);
extern "C" png_structp __wrap_png_create_read_struct(png_const_charp version, png_voidp context,
                                                     png_error_ptr fail, png_error_ptr warn) {
  ++pngDecodersStarted;
  return __real_png_create_read_struct(version, context, fail, warn);
}
#endif

namespace {

// A pipe holding bytes, its writing end closed: read through /dev/fd/N as a
// caller would read standard input. bytes must fit the pipe's buffer, made
// 1 MiB where the system allows.
class FilledPipe {
 public:
  explicit FilledPipe(const std::vector<uint8_t>& bytes) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    reader_ = ends[0];
    const int room = fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    if (bytes.size() > static_cast<size_t>(room > 0 ? room : 65536)) throw std::runtime_error("pipe too small");
    const ssize_t written = write(ends[1], bytes.data(), bytes.size());
    close(ends[1]);
    if (written != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("pipe write failed");
  }
  ~FilledPipe() { close(reader_); }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  std::string path() const { return "/dev/fd/" + std::to_string(reader_); }

 private:
  int reader_;
};

// A 1 x 1 24-bit picture with the 12-byte OS/2 header: the picture ends at
// byte 30, before the 54 bytes the reader looks at to learn that, and junk
// follows it.
std::vector<uint8_t> ShortHeaderFile(size_t junkBytes) {
  std::vector<uint8_t> file = {'B', 'M'};
  PutUint32(file, 0);   // bfSize, unused
  PutUint32(file, 0);   // reserved
  PutUint32(file, 26);  // bfOffBits
  PutUint32(file, 12);  // bcSize
  PutUint16(file, 1);   // width
  PutUint16(file, 1);   // height
  PutUint16(file, 1);   // planes
  PutUint16(file, 24);  // bits per pixel
  file.insert(file.end(), {0x30, 0x20, 0x10, 0x00});  // blue, green, red, padding
  for (size_t i = 0; i < junkBytes; ++i) file.push_back(static_cast<uint8_t>(0xA5 ^ i));
  return file;
}

// A BMP file that arrives through a pipe, read into memory.
class StreamedFile : public testing::Test {
 protected:
  // Converts the BMP through the library from a pipe; the GIF lands at gifPath().
  ZelStatus Convert(const std::vector<uint8_t>& bmp) {
    const FilledPipe pipe(bmp);
    return ZelConvertBmpFile(pipe.path().c_str(), gifPath().c_str(), nullptr);
  }
  std::string gifPath() const { return (folder_ / "picture.gif").string(); }
  TempFolder folder_;
};

// The block that holds the file is never smaller than the headers copied
// into it, and nothing past the picture is read into it.
TEST_F(StreamedFile, PictureEndingInsideTheHeadersReadsOnlyThePicture) {
  for (size_t junk : {size_t{0}, size_t{1}, size_t{24}, size_t{4096}}) {
    SCOPED_TRACE(junk);
    ASSERT_EQ(Convert(ShortHeaderFile(junk)), ZelOk);
    const DecodedGif gif = DecodeGif(gifPath());
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.indices.size(), 1u);
    EXPECT_EQ(gif.palette.at(gif.indices[0]), (Rgb{0x10, 0x20, 0x30}));
  }
}

// A file of several times the first block read grows its block and arrives
// whole: the same GIF as from the same bytes in memory.
TEST_F(StreamedFile, FileLargerThanTheFirstBlockArrivesWhole) {
  const std::vector<uint8_t> bmp = MakeBmpFile(RandomImage(640, 400, 8, 77));
  ASSERT_GT(bmp.size(), size_t{200000});
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  ASSERT_EQ(ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &gif, &gifSize), ZelOk);
  const std::vector<uint8_t> fromMemory(gif, gif + gifSize);
  ZelFreeGif(gif);
  ASSERT_EQ(Convert(bmp), ZelOk);
  EXPECT_EQ(ReadFileBytes(gifPath()), fromMemory);
}

// Memory follows the bytes that arrive, not the 4 GiB the headers claim: in
// a child whose address space may grow by 256 MiB only, the few bytes are
// read. A sanitizer's shadow memory cannot live under such a limit, nor can
// the emulator that runs the 32-bit build.
TEST_F(StreamedFile, HugeClaimTakesMemoryByTheBytesPresent) {
#if defined(ZELLIB_SANITIZED) || defined(ZELLIB_EMULATED)
  GTEST_SKIP() << "the address space cannot be limited here";
#endif
  const std::vector<uint8_t> bmp = HugeClaimFile();
  const std::string path = gifPath();
  const ProcessResult result = RunInChild([&] {
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(2);
    std::fclose(statm);
    const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    const struct rlimit limit = {bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    InputFile input;
    const FilledPipe pipe(bmp);
    const ZelStatus status = OpenInputFile(pipe.path().c_str(), path.c_str(), input);
    std::printf("%s, %zu bytes", ZelStatusText(status), input.size);
    const bool allRead = status == ZelOk && !input.mapped && input.size == bmp.size() &&
                         std::equal(bmp.begin(), bmp.end(), input.bytes);
    CloseInputFile(input);
    _exit(allRead ? 0 : 1);
  });
  EXPECT_EQ(result.exitStatus, 0) << result.output;
}

// A read that fails is not taken for the end of the file, which would
// convert what came before it as a file cut short. A folder opens on Linux
// and fails to read.
TEST(ReadError, IsCannotOpenBitmap) {
  TempFolder folder;
  EXPECT_EQ(ZelConvertBmpFile(folder.path().c_str(), (folder / "out.gif").c_str(), nullptr), ZelCannotOpenBitmap);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.gif"));
}


#if defined(ZELLIB_HAVE_JPEG) || defined(ZELLIB_HAVE_PNG)

constexpr uint32_t BiJpeg = 4, BiPng = 5;

// A JPEG or PNG stream as the pixels of a BMP with a 40-byte header.
std::vector<uint8_t> BmpHolding(const std::vector<uint8_t>& stream, uint32_t compression, uint32_t width,
                                uint32_t height) {
  std::vector<uint8_t> file = {'B', 'M'};
  PutUint32(file, static_cast<uint32_t>(54 + stream.size()));
  PutUint32(file, 0);
  PutUint32(file, 54);  // bfOffBits
  PutUint32(file, 40);
  PutUint32(file, width);
  PutUint32(file, height);
  PutUint16(file, 1);
  PutUint16(file, 0);   // bits per pixel: the stream's
  PutUint32(file, compression);
  PutUint32(file, static_cast<uint32_t>(stream.size()));
  for (int field = 0; field < 4; ++field) PutUint32(file, 0);
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

#endif

#ifdef ZELLIB_HAVE_JPEG

// A progressive grey JPEG of size x size pixels, its last scan repeated
// extraScans times more (libjpeg reads a repeated scan with a warning).
std::vector<uint8_t> ProgressiveJpeg(int size, int extraScans) {
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* bytes = nullptr;
  unsigned long byteCount = 0;
  jpeg_mem_dest(&encoder, &bytes, &byteCount);
  encoder.image_width = static_cast<JDIMENSION>(size);
  encoder.image_height = static_cast<JDIMENSION>(size);
  encoder.input_components = 1;
  encoder.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&encoder);
  jpeg_simple_progression(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(size));
  while (encoder.next_scanline < encoder.image_height) {
    for (int x = 0; x < size; ++x) row[static_cast<size_t>(x)] = static_cast<JSAMPLE>(x * 9 + encoder.next_scanline * 5);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&encoder, rows, 1);
  }
  jpeg_finish_compress(&encoder);
  std::vector<uint8_t> jpeg(bytes, bytes + byteCount);
  jpeg_destroy_compress(&encoder);
  std::free(bytes);
  // The last scan runs from its SOS marker to the EOI marker that ends the stream.
  const uint8_t sos[] = {0xFF, 0xDA};
  const auto lastScan = std::find_end(jpeg.begin(), jpeg.end(), std::begin(sos), std::end(sos));
  const std::vector<uint8_t> scan(lastScan, jpeg.end() - 2);
  for (int i = 0; i < extraScans; ++i) jpeg.insert(jpeg.end() - 2, scan.begin(), scan.end());
  return jpeg;
}

struct ScanCase {
  const char* name;
  int extraScans;
  ZelStatus status;
};
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class JpegScans : public testing::TestWithParam<ScanCase> {};

// Every scan passes over the whole picture: a few bytes each, thousands of
// them would cost minutes. A stream of more scans than any encoder writes
// is refused as damaged.
TEST_P(JpegScans, ManyScansAreRefused) {
  constexpr int Size = 16;
  const std::vector<uint8_t> bmp = BmpHolding(ProgressiveJpeg(Size, GetParam().extraScans), BiJpeg, Size, Size);
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  EXPECT_EQ(ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &gif, &gifSize), GetParam().status);
  ZelFreeGif(gif);
}

INSTANTIATE_TEST_SUITE_P(Counts, JpegScans,
                         testing::Values(ScanCase{"AsWritten", 0, ZelOk}, ScanCase{"EightyMore", 80, ZelOk},
                                         ScanCase{"TwoHundredMore", 200, ZelDamagedBitmap},
                                         ScanCase{"ThousandsMore", 5000, ZelDamagedBitmap}),
                         [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

#endif

#ifdef ZELLIB_HAVE_PNG

void PutBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBigEndian32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A grey PNG of 1 x height pixels whose compressed rows stop after the first
// rowsPresent: libpng fails on the next.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
  uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  packed.resize(packedSize);
  return packed;
}

// A grey PNG of 1 x height pixels whose compressed rows stop after the first
// rowsPresent (libpng fails on the next), with chunks before its pixels.
std::vector<uint8_t> PngCutAfter(uint32_t height, uint32_t rowsPresent,
                                 const std::vector<uint8_t>& chunksBeforePixels = {}) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian32(header, 1);
  PutBigEndian32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, no filter, not interlaced
  PutChunk(png, "IHDR", header);
  png.insert(png.end(), chunksBeforePixels.begin(), chunksBeforePixels.end());
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < rowsPresent; ++y) rows.insert(rows.end(), {0, static_cast<uint8_t>(y * 37)});
  PutChunk(png, "IDAT", Deflated(rows));
  PutChunk(png, "IEND", {});
  return png;
}

// 200 compressed text chunks of 7 KB that each inflate to 7.9 MB: the rows
// need none of them, and inflating them all took 13 s of processor time for
// a 4-pixel picture. In a child allowed 10 s, the picture converts.
TEST(PngInsideBmp, ChunksTheRowsDoNotNeedAreSkipped) {
  const std::vector<uint8_t> packedText = Deflated(std::vector<uint8_t>(7900000, 0));
  std::vector<uint8_t> chunks;
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> text = {'k', static_cast<uint8_t>('0' + i % 10), 0, 0};  // keyword, deflate
    text.insert(text.end(), packedText.begin(), packedText.end());
    PutChunk(chunks, "zTXt", text);
  }
  const std::vector<uint8_t> bmp = BmpHolding(PngCutAfter(4, 4, chunks), BiPng, 1, 4);
  const ProcessResult result = RunInChild([&] {
    constexpr rlim_t Seconds = 10;
    const struct rlimit limit = {Seconds, Seconds};
    if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(2);
    unsigned char* gif = nullptr;
    size_t gifSize = 0;
    const ZelStatus status = ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &gif, &gifSize);
    std::printf("%s", ZelStatusText(status));
    _exit(status == ZelOk ? 0 : 1);
  });
  EXPECT_EQ(result.exitStatus, 0) << result.output;
}

#endif

#if defined(ZELLIB_HAVE_PNG) && defined(ZELLIB_COUNTS_PNG_STARTS)


// A stream that fails half way is decoded from its start as many times
// whatever its height: the rows after the failure are not tried again.
TEST(DamagedPngInsideBmp, RestartsDoNotGrowWithTheRows) {
  std::vector<int> started;
  for (uint32_t height : {64u, 4000u}) {
    SCOPED_TRACE(height);
    const std::vector<uint8_t> bmp = BmpHolding(PngCutAfter(height, height / 2), BiPng, 1, height);
    pngDecodersStarted = 0;
    unsigned char* gif = nullptr;
    size_t gifSize = 0;
    EXPECT_EQ(ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &gif, &gifSize), ZelDamagedBitmap);
    EXPECT_EQ(gif, nullptr);
    started.push_back(pngDecodersStarted);
  }
  EXPECT_GT(started[0], 0);  // the count sees the library's decoders
  EXPECT_EQ(started[0], started[1]);
}

#endif

}  // namespace
