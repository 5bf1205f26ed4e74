// Animations handed to the caller's write function or written to a file.
#include <cerrno>

#include "bitmap_to_gif.h"
#include "api/animation.h"

namespace {

ZelStatus EndFile(ZelAnimation& animation, bool complete) { return CloseOutputFile(animation.file, complete); }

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
  ZelStatus status = NewAnimation(options, WriteToOutput, nullptr, made);
  if (status != ZelOk) return status;
  // An animation has no bound: it is never held whole to be written in place.
  status = OpenOutputFile(gifPath, made->file, false);
  if (status != ZelOk) {
    const int systemError = made->file.error;
    ZelAbandonAnimation(made);
    if (systemError != 0) errno = systemError;  // the caller's only way to learn why
    return status;
  }
  made->sink.context = &made->file;
  made->endFile = EndFile;
  *animation = made;
  return ZelOk;
}

}  // extern "C"
