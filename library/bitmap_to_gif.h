/*
 * ZELLIB: turns bitmaps into GIF files.
 *
 * What it takes:
 *   - a BMP file of any kind, from a path or from memory (the "BMP files"
 *     and "Every kind of BMP" sections below): OS/2 and Windows headers,
 *     1 to 64 bits per pixel, bit fields, run-length and Huffman streams,
 *     JPEG or PNG inside where the build reads them;
 *   - a 1-, 4- or 8-bit palette bitmap held in memory as a Windows DIB
 *     (the original functions and ZelWriteGifFile, ZelEncodeGif,
 *     ZelEncodeGifTo).
 * What it gives: a GIF87a or GIF89a file, or the same bytes in memory or
 * handed to a write function of the caller's. A picture's own colour table
 * becomes the GIF's; a picture of more colours than the GIF may hold gets a
 * palette chosen for it, with error-diffusion dithering unless turned off.
 *
 * The DIB crosses as two pointers:
 *   dibHeader  a 40-byte BITMAPINFOHEADER directly followed by its RGBQUAD
 *              colour table (blue, green, red, reserved), which must hold
 *              2, 16 or 256 readable entries for 1, 4 or 8 bits per pixel.
 *              Of the header only biWidth (offset 4), biHeight (offset 8)
 *              and biBitCount (offset 14) are read.
 *   dibPixels  the pixel rows, bottom row first, each row padded to a whole
 *              number of 32-bit words: ((bits * width + 31) / 32) * 4 bytes.
 *
 * The palette rule. The original functions, and the Zel functions whose
 * ZelGifOptions has exactPalette 0 (a null ZelGifOptions included), do not
 * always write a colour table unchanged: unless some red, green or blue
 * value of it is exactly 15, every value has its high nibble copied into its
 * low one (0x3A is written as 0x33, 0x80 as 0x88, 0x0E as 0x00; 0x00, 0xFF
 * and values such as 0x11 or 0xCC stay as they are). The functions that
 * take a ZelConvertOptions write the exact colours by default.
 *
 * The caller owns every buffer it passes; the library reads them only during
 * the call and frees nothing of the caller's.
 *
 * Two interfaces:
 *   ConvertBitmapToGIF, ...Ex, ...Ex2   the original three: they write the
 *       file in place, return 1, and end the process on a failure (below).
 *       They keep their working state in static storage: calls must not
 *       overlap.
 *   Zel...   return a status and never print or end the process; they may
 *       run at once on any number of threads; they check the sizes the
 *       caller gives and read nothing outside them; a file is replaced only
 *       once it is complete.
 *
 * Structures that cross the interface: ZelConvertOptions and
 * ZelConvertReport begin with their own size and grow at their end as the
 * library does (see "Every kind of BMP"); ZelGifOptions and ZelBmpInfo have
 * no size and never change.
 */
#ifndef BITMAP_TO_GIF_H
#define BITMAP_TO_GIF_H

/* The version of this header and of the library built from it: the one
 * place the project states it (CMakeLists.txt reads it from here). A program
 * compiled with this header gets ZELLIB_VERSION_STRING; ZelVersion gives the
 * version of the library it runs with. The minor number grows with every
 * release that adds functions, the major only when the library stops
 * serving programs built against an older header. */
#define ZELLIB_VERSION_MAJOR 2
#define ZELLIB_VERSION_MINOR 1
#define ZELLIB_VERSION_PATCH 0
#define ZELLIB_VERSION_STRING "2.1.0"

/* ZELLIB_API marks the exports; only the library's own build defines
 * ZELLIB_BUILD. ZELLIB_CALL is the calling convention of a DLL interface on
 * 32-bit Windows and empty elsewhere. */
