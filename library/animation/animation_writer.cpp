#include "animation/animation_writer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "animation/frame_canvas.h"
#include "animation/frame_colours.h"
#include "reading/bmp_picture.h"
#include "writing/gif_loop.h"
#include "writing/gif_writer.h"
#include "writing/output_memory.h"

namespace {

constexpr int LeaveInPlace = 1;       // GIF disposal methods
constexpr int ClearToTransparent = 2;  // decoders clear to transparent, not to the background colour

// The frame as its GIF draws it: a pixel the decoder already shows is
// transparent (or itself, with keepUnchanged), any other is the frame's.
struct FramePatch {
  const FrameRows& frame;
  const FrameRows& shown;
  FrameArea area;
  bool keepUnchanged;  // unchanged pixels as themselves, not transparent
};

uint32_t DrawnPixel(const FramePatch& patch, uint32_t pixel, uint32_t shown) {
  return pixel == shown && !patch.keepUnchanged ? 0 : pixel;
}

const uint8_t* ReadPatchRow(void* context, int y, uint8_t* buffer) {
  const auto& patch = *static_cast<const FramePatch*>(context);
  const auto left = static_cast<size_t>(patch.area.left);
  const uint8_t* frame = patch.frame.Pixels(patch.area.top + y);
  const uint8_t* shown = patch.shown.Pixels(patch.area.top + y);
  for (int32_t x = 0; x < patch.area.width; ++x) {
    const uint32_t drawn = DrawnPixel(patch, PixelAt(frame, left + x), PixelAt(shown, left + x));
    std::memcpy(buffer + PixelBytes * x, &drawn, PixelBytes);
  }
  return buffer;
}

// A patch row is one pixel throughout where the frame's and the shown row are.
bool PatchRowIsUniform(void* context, int y, uint32_t* pixel) {
  const auto& patch = *static_cast<const FramePatch*>(context);
  const int32_t row = patch.area.top + y;
  if (!patch.frame.IsUniform(row) || !patch.shown.IsUniform(row)) return false;
  *pixel = DrawnPixel(patch, patch.frame.Value(row), patch.shown.Value(row));
  return true;
}

ZelStatus ReadIndexRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  const auto& indices = *static_cast<const FrameRows*>(context);
  if (indices.IsUniform(y)) {
    std::memset(buffer, static_cast<int>(indices.Value(y)), static_cast<size_t>(indices.Width()));
    *row = buffer;
  } else {
    *row = indices.Pixels(y);
  }
  return ZelOk;
}

// Whether two canvases of one size hold the same pixels.
bool SameCanvas(const FrameRows& one, const FrameRows& other) {
  const size_t rowBytes = static_cast<size_t>(one.Width()) * PixelBytes;
  for (int32_t y = 0; y < one.Height(); ++y) {
    if (one.IsUniform(y) && other.IsUniform(y)) {
      if (one.Value(y) != other.Value(y)) return false;
    } else if (std::memcmp(one.Pixels(y), other.Pixels(y), rowBytes) != 0) {
      return false;
    }
  }
  return true;
}

// A frame's image data gathered in memory, given up as soon as it reaches
// limit bytes (it would not be the smaller).
struct Spool {
  MemoryBlock block;
  uint64_t limit;
  bool overLimit;
};

constexpr size_t SpoolBufferSize = 4096;

int ZELLIB_CALL SpoolBytes(void* context, const unsigned char* bytes, size_t count) {
  auto& spool = *static_cast<Spool*>(context);
  if (uint64_t{spool.block.size} + count >= spool.limit) {
    spool.overLimit = true;
    return 1;
  }
  return AppendToBlock(&spool.block, bytes, count);
}

// The frame's image data from indices into spool: ZelWriteFailed when it
// reached the spool's limit, ZelOutOfMemory when the spool could not grow.
ZelStatus EncodeToSpool(EncoderState& encoder, const GifFrame& frame, const FrameRows& indices, Spool& spool) {
  uint8_t buffer[SpoolBufferSize];
  OutputSink sink{buffer, 0, sizeof buffer, SpoolBytes, &spool, false};
  const GifRows rows{indices.Width(), indices.Height(), frame.bitsPerPixel, ReadIndexRow, nullptr,
                     const_cast<FrameRows*>(&indices)};
  ZelStatus status = EncodeFrameData(sink, frame, rows, encoder);
  if (status == ZelOk && !FlushSink(sink)) status = ZelWriteFailed;
  return status == ZelWriteFailed && !spool.overLimit ? ZelOutOfMemory : status;
}

