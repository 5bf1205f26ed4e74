// Animations of any frames, delays and settings: every status is one the
// input explains, and the GIF, decoded by giflib and composited by the GIF89a
// rules, shows each source frame (exactly when the frames have few enough
// colours) for its delay, equal frames merged. Frames may instead be BMP
// files of any bytes: the animation's memory at its peak stays within a fixed
// amount and a multiple of the input's bytes, whatever size their headers
// claim (with AddressSanitizer, whose allocator counts the bytes).
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap_to_gif.h"
#include "gif_checks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define ZELLIB_COUNTS_BYTES 1
#endif
#endif

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

constexpr int MaxSide = 24;
constexpr int MaxFrames = 8;
constexpr int Inks = 8;  // colours a frame is painted from, one of them transparent
constexpr uint8_t BmpFrames = 8;  // the flag for frames of BMP bytes
// A BMP frame is skipped when its headers claim more pixels than this: even
// rows it does not hold cost the time of their encoding.
constexpr uint64_t MostClaimedPixels = uint64_t{1} << 24;
// What BMP frames may keep one by one: 3.4 MB in the three canvases and the indices.
constexpr size_t KeptPixels = size_t{1} << 18;
#ifdef ZELLIB_COUNTS_BYTES
// The peak: the colour stage's 18 MB, the encoder's, rows of a 65535-high
// frame and a decoder's buffers, and the frames' pixels as the input holds them.
constexpr size_t FixedBytes = size_t{48} << 20;
constexpr size_t BytesPerInputByte = 16;

size_t peakBytes = 0;
void NoteAllocation(const volatile void*, size_t) {
  const size_t now = __sanitizer_get_current_allocated_bytes();
  if (now > peakBytes) peakBytes = now;
}
void NoteRelease(const volatile void*) {}
#endif

struct Shown {
  std::vector<uint8_t> rgba;
  int delay;
};

// The frames giflib's blocks show, composited; each checked to be inside the screen.
std::vector<Shown> Composite(GifFileType* gif) {
  std::vector<Shown> shown;
  std::vector<uint8_t> screen(static_cast<size_t>(gif->SWidth) * gif->SHeight * 4, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& place = image.ImageDesc;
    Check(place.Left + place.Width <= gif->SWidth && place.Top + place.Height <= gif->SHeight);
    GraphicsControlBlock control{};
    Check(DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK);
    Check(control.DisposalMode == DISPOSE_DO_NOT || control.DisposalMode == DISPOSE_BACKGROUND);
    const ColorMapObject* colours = place.ColorMap != nullptr ? place.ColorMap : gif->SColorMap;
    Check(colours != nullptr);
    for (int y = 0; y < place.Height; ++y) {
      for (int x = 0; x < place.Width; ++x) {
        const int index = image.RasterBits[y * place.Width + x];
        if (index == control.TransparentColor) continue;
        Check(index < colours->ColorCount);
        uint8_t* pixel = &screen[((place.Top + y) * gif->SWidth + place.Left + x) * 4];
        pixel[0] = colours->Colors[index].Red;
        pixel[1] = colours->Colors[index].Green;
        pixel[2] = colours->Colors[index].Blue;
        pixel[3] = 255;
      }
    }
    shown.push_back({screen, control.DelayTime});
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = place.Top; y < place.Top + place.Height; ++y) {
        std::memset(&screen[(y * gif->SWidth + place.Left) * 4], 0, static_cast<size_t>(place.Width) * 4);
      }
    }
  }
  return shown;
}

// Transparent pixels compare equal whatever their colour bytes.
bool SameFrame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size(); i += 4) {
    const bool clearA = a[i + 3] < 128;
    const bool clearB = b[i + 3] < 128;
    if (clearA != clearB || (!clearA && std::memcmp(&a[i], &b[i], 3) != 0)) return false;
  }
  return true;
}

// A frame's bytes, with the width and height of a 40-byte or longer header
// made large (side x side, the height's sign kept) when scale asks: so that
// frames claiming far more pixels than they hold come often.
constexpr uint8_t Enlarged = 0xF0;  // scale bytes from here up
constexpr int32_t SideStep = 1024;
std::vector<uint8_t> FrameBytes(const uint8_t* bytes, size_t size, uint8_t scale) {
  std::vector<uint8_t> frame(bytes, bytes + size);
  constexpr size_t HeightEnd = 26;
  if (scale < Enlarged || size < HeightEnd || bytes[14] < 40) return frame;
  const int32_t side = SideStep * (1 + (scale & 3));
  int32_t height = 0;
  std::memcpy(&height, &frame[22], 4);
  height = height < 0 ? -side : side;
  std::memcpy(&frame[18], &side, 4);
  std::memcpy(&frame[22], &height, 4);
  return frame;
}

