// The Zel interface: the same bytes as the original exports, every failure a
// status (nothing printed, nothing left behind), sizes checked before any
// read, and calls from many threads at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace {

// A copy of bytes in a heap block of exactly that size, so that a read past
// its end shows under AddressSanitizer.
struct ExactBlock {
  // Copies the first min(size, bytes.size()) bytes into a malloc block of exactly size bytes, or 1
  // byte when size is 0 so that malloc is never asked for zero. Bytes past the vector's end are
  // not written. For example, a 1064-byte header with size 1063 copies 1063 bytes, and reading
  // byte 1063 then lands outside the block.
  explicit ExactBlock(const std::vector<uint8_t>& bytes, size_t size)
      : data(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size))), size(size) {
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(std::min(size, bytes.size())), data);
  }
  ~ExactBlock() { std::free(data); }
  // Copying is deleted so that two objects never free the same block.
  ExactBlock(const ExactBlock&) = delete;
  ExactBlock& operator=(const ExactBlock&) = delete;
  uint8_t* data;
  size_t size;
};

// The original export writes only to a path, so it is run in a temporary folder and the file is
// read back. Only transparency, the index and interlacing are passed, so exactPalette has no
// effect here. Every comparison in this file treats this result as the reference.
std::vector<uint8_t> LegacyGif(const Dib& dib, const ZelGifOptions& options) {
  TempFolder folder;
  const std::string path = (folder / "legacy.gif").string();
  ConvertBitmapToGIFEx2(path.c_str(), dib.header.data(), dib.pixels.data(), options.transparency,
                        options.transparentIndex, options.interlaced);
  return ReadFileBytes(path);
}

// bytes and size start non-null and nonzero so that a failing call is seen to reset them: after a
// failure both must come back as null and 0. ZelFreeGif runs on both paths, with null after a
// failure.
ZelStatus EncodeInMemory(const Dib& dib, const ZelGifOptions* options, std::vector<uint8_t>& gif) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(1);
  size_t size = 1;
  const ZelStatus status = ZelEncodeGif(dib.header.data(), dib.header.size(), dib.pixels.data(),
                                        dib.pixels.size(), options, &bytes, &size);
  if (status == ZelOk) {
    gif.assign(bytes, bytes + size);
  } else {
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
  }
  ZelFreeGif(bytes);
  return status;
}

// A status other than ZelOk is recorded as an expectation failure, and whatever the file then
// holds is still returned for comparison.
std::vector<uint8_t> WriteToFile(const Dib& dib, const ZelGifOptions& options) {
  TempFolder folder;
  const std::string path = (folder / "zel.gif").string();
  EXPECT_EQ(ZelWriteGifFile(path.c_str(), dib.header.data(), dib.header.size(), dib.pixels.data(),
                            dib.pixels.size(), &options),
            ZelOk);
  return ReadFileBytes(path);
}

// Three depths, three seeds and four option sets give the 36 images, each encoded in memory and to
// a file and compared with the original export. Image size grows with the seed: seed 1 gives
// 104×44 and seed 3 gives 298×126.
TEST(ReentrantApi, SameBytesAsTheOriginalExport) {
  int compared = 0;
  for (const int bits : {1, 4, 8}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const IndexedImage image = RandomImage(static_cast<int>(7 + 97 * seed), static_cast<int>(3 + 41 * seed), bits, seed + bits);
      const Dib dib = MakeDib(image);
      // Fields are in the order transparency, transparentIndex, interlaced, exactPalette, as
      // LegacyGif reads them. The last set passes transparency -1, which must give the export's
      // bytes too.
      for (const ZelGifOptions options : {ZelGifOptions{0, 0, 0, 0}, ZelGifOptions{1, 1, 0, 0},
                                          ZelGifOptions{0, 1, 1, 0}, ZelGifOptions{-1, 0, 1, 0}}) {
        const std::vector<uint8_t> legacy = LegacyGif(dib, options);
        std::vector<uint8_t> inMemory;
        ASSERT_EQ(EncodeInMemory(dib, &options, inMemory), ZelOk);
        EXPECT_EQ(inMemory, legacy) << bits << " bits, seed " << seed;
        EXPECT_EQ(WriteToFile(dib, options), legacy) << bits << " bits, seed " << seed;
        ++compared;
      }
    }
  }
  // A null options pointer is all zero.
  const Dib dib = MakeDib(RandomImage(50, 40, 4, 9));
  std::vector<uint8_t> plain;
  ASSERT_EQ(EncodeInMemory(dib, nullptr, plain), ZelOk);
  EXPECT_EQ(plain, LegacyGif(dib, {0, 0, 0, 0}));
  // Checking the count catches a loop that silently ran fewer cases.
  EXPECT_EQ(compared, 36);
}

