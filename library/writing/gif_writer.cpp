/*
 * Writes a GIF in the order decoders read it: signature and logical screen with the global colour
 * table, then per frame an optional graphic control extension, the image descriptor, an optional
 * local table and the LZW data, then the trailer. WriteGifStill runs that order for one frame.
 * Frame data comes from the rows through the exact or lossy encoder, or as bytes already encoded;
 * when encoding fails nothing more follows.
 */
#include "writing/gif_writer.h"

#include "writing/lossy_lzw_encoder.h"

namespace {

constexpr char GifSignature[6] = {'G', 'I', 'F', '8', '7', 'a'};  // 87a also with the extension
constexpr char AnimatedGifSignature[6] = {'G', 'I', 'F', '8', '9', 'a'};
constexpr uint8_t ColourTableFlag = 0x80;  // in the screen's and the image's flags alike
constexpr uint8_t NoAspectRatio = 0x00;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t GraphicControlLabel = 0xF9;
constexpr uint8_t GraphicControlBlockSize = 4;
constexpr uint8_t TransparentColourFlag = 0x01;  // no user input
// Disposal sits in bits 2-4 of the control flags: disposal 2 gives 0x08.
constexpr int DisposalShift = 2;
constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t InterlaceFlag = 0x40;
constexpr uint8_t BlockTerminator = 0x00;
constexpr uint8_t Trailer = 0x3B;

// Low byte first: 300 goes out as 0x2C, 0x01.
void PutWord(OutputSink& sink, int value) {
  PutByte(sink, static_cast<uint8_t>(value));
  PutByte(sink, static_cast<uint8_t>(value >> 8));
}

// 1 << bitsPerPixel entries of three bytes: 4 bits writes 16 entries, 48 bytes.
void PutColourTable(OutputSink& sink, const ColourTable& colours, int bitsPerPixel) {
  for (int i = 0; i < (1 << bitsPerPixel); ++i) {
    PutByte(sink, static_cast<uint8_t>(colours.red[i]));
    PutByte(sink, static_cast<uint8_t>(colours.green[i]));
    PutByte(sink, static_cast<uint8_t>(colours.blue[i]));
  }
}

}  // namespace

// Where TransparentGifStill puts the index, this frame gets -1 and the screen gets the given
// background.
GifStill PlainGifStill(const GifRows& rows, bool interlaced, int backgroundIndex, const ColourTable& colours) {
  return {{rows.width, rows.height, rows.bitsPerPixel, backgroundIndex, &colours},
          {rows.width, rows.height, interlaced, rows.bitsPerPixel, -1, nullptr}};
}

GifStill TransparentGifStill(const GifRows& rows, bool interlaced, int transparentIndex,
                             const ColourTable& colours) {
  // Both the screen's background and the frame's transparent colour take the low 8 bits: 260
  // becomes 4.
  const int index = transparentIndex & 0xFF;
  return {{rows.width, rows.height, rows.bitsPerPixel, index, &colours},
          {rows.width, rows.height, interlaced, rows.bitsPerPixel, index, nullptr}};
}

void WriteGifScreen(OutputSink& sink, const GifScreen& screen) {
  // 8 bits gives depthField 7 and flags 0xF7; 1 bit gives 0x80. The global table flag is always
  // set, so colours must not be null.
  const int depthField = screen.bitsPerPixel - 1;
  WriteBytes(sink, screen.animated ? AnimatedGifSignature : GifSignature, sizeof GifSignature);
  PutWord(sink, screen.width);
  PutWord(sink, screen.height);
  // colour resolution in bits 4-6, table size in bits 0-2
  PutByte(sink, static_cast<uint8_t>(ColourTableFlag | (depthField << 4) | depthField));
  PutByte(sink, static_cast<uint8_t>(screen.backgroundIndex));
  PutByte(sink, NoAspectRatio);
  PutColourTable(sink, *screen.colours, screen.bitsPerPixel);
}