#if defined(_WIN32)
#  if defined(ZELLIB_BUILD)
#    define ZELLIB_API __declspec(dllexport)
#  else
#    define ZELLIB_API __declspec(dllimport)
#  endif
#  if defined(_WIN64)
#    define ZELLIB_CALL
#  else
#    define ZELLIB_CALL __stdcall
#  endif
#else
#  if defined(ZELLIB_BUILD)
#    define ZELLIB_API __attribute__((visibility("default")))
#  else
#    define ZELLIB_API
#  endif
#  define ZELLIB_CALL
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The original exports ------------------------------------------------
 * The GIF file at outputPath is created or replaced and is complete when the
 * function returns; it returns 1. Failures do not return: the library prints
 * one line to standard output and ends the process with exit status 1:
 *   "error: unsupported bitmap\n"          a null pointer, a bit count other
 *                                          than 1, 4 or 8, or a width or
 *                                          height outside 1..65535 (checked
 *                                          before any file is created)
 *   "error: could not open output file\n"  outputPath cannot be created
 *   "error writing output file\n"          a write to the file failed (the
 *                                          partial file stays on disk)
 */

/* Writes the bitmap as a plain GIF: rows top to bottom, no transparency. */
ZELLIB_API int ZELLIB_CALL ConvertBitmapToGIF(const char *outputPath,
                                              const void *dibHeader,
                                              const void *dibPixels);

/* As ConvertBitmapToGIF; when transparency is non-zero, palette index
 * transparentIndex is marked transparent (written as its low 8 bits) and is
 * also the background colour. transparentIndex is not read otherwise. */
ZELLIB_API int ZELLIB_CALL ConvertBitmapToGIFEx(const char *outputPath,
                                                const void *dibHeader,
                                                const void *dibPixels,
                                                int transparency,
                                                int transparentIndex);

/* As ConvertBitmapToGIFEx; a non-zero interlaced writes the rows in the
 * four-pass interlaced order. */
ZELLIB_API int ZELLIB_CALL ConvertBitmapToGIFEx2(const char *outputPath,
                                                 const void *dibHeader,
                                                 const void *dibPixels,
                                                 int transparency,
                                                 int transparentIndex,
                                                 int interlaced);

/* ---- The reentrant interface --------------------------------------------- */

typedef enum ZelStatus {
  ZelOk = 0,
  ZelUnsupportedBitmap = 1,   /* a null bitmap (dibHeader, dibPixels, or bmp with a size), bit count not
                                 1/4/8, width or height outside 1..65535 */
  ZelCannotOpenOutput = 2,    /* the file cannot be created (missing folder, a folder, no permission) */
  ZelWriteFailed = 3,         /* a write, flush or close failed (full disk, file size limit) */
  ZelOutOfMemory = 4,
  ZelBadTransparentIndex = 5, /* transparency on and the index outside 0 .. 2^bits - 1 */
  ZelTruncatedBitmap = 6,     /* a size given is less than the header + colour table or the rows need */
  /* What the BMP functions refuse: */
  ZelNotABitmap = 7,          /* under 2 bytes, or not starting with "BM" */
  ZelDamagedBitmap = 8,       /* headers cut short or of no known size; width <= 0; height 0; masks or
                                 a stream that cannot be (a top-down run-length file, a JPEG or PNG
                                 that fails) */
  ZelCompressedBitmap = 9,    /* a compression no BMP reader knows */
  ZelUnsupportedDepth = 10,   /* a bit count no BMP has (not 1, 2, 4, 8, 16, 24, 32 or 64) */
  ZelTooLargeForGif = 11,     /* width or height above 65535 */
  ZelCannotOpenBitmap = 12,   /* the BMP file cannot be opened or read */
  ZelEmbeddedImageUnsupported = 13, /* JPEG or PNG inside the BMP, and this build reads neither */
  ZelBadOptions = 14,         /* ZelConvertOptions too short for its own size field, maxColours outside
                                 2..256, or settings past what this library knows that are not zero */
  ZelIndexWithoutPalette = 15, /* a transparent palette index asked of a picture whose palette the library chooses */
  ZelInvalidArgument = 16,    /* a pointer the function needs is null: an output (gifBytes, gifSize, info,
                                 write, a path) or the BMP's path */
  ZelCancelled = 17,          /* the caller's progress function asked to stop (ZelConvertOptions.progress) */
  /* What the animation functions refuse: */
  ZelFrameSizeMismatch = 18,  /* no longer returned: a frame of another size than the first is placed
                                 at the screen's top left (see Animations below) */
  ZelNoFrames = 19,           /* an animation finished without any frame */
  ZelFrameTooLarge = 20,      /* a frame that would need more pixels kept one by one than
                                 ZelAnimationOptions.maxFramePixels allows */
  ZelOutputIsInput = 21       /* the GIF path names the BMP file being converted (the same file through
                                 another name, a hard or symbolic link included) */
} ZelStatus;

