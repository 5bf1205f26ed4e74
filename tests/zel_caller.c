/* The Zel functions from plain C, on any platform: a table of bitmaps and
 * options, each converted in memory and to a file (the two must agree), and
 * a table of failures, then BMP files read from memory and from disk (the two
 * must agree), whole, cut short and refused. Prints one line per case: the status, and for a GIF
 * its size and a checksum of its bytes. Exit status 1 when a GIF is missing
 * or the two differ, or a failure was not reported. The Windows DLL must
 * print exactly what the Linux library prints.
 *
 *     zel_caller folder
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bitmap_to_gif.h"
#ifdef ZEL_BIND_BY_ORDINAL
#include "bind_by_ordinal.h"
#endif

enum { MaxWidth = 640, MaxHeight = 400 };

static unsigned char header[40 + 4 * 256];
static unsigned char pixels[(MaxWidth + 3) / 4 * 4 * MaxHeight];

static unsigned long Checksum(const unsigned char *bytes, size_t size) {
  unsigned long sum = 5381;
  for (size_t i = 0; i < size; ++i) sum = (sum * 33 + bytes[i]) & 0xFFFFFFFFul;
  return sum;
}

/* A write function's view of a GIF: the bytes, the calls and the largest
 * one; it refuses call failAt (from 1) when that is not 0. */
typedef struct Gathered {
  unsigned char bytes[1 << 18];
  size_t size, largest;
  int calls, failAt;
} Gathered;

static int ZELLIB_CALL Gather(void *context, const unsigned char *bytes, size_t count) {
  Gathered *gathered = (Gathered *)context;
  ++gathered->calls;
  if (count > gathered->largest) gathered->largest = count;
  if (gathered->calls == gathered->failAt || gathered->size + count > sizeof gathered->bytes) return 1;
  memcpy(gathered->bytes + gathered->size, bytes, count);
  gathered->size += count;
  return 0;
}

static void StartGathering(Gathered *gathered, int failAt) {
  gathered->size = gathered->largest = 0;
  gathered->calls = 0;
  gathered->failAt = failAt;
}

/* Whether the file at path holds exactly these bytes. */
static int FileHolds(const char *path, const unsigned char *bytes, size_t size) {
  FILE *file = fopen(path, "rb");
  unsigned char *written = malloc(size + 1);
  const int same = file != NULL && written != NULL && bytes != NULL &&
                   fread(written, 1, size + 1, file) == size && memcmp(written, bytes, size) == 0;
  if (file != NULL) fclose(file);
  free(written);
  return same;
}

/* A bitmap of the given size and depth, filled from a simple generator;
 * gives the header and pixel sizes it needs. */
static void MakeDib(int width, int height, int bits, unsigned seed, size_t *headerSize,
                    size_t *pixelsSize) {
  const int stride = (width * bits + 31) / 32 * 4;
  memset(header, 0, sizeof header);
  header[0] = 40;
  header[4] = (unsigned char)width;
  header[5] = (unsigned char)(width >> 8);
  header[8] = (unsigned char)height;
  header[9] = (unsigned char)(height >> 8);
  header[12] = 1;
  header[14] = (unsigned char)bits;
  for (int i = 0; i < 4 << bits; ++i) header[40 + i] = (unsigned char)(i * 37 + seed);
  unsigned state = seed;
  for (int i = 0; i < stride * height; ++i) {
    state = state * 1103515245u + 12345u;
    pixels[i] = (unsigned char)((state >> 16) & (i % 5 == 0 ? 0xFF : 0x11));
  }
  *headerSize = 40 + ((size_t)4 << bits);
  *pixelsSize = (size_t)stride * height;
}

