// Animations gathered in memory, their frames, their end; and the handle
// every output shares.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bitmap_to_gif.h"
#include "api/animation.h"
#include "gif_limits.h"
#include "memory/allocation.h"
#include "writing/gif_loop.h"
#include "writing/lossy_lzw_encoder.h"

namespace {

constexpr int MinColours = 2;
// plays counts the first showing too, so it can be one more than the repeat count.
constexpr int MaxPlays = MaxRepeats + 1;
// 8192 x 8192: as much as a 32-bit process can hold in its canvases, far
// beyond what a run-length file of a few codes draws.
constexpr size_t DefaultMaxFramePixels = size_t{1} << 26;

// structSize is this library's own size, so options made here pass the size checks and have no
// trailing bytes to refuse.
ZelAnimationOptions DefaultAnimationOptions() {
  ZelAnimationOptions options;
  options.structSize = sizeof options;
  options.plays = 0;
  options.maxColours = MaxColourCount;
  options.dither = 1;
  options.interlaced = 0;
  options.maxFramePixels = DefaultMaxFramePixels;
  options.lossy = 0;
  return options;
}

// Whether the caller's structure of size bytes holds the int member at offset.
constexpr bool Holds(size_t size, size_t offset) { return size >= offset + sizeof(int); }

// The caller's settings over the defaults, as ZelConvertOptions are read.
ZelStatus ReadAnimationOptions(const ZelAnimationOptions* given, AnimationSettings& settings) {
  ZelAnimationOptions options = DefaultAnimationOptions();
  if (given != nullptr) {
    const size_t size = given->structSize;
    // A structure too small to hold structSize itself is refused before any member is read.
    if (size < sizeof(size_t)) return ZelBadOptions;
    // Each member is taken only when the caller's structure holds all of it, so an older, shorter
    // structure keeps the defaults for the rest.
    if (Holds(size, offsetof(ZelAnimationOptions, plays))) options.plays = given->plays;
    if (Holds(size, offsetof(ZelAnimationOptions, maxColours))) options.maxColours = given->maxColours;
    if (Holds(size, offsetof(ZelAnimationOptions, dither))) options.dither = given->dither;
    if (Holds(size, offsetof(ZelAnimationOptions, interlaced))) options.interlaced = given->interlaced;
    // maxFramePixels is a size_t, so the whole size_t must fit, not just an int.
    if (size >= offsetof(ZelAnimationOptions, maxFramePixels) + sizeof(size_t)) {
      options.maxFramePixels = given->maxFramePixels;
    }
    if (Holds(size, offsetof(ZelAnimationOptions, lossy))) options.lossy = given->lossy;
    // Bytes beyond this library's structure must all be zero; any other setting is refused rather
    // than ignored.
    const auto* bytes = reinterpret_cast<const unsigned char*>(given);
    for (size_t offset = sizeof(ZelAnimationOptions); offset < size; ++offset) {
      if (bytes[offset] != 0) return ZelBadOptions;
    }
  }
  if (options.plays < 0 || options.plays > MaxPlays) return ZelBadOptions;
  if (options.maxColours < MinColours || options.maxColours > MaxColourCount) return ZelBadOptions;
  if (options.maxFramePixels == 0) return ZelBadOptions;
  if (options.lossy < 0 || options.lossy > MaxLossyLevel) return ZelBadOptions;
  // Decoders play the frames once and then repeat them the block's count.
  settings.repeats = options.plays == 0 ? RepeatForever : options.plays - 1;
  if (options.plays == 1) settings.repeats = -1;  // no block: played once
  settings.maxColours = options.maxColours;
  settings.dither = options.dither != 0;
  settings.interlaced = options.interlaced != 0;
  settings.maxFramePixels = options.maxFramePixels;
  settings.lossy = options.lossy;
  return ZelOk;
}

// The object was built by placement new in NewBytes memory, so it is destroyed explicitly and its
// bytes released with free. block.data is null once Finish has handed the GIF to the caller.
void ReleaseAnimation(ZelAnimation* animation) {
  ReturnEncodingMemory(&animation->memory);
  std::free(animation->block.data);
  animation->~ZelAnimation();
  std::free(animation);
}

}  // namespace

// sink is declared before writer and so is built first. It targets write(context); the memory and
// file starters later point sink.context at the block or the file.
ZelAnimation::ZelAnimation(const AnimationSettings& settings, EncodingMemory& encoding, ZelWriteFn write,
                           void* context)
    : memory(encoding),
      sink(WriterSink(write, context, encoding.buffer)),
      writer(settings, sink, encoding.encoder) {}