typedef struct ZelGifOptions {
  int transparency;       /* non-zero: transparentIndex is transparent */
  int transparentIndex;   /* read only when transparency is non-zero */
  int interlaced;         /* non-zero: four-pass row order */
  int exactPalette;       /* non-zero: the colour table is written exactly as given; zero: the
                             palette rule (see the top of this header) */
} ZelGifOptions;           /* a null pointer means all zero; this structure never grows */

/* dibHeaderSize: readable bytes at dibHeader, at least 40 + 4 * 2^bits.
 * dibPixelsSize: readable bytes at dibPixels, at least stride * height.
 * With exactPalette 0 the bytes are those ConvertBitmapToGIFEx2 writes.
 *
 * ZelWriteGifFile writes a temporary file beside outputPath and renames it
 * over outputPath once it is complete: after a failure outputPath is as it
 * was and no temporary file remains. A replaced file keeps its permissions
 * (and owner, where allowed); a symbolic link is kept and the file it leads
 * to replaced, unless a stranger left it in a sticky folder everyone may
 * write (ZelCannotOpenOutput). A path naming an existing file that is not a
 * regular file (a device, a FIFO) is written directly. An existing, writable
 * file that cannot be replaced (its folder read-only, or sticky and the file
 * another user's) is written over in place, once the whole GIF is at hand
 * and the file has room for it. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelWriteGifFile(const char *outputPath,
                                                 const void *dibHeader, size_t dibHeaderSize,
                                                 const void *dibPixels, size_t dibPixelsSize,
                                                 const ZelGifOptions *options);

/* The GIF in memory: on ZelOk *gifBytes holds *gifSize bytes, to be released
 * with ZelFreeGif; on any failure *gifBytes is NULL and *gifSize 0. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelEncodeGif(const void *dibHeader, size_t dibHeaderSize,
                                              const void *dibPixels, size_t dibPixelsSize,
                                              const ZelGifOptions *options,
                                              unsigned char **gifBytes, size_t *gifSize);

/* Releases what ZelEncodeGif gave; NULL is allowed. */
ZELLIB_API void ZELLIB_CALL ZelFreeGif(unsigned char *gifBytes);

/* ---- The GIF through the caller's write function ----------------------------
 * write(context, bytes, count) gets the GIF's bytes in order while they are
 * encoded, 1 to 65536 of them a call: the whole GIF is never held in memory.
 * The bytes are valid only during the call. write returns 0 to go on; any
 * other value ends the conversion with ZelWriteFailed, and write is not
 * called again. A refusal found before the first byte (any status of the
 * in-memory function) makes no call; after a failure found later (the
 * write function's own, or rows of a BMP file that turn out damaged) the
 * bytes handed over are not a whole GIF and should be dropped. */
typedef int (ZELLIB_CALL *ZelWriteFn)(void *context, const unsigned char *bytes, size_t count);

