// The handle of an animation being made: its writer, its output and the
// encoding memory it holds until it ends.
#pragma once

#include "bitmap_to_gif.h"
#include "animation/animation_writer.h"
#include "api/encoding_memory.h"
#include "writing/output_file.h"
#include "writing/output_memory.h"
#include "writing/output_sink.h"

struct ZelAnimation {
  ZelAnimation(const AnimationSettings& settings, EncodingMemory& encoding, ZelWriteFn write, void* context);

  EncodingMemory& memory;
  OutputSink sink;
  AnimationWriter writer;
  bool toMemory = false;      // the GIF gathered in block
  MemoryBlock block{};
  // A file output's file; ended (complete or not) by endFile.
  OutputFile file{};
  ZelStatus (*endFile)(ZelAnimation& animation, bool complete) = nullptr;
};

// A new animation writing through write(context, ...), or null with the
// status: ZelBadOptions, ZelOutOfMemory.
ZelStatus NewAnimation(const ZelAnimationOptions* options, ZelWriteFn write, void* context,
                       ZelAnimation*& animation);
