/* For 32-bit Windows callers that bind ZELLIB.dll's exports by ordinal, as
 * Visual Basic Declare statements may: each function a __stdcall pointer
 * taken with GetProcAddress(MAKEINTRESOURCE(ordinal)), under the name the
 * header declares. Include after bitmap_to_gif.h; call BindByOrdinal first. */
#include <windows.h>

/* Each pointer is static, so it starts null, and each translation unit that includes this header
   gets its own set, which only that unit's call to BindByOrdinal fills. */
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
static void(ZELLIB_CALL *ZelInitConvertOptions_)(ZelConvertOptions *);
static const char *(ZELLIB_CALL *ZelVersion_)(void);
static ZelStatus(ZELLIB_CALL *ZelEncodeGifTo_)(const void *, size_t, const void *, size_t, const ZelGifOptions *,
                                              ZelWriteFn, void *);
static ZelStatus(ZELLIB_CALL *ZelConvertBmpTo_)(const void *, size_t, const ZelConvertOptions *, ZelWriteFn,
                                               void *, ZelConvertReport *);

/* From here on every use of a header name calls through its pointer, so test code written against
   bitmap_to_gif.h runs unchanged; had the header come after these macros, its prototypes would be
   rewritten into declarations of the pointer names and clash with them. */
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
#define ZelInitConvertOptions ZelInitConvertOptions_
#define ZelVersion ZelVersion_
#define ZelEncodeGifTo ZelEncodeGifTo_
#define ZelConvertBmpTo ZelConvertBmpTo_

/* Returns 1 once the DLL is loaded and every slot in the table holds an address, else 0; nothing
   here frees the module, so the addresses stay usable for the rest of the process. */
static int BindByOrdinal(void) {
  HMODULE library = LoadLibraryA("ZELLIB.dll");
  /* Ordinals 13 to 15 are not in the table, so nothing here binds them. */
  static const struct { int ordinal; FARPROC *slot; } bindings[] = {
      {1, (FARPROC *)&ConvertBitmapToGIF_},    {2, (FARPROC *)&ConvertBitmapToGIFEx2_},
      {3, (FARPROC *)&ConvertBitmapToGIFEx_},  {4, (FARPROC *)&ZelWriteGifFile_},
      {5, (FARPROC *)&ZelEncodeGif_},          {6, (FARPROC *)&ZelFreeGif_},
      {7, (FARPROC *)&ZelStatusText_},         {8, (FARPROC *)&ZelReadBmpInfo_},
      {9, (FARPROC *)&ZelConvertBmp_},         {10, (FARPROC *)&ZelConvertBmpToFile_},
      {11, (FARPROC *)&ZelConvertBmpFile_},    {12, (FARPROC *)&ZelInitConvertOptions_},
      {16, (FARPROC *)&ZelVersion_},           {17, (FARPROC *)&ZelEncodeGifTo_},
      {18, (FARPROC *)&ZelConvertBmpTo_}};
  /* When the load fails, no slot is written. */
  if (library == NULL) return 0;
  /* Slots are filled in table order, each looked up with MAKEINTRESOURCEA so GetProcAddress takes
     the number as an ordinal, not a name; the loop stops at the first ordinal the DLL does not
     export, leaving earlier slots bound, that one null and later ones as they were. */
  for (size_t n = 0; n < sizeof bindings / sizeof bindings[0]; ++n) {
    *bindings[n].slot = GetProcAddress(library, MAKEINTRESOURCEA(bindings[n].ordinal));
    if (*bindings[n].slot == NULL) return 0;
  }
  return 1;
}