int main(int argc, char **argv) {
  static const struct { int width, height, bits; ZelGifOptions options; } images[] = {
      {1, 1, 1, {0, 0, 0, 0}},     {33, 5, 1, {1, 1, 1, 0}},     {300, 200, 4, {1, 15, 0, 1}},
      {17, 9, 4, {0, 0, 1, 0}},    {300, 200, 8, {0, 0, 0, 0}},  {250, 190, 8, {1, 200, 1, 1}},
      {640, 400, 8, {0, 0, 1, 1}}};
  char path[4096];
  int result = 0;
  if (argc != 2) return 2;
#ifdef ZEL_BIND_BY_ORDINAL
  if (!BindByOrdinal()) return 3;
#endif
  snprintf(path, sizeof path, "%s/out.gif", argv[1]);

  for (size_t n = 0; n < sizeof images / sizeof images[0]; ++n) {
    size_t headerSize, pixelsSize, gifSize = 0;
    unsigned char *gif = NULL;
    MakeDib(images[n].width, images[n].height, images[n].bits, (unsigned)n, &headerSize, &pixelsSize);
    const ZelStatus inMemory =
        ZelEncodeGif(header, headerSize, pixels, pixelsSize, &images[n].options, &gif, &gifSize);
    const ZelStatus toFile =
        ZelWriteGifFile(path, header, headerSize, pixels, pixelsSize, &images[n].options);
    const int same = FileHolds(path, gif, gifSize);
    printf("image %u: %s / %s, %lu bytes, checksum %08lx, file %s\n", (unsigned)n,
           ZelStatusText(inMemory), ZelStatusText(toFile), (unsigned long)gifSize,
           Checksum(gif, gifSize), same ? "the same" : "differs");
    ZelFreeGif(gif);
    if (inMemory != ZelOk || toFile != ZelOk || !same) result = 1;
  }

  /* Through a write function (a __stdcall callback on 32-bit Windows): the
   * bytes ZelEncodeGif gives, in calls of at most 65536 bytes; a refusal
   * ends the conversion at that call. */
  printf("version %s, header %s\n", ZelVersion(), ZELLIB_VERSION_STRING);
  if (strcmp(ZelVersion(), ZELLIB_VERSION_STRING) != 0) result = 1;
  for (size_t n = 0; n < sizeof images / sizeof images[0]; ++n) {
    static Gathered streamed;
    size_t headerSize, pixelsSize, gifSize = 0;
    unsigned char *gif = NULL;
    MakeDib(images[n].width, images[n].height, images[n].bits, (unsigned)n, &headerSize, &pixelsSize);
    ZelEncodeGif(header, headerSize, pixels, pixelsSize, &images[n].options, &gif, &gifSize);
    StartGathering(&streamed, 0);
    const ZelStatus whole =
        ZelEncodeGifTo(header, headerSize, pixels, pixelsSize, &images[n].options, Gather, &streamed);
    const int same = gif != NULL && streamed.size == gifSize && memcmp(streamed.bytes, gif, gifSize) == 0;
    const int calls = streamed.calls;
    StartGathering(&streamed, calls);
    const ZelStatus refused =
        ZelEncodeGifTo(header, headerSize, pixels, pixelsSize, &images[n].options, Gather, &streamed);
    printf("streamed image %u: %s in %d calls, %s; last call refused: %s after %d calls\n", (unsigned)n,
           ZelStatusText(whole), calls, same ? "the same bytes" : "other bytes", ZelStatusText(refused),
           streamed.calls);
    if (whole != ZelOk || !same || streamed.largest > 65536 || refused != ZelWriteFailed ||
        streamed.calls != calls) {
      result = 1;
    }
    ZelFreeGif(gif);
  }

  /* The original exports write what ZelEncodeGif gives with the same options. */
  {
    size_t headerSize, pixelsSize, gifSize = 0;
    unsigned char *gif = NULL;
    const ZelGifOptions transparentInterlaced = {1, 5, 1, 0};
    MakeDib(70, 30, 4, 11, &headerSize, &pixelsSize);
    ZelEncodeGif(header, headerSize, pixels, pixelsSize, &transparentInterlaced, &gif, &gifSize);
    for (int n = 0; n < 3; ++n) {
      if (n == 0) ConvertBitmapToGIFEx2(path, header, pixels, 1, 5, 1);
      if (n == 1) ConvertBitmapToGIFEx(path, header, pixels, 1, 5);
      if (n == 2) ConvertBitmapToGIF(path, header, pixels);
      FILE *file = fopen(path, "rb");
      unsigned char *written = malloc(gifSize + 1);
      const size_t got = file != NULL && written != NULL ? fread(written, 1, gifSize + 1, file) : 0;
      if (file != NULL) fclose(file);
      /* Ex2 as ZelEncodeGif; Ex (rows in order) and the plain one by their bytes on every platform. */
      printf("original export %d: %lu bytes, checksum %08lx\n", n, (unsigned long)got, Checksum(written, got));
      if (n == 0 && (got != gifSize || memcmp(written, gif, gifSize) != 0)) result = 1;
      free(written);
    }
    ZelFreeGif(gif);
  }

  /* Failures: a status each, nothing printed by the library, no file. */
  size_t headerSize, pixelsSize;
  MakeDib(20, 10, 4, 9, &headerSize, &pixelsSize);
  const ZelGifOptions badIndex = {1, 16, 0, 0};
  snprintf(path, sizeof path, "%s/missing/out.gif", argv[1]);
  const ZelStatus failures[] = {
      ZelWriteGifFile(path, header, headerSize, pixels, pixelsSize, NULL),
      ZelWriteGifFile(argv[1], header, headerSize, pixels, pixelsSize, NULL),
      ZelWriteGifFile(NULL, header, headerSize, pixels, pixelsSize, NULL),
      ZelWriteGifFile(argv[1], header, headerSize - 1, pixels, pixelsSize, NULL),
      ZelWriteGifFile(argv[1], header, headerSize, pixels, pixelsSize - 1, NULL),
      ZelWriteGifFile(argv[1], header, headerSize, pixels, pixelsSize, &badIndex)};
  for (size_t n = 0; n < sizeof failures / sizeof failures[0]; ++n) {
    printf("failure %u: %s\n", (unsigned)n, ZelStatusText(failures[n]));
    if (failures[n] == ZelOk) result = 1;
  }

  /* BMP files: the last bitmap stored top-down, whole and cut inside its rows, and refused. */
  static unsigned char bmp[14 + sizeof header + sizeof pixels];
  const size_t bmpSize = 14 + headerSize + pixelsSize;
  memset(bmp, 0, 14);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = (unsigned char)(14 + headerSize);
  bmp[11] = (unsigned char)((14 + headerSize) >> 8);
  memcpy(bmp + 14, header, headerSize);
  bmp[14 + 8] = (unsigned char)-10, bmp[14 + 9] = 0xFF, bmp[14 + 10] = 0xFF, bmp[14 + 11] = 0xFF;
  memcpy(bmp + 14 + headerSize, pixels, pixelsSize);
  char bmpPath[4096];
  snprintf(bmpPath, sizeof bmpPath, "%s/in.bmp", argv[1]);
  snprintf(path, sizeof path, "%s/out.gif", argv[1]);
  const size_t sizes[] = {bmpSize, bmpSize - 37, 40};
  for (size_t n = 0; n < sizeof sizes / sizeof sizes[0]; ++n) {
    FILE *file = fopen(bmpPath, "wb");
    if (file == NULL || fwrite(bmp, 1, sizes[n], file) != sizes[n] || fclose(file) != 0) return 2;
    unsigned char *gif = NULL;
    size_t gifSize = 0;
    const ZelGifOptions options = {1, 3, 1, 0};
    const ZelStatus inMemory = ZelConvertBmp(bmp, sizes[n], &options, &gif, &gifSize);
    remove(path);
    const ZelStatus fromFile = ZelConvertBmpFile(bmpPath, path, &options);
    const int same = inMemory != ZelOk || FileHolds(path, gif, gifSize);
    printf("bmp %u: %s / %s, %lu bytes, checksum %08lx, file %s\n", (unsigned)n,
           ZelStatusText(inMemory), ZelStatusText(fromFile), (unsigned long)gifSize,
           Checksum(gif, gifSize), same ? "the same" : "differs");
    ZelFreeGif(gif);
    if (inMemory != fromFile || !same || (inMemory == ZelOk) != (n < 2)) result = 1;
  }

  /* The whole BMP through a write function: the bytes ZelConvertBmp gives. */
  {
    static Gathered streamed;
    unsigned char *gif = NULL;
    size_t gifSize = 0;
    ZelConvertOptions options;
    ZelInitConvertOptions(&options);
    options.gif.interlaced = 1;
    options.gif.exactPalette = 0;
    const ZelGifOptions gifOptions = {0, 0, 1, 0};
    ZelConvertBmp(bmp, bmpSize, &gifOptions, &gif, &gifSize);
    StartGathering(&streamed, 0);
    const ZelStatus status = ZelConvertBmpTo(bmp, bmpSize, &options, Gather, &streamed, NULL);
    const int same = gif != NULL && streamed.size == gifSize && memcmp(streamed.bytes, gif, gifSize) == 0;
    printf("bmp streamed: %s in %d calls, %s\n", ZelStatusText(status), streamed.calls,
           same ? "the same bytes" : "other bytes");
    if (status != ZelOk || !same) result = 1;
    ZelFreeGif(gif);
  }

  /* A BMP file named as its own GIF: refused, the file left as it was. */
  {
    FILE *file = fopen(path, "wb");
    if (file == NULL || fwrite(bmp, 1, bmpSize, file) != bmpSize || fclose(file) != 0) return 2;
    const ZelStatus status = ZelConvertBmpFile(path, path, NULL);
    const int kept = FileHolds(path, bmp, bmpSize);
    printf("bmp over itself: %s, file %s\n", ZelStatusText(status), kept ? "as it was" : "changed");
    if (status != ZelOutputIsInput || !kept) result = 1;
  }
  return result;
}
