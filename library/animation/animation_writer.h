// An animated GIF made one frame at a time and written as it is made. Each
// frame is compared with what a decoder shows before it: it is cut to the
// rectangle that changed, pixels that did not change inside it are the
// transparent index (or themselves, where that encodes smaller), a frame
// equal to the one before only lengthens that one's delay, and a frame
// whose pixels turn transparent has the one before it cleared. A frame is
// written once the next one is known (or at the end): memory holds three
// canvases and the indices of one, whatever the number of frames, each in
// FrameRows: a row all of one colour costs no more than its value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "animation/frame_area.h"
#include "animation/frame_rows.h"
#include "colours/colour_mapping.h"
#include "writing/gif_picture.h"
#include "writing/gif_writer.h"
#include "writing/lzw_encoder.h"
#include "writing/output_sink.h"

constexpr int MaxFrameDelay = 65535;  // hundredths of a second: a 16-bit field

struct AnimationSettings {
  int repeats;      // the loop block's count (0: forever); -1: no loop block, played once
  int maxColours;   // 2 to 256 a frame
  bool dither;
  bool interlaced;
  size_t maxFramePixels;  // the most pixels a canvas keeps one by one
  int lossy;              // 0 (lossless) to MaxLossyLevel: see writing/lossy_lzw_encoder.h
};

class AnimationWriter {
 public:
  // The GIF goes through sink, encoded with encoder; both stay in place
  // while the writer lives.
  AnimationWriter(const AnimationSettings& settings, OutputSink& sink, EncoderState& encoder);
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;
  ~AnimationWriter();

  // A frame from a BMP file's bytes, or from RGBA rows stride bytes apart.
  // The first frame sets the screen's size; a later frame of another size
  // is placed at its top left, cut where it overflows and showing the frame
  // before where it falls short. A refused frame (the reader's statuses,
  // ZelBadOptions for a delay outside 0 .. MaxFrameDelay, ZelFrameTooLarge or
  // ZelOutOfMemory for one whose rows cannot be kept) is not taken and the
  // animation goes on; a failure while writing (ZelWriteFailed,
  // ZelOutOfMemory, ZelFrameTooLarge) ends it, and every later call gives it
  // again.
  ZelStatus AddBmp(const uint8_t* bmp, size_t bmpSize, int delay);
  ZelStatus AddRgba(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int delay);
  // The last frame and the trailer, all handed to the sink's write function;
  // ZelNoFrames when no frame came.
  ZelStatus Finish();

 private:
  // Checks a frame's delay; the first frame's size starts the canvases.
  ZelStatus Admit(int32_t width, int32_t height, int delay);
  // Frees the canvases and forgets the size.
  void ReleaseCanvases();
  // The frame copied onto incoming_ with that status, taken or not.
  ZelStatus Take(ZelStatus copied, int delay);
  ZelStatus WritePending(const FrameRows* next);
  // What the decoder shows once the pending frame's area has been drawn and
  // (disposal ClearToTransparent) cleared.
  ZelStatus UpdateShown(const FrameArea& area, bool cleared);
  // A frame's colours, its indices in indices_.
  struct FrameColours {
    ColourTable local;
    bool hasLocal;         // else the global table
    int bits;
    int transparentIndex;  // or -1
    bool reduced;
  };
  ZelStatus WriteFrame(const FrameArea& area, int disposal, bool last);
  // The patch's colours and indices; with keepUnchanged, in exact colours only
  // (else colours.reduced alone is set).
  ZelStatus ChooseColours(const FrameArea& area, int disposal, bool keepUnchanged, FrameRows& indices,
                          FrameColours& colours);
  // A frame of exact colours whose indices_ are cut: it and the frame that
  // keeps its unchanged pixels each encoded once, into memory, and the
  // smaller written.
  ZelStatus WriteSmaller(const FrameArea& area, int disposal, const FrameColours& cut);
  static uint64_t TableBytes(const FrameColours& colours);
  GifFrame FrameBlocks(const FrameArea& area, int disposal, const FrameColours& colours) const;

  AnimationSettings settings_;
  OutputSink& sink_;
  EncoderState& encoder_;
  int32_t width_ = 0;   // 0 until the first frame
  int32_t height_ = 0;
  FrameRows canvases_[3];
  FrameRows* incoming_ = &canvases_[0];  // the frame being read
  FrameRows* pending_ = &canvases_[1];   // the frame to be written next
  FrameRows* shown_ = &canvases_[2];     // what a decoder shows before pending_
  FrameRows indices_;                    // the written frame's indices
  FrameRows keptIndices_;                // its other candidate's, while it is written
  int pendingDelay_ = 0;
  bool hasPending_ = false;
  bool screenWritten_ = false;
  ColourTable global_{};
  int globalBits_ = 0;
  ZelStatus failure_ = ZelOk;
};
