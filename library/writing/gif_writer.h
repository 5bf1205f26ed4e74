// A GIF file in its three parts: the screen (header, logical screen
// descriptor, global colour table), a frame (Graphic Control Extension,
// image descriptor, local colour table, image data) and the trailer. A still
// picture is one screen, one frame and the trailer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "writing/gif_picture.h"
#include "writing/lzw_encoder.h"
#include "writing/output_sink.h"

struct GifScreen {
  int width;             // 1 to 65535
  int height;            // 1 to 65535
  int bitsPerPixel;      // 1 to 8: the global table holds 1 << bitsPerPixel entries
  int backgroundIndex;   // written as its low 8 bits
  const ColourTable* colours;  // the global table
  bool animated = false; // GIF89a: the signature an animation's blocks need
};

struct GifFrame {
  int width;             // 1 to 65535, at the screen's top left corner
  int height;            // 1 to 65535
  bool interlaced;       // four-pass row order and the interlace flag
  int bitsPerPixel;      // 1 to 8: indices are below 1 << bitsPerPixel
  int transparentIndex;  // 0 to 255: written in a Graphic Control Extension; -1: none
  const ColourTable* localColours;  // 1 << bitsPerPixel entries; null: the global table
  // An animation's frame: its place on the screen, how long it shows and
  // what becomes of it then (1: left in place, 2: cleared to transparent).
  // With transparentIndex, any of them non-zero writes a Graphic Control
  // Extension.
  int left = 0;
  int top = 0;
  int delay = 0;         // hundredths of a second
  int disposal = 0;
  // 1 to MaxLossyLevel: the image data is lossy LZW (writing/lossy_lzw_encoder.h)
  // over the colours of localColours, or of screenColours without them.
  int lossy = 0;
  const ColourTable* screenColours = nullptr;
};

// Today's still picture: one frame the size of the screen, no local table.
struct GifStill {
  GifScreen screen;
  GifFrame frame;
};

// The rows' size and depth. No extension; the background index as given.
GifStill PlainGifStill(const GifRows& rows, bool interlaced, int backgroundIndex, const ColourTable& colours);
// transparentIndex (its low 8 bits) marked transparent in a Graphic Control
// Extension and written as the background colour.
GifStill TransparentGifStill(const GifRows& rows, bool interlaced, int transparentIndex,
                             const ColourTable& colours);

// The larger of the depth and 2: GIF has no 1-bit LZW minimum code size.
constexpr int MinCodeSizeFor(int bitsPerPixel) { return bitsPerPixel < 2 ? 2 : bitsPerPixel; }

void WriteGifScreen(OutputSink& sink, const GifScreen& screen);
// The frame's blocks, its image data from rows and the data's terminator:
// the status of EncodeImageData.
ZelStatus WriteGifFrame(OutputSink& sink, const GifFrame& frame, const GifRows& rows, EncoderState& encoder);
// The frame's image data alone, lossy or not as the frame says: EncodeImageData's statuses.
ZelStatus EncodeFrameData(OutputSink& sink, const GifFrame& frame, const GifRows& rows, EncoderState& encoder);
// The same blocks with image data already encoded (EncodeImageData's sub-blocks
// for the frame's depth and row order).
void WriteEncodedGifFrame(OutputSink& sink, const GifFrame& frame, const uint8_t* imageData, size_t size);
void WriteGifTrailer(OutputSink& sink);

// Screen, frame and trailer; stops at the frame's failure. A lossy frame's
// colours are the screen's.
ZelStatus WriteGifStill(OutputSink& sink, const GifStill& still, const GifRows& rows, EncoderState& encoder);
