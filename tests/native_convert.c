/* The native library's answer for each conversion the web module's tests ask
 * about, so that both builds are compared in one run.
 *
 * Reads lines of tab-separated fields from standard input:
 *   bmp  BMP_FILE GIF_FILE TRANSPARENCY INDEX INTERLACED EXACT MAX_COLOURS DITHER
 *   dib  HEADER_FILE PIXELS_FILE GIF_FILE TRANSPARENCY INDEX INTERLACED EXACT
 * converts in memory (ZelConvertBmpEx or ZelEncodeGif), writes the GIF on
 * success, and prints "STATUS<tab>TEXT" for each line, followed for a BMP by
 * "<tab>WIDTH,HEIGHT,BITS,COLOURS,REDUCED,TRANSPARENT,ROWSFOUND" from its report. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bitmap_to_gif.h"

enum { MaxFields = 9 };

/* The file's bytes in a block of exactly its size (at least 1 byte). */
static unsigned char *ReadWhole(const char *path, size_t *size) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  *size = (size_t)ftell(file);
  fseek(file, 0, SEEK_SET);
  unsigned char *bytes = malloc(*size > 0 ? *size : 1);
  if (bytes != NULL && fread(bytes, 1, *size, file) != *size) {
    free(bytes);
    bytes = NULL;
  }
  fclose(file);
  return bytes;
}

static int Convert(char **fields, int count) {
  const int isBmp = strcmp(fields[0], "bmp") == 0;
  if (count != (isBmp ? 9 : 8)) return 0;
  char **gifFields = fields + (isBmp ? 3 : 4);
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif.transparency = atoi(gifFields[0]);
  options.gif.transparentIndex = atoi(gifFields[1]);
  options.gif.interlaced = atoi(gifFields[2]);
  options.gif.exactPalette = atoi(gifFields[3]);
  if (isBmp) {
    options.maxColours = atoi(gifFields[4]);
    options.dither = atoi(gifFields[5]);
  }
  size_t firstSize = 0;
  size_t secondSize = 0;
  unsigned char *first = ReadWhole(fields[1], &firstSize);
  unsigned char *second = isBmp ? NULL : ReadWhole(fields[2], &secondSize);
  if (first == NULL || (!isBmp && second == NULL)) return 0;
  unsigned char *gif = NULL;
  size_t gifSize = 0;
  ZelConvertReport report = {sizeof report, 0, 0, 0, 0, 0, 0, 0, 0};
  const ZelStatus status =
      isBmp ? ZelConvertBmpEx(first, firstSize, &options, &gif, &gifSize, &report)
            : ZelEncodeGif(first, firstSize, second, secondSize, &options.gif, &gif, &gifSize);
  if (status == ZelOk) {
    FILE *out = fopen(gifFields[-1], "wb");
    if (out == NULL || fwrite(gif, 1, gifSize, out) != gifSize || fclose(out) != 0) return 0;
  }
  printf("%d\t%s", (int)status, ZelStatusText(status));
  if (isBmp) {
    printf("\t%d,%d,%d,%d,%d,%d,%d", report.width, report.height, report.bitsPerPixel, report.colours,
           report.reduced, report.transparent, report.rowsFound);
  }
  printf("\n");
  ZelFreeGif(gif);
  free(first);
  free(second);
  return 1;
}

int main(void) {
  char line[8192];
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    char *fields[MaxFields];
    int count = 0;
    for (char *field = strtok(line, "\t"); field != NULL && count < MaxFields;
         field = strtok(NULL, "\t")) {
      fields[count++] = field;
    }
    if (count == 0 || !Convert(fields, count)) {
      fprintf(stderr, "native_convert: cannot run: %s\n", count > 0 ? fields[0] : "(empty line)");
      return 1;
    }
  }
  return 0;
}