TEST(ReentrantApi, ExactPaletteChangesOnlyTheColourTable) {
  for (const int bits : {1, 4, 8}) {
    Dib dib = MakeDib(RandomImage(30, 20, bits, 40 + bits));
    const int colourCount = 1 << bits;
    // The DIB palette starts at header byte 40, with four bytes per entry in blue, green, red
    // order. Green is 0x0E for every entry.
    for (int i = 0; i < colourCount; ++i) {  // values the nibble rule would change
      dib.header[40 + 4 * i] = static_cast<uint8_t>(0x3A + (i & 0x7F));
      dib.header[41 + 4 * i] = 0x0E;
      dib.header[42 + 4 * i] = static_cast<uint8_t>(0x80 | (i & 0x7F));
    }
    const std::vector<uint8_t> legacy = LegacyGif(dib, {1, 0, 1, 0});
    std::vector<uint8_t> exact;
    const ZelGifOptions options{1, 0, 1, 1};
    ASSERT_EQ(EncodeInMemory(dib, &options, exact), ZelOk);
    ASSERT_EQ(exact.size(), legacy.size());
    for (int i = 0; i < colourCount; ++i) {
      // A GIF's global colour table starts at byte 13, after the 6-byte signature and 7-byte
      // screen descriptor, as RGB triples. So red i sits at 13+3i and comes from DIB byte 42+4i.
      EXPECT_EQ(exact[13 + 3 * i], dib.header[42 + 4 * i]) << "red " << i;
      EXPECT_EQ(exact[14 + 3 * i], dib.header[41 + 4 * i]) << "green " << i;
      EXPECT_EQ(exact[15 + 3 * i], dib.header[40 + 4 * i]) << "blue " << i;
    }
    // Shows that the test data reaches the case where the two palettes differ, so the equalities
    // above are not trivial.
    EXPECT_NE(legacy[14], 0x0E) << "the original export applies the rule";
    // Everything outside the table must match the export. With 4 bits there are 16 entries, so
    // tableEnd is 13+48 = 61.
    const size_t tableEnd = 13 + 3 * static_cast<size_t>(colourCount);
    EXPECT_TRUE(std::equal(exact.begin(), exact.begin() + 13, legacy.begin()));
    EXPECT_TRUE(std::equal(exact.begin() + static_cast<long>(tableEnd), exact.end(),
                           legacy.begin() + static_cast<long>(tableEnd)));
    EXPECT_EQ(WriteToFile(dib, options), exact);
  }
}