int BitsFor(int entries) {
  int bits = 1;
  while ((1 << bits) < entries) ++bits;
  return bits;
}

void FillTable(const ChosenPalette& palette, ColourTable& table) {
  std::memset(&table, 0, sizeof table);
  for (int entry = 0; entry < palette.size; ++entry) {
    table.red[entry] = palette.red[entry];
    table.green[entry] = palette.green[entry];
    table.blue[entry] = palette.blue[entry];
  }
}

}  // namespace

AnimationWriter::AnimationWriter(const AnimationSettings& settings, OutputSink& sink, EncoderState& encoder)
    : settings_(settings), sink_(sink), encoder_(encoder) {}

AnimationWriter::~AnimationWriter() { ReleaseCanvases(); }

ZelStatus AnimationWriter::Admit(int32_t width, int32_t height, int delay) {
  if (failure_ != ZelOk) return failure_;
  if (delay < 0 || delay > MaxFrameDelay) return ZelBadOptions;
  // A later frame of another size is placed on the first frame's screen.
  if (width_ != 0) return ZelOk;
  for (FrameRows& canvas : canvases_) {
    // Nothing shown yet: all transparent.
    if (canvas.Start(width, height, PixelBytes, 0, settings_.maxFramePixels) != ZelOk) {
      ReleaseCanvases();
      return ZelOutOfMemory;
    }
  }
  width_ = width;
  height_ = height;
  return ZelOk;
}

void AnimationWriter::ReleaseCanvases() {
  for (FrameRows& canvas : canvases_) canvas.Release();
  indices_.Release();
  keptIndices_.Release();
  width_ = height_ = 0;
}

ZelStatus AnimationWriter::AddBmp(const uint8_t* bmp, size_t bmpSize, int delay) {
  if (failure_ != ZelOk) return failure_;
  if (bmp == nullptr && bmpSize != 0) return ZelUnsupportedBitmap;
  BmpPicture picture;
  ZelStatus status = OpenBmpPicture(bmp, bmpSize, picture);
  if (status != ZelOk) return status;
  status = Admit(picture.width, picture.height, delay);
  if (status == ZelOk) status = Take(CopyPictureFrame(picture, *pending_, *incoming_), delay);
  ClosePicture(picture);
  return status;
}

ZelStatus AnimationWriter::AddRgba(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int delay) {
  if (failure_ != ZelOk) return failure_;
  if (rgba == nullptr || width < 1 || height < 1) return ZelUnsupportedBitmap;
  if (width > MaxGifDimension || height > MaxGifDimension) return ZelTooLargeForGif;
  if (stride / PixelBytes < static_cast<size_t>(width)) return ZelTruncatedBitmap;
  const ZelStatus status = Admit(width, height, delay);
  if (status != ZelOk) return status;
  return Take(CopyRgbaFrame(rgba, width, height, stride, *pending_, *incoming_), delay);
}

ZelStatus AnimationWriter::Take(ZelStatus copied, int delay) {
  if (copied != ZelOk) {
    // A first frame refused sets no size; a later one leaves no rows held.
    if (hasPending_) {
      incoming_->Clear();
    } else {
      ReleaseCanvases();
    }
    return copied;
  }
  if (hasPending_ && pendingDelay_ + delay <= MaxFrameDelay && SameCanvas(*incoming_, *pending_)) {
    pendingDelay_ += delay;
    return ZelOk;
  }
  if (hasPending_) {
    const ZelStatus status = WritePending(incoming_);
    if (status != ZelOk) {
      failure_ = status;
      return status;
    }
  }
  std::swap(incoming_, pending_);
  pendingDelay_ = delay;
  hasPending_ = true;
  return ZelOk;
}