/* The bytes ZelEncodeGif gives, handed to write. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelEncodeGifTo(const void *dibHeader, size_t dibHeaderSize,
                                                const void *dibPixels, size_t dibPixelsSize,
                                                const ZelGifOptions *options,
                                                ZelWriteFn write, void *context);

/* ---- BMP files -------------------------------------------------------------
 * A BMP file's bytes. The classic files, the ones ZELCONV converts (a 40-,
 * 108- or 124-byte info header; 1, 4 or 8 bits per pixel, uncompressed), are
 * read as ZELCONV reads them: rows bottom row first, or top row first
 * when biHeight is negative; a colour table of biClrUsed entries (0: 2^bits),
 * of which the first 2^bits are used; rows at bfOffBits when that lies past
 * the colour table, else right after it. Bytes missing at the end of the file
 * read as 0: missing colours are black, missing pixels index 0. The GIF is
 * the one the DIB of the same pixels and colours gives. Every other kind of
 * BMP file is described under "Every kind of BMP" below. */

typedef struct ZelBmpInfo {
  int width;          /* biWidth (an OS/2 1 header's 16-bit width) */
  int height;         /* biHeight as stored: negative when the top row comes first */
  int bitsPerPixel;   /* as stored: 1, 2, 4, 8, 16, 24, 32 or 64; a JPEG or PNG inside gives the
                         header's value, often 0 */
  int colourCount;    /* 2^bits for a picture of colour indices (1, 2, 4, 8 bits, RLE4, RLE8,
                         Huffman 1D); 0 for one without a colour table (16 to 64 bits, RLE24,
                         JPEG, PNG) */
  size_t bytesUsed;   /* a conversion reads no byte of the file past this many: for uncompressed
                         rows where the last row ends; SIZE_MAX for a run-length, Huffman, JPEG
                         or PNG stream, whose end is known only by reading it */
} ZelBmpInfo;           /* this structure never grows */

/* Checks the two headers (the first 54 bytes) as the conversion does:
 * ZelOk and *info filled, or the refusal the conversion would give. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelReadBmpInfo(const void *bmp, size_t bmpSize, ZelBmpInfo *info);

/* The BMP's GIF in memory, as ZelEncodeGif gives it. These three functions
 * take a ZelGifOptions: a null one, or one with exactPalette 0, applies the
 * palette rule to a file's own colour table, so their bytes differ from
 * those of the ...Ex functions with their defaults (exact colours) wherever
 * the rule changes a colour. Everything ZelGifOptions does not hold takes
 * ZelInitConvertOptions's defaults. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmp(const void *bmp, size_t bmpSize,
                                               const ZelGifOptions *options,
                                               unsigned char **gifBytes, size_t *gifSize);

/* The BMP's GIF written to gifPath, as ZelWriteGifFile writes it. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFile(const void *bmp, size_t bmpSize,
                                                     const char *gifPath,
                                                     const ZelGifOptions *options);

/* The BMP file at bmpPath converted to the GIF file at gifPath. A regular
 * file is mapped, not copied; a pipe or device is read into memory. A gifPath
 * that names the BMP file itself, however spelt (a hard or symbolic link, on
 * Windows the same file index), is refused with ZelOutputIsInput and both
 * are left as they were. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFile(const char *bmpPath, const char *gifPath,
                                                   const ZelGifOptions *options);

/* ---- Every kind of BMP ------------------------------------------------------
 * The BMP functions above read every kind of BMP file: OS/2 and Windows
 * headers of every size, 1 to 64 bits per pixel, bit fields, run-length
 * (RLE4, RLE8, RLE24), Huffman 1D, and JPEG or PNG inside the file where the
 * build has those decoders. A picture with a colour table of at most
 * maxColours entries keeps it (the palette rule applies to it unless
 * exactPalette is set); any other picture gets a palette the library
 * chooses: all its colours when it has no more than maxColours (minus one
 * for transparency), else maxColours chosen for the picture, with
 * error-diffusion dithering unless it is turned off. Pixels under half
 * opacity become one transparent index. A transparent palette index
 * (ZelGifOptions.transparency) names an entry of a file's own colour table;
 * asked of a picture whose palette the library chooses it is refused with
 * ZelIndexWithoutPalette. Pixels a run-length or Huffman stream never sets
 * (skipped by a delta, or past an early end) are index 0 of a colour table,
 * or transparent in a picture without one. Uncompressed 1-, 4- and 8-bit
 * files give the same bytes as before.
 *
 * The settings that go beyond ZelGifOptions come in a ZelConvertOptions whose
 * first member is its own size: fill one with ZelInitConvertOptions, change
 * what you need, and pass it. A library older than your header reads only the
 * members it knows; one newer than it takes its defaults for the members your
 * structure lacks. A structure larger than this library knows is refused
 * with ZelBadOptions unless every byte past what it knows is zero: a setting
 * this library cannot honour is never silently dropped. The functions that
 * take a ZelGifOptions use these defaults for everything it does not hold. */