// A DIB with one change, and sizes that may be one short.
struct StatusCase {
  const char* name;
  int bits;
  size_t offset;                   // header field to change, or 0
  std::vector<uint8_t> value;
  ZelGifOptions options;
  // These are added to the true sizes when the ExactBlocks are built. A negative change makes the
  // block shorter than the data claims, so any read past it shows under AddressSanitizer.
  long headerSizeChange, pixelSizeChange;
  ZelStatus expected;
};
// gtest calls this to print a parameter, so failures show the case's name rather than its raw
// bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// Little-endian, as BMP fields are stored: -11 becomes F5 FF FF FF.
std::vector<uint8_t> Le32(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

class StatusOfBitmap : public testing::TestWithParam<StatusCase> {};

// In the child, stderr is pointed at stdout, so text the library prints on either stream ends up
// in result.output, which must stay empty. The exit status carries the status only when the
// in-memory and file calls agree and a failed call reset its outputs; otherwise the child exits
// with 100.
TEST_P(StatusOfBitmap, IsReportedWithoutOutputOrFile) {
  const StatusCase& c = GetParam();
  Dib dib = MakeDib(RandomImage(13, 11, c.bits, 5));
  std::copy(c.value.begin(), c.value.end(), dib.header.begin() + static_cast<long>(c.offset));
  const ExactBlock header(dib.header, dib.header.size() + c.headerSizeChange);
  const ExactBlock pixels(dib.pixels, dib.pixels.size() + c.pixelSizeChange);
  TempFolder folder;
  const std::string path = (folder / "out.gif").string();
  const ProcessResult result = RunInChild([&] {
    dup2(STDOUT_FILENO, STDERR_FILENO);
    unsigned char* bytes = nullptr;
    size_t size = 0;
    const ZelStatus inMemory =
        ZelEncodeGif(header.data, header.size, pixels.data, pixels.size, &c.options, &bytes, &size);
    const ZelStatus toFile =
        ZelWriteGifFile(path.c_str(), header.data, header.size, pixels.data, pixels.size, &c.options);
    const bool cleared = bytes == nullptr && size == 0;
    ZelFreeGif(bytes);
    _exit(inMemory == toFile && (cleared || inMemory == ZelOk) ? inMemory : 100);
  });
  EXPECT_EQ(result.exitStatus, c.expected) << ZelStatusText(c.expected);
  EXPECT_EQ(result.output, "");
  // A path that exists after a failure would mean the failing ZelWriteGifFile left a file behind.
  EXPECT_EQ(std::filesystem::exists(path), c.expected == ZelOk);
}

// Offsets follow the 40-byte BMP info header: 4 is width, 8 is height and 14 is bit count. A
// negative height means rows stored top-down. 70000 is above the GIF limit of 65535. With 4 bits
// there are 16 colours, so 16 is out of range. The 1-bit table is 2×4 = 8 bytes, so -8 removes it.
// A 4-bit header is 40+64 = 104 bytes, so -65 leaves 39. A height of 12 against 11 stored rows
// leaves the pixels one row short.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, StatusOfBitmap,
    testing::Values(
        StatusCase{"Accepted", 8, 0, {}, {1, 255, 0, 0}, 0, 0, ZelOk},
        StatusCase{"LargerSizesAreFine", 4, 0, {}, {1, 15, 1, 1}, 100, 7, ZelOk},
        StatusCase{"TwentyFourBits", 8, 14, {24, 0}, {}, 0, 0, ZelUnsupportedBitmap},
        StatusCase{"WidthZero", 8, 4, Le32(0), {}, 0, 0, ZelUnsupportedBitmap},
        StatusCase{"Height70000", 1, 8, Le32(70000), {}, 0, 0, ZelUnsupportedBitmap},
        StatusCase{"TopDown", 4, 8, Le32(-11), {}, 0, 0, ZelUnsupportedBitmap},
        StatusCase{"IndexSixteenOnFourBits", 4, 0, {}, {1, 16, 0, 0}, 0, 0, ZelBadTransparentIndex},
        StatusCase{"IndexMinusOne", 8, 0, {}, {1, -1, 0, 0}, 0, 0, ZelBadTransparentIndex},
        StatusCase{"IndexNotReadWithoutTransparency", 1, 0, {}, {0, 99, 0, 0}, 0, 0, ZelOk},
        StatusCase{"HeaderOneByteShort", 8, 0, {}, {}, -1, 0, ZelTruncatedBitmap},
        StatusCase{"HeaderWithoutTable", 1, 0, {}, {}, -8, 0, ZelTruncatedBitmap},
        StatusCase{"HeaderUnder40Bytes", 4, 0, {}, {}, -64 - 1, 0, ZelTruncatedBitmap},
        StatusCase{"PixelsOneByteShort", 1, 0, {}, {}, 0, -1, ZelTruncatedBitmap},
        StatusCase{"RowsOfAnotherHeight", 8, 8, Le32(12), {}, 0, 0, ZelTruncatedBitmap}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// x.gif is relative, so it would land in the current directory; it must not appear there.
TEST(ReentrantApi, NullBitmapsAreUnsupportedAndNullOutputsInvalid) {
  const Dib dib = MakeDib(RandomImage(4, 4, 8, 6));
  unsigned char* bytes = nullptr;
  size_t size = 0;
  const auto h = dib.header.data();
  const auto p = dib.pixels.data();
  const size_t hs = dib.header.size(), ps = dib.pixels.size();
  EXPECT_EQ(ZelEncodeGif(nullptr, hs, p, ps, nullptr, &bytes, &size), ZelUnsupportedBitmap);
  EXPECT_EQ(ZelEncodeGif(h, hs, nullptr, ps, nullptr, &bytes, &size), ZelUnsupportedBitmap);
  EXPECT_EQ(ZelEncodeGif(h, hs, p, ps, nullptr, nullptr, &size), ZelInvalidArgument);
  EXPECT_EQ(ZelEncodeGif(h, hs, p, ps, nullptr, &bytes, nullptr), ZelInvalidArgument);
  EXPECT_EQ(ZelWriteGifFile(nullptr, h, hs, p, ps, nullptr), ZelInvalidArgument);
  EXPECT_EQ(ZelWriteGifFile("x.gif", nullptr, hs, p, ps, nullptr), ZelUnsupportedBitmap);
  EXPECT_FALSE(std::filesystem::exists("x.gif"));
}

// The 22 named statuses and the out-of-range 99 must give 23 distinct texts, so an unknown value
// gets a text of its own.
TEST(ReentrantApi, EveryStatusHasItsOwnText) {
  std::set<std::string> texts;
  const int statuses[] = {ZelOk, ZelUnsupportedBitmap, ZelCannotOpenOutput, ZelWriteFailed,
                          ZelOutOfMemory, ZelBadTransparentIndex, ZelTruncatedBitmap, ZelNotABitmap,
                          ZelDamagedBitmap, ZelCompressedBitmap, ZelUnsupportedDepth, ZelTooLargeForGif,
                          ZelCannotOpenBitmap, ZelEmbeddedImageUnsupported, ZelBadOptions,
                          ZelIndexWithoutPalette, ZelInvalidArgument, ZelCancelled, ZelFrameSizeMismatch,
                          ZelNoFrames, ZelFrameTooLarge, ZelOutputIsInput};
  for (const int status : statuses) texts.insert(ZelStatusText(static_cast<ZelStatus>(status)));
  texts.insert(ZelStatusText(static_cast<ZelStatus>(99)));
  EXPECT_EQ(texts.size(), std::size(statuses) + 1);
}

class OutputFailure : public testing::Test {
 protected:
  ZelStatus Write(const std::filesystem::path& path) {
    return ZelWriteGifFile(path.c_str(), dib_.header.data(), dib_.header.size(), dib_.pixels.data(),
                           dib_.pixels.size(), nullptr);
  }
  // Lists direct entries by name only, sorted, to show that no temporary file is left beside the
  // output.
  std::vector<std::string> FolderListing() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  const Dib dib_ = MakeDib(RandomImage(400, 300, 8, 7));
  TempFolder folder_;
};

TEST_F(OutputFailure, MissingFolderOrAFolderCannotBeOpened) {
  EXPECT_EQ(Write(folder_ / "missing" / "out.gif"), ZelCannotOpenOutput);
  EXPECT_EQ(Write(folder_.path()), ZelCannotOpenOutput);
  EXPECT_TRUE(FolderListing().empty());
}

// Every write to /dev/full fails with ENOSPC on Linux. The link must survive, with nothing else
// beside it.
TEST_F(OutputFailure, FullDeviceIsWrittenInPlaceAndFails) {
  std::filesystem::create_symlink("/dev/full", folder_ / "full.gif");
  EXPECT_EQ(Write(folder_ / "full.gif"), ZelWriteFailed);
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"full.gif"});
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "full.gif"));
}