// BMP frames: each a 16-bit length, a scale byte (FrameBytes), that many
// bytes (or what is left), and a delay. Any status the reader or the
// animation gives is allowed, but the memory the animation takes is checked.
void AnimateBmpFrames(Reader& input, ZelAnimationOptions& options, int frameCount) {
  options.maxFramePixels = KeptPixels;
#ifdef ZELLIB_COUNTS_BYTES
  const size_t before = __sanitizer_get_current_allocated_bytes();
  peakBytes = before;
#endif
  ZelAnimation* animation = nullptr;
  Check(ZelStartAnimation(&options, &animation) == ZelOk);
  bool added = false;
  for (int f = 0; f < frameCount; ++f) {
    size_t length = input.Byte();
    length |= size_t{input.Byte()} << 8;
    const uint8_t scale = input.Byte();
    const size_t start = std::min(input.at, input.size);
    length = std::min(length, input.size - start);
    input.at = start + length;
    const int delay = input.Byte();
    const std::vector<uint8_t> frame = FrameBytes(input.data + start, length, scale);
    if (ClaimsMorePixels(frame.data(), frame.size(), MostClaimedPixels)) continue;
    const ZelStatus status = ZelAddBmpFrame(animation, frame.data(), frame.size(), delay);
    Check(status != ZelInvalidArgument && status != ZelNoFrames);
    added = added || status == ZelOk;
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  const ZelStatus status = ZelFinishAnimation(animation, &gif, &gifSize);
#ifdef ZELLIB_COUNTS_BYTES
  Check(peakBytes - before <= FixedBytes + BytesPerInputByte * input.size);
#endif
  // Frames may end it only by keeping too many pixels on the screen.
  Check(status == ZelOk || status == ZelFrameTooLarge || (!added && status == ZelNoFrames));
  Check((status == ZelOk) == (gif != nullptr));
  ZelFreeGif(gif);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef ZELLIB_COUNTS_BYTES
  __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader input{data, size};
  const int width = 1 + input.Byte() % MaxSide;
  const int height = 1 + input.Byte() % MaxSide;
  const uint8_t flags = input.Byte();
  const int frameCount = input.Byte() % (MaxFrames + 1);
  ZelAnimationOptions options;
  ZelInitAnimationOptions(&options);
  options.plays = input.Byte() % 4;
  options.maxColours = (flags & 1) != 0 ? 2 + input.Byte() % 8 : 256;
  options.dither = (flags & 2) != 0;
  options.interlaced = (flags & 4) != 0;
  if ((flags & BmpFrames) != 0) {
    AnimateBmpFrames(input, options, frameCount);
    return 0;
  }
  // Inks: entry 0 transparent, or an opaque colour with some alpha.
  uint8_t inks[Inks][4] = {};
  for (int ink = 1; ink < Inks; ++ink) {
    for (uint8_t& channel : inks[ink]) channel = input.Byte();
    inks[ink][3] |= 0x80;
  }

  ZelAnimation* animation = nullptr;
  Check(ZelStartAnimation(&options, &animation) == ZelOk);
  std::vector<Shown> sources;
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  for (int f = 0; f < frameCount; ++f) {
    // A frame is the one before with a run of pixels repainted: frames that
    // differ a little, or not at all.
    if (sources.empty()) std::memset(frame.data(), 0, frame.size());
    const size_t start = input.Byte() * static_cast<size_t>(width * height) / 256;
    const size_t run = input.Byte() % 64;
    const uint8_t* ink = inks[input.Byte() % Inks];
    for (size_t i = start; i < start + run && i < frame.size() / 4; ++i) std::memcpy(&frame[i * 4], ink, 4);
    const int delay = input.Byte();
    Check(ZelAddRgbaFrame(animation, frame.data(), width, height, static_cast<size_t>(width) * 4, delay) == ZelOk);
    if (!sources.empty() && SameFrame(sources.back().rgba, frame)) {
      sources.back().delay += delay;
    } else {
      sources.push_back({frame, delay});
    }
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  const ZelStatus status = ZelFinishAnimation(animation, &gif, &gifSize);
  if (frameCount == 0) {
    Check(status == ZelNoFrames && gif == nullptr);
    return 0;
  }
  Check(status == ZelOk);
  MemoryGif source{gif, gifSize, 0};
  int error = 0;
  GifFileType* decoded = DGifOpen(&source, ReadMemory, &error);
  Check(decoded != nullptr && DGifSlurp(decoded) == GIF_OK);
  Check(decoded->SWidth == width && decoded->SHeight == height);
  const std::vector<Shown> shown = Composite(decoded);
  DGifCloseFile(decoded, &error);
  ZelFreeGif(gif);
  // Eight inks fit any palette of 8 or more colours: every frame comes back exactly.
  Check(shown.size() == sources.size());
  const bool exact = options.maxColours >= Inks;
  for (size_t i = 0; i < shown.size(); ++i) {
    Check(shown[i].delay == sources[i].delay);
    if (exact) Check(SameFrame(shown[i].rgba, sources[i].rgba));
  }
  return 0;
}