ZelStatus AnimationWriter::Finish() {
  if (failure_ != ZelOk) return failure_;
  if (!hasPending_) return ZelNoFrames;
  ZelStatus status = WritePending(nullptr);
  if (status == ZelOk) {
    WriteGifTrailer(sink_);
    if (!FlushSink(sink_)) status = ZelWriteFailed;
  }
  failure_ = status;
  return status;
}

// The pending frame, knowing the one after it (null: none).
ZelStatus AnimationWriter::WritePending(const FrameRows* next) {
  // The first frame covers the screen: decoders differ in what they show
  // where no frame has drawn yet.
  FrameArea area = screenWritten_ ? ChangedArea(*pending_, *shown_) : FrameArea{0, 0, width_, height_};
  int disposal = LeaveInPlace;
  if (next != nullptr) {
    const FrameArea vanishing = VanishingArea(*pending_, *next);
    if (!IsEmpty(vanishing)) {
      area = CombinedArea(area, vanishing);
      disposal = ClearToTransparent;
    }
  }
  // A frame that changes nothing still carries its delay.
  if (IsEmpty(area)) area = {0, 0, 1, 1};
  ZelStatus status = indices_.Start(area.width, area.height, 1, 0, settings_.maxFramePixels);
  if (status == ZelOk) status = WriteFrame(area, disposal, next == nullptr);
  indices_.Release();
  return status == ZelOk ? UpdateShown(area, disposal == ClearToTransparent) : status;
}

ZelStatus AnimationWriter::UpdateShown(const FrameArea& area, bool cleared) {
  const bool wholeRows = area.width == width_;
  const size_t left = static_cast<size_t>(area.left) * PixelBytes;
  const size_t bytes = static_cast<size_t>(area.width) * PixelBytes;
  ZelStatus status = ZelOk;
  for (int32_t y = area.top; y < area.top + area.height && status == ZelOk; ++y) {
    const bool shownUniform = shown_->IsUniform(y);
    if (cleared) {
      if (wholeRows || (shownUniform && IsTransparent(shown_->Value(y)))) {
        shown_->SetUniform(y, 0);
        continue;
      }
    } else if (wholeRows) {
      status = shown_->CopyRow(y, *pending_);
      continue;
    } else if (shownUniform && pending_->IsUniform(y) && shown_->Value(y) == pending_->Value(y)) {
      continue;
    }
    // Part of the row changes.
    uint8_t* row = shown_->Scratch();
    std::memcpy(row, shown_->Pixels(y), static_cast<size_t>(width_) * PixelBytes);
    if (cleared) {
      std::memset(row + left, 0, bytes);
    } else {
      std::memcpy(row + left, pending_->Pixels(y) + left, bytes);
    }
    status = shown_->Keep(y);
  }
  return status;
}

ZelStatus AnimationWriter::ChooseColours(const FrameArea& area, int disposal, bool keepUnchanged,
                                         FrameRows& indices, FrameColours& colours) {
  FramePatch patch{*pending_, *shown_, area, keepUnchanged};
  const RgbaRows rows = {area.width, area.height, &patch, ReadPatchRow};
  ChosenPalette palette;
  // Pillow clears a frame's area to its transparent index, or without one
  // to the background colour: a cleared frame always has one. Unchanged
  // pixels are kept only in exact colours.
  const ZelStatus status = ChooseFrameColours(rows, PatchRowIsUniform, settings_.maxColours, settings_.dither,
                                              disposal == ClearToTransparent, !keepUnchanged, palette, indices);
  if (status != ZelOk) return status;
  colours.reduced = palette.reduced;
  if (keepUnchanged && colours.reduced) return ZelOk;
  colours.transparentIndex = palette.transparentIndex;
  colours.hasLocal = !MoveToTable(palette, global_, 1 << globalBits_, indices, colours.transparentIndex);
  colours.bits = globalBits_;
  if (colours.hasLocal) {
    FillTable(palette, colours.local);
    colours.bits = BitsFor(palette.size);
  }
  return ZelOk;
}

uint64_t AnimationWriter::TableBytes(const FrameColours& colours) {
  return colours.hasLocal ? uint64_t{3} << colours.bits : 0;
}

