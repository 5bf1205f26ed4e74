/*
 * Decodes a GIF held in memory with giflib and replays its frames on one RGBA screen the size of
 * the logical screen. DecodeAnimation feeds giflib through ReadGifBytes, which serves bytes from a
 * ByteReader cursor. DGifSlurp reads every image, then each frame is drawn in turn over the shared
 * screen. A copy of the screen becomes the frame's rgba before disposal alters the screen.
 */
#include "animation_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

struct ByteReader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

// Gives fewer bytes than asked at the end of the buffer, since at never passes the size: with 10
// bytes, at 8 and count 5, it copies 2.
int ReadGifBytes(GifFileType* gif, GifByteType* into, int count) {
  auto& reader = *static_cast<ByteReader*>(gif->UserData);
  const size_t taken = std::min(static_cast<size_t>(count), reader.bytes->size() - reader.at);
  std::memcpy(into, reader.bytes->data() + reader.at, taken);
  reader.at += taken;
  return static_cast<int>(taken);
}

}  // namespace

DecodedAnimation DecodeAnimation(const std::vector<uint8_t>& gifBytes) {
  DecodedAnimation decoded;
  ByteReader reader{&gifBytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
  if (gif == nullptr) {
    decoded.error = GifErrorString(error);
    return decoded;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    decoded.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return decoded;
  }
  decoded.width = gif->SWidth;
  decoded.height = gif->SHeight;
  std::vector<uint8_t> screen(static_cast<size_t>(decoded.width) * decoded.height * 4, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // Each block is paired with the next one, because the NETSCAPE2.0 block's count sits in the
    // sub-block after it: first byte 1, then the count little-endian. A later match overwrites an
    // earlier one.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1) {
        decoded.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
      }
    }
    GraphicsControlBlock control{};
    // Preset so that a frame without a control block draws every pixel.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    ShownFrame frame;
    frame.delay = control.DelayTime;
    frame.disposal = control.DisposalMode;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.localTable = image.ImageDesc.ColorMap != nullptr;
    frame.interlaced = image.ImageDesc.Interlace;
    const ColorMapObject* colours = frame.localTable ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const int index = image.RasterBits[y * frame.width + x];
        // A transparent index leaves the screen as the frames before left it.
        if (index == control.TransparentColor) continue;
        uint8_t* pixel = &screen[((frame.top + y) * decoded.width + frame.left + x) * 4];
        const GifColorType& colour = colours->Colors[index];
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
        pixel[3] = 255;
      }
    }
    // Copied before disposal, so it holds what is shown while this frame is up.
    frame.rgba = screen;
    if (frame.disposal == DISPOSE_BACKGROUND) {
      for (int y = frame.top; y < frame.top + frame.height; ++y) {
        std::fill_n(&screen[(y * decoded.width + frame.left) * 4], frame.width * 4, 0);
      }
    } else if (frame.disposal == DISPOSE_PREVIOUS) {
      // Only recorded: the frame is still kept and decoding goes on.
      decoded.error = "disposal 3 is not expected";
    }
    decoded.frames.push_back(frame);
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