// The limit is set in a child because setrlimit affects the whole process. SIGXFSZ is ignored so
// that going over the limit makes the write fail instead of killing the process.
TEST_F(OutputFailure, FileSizeLimitLeavesTheOldFileAndNothingNew) {
  const std::vector<uint8_t> old(1000, 0x5A);
  WriteFileBytes(folder_ / "out.gif", old);
  const ProcessResult result = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(Write(folder_ / "out.gif"));
  });
  EXPECT_EQ(result.exitStatus, ZelWriteFailed);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(ReadFileBytes(folder_ / "out.gif"), old);
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"out.gif"});
}

// Folder permissions bind only a user without privileges: as root, the
// calls run as nobody.
void DropPrivileges() {
  // 65534 is used as nobody. Exit status 100 marks a failed drop.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
}

// An existing file we may write, in a folder where no new file can be made
// (read-only) or where another user's file cannot be replaced (sticky).
TEST_F(OutputFailure, FileThatCannotBeReplacedIsWrittenInPlace) {
  const std::vector<uint8_t> bmp = MakeBmpFile(RandomImage(30, 20, 4, 8));
  WriteFileBytes(folder_ / "in.bmp", bmp);
  std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(folder_ / "in.bmp", std::filesystem::perms(0644));
  // The folder mode is set after out.gif is made, so creating it still works. The child then
  // writes as nobody, through a DIB and then a BMP.
  for (const auto mode : {std::filesystem::perms(0555), std::filesystem::perms(01777)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::filesystem::path sub = folder_ / "sub";
    std::filesystem::create_directory(sub);
    WriteFileBytes(sub / "out.gif", std::vector<uint8_t>(100000, 7));
    std::filesystem::permissions(sub / "out.gif", std::filesystem::perms(0666));
    std::filesystem::permissions(sub, mode);
    const ProcessResult result = RunInChild([&] {
      DropPrivileges();
      // Exit codes 1, 2 and 3 tell which step failed. The DIB's GIF is read before the BMP
      // conversion writes over the same file.
      if (Write(sub / "out.gif") != ZelOk) _exit(1);
      const std::vector<uint8_t> fromDib = ReadFileBytes(sub / "out.gif");
      if (ZelConvertBmpFile((folder_ / "in.bmp").c_str(), (sub / "out.gif").c_str(), nullptr) != ZelOk) _exit(2);
      _exit(fromDib == LegacyGif(dib_, {0, 0, 0, 0}) ? 0 : 3);
    });
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::vector<uint8_t> fromBmp;
    unsigned char* bytes = nullptr;
    size_t size = 0;
    // The file must now hold the BMP conversion, because it was written second.
    ASSERT_EQ(ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &bytes, &size), ZelOk);
    EXPECT_EQ(ReadFileBytes(sub / "out.gif"), std::vector<uint8_t>(bytes, bytes + size));
    ZelFreeGif(bytes);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sub)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"out.gif"});
    // Restoring a writable mode lets remove_all delete the folder for the next mode.
    std::filesystem::permissions(sub, std::filesystem::perms(0755));
    std::filesystem::remove_all(sub);
  }
}

