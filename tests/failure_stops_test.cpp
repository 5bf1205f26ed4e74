// Failures in the row path end the conversion at once with their own status,
// and leave nothing behind that changes the next conversion: a row function
// that fails, a write function that refuses, an allocation that is refused
// (the N-th of a conversion, for every N).
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "bitmap_to_gif.h"
#include "encoder_support.h"
#include "memory/allocation.h"
#include "test_support.h"
#include "writing/lzw_encoder.h"

namespace {

// ---- The encoder ------------------------------------------------------------

// Rows of indices that fail with failure at row call failAt (counting from 1;
// 0: never), and count the calls.
struct FailingRows {
  int width, height;
  std::vector<uint8_t> indices;
  int failAt = 0;
  ZelStatus failure = ZelOk;
  int calls = 0;
};

ZelStatus ReadFailingRow(void* context, int y, uint8_t*, const uint8_t** row) {
  auto& rows = *static_cast<FailingRows*>(context);
  if (++rows.calls == rows.failAt) return rows.failure;
  *row = &rows.indices[static_cast<size_t>(y) * static_cast<size_t>(rows.width)];
  return ZelOk;
}

FailingRows NoiseRows(int width, int height, int colours, uint32_t seed) {
  FailingRows rows{width, height, {}};
  for (int index : Noise(static_cast<size_t>(width) * static_cast<size_t>(height), colours, seed)) {
    rows.indices.push_back(static_cast<uint8_t>(index));
  }
  return rows;
}

// Counts the calls; refuses call refuseAt (from 1; 0: never) and every one after.
struct CountingWriter {
  int calls = 0;
  int refuseAt = 0;
  std::vector<uint8_t> bytes;
};

int ZELLIB_CALL CountWrite(void* context, const unsigned char* bytes, size_t count) {
  auto& writer = *static_cast<CountingWriter*>(context);
  if (++writer.calls >= writer.refuseAt && writer.refuseAt != 0) return 1;
  writer.bytes.insert(writer.bytes.end(), bytes, bytes + count);
  return 0;
}

ZelStatus Encode(EncoderState& state, FailingRows& rows, int minCodeSize, bool interlaced,
                 CountingWriter& writer) {
  const GifRows gifRows{rows.width, rows.height, minCodeSize, ReadFailingRow, nullptr, &rows};
  std::vector<uint8_t> buffer(SinkBufferSize);
  OutputSink sink = WriterSink(CountWrite, &writer, buffer.data());
  const ZelStatus status = EncodeImageData(state, gifRows, minCodeSize, interlaced, sink);
  FlushSink(sink);
  return status;
}

struct RowFailureCase {
  const char* name;
  int failAt;  // row call, from 1
  ZelStatus failure;
  bool interlaced;
};

void PrintTo(const RowFailureCase& c, std::ostream* os) { *os << c.name; }

class RowFailure : public testing::TestWithParam<RowFailureCase> {};

TEST_P(RowFailure, StopsTheEncoderAtThatRowAndLeavesItReady) {
  const RowFailureCase& c = GetParam();
  auto state = std::make_unique<EncoderState>();
  FailingRows failing = NoiseRows(97, 40, 16, 7);
  failing.failAt = c.failAt;
  failing.failure = c.failure;
  CountingWriter ignored;
  EXPECT_EQ(Encode(*state, failing, 4, c.interlaced, ignored), c.failure);
  EXPECT_EQ(failing.calls, c.failAt) << "no row is asked for after the one that failed";

  // The same state then encodes another picture as a fresh one does.
  FailingRows next = NoiseRows(61, 23, 256, 8);
  CountingWriter reused, fresh;
  ASSERT_EQ(Encode(*state, next, 8, c.interlaced, reused), ZelOk);
  ASSERT_EQ(Encode(*std::make_unique<EncoderState>(), next, 8, c.interlaced, fresh), ZelOk);
  EXPECT_EQ(reused.bytes, fresh.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowFailure,
    testing::Values(RowFailureCase{"First", 1, ZelDamagedBitmap, false},
                    RowFailureCase{"Middle", 20, ZelOutOfMemory, false},
                    RowFailureCase{"Last", 40, ZelDamagedBitmap, false},
                    RowFailureCase{"FirstPassInterlaced", 3, ZelOutOfMemory, true},
                    RowFailureCase{"LastPassInterlaced", 39, ZelDamagedBitmap, true}),
    [](const testing::TestParamInfo<RowFailureCase>& info) { return info.param.name; });

TEST(RefusedWrite, StopsTheEncoderWithinTheRowsOfOneBuffer) {
  // 8-bit noise: about a byte of image data per pixel, so that 64 KiB of
  // output, the first call, is handed over a fifth of the way down.
  auto state = std::make_unique<EncoderState>();
  for (const bool interlaced : {false, true}) {
    FailingRows rows = NoiseRows(1000, 300, 256, 9);
    CountingWriter writer;
    writer.refuseAt = 1;
    EXPECT_EQ(Encode(*state, rows, 8, interlaced, writer), ZelWriteFailed);
    EXPECT_EQ(writer.calls, 1);
    EXPECT_LT(rows.calls, 100) << "rows were still encoded after the refusal";

    FailingRows next = NoiseRows(50, 50, 256, 10);
    CountingWriter reused, fresh;
    ASSERT_EQ(Encode(*state, next, 8, interlaced, reused), ZelOk);
    ASSERT_EQ(Encode(*std::make_unique<EncoderState>(), next, 8, interlaced, fresh), ZelOk);
    EXPECT_EQ(reused.bytes, fresh.bytes);
  }
}

// ---- Whole conversions ------------------------------------------------------

// A 24-bit BMP of random colours: its palette is chosen and, when dithered,
// each interlaced pass maps the rows again.
std::vector<uint8_t> NoiseBmp(int width, int height, uint32_t seed) {
  const auto stride = static_cast<uint32_t>((width * 3 + 3) / 4 * 4);
  std::vector<uint8_t> file = {'B', 'M'};
  PutUint32(file, 54 + stride * static_cast<uint32_t>(height));
  PutUint32(file, 0);
  PutUint32(file, 54);
  PutUint32(file, 40);
  PutUint32(file, static_cast<uint32_t>(width));
  PutUint32(file, static_cast<uint32_t>(height));
  PutUint16(file, 1);
  PutUint16(file, 24);
  for (int i = 0; i < 6; ++i) PutUint32(file, 0);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (uint32_t at = 0; at < stride; ++at) file.push_back(at < static_cast<uint32_t>(width) * 3 ? random() : 0);
  }
  return file;
}

struct Conversion {
  const char* name;
  std::vector<uint8_t> bmp;
  bool interlaced;
  bool dither;
  bool inMemory;  // ZelConvertBmpEx, its bytes put in the writer; else ZelConvertBmpTo
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

ZelStatus ConvertTo(const Conversion& c, CountingWriter& writer) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif.interlaced = c.interlaced;
  options.dither = c.dither;
  if (!c.inMemory) return ZelConvertBmpTo(c.bmp.data(), c.bmp.size(), &options, CountWrite, &writer, nullptr);
  unsigned char* gif = nullptr;
  size_t size = 0;
  const ZelStatus status = ZelConvertBmpEx(c.bmp.data(), c.bmp.size(), &options, &gif, &size, nullptr);
  writer.bytes.assign(gif, gif + size);
  ZelFreeGif(gif);
  return status;
}

// The gate: counts the allocations and refuses the one numbered refuseAt.
int allocations = 0;
int refuseAllocation = 0;
bool CountAllocation(size_t) { return ++allocations != refuseAllocation; }

class GatedAllocations {
 public:
  explicit GatedAllocations(int refuseAt) {
    allocations = 0;
    refuseAllocation = refuseAt;
    SetAllocationGate(CountAllocation);
  }
  ~GatedAllocations() { SetAllocationGate(nullptr); }
  GatedAllocations(const GatedAllocations&) = delete;
  GatedAllocations& operator=(const GatedAllocations&) = delete;
};

class AllocationRefused : public testing::TestWithParam<Conversion> {};

TEST_P(AllocationRefused, EndsTheConversionWithOutOfMemory) {
  CountingWriter whole;
  int count = 0;
  {
    const GatedAllocations counted(0);
    ASSERT_EQ(ConvertTo(GetParam(), whole), ZelOk);
    count = allocations;
  }
  ASSERT_GE(count, 1);
  for (int refuseAt = 1; refuseAt <= count; ++refuseAt) {
    SCOPED_TRACE(refuseAt);
    CountingWriter cut;
    {
      const GatedAllocations refused(refuseAt);
      const ZelStatus status = ConvertTo(GetParam(), cut);
      // A few allocations only save time or memory: refused, the GIF is the same.
      if (status == ZelOk) {
        EXPECT_EQ(cut.bytes, whole.bytes);
      } else {
        EXPECT_EQ(status, ZelOutOfMemory);
      }
    }
    CountingWriter again;
    ASSERT_EQ(ConvertTo(GetParam(), again), ZelOk);
    EXPECT_EQ(again.bytes, whole.bytes);
  }
}

class WriteRefused : public testing::TestWithParam<Conversion> {};

TEST_P(WriteRefused, EndsTheConversionWithoutCallingAgain) {
  CountingWriter whole;
  ASSERT_EQ(ConvertTo(GetParam(), whole), ZelOk);
  const int calls = whole.calls;
  ASSERT_GE(calls, 3) << "the picture must fill the output buffer several times";
  int allocationsOfWhole = 0;
  {
    const GatedAllocations counted(0);
    CountingWriter measured;
    ASSERT_EQ(ConvertTo(GetParam(), measured), ZelOk);
    allocationsOfWhole = allocations;
  }
  for (const int refuseAt : {1, calls / 2 + 1, calls}) {
    SCOPED_TRACE(refuseAt);
    CountingWriter writer;
    writer.refuseAt = refuseAt;
    const GatedAllocations counted(0);
    EXPECT_EQ(ConvertTo(GetParam(), writer), ZelWriteFailed);
    EXPECT_EQ(writer.calls, refuseAt) << "the write function is not called after it refused";
    EXPECT_EQ(writer.bytes, std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(writer.bytes.size())));
    // Refused at the first call, an interlaced, dithered picture does not
    // start the mapping of its last pass.
    if (refuseAt == 1 && GetParam().interlaced && GetParam().dither) {
      EXPECT_LT(allocations, allocationsOfWhole);
    }
  }
  CountingWriter again;
  ASSERT_EQ(ConvertTo(GetParam(), again), ZelOk);
  EXPECT_EQ(again.bytes, whole.bytes);
}

std::string NameOf(const testing::TestParamInfo<Conversion>& info) { return info.param.name; }

// Small pictures: each of their allocations is refused in turn.
INSTANTIATE_TEST_SUITE_P(
    Pictures, AllocationRefused,
    testing::Values(Conversion{"InterlacedDithered", NoiseBmp(90, 70, 1), true, true, false},
                    Conversion{"Dithered", NoiseBmp(90, 70, 2), false, true, false},
                    Conversion{"InterlacedPlain", NoiseBmp(90, 70, 3), true, false, false},
                    Conversion{"DitheredInMemory", NoiseBmp(90, 70, 4), true, true, true},
                    Conversion{"ClassicInMemory", MakeBmpFile(RandomImage(500, 400, 8, 5)), true, true, true}),
    NameOf);

// Large enough to fill the output buffer several times.
INSTANTIATE_TEST_SUITE_P(
    Pictures, WriteRefused,
    testing::Values(Conversion{"InterlacedDithered", NoiseBmp(400, 400, 1), true, true, false},
                    Conversion{"Dithered", NoiseBmp(400, 300, 2), false, true, false},
                    Conversion{"InterlacedPlain", NoiseBmp(400, 300, 3), true, false, false}),
    NameOf);

}  // namespace