/* Told how far a conversion has come, on the converting thread: rowsDone of
 * rowsTotal rows encoded, every 64 rows and once when the last is done; and
 * before that, every 64 rows read while a palette is chosen for a picture,
 * with rowsDone 0. Returning non-zero stops the conversion: it ends with
 * ZelCancelled soon after (it is not called again), and a GIF file being
 * written is removed as on any failure. */
typedef int (ZELLIB_CALL *ZelProgressFn)(void *context, unsigned rowsDone, unsigned rowsTotal);

typedef struct ZelConvertOptions {
  size_t structSize;   /* sizeof(ZelConvertOptions), set by ZelInitConvertOptions */
  ZelGifOptions gif;   /* transparency, transparentIndex, interlaced, exactPalette; default 0, 0, 0, 1 */
  int maxColours;      /* 2 to 256: the most colours the GIF's palette holds; default 256 */
  int dither;          /* non-zero: error diffusion when colours are reduced; default 1 */
  ZelProgressFn progress;  /* called as rows are encoded; default NULL: not called */
  void *progressContext;   /* progress's first argument */
  int threads;         /* 1 (the default; 0 means the same): the conversion runs on the calling thread
                        * alone. 2: a picture whose rows are made by the picture reader (and mapped
                        * to a chosen palette) has them made on a second thread while the calling
                        * thread encodes the rows before them; the same bytes, sooner, on pictures
                        * of 65536 pixels or more that are not interlaced. Other values are refused
                        * with ZelBadOptions. The WebAssembly module has no threads and takes 2 as 1. */
  int lossy;           /* 0 (the default): the pixels are compressed without loss. 1 to 200: lossy
                        * LZW, smaller: a pixel may be written as a colour near its own where that
                        * lets the compressor's current string go on, the error carried on to the
                        * pixels after it on the row so that gradients do not band. N allows an
                        * error of about N / 4 levels of red, green and blue together (N / 2 of
                        * one alone), by the eye's measure of the colour stage; carried on, a
                        * pixel's own error is at most twice that. 20 is light, 80 strong. The
                        * transparent index is never changed nor given.
                        * Other values are refused with ZelBadOptions. */
} ZelConvertOptions;

/* What a conversion found, for a caller that wants to report it. The caller
 * sets structSize; the library fills what it knows up to that size and
 * leaves any members past what it knows as they were. */
typedef struct ZelConvertReport {
  size_t structSize;   /* sizeof(ZelConvertReport), set by the caller */
  int width;           /* pixels */
  int height;          /* rows, always positive */
  int bitsPerPixel;    /* as the BMP stores them */
  int colours;         /* entries of the GIF's palette that the picture uses, transparency included */
  int reduced;         /* 1: the picture had more colours than maxColours and was reduced */
  int transparent;     /* 1: the GIF has a transparent index */
  int rowsFound;       /* rows whose pixels the file holds in full; below height when the data ends early,
                          uncompressed rows or a run-length, Huffman, JPEG or PNG stream cut short (a
                          cut PNG's missing rows are black; libjpeg fills a cut JPEG's in) */
  int systemError;     /* the system's error number (errno) of the file operation that failed, 0 when none */
} ZelConvertReport;

/* Fills options with the defaults and sets structSize. */
ZELLIB_API void ZELLIB_CALL ZelInitConvertOptions(ZelConvertOptions *options);