TEST_F(OutputFailure, ReplacesAnExistingFileOnlyWhenComplete) {
  // The old file is larger than the new GIF is expected to be, so any leftover tail would make the
  // comparison fail.
  WriteFileBytes(folder_ / "out.gif", std::vector<uint8_t>(200000, 1));
  EXPECT_EQ(Write(folder_ / "out.gif"), ZelOk);
  EXPECT_EQ(ReadFileBytes(folder_ / "out.gif"), LegacyGif(dib_, {0, 0, 0, 0}));
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"out.gif"});
}

TEST(ReentrantApi, ThreadsConvertingAtOnceGiveTheSerialResults) {
  constexpr int ThreadCount = 6;
  // Three inputs, each converted by two threads with their own options.
  const std::vector<Dib> dibs = {MakeDib(RandomImage(300, 200, 8, 60)),
                                 MakeDib(RandomImage(350, 120, 4, 61)),
                                 MakeDib(RandomImage(500, 90, 1, 62))};
  // Consecutive threads share dibs[i/2] but differ in options: transparency alternates, and
  // threads 0 and 3 interlace.
  const auto optionsOf = [](int thread) { return ZelGifOptions{thread % 2, 1, thread % 3 == 0, 0}; };
  std::vector<std::vector<uint8_t>> serial;
  // Reference results come from the original export, run serially before any thread starts.
  for (int i = 0; i < ThreadCount; ++i) serial.push_back(LegacyGif(dibs[i / 2], optionsOf(i)));

  TempFolder folder;
  // Each thread increments only its own element, so the counts need no lock.
  std::vector<int> mismatches(ThreadCount, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < ThreadCount; ++i) {
    threads.emplace_back([&, i] {
      const Dib& dib = dibs[static_cast<size_t>(i / 2)];
      const ZelGifOptions options = optionsOf(i);
      // Each thread writes its own file, so file writes never collide.
      const std::string path = (folder / ("t" + std::to_string(i) + ".gif")).string();
      for (int round = 0; round < 5; ++round) {
        unsigned char* bytes = nullptr;
        size_t size = 0;
        if (ZelEncodeGif(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(),
                         &options, &bytes, &size) != ZelOk ||
            std::vector<uint8_t>(bytes, bytes + size) != serial[static_cast<size_t>(i)]) {
          ++mismatches[static_cast<size_t>(i)];
        }
        ZelFreeGif(bytes);
        if (ZelWriteGifFile(path.c_str(), dib.header.data(), dib.header.size(), dib.pixels.data(),
                            dib.pixels.size(), &options) != ZelOk) {
          ++mismatches[static_cast<size_t>(i)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < ThreadCount; ++i) {
    EXPECT_EQ(mismatches[static_cast<size_t>(i)], 0) << "thread " << i;
    // The file left by the last round must match the serial result.
    EXPECT_EQ(ReadFileBytes(folder / ("t" + std::to_string(i) + ".gif")), serial[static_cast<size_t>(i)]);
  }
}

}  // namespace