ZelStatus NewAnimation(const ZelAnimationOptions* options, ZelWriteFn write, void* context,
                       ZelAnimation*& animation) {
  // animation stays null on every failure.
  animation = nullptr;
  AnimationSettings settings;
  const ZelStatus status = ReadAnimationOptions(options, settings);
  if (status != ZelOk) return status;
  void* place = NewBytes(sizeof(ZelAnimation));
  EncodingMemory* memory = BorrowEncodingMemory();
  // On either failure both allocations are given back, so nothing outlives the refused call.
  if (place == nullptr || memory == nullptr) {
    std::free(place);
    ReturnEncodingMemory(memory);
    return ZelOutOfMemory;
  }
  // ReleaseAnimation undoes this placement.
  animation = new (place) ZelAnimation(settings, *memory, write, context);
  return ZelOk;
}

extern "C" {

ZELLIB_API void ZELLIB_CALL ZelInitAnimationOptions(ZelAnimationOptions* options) {
  // A null pointer is ignored.
  if (options != nullptr) *options = DefaultAnimationOptions();
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelStartAnimation(const ZelAnimationOptions* options, ZelAnimation** animation) {
  if (animation == nullptr) return ZelInvalidArgument;
  // The context starts null because block lives inside the animation; it is pointed there only
  // once the animation exists.
  const ZelStatus status = NewAnimation(options, AppendToBlock, nullptr, *animation);
  if (status != ZelOk) return status;
  (*animation)->toMemory = true;
  (*animation)->sink.context = &(*animation)->block;
  return ZelOk;
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelAddBmpFrame(ZelAnimation* animation, const void* bmp, size_t bmpSize,
                                                int delay) {
  if (animation == nullptr) return ZelInvalidArgument;
  // The writer's status is returned unchanged.
  return animation->writer.AddBmp(static_cast<const uint8_t*>(bmp), bmpSize, delay);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelAddRgbaFrame(ZelAnimation* animation, const void* rgba, int width,
                                                 int height, size_t stride, int delay) {
  if (animation == nullptr) return ZelInvalidArgument;
  return animation->writer.AddRgba(static_cast<const uint8_t*>(rgba), width, height, stride, delay);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelFinishAnimation(ZelAnimation* animation, unsigned char** gifBytes,
                                                    size_t* gifSize) {
  // The outputs are cleared first so that every failure leaves them null and zero.
  if (gifBytes != nullptr) *gifBytes = nullptr;
  if (gifSize != nullptr) *gifSize = 0;
  if (animation == nullptr) return ZelInvalidArgument;
  ZelStatus status = ZelOk;
  // A memory animation with nowhere to put the GIF skips Finish but is still released below.
  if (animation->toMemory && (gifBytes == nullptr || gifSize == nullptr)) status = ZelInvalidArgument;
  if (status == ZelOk) status = animation->writer.Finish();
  // The block refuses bytes only when it cannot grow.
  if (animation->toMemory && status == ZelWriteFailed) status = ZelOutOfMemory;
  // endFile runs even after a failure and is told the output is complete only on ZelOk; its own
  // status counts only when nothing failed before it.
  if (animation->endFile != nullptr) {
    const ZelStatus ended = animation->endFile(*animation, status == ZelOk);
    if (status == ZelOk) status = ended;
  }
  if (status == ZelOk && animation->toMemory) {
    TrimMemoryBlock(animation->block);
    *gifBytes = animation->block.data;
    *gifSize = animation->block.size;
    // Nulled so that ReleaseAnimation does not free the bytes now owned by the caller.
    animation->block.data = nullptr;
  }
  const int systemError = animation->file.error;  // a file's, set last: the release may touch errno
  ReleaseAnimation(animation);
  // errno is set only on a failure that recorded a system error, after the release that could have
  // changed it.
  if (status != ZelOk && systemError != 0) errno = systemError;
  return status;
}

ZELLIB_API void ZELLIB_CALL ZelAbandonAnimation(ZelAnimation* animation) {
  if (animation == nullptr) return;
  // The file is ended as incomplete before the handle is released.
  if (animation->endFile != nullptr) animation->endFile(*animation, false);
  ReleaseAnimation(animation);
}

}  // extern "C"