/* ZelConvertBmp, ZelConvertBmpToFile and ZelConvertBmpFile with the full
 * settings (NULL: the defaults of ZelInitConvertOptions, exact colours
 * included); report, when not NULL, is filled on ZelOk. The two file
 * functions set its systemError whatever they return: when opening,
 * creating, reading, writing or renaming a file failed, the system's reason
 * (strerror names it), else 0. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpEx(const void *bmp, size_t bmpSize,
                                                 const ZelConvertOptions *options,
                                                 unsigned char **gifBytes, size_t *gifSize,
                                                 ZelConvertReport *report);
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFileEx(const void *bmp, size_t bmpSize,
                                                       const char *gifPath,
                                                       const ZelConvertOptions *options,
                                                       ZelConvertReport *report);
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFileEx(const char *bmpPath, const char *gifPath,
                                                     const ZelConvertOptions *options,
                                                     ZelConvertReport *report);
/* ZelConvertBmpEx's GIF handed to write (see ZelWriteFn) instead of held in
 * memory: the peak memory is the same whatever the GIF's size. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpTo(const void *bmp, size_t bmpSize,
                                                 const ZelConvertOptions *options,
                                                 ZelWriteFn write, void *context,
                                                 ZelConvertReport *report);

/* ---- Animations and RGBA pixels -------------------------------------------
 * An animated GIF is made one frame at a time: start it with one of the
 * three outputs, add each frame with its delay, and finish it. A frame is a
 * BMP file's bytes (every kind the BMP functions read) or RGBA pixels in
 * memory: height rows, top row first, stride bytes apart, each of width
 * pixels of red, green, blue and alpha bytes. The first frame sets the
 * animation's size. A later frame of another size is placed at the top left
 * corner of that screen: what overflows it is cut, and where the frame falls
 * short the screen goes on showing the picture before it (as a GIF frame
 * smaller than the screen leaves the rest), transparent pixels of the frame
 * itself being transparent; ZelFrameSizeMismatch is no longer returned for
 * it. A delay is in
 * hundredths of a second, 0 to 65535 (browsers show a delay under 2 as 10).
 *
 * The bytes go out as the frames come: a frame is written once the next one
 * is known, so memory holds a few copies of one frame whatever the number of
 * frames. Those copies keep a row all of one colour as that colour alone, so
 * that a frame costs the rows it draws rather than the size it claims; the
 * pixels kept one by one are limited by maxFramePixels (13 bytes of memory
 * each), and a frame past it is refused with ZelFrameTooLarge. Each frame is cut to the rectangle that changed, pixels that did
 * not change inside it are transparent (or kept, where that encodes
 * smaller), and a frame equal to the one before it adds its delay to that
 * one's. A pixel under half opacity is
 * transparent, and stays so in every decoder. A frame of at most maxColours
 * colours (transparency included) comes back exactly; a frame of more gets
 * a palette chosen for its changed pixels, so that what did not change keeps
 * the colours it showed. The first frame's colours are the global table; a
 * later frame whose colours it holds uses it, any other has a table of its
 * own.
 *
 * A refused frame (a BMP the reader refuses, a null or empty frame, a
 * stride shorter than a row, a delay outside 0..65535 as
 * ZelBadOptions, ZelFrameTooLarge) is not taken. A failure while writing
 * (ZelWriteFailed, ZelOutOfMemory, or ZelFrameTooLarge when what a decoder
 * shows would need more pixels kept) ends the animation: every later call
 * gives it again, and only ZelFinishAnimation or ZelAbandonAnimation remain
 * to be called.
 * Each animation is a handle of its own: different animations may be made
 * on different threads at once; one animation's calls must not overlap. */

