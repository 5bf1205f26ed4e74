// Animations handed to the caller's write function or written to a file.
#include <cstdio>
#include <cstring>

#include "bitmap_to_gif.h"
#include "api/animation.h"
#include "memory/allocation.h"

namespace {

ZelStatus EndFile(ZelAnimation& animation, bool complete) {
  return CloseOutputFile(animation.file, animation.path, complete);
}

}  // namespace

extern "C" {

ZELLIB_API ZelStatus ZELLIB_CALL ZelStartAnimationTo(const ZelAnimationOptions* options, ZelWriteFn write,
                                                     void* context, ZelAnimation** animation) {
  if (animation == nullptr) return ZelInvalidArgument;
  *animation = nullptr;
  if (write == nullptr) return ZelInvalidArgument;
  return NewAnimation(options, write, context, *animation);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelStartAnimationFile(const char* gifPath, const ZelAnimationOptions* options,
                                                       ZelAnimation** animation) {
  if (animation == nullptr) return ZelInvalidArgument;
  *animation = nullptr;
  if (gifPath == nullptr) return ZelInvalidArgument;
  ZelAnimation* made = nullptr;
  ZelStatus status = NewAnimation(options, WriteToFile, nullptr, made);
  if (status != ZelOk) return status;
  const size_t pathBytes = std::strlen(gifPath) + 1;
  made->path = static_cast<char*>(NewBytes(pathBytes));
  status = made->path != nullptr ? OpenOutputFile(gifPath, made->file) : ZelOutOfMemory;
  if (status != ZelOk) {
    ZelAbandonAnimation(made);
    return status;
  }
  std::memcpy(made->path, gifPath, pathBytes);
  std::setvbuf(made->file.file, nullptr, _IONBF, 0);  // the sink's buffer is the only one
  made->sink.context = made->file.file;
  made->endFile = EndFile;
  *animation = made;
  return ZelOk;
}

}  // extern "C"
