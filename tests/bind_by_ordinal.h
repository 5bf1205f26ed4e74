/* For 32-bit Windows callers that bind ZELLIB.dll's exports by ordinal, as
 * Visual Basic Declare statements may: each function a __stdcall pointer
 * taken with GetProcAddress(MAKEINTRESOURCE(ordinal)), under the name the
 * header declares. Include after bitmap_to_gif.h; call BindByOrdinal first. */
#include <windows.h>

static int(ZELLIB_CALL *ConvertBitmapToGIF_)(const char *, const void *, const void *);
static int(ZELLIB_CALL *ConvertBitmapToGIFEx2_)(const char *, const void *, const void *, int, int, int);
static int(ZELLIB_CALL *ConvertBitmapToGIFEx_)(const char *, const void *, const void *, int, int);
static ZelStatus(ZELLIB_CALL *ZelWriteGifFile_)(const char *, const void *, size_t, const void *, size_t,
                                               const ZelGifOptions *);
static ZelStatus(ZELLIB_CALL *ZelEncodeGif_)(const void *, size_t, const void *, size_t,
                                            const ZelGifOptions *, unsigned char **, size_t *);
static void(ZELLIB_CALL *ZelFreeGif_)(unsigned char *);
static const char *(ZELLIB_CALL *ZelStatusText_)(ZelStatus);
static ZelStatus(ZELLIB_CALL *ZelReadBmpInfo_)(const void *, size_t, ZelBmpInfo *);
static ZelStatus(ZELLIB_CALL *ZelConvertBmp_)(const void *, size_t, const ZelGifOptions *, unsigned char **,
                                             size_t *);
static ZelStatus(ZELLIB_CALL *ZelConvertBmpToFile_)(const void *, size_t, const char *, const ZelGifOptions *);
static ZelStatus(ZELLIB_CALL *ZelConvertBmpFile_)(const char *, const char *, const ZelGifOptions *);

#define ConvertBitmapToGIF ConvertBitmapToGIF_
#define ConvertBitmapToGIFEx2 ConvertBitmapToGIFEx2_
#define ConvertBitmapToGIFEx ConvertBitmapToGIFEx_
#define ZelWriteGifFile ZelWriteGifFile_
#define ZelEncodeGif ZelEncodeGif_
#define ZelFreeGif ZelFreeGif_
#define ZelStatusText ZelStatusText_
#define ZelReadBmpInfo ZelReadBmpInfo_
#define ZelConvertBmp ZelConvertBmp_
#define ZelConvertBmpToFile ZelConvertBmpToFile_
#define ZelConvertBmpFile ZelConvertBmpFile_

static int BindByOrdinal(void) {
  HMODULE library = LoadLibraryA("ZELLIB.dll");
  FARPROC *const slots[] = {(FARPROC *)&ConvertBitmapToGIF_,  (FARPROC *)&ConvertBitmapToGIFEx2_,
                            (FARPROC *)&ConvertBitmapToGIFEx_, (FARPROC *)&ZelWriteGifFile_,
                            (FARPROC *)&ZelEncodeGif_,         (FARPROC *)&ZelFreeGif_,
                            (FARPROC *)&ZelStatusText_,        (FARPROC *)&ZelReadBmpInfo_,
                            (FARPROC *)&ZelConvertBmp_,        (FARPROC *)&ZelConvertBmpToFile_,
                            (FARPROC *)&ZelConvertBmpFile_};
  if (library == NULL) return 0;
  for (int ordinal = 1; ordinal <= 11; ++ordinal) {
    *slots[ordinal - 1] = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    if (*slots[ordinal - 1] == NULL) return 0;
  }
  return 1;
}