typedef struct ZelAnimationOptions {
  size_t structSize;   /* sizeof(ZelAnimationOptions), set by ZelInitAnimationOptions */
  int plays;           /* times the frames are played: 0 forever (the default), or 1 to 65536 */
  int maxColours;      /* 2 to 256: the most colours of a frame's palette; default 256 */
  int dither;          /* non-zero: error diffusion when a frame's colours are reduced; default 1 */
  int interlaced;      /* non-zero: four-pass row order in every frame; default 0 */
  size_t maxFramePixels; /* the most pixels of a frame kept one by one (a row all of one colour is kept
                            as that colour alone and counts none); at least 1, default 67108864 */
  int lossy;           /* 0 to 200, default 0: lossy LZW in every frame, as ZelConvertOptions.lossy */
} ZelAnimationOptions;   /* grows at its end as ZelConvertOptions does */

typedef struct ZelAnimation ZelAnimation;  /* an animation being made */

/* Fills options with the defaults and sets structSize. */
ZELLIB_API void ZELLIB_CALL ZelInitAnimationOptions(ZelAnimationOptions *options);

/* Starts an animation (options NULL: the defaults) and gives its handle in
 * *animation, or NULL on a failure. The GIF is gathered in memory and given
 * by ZelFinishAnimation. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelStartAnimation(const ZelAnimationOptions *options,
                                                   ZelAnimation **animation);
/* The GIF handed to write as it is made (see ZelWriteFn). */
ZELLIB_API ZelStatus ZELLIB_CALL ZelStartAnimationTo(const ZelAnimationOptions *options,
                                                     ZelWriteFn write, void *context,
                                                     ZelAnimation **animation);
/* The GIF written to gifPath as ZelWriteGifFile writes it: to a temporary
 * file beside it, which takes its place only when the animation is finished
 * whole; the path is created or opened now (ZelCannotOpenOutput, with the
 * system's reason in errno). Never held whole in memory: an existing file
 * beside which no new file can be made is refused (ZelCannotOpenOutput). */
ZELLIB_API ZelStatus ZELLIB_CALL ZelStartAnimationFile(const char *gifPath,
                                                       const ZelAnimationOptions *options,
                                                       ZelAnimation **animation);

/* The next frame, shown for delay hundredths of a second. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelAddBmpFrame(ZelAnimation *animation, const void *bmp, size_t bmpSize,
                                                int delay);
ZELLIB_API ZelStatus ZELLIB_CALL ZelAddRgbaFrame(ZelAnimation *animation, const void *rgba, int width,
                                                 int height, size_t stride, int delay);

/* Writes the last frame and the end of the GIF, and releases the animation
 * whatever the status. For an animation started by ZelStartAnimation, on
 * ZelOk *gifBytes holds *gifSize bytes, released with ZelFreeGif (both must
 * not be NULL: else ZelInvalidArgument and no GIF); the others take NULL.
 * ZelNoFrames when no frame was added; a file is then left as it was. When
 * a file could not be written (ZelWriteFailed), errno holds the system's
 * reason. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelFinishAnimation(ZelAnimation *animation, unsigned char **gifBytes,
                                                    size_t *gifSize);
/* Releases an animation without finishing it: a file's path is left as it
 * was. NULL is allowed. */
ZELLIB_API void ZELLIB_CALL ZelAbandonAnimation(ZelAnimation *animation);

/* A still picture from RGBA pixels (laid out as an animation's frame), as
 * ZelConvertBmpEx converts a BMP without a colour table: its own colours
 * when at most maxColours, else a palette chosen for it; pixels under half
 * opacity one transparent index. A transparent palette index in options is
 * ZelIndexWithoutPalette. */
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertRgba(const void *rgba, int width, int height, size_t stride,
                                                const ZelConvertOptions *options,
                                                unsigned char **gifBytes, size_t *gifSize,
                                                ZelConvertReport *report);

/* A short English line for a status, different for each; never NULL. */
ZELLIB_API const char *ZELLIB_CALL ZelStatusText(ZelStatus status);

/* The version of the library the program runs with, "major.minor.patch":
 * the ZELLIB_VERSION_STRING of the header it was built from. Never NULL. */
ZELLIB_API const char *ZELLIB_CALL ZelVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* BITMAP_TO_GIF_H */