GifFrame AnimationWriter::FrameBlocks(const FrameArea& area, int disposal, const FrameColours& colours) const {
  GifFrame frame{area.width, area.height, settings_.interlaced, colours.bits, colours.transparentIndex,
                 colours.hasLocal ? &colours.local : nullptr};
  frame.left = area.left;
  frame.top = area.top;
  frame.delay = pendingDelay_;
  frame.disposal = disposal;
  frame.lossy = settings_.lossy;
  frame.screenColours = &global_;
  return frame;
}

ZelStatus AnimationWriter::WriteSmaller(const FrameArea& area, int disposal, const FrameColours& cut) {
  Spool cutData{{nullptr, 0, 0}, UINT64_MAX, false};
  Spool keptData{{nullptr, 0, 0}, 0, false};
  FrameColours kept;
  bool keptWins = false;
  ZelStatus status = EncodeToSpool(encoder_, FrameBlocks(area, disposal, cut), indices_, cutData);
  if (status == ZelOk) status = keptIndices_.Start(area.width, area.height, 1, 0, settings_.maxFramePixels);
  if (status == ZelOk) status = ChooseColours(area, disposal, true, keptIndices_, kept);
  const uint64_t cutBytes = TableBytes(cut) + cutData.block.size;
  if (status == ZelOk && !kept.reduced && TableBytes(kept) < cutBytes) {
    // Encoded only while it stays the smaller: a tie keeps the cut.
    keptData.limit = cutBytes - TableBytes(kept);
    status = EncodeToSpool(encoder_, FrameBlocks(area, disposal, kept), keptIndices_, keptData);
    keptWins = status == ZelOk;
    if (keptData.overLimit) status = ZelOk;
  }
  keptIndices_.Release();
  if (status == ZelOk) {
    const MemoryBlock& data = keptWins ? keptData.block : cutData.block;
    WriteEncodedGifFrame(sink_, FrameBlocks(area, disposal, keptWins ? kept : cut), data.data, data.size);
    if (sink_.writeFailed) status = ZelWriteFailed;
  }
  std::free(keptData.block.data);
  std::free(cutData.block.data);
  return status;
}

ZelStatus AnimationWriter::WriteFrame(const FrameArea& area, int disposal, bool last) {
  FrameColours colours;
  ZelStatus status = ZelOk;
  if (!screenWritten_) {
    FramePatch patch{*pending_, *shown_, area, false};
    const RgbaRows rows = {area.width, area.height, &patch, ReadPatchRow};
    ChosenPalette palette;
    status = ChooseFrameColours(rows, PatchRowIsUniform, settings_.maxColours, settings_.dither,
                                disposal == ClearToTransparent, true, palette, indices_);
    if (status != ZelOk) return status;
    FillTable(palette, global_);
    // An entry to spare, so that later frames can mark unchanged pixels
    // transparent and still use this table.
    const bool spare = !last && palette.transparentIndex < 0 && palette.size < MaxColourCount;
    globalBits_ = BitsFor(palette.size + (spare ? 1 : 0));
    colours.hasLocal = false;
    colours.bits = globalBits_;
    colours.transparentIndex = palette.transparentIndex;
    GifScreen screen{width_, height_, globalBits_, 0, &global_};
    screen.animated = true;
    WriteGifScreen(sink_, screen);
    if (settings_.repeats >= 0) WriteGifLoop(sink_, settings_.repeats);
    screenWritten_ = true;
  } else {
    status = ChooseColours(area, disposal, false, indices_, colours);
    if (status != ZelOk) return status;
    // Unchanged pixels as themselves rather than transparent, when that is
    // smaller; never in a frame of reduced colours, where they would be
    // dithered anew and crawl.
    if (!colours.reduced) return WriteSmaller(area, disposal, colours);
  }

  const GifRows gifRows{area.width, area.height, colours.bits, ReadIndexRow, nullptr, &indices_};
  status = WriteGifFrame(sink_, FrameBlocks(area, disposal, colours), gifRows, encoder_);
  if (status == ZelOk && sink_.writeFailed) status = ZelWriteFailed;
  return status;
}