namespace {

// The frame's blocks up to and including the LZW minimum code size.
void WriteFrameHead(OutputSink& sink, const GifFrame& frame) {
  const bool transparent = frame.transparentIndex >= 0;
  // The graphic control extension is left out when no transparency, delay or disposal needs it.
  if (transparent || frame.delay != 0 || frame.disposal != 0) {
    const uint8_t flags = static_cast<uint8_t>(frame.disposal << DisposalShift) |
                          (transparent ? TransparentColourFlag : 0x00);
    // Delay low byte first; the index byte is 0 when there is no transparent colour.
    const uint8_t extension[8] = {ExtensionIntroducer, GraphicControlLabel,
                                  GraphicControlBlockSize, flags,
                                  static_cast<uint8_t>(frame.delay), static_cast<uint8_t>(frame.delay >> 8),
                                  static_cast<uint8_t>(transparent ? frame.transparentIndex : 0),
                                  BlockTerminator};
    WriteBytes(sink, extension, sizeof extension);
  }

  PutByte(sink, ImageSeparator);
  PutWord(sink, frame.left);
  PutWord(sink, frame.top);
  PutWord(sink, frame.width);
  PutWord(sink, frame.height);
  uint8_t flags = frame.interlaced ? InterlaceFlag : 0x00;
  // A local table puts its size, bitsPerPixel - 1, in the low three bits next to the flag.
  if (frame.localColours != nullptr) flags |= ColourTableFlag | (frame.bitsPerPixel - 1);
  PutByte(sink, flags);
  if (frame.localColours != nullptr) PutColourTable(sink, *frame.localColours, frame.bitsPerPixel);
  PutByte(sink, static_cast<uint8_t>(MinCodeSizeFor(frame.bitsPerPixel)));
}

}  // namespace

ZelStatus EncodeFrameData(OutputSink& sink, const GifFrame& frame, const GifRows& rows, EncoderState& encoder) {
  const int minCodeSize = MinCodeSizeFor(frame.bitsPerPixel);
  if (frame.lossy == 0) return EncodeImageData(encoder, rows, minCodeSize, frame.interlaced, sink);
  // The lossy encoder is given the local table when there is one, else the screen's, so
  // screenColours must be set for a frame without its own table.
  const LossyColours lossy{frame.lossy, frame.localColours != nullptr ? frame.localColours : frame.screenColours,
                           frame.transparentIndex};
  return EncodeLossyImageData(encoder, rows, minCodeSize, frame.interlaced, lossy, sink);
}

ZelStatus WriteGifFrame(OutputSink& sink, const GifFrame& frame, const GifRows& rows, EncoderState& encoder) {
  WriteFrameHead(sink, frame);
  const ZelStatus status = EncodeFrameData(sink, frame, rows, encoder);
  // On failure the data block stays open: no terminator, and WriteGifStill adds no trailer.
  if (status == ZelOk) PutByte(sink, BlockTerminator);
  return status;
}

// imageData follows the minimum code size byte written by WriteFrameHead and must not hold the
// block terminator, which is added here.
void WriteEncodedGifFrame(OutputSink& sink, const GifFrame& frame, const uint8_t* imageData, size_t size) {
  WriteFrameHead(sink, frame);
  WriteBytes(sink, imageData, size);
  PutByte(sink, BlockTerminator);
}

void WriteGifTrailer(OutputSink& sink) { PutByte(sink, Trailer); }

ZelStatus WriteGifStill(OutputSink& sink, const GifStill& still, const GifRows& rows, EncoderState& encoder) {
  WriteGifScreen(sink, still.screen);
  GifFrame frame = still.frame;
  frame.screenColours = still.screen.colours;
  const ZelStatus status = WriteGifFrame(sink, frame, rows, encoder);
  if (status == ZelOk) WriteGifTrailer(sink);
  return status;
}
