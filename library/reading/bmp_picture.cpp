/*
 * Decodes a BMP row by row whatever its compression. OpenBmpPicture checks the headers, fills the
 * picture's size, depth and palette, and hangs a BmpDecoder on it. PrepareRows then sets that
 * decoder up for one kind of data: an RLE or Huffman row index, a JPEG or PNG stream, or the
 * layout of uncompressed rows. ReadPictureRow, PictureRowsInFull and PictureRowIsBlank each switch
 * on the compression to reach the matching state, so they need a picture that opened with ZelOk.
 * ClosePicture frees the whole decoder.
 */
#include "reading/bmp_picture.h"

#include <cstdlib>
#include <cstring>

#include "reading/bmp_bitfields.h"
#include "reading/bmp_embedded.h"
#include "reading/bmp_headers.h"
#include "reading/bmp_huffman.h"
#include "reading/bmp_linear.h"
#include "reading/bmp_rle.h"
#include "reading/dib_reader.h"

// Only the fields for the file's compression are filled in. The block comes from calloc, so every
// other pointer is null and ClosePicture can release all of them in turn.
struct BmpDecoder {
  BmpHeaders headers;
  const uint8_t* pixels;   // the pixel data or stream, null when the file ends before it
  size_t pixelBytes;       // bytes of the file from pixels on
  size_t packedRowBytes;   // uncompressed: the bytes of a row that hold pixels
  uint32_t rowStride;      // uncompressed: packedRowBytes and padding to 32 bits
  PixelChannels channels;  // 16 and 32 bits
  uint8_t* rowCopy;        // packedRowBytes: a row the file holds only in part, made up with zeros
  RleRows rle;
  FaxRows fax;
  JpegRows* jpeg;
  PngRows* png;
};

namespace {

// The colour table: blue, green, red in each entry; bytes past the file read as 0.
void ReadPalette(const uint8_t* bmp, size_t bmpSize, const BmpHeaders& headers, BmpPicture& picture) {
  // Entries past storedEntries keep the zeros from OpenBmpPicture's memset, which makes them
  // black.
  picture.paletteSize = 1 << headers.bitsPerPixel;
  // The cap at paletteSize stops a table that claims more entries from writing past the entries
  // the picture uses.
  for (uint64_t i = 0; i < headers.storedEntries && i < static_cast<uint64_t>(picture.paletteSize); ++i) {
    const uint64_t entry = headers.tableOffset + i * headers.entrySize;
    for (int c = 0; c < 3; ++c) {
      // Byte entry + 2 - c turns the stored blue, green, red order into red, green, blue. Each
      // byte is checked on its own, so an entry cut off by the end of the file keeps its leading
      // bytes and zeros after them.
      if (entry + 2 - c < bmpSize) picture.palette[i][c] = bmp[entry + 2 - c];
    }
  }
}

// 16 and 32-bit masks: those the file gives with bit fields, else the defaults.
ZelStatus ReadChannels(const uint8_t* bmp, size_t bmpSize, BmpDecoder& decoder) {
  const BmpHeaders& headers = decoder.headers;
  uint32_t masks[ChannelCount] = {};
  // The defaults stand for a file without bit fields; any other compression has them replaced
  // below.
  std::memcpy(masks, headers.bitsPerPixel == 16 ? Default16BitMasks : Default32BitMasks, sizeof masks);
  if (headers.compression != BmpCompression::None) {
    // An alpha mask comes with BI_ALPHABITFIELDS, or inside a header that has room for it.
    constexpr uint32_t HeaderWithAlphaMask = 56;  // BITMAPV3INFOHEADER and longer
    const int count =
        headers.compression == BmpCompression::AlphaBitFields || headers.infoSize >= HeaderWithAlphaMask ? 4
                                                                                                         : 3;
    // Masks that run past the end of the file refuse the picture outright; they are never read as
    // zeros. With three masks, for example, masksOffset + 12 must not exceed bmpSize.
    if (headers.masksOffset + 4 * count > bmpSize) return ZelDamagedBitmap;
    for (int c = 0; c < ChannelCount; ++c) {
      // With only three masks read, the alpha mask becomes 0 and the default alpha is dropped.
      masks[c] = c < count ? ReadBmpUint32(bmp + headers.masksOffset + 4 * c) : 0;
    }
  }
  ChannelsFromMasks(masks, decoder.channels);
  return ZelOk;
}

// Rows as stored, uncompressed: where each lies, and room to make up one cut short.
ZelStatus PrepareStoredRows(const uint8_t* bmp, size_t bmpSize, BmpDecoder& decoder, BmpPicture& picture) {
  const BmpHeaders& headers = decoder.headers;
  if (headers.bitsPerPixel == 16 || headers.bitsPerPixel == 32) {
    const ZelStatus status = ReadChannels(bmp, bmpSize, decoder);
    if (status != ZelOk) return status;
    picture.hasAlpha = decoder.channels.masks[Alpha] != 0;
  }
  // 64-bit pixels always carry alpha. Any other depth keeps the value found above, or false from
  // the memset.
  picture.hasAlpha = picture.hasAlpha || headers.bitsPerPixel == 64;
  decoder.rowStride = DibRowStride(headers.bitsPerPixel, headers.width);
  // This counts the bytes that hold pixels, without padding. For example, width 5 at 1 bit gives
  // (5 + 7) / 8 = 1, and width 3 at 24 bits gives 9.
  decoder.packedRowBytes =
      (static_cast<size_t>(headers.width) * static_cast<size_t>(headers.bitsPerPixel) + 7) / 8;
  // Width is at least 1, so this is never a request for zero bytes. The buffer is filled only when
  // a row reaches past the end of the file.
  decoder.rowCopy = static_cast<uint8_t*>(std::malloc(decoder.packedRowBytes));
  return decoder.rowCopy != nullptr ? ZelOk : ZelOutOfMemory;
}

ZelStatus PrepareRows(const uint8_t* bmp, size_t bmpSize, BmpDecoder& decoder, BmpPicture& picture) {
  const BmpHeaders& headers = decoder.headers;
  switch (headers.compression) {
    case BmpCompression::Rle8:
    case BmpCompression::Rle4:
    case BmpCompression::Rle24: {
      const ZelStatus status = IndexRleRows(decoder.pixels, decoder.pixelBytes, headers.compression,
                                            headers.width, picture.height, decoder.rle);
      // RLE24 pixels the stream never sets read as alpha 0, so only such a stream counts as having
      // alpha.
      picture.hasAlpha = headers.compression == BmpCompression::Rle24 && !decoder.rle.allPixelsSet;
      return status;
    }
    case BmpCompression::Huffman1D:
      return IndexFaxRows(decoder.pixels, decoder.pixelBytes, headers.width, picture.height, decoder.fax);
    case BmpCompression::Jpeg:
#ifdef ZELLIB_HAVE_JPEG
      return OpenJpegRows(decoder.pixels, decoder.pixelBytes, headers.width, picture.height, decoder.jpeg);
#else
      return ZelEmbeddedImageUnsupported;
#endif
    case BmpCompression::Png:
#ifdef ZELLIB_HAVE_PNG
      // PNG alone reports alpha, through picture.hasAlpha, which it sets from its own header.
      return OpenPngRows(decoder.pixels, decoder.pixelBytes, headers.width, picture.height, decoder.png,
                         picture.hasAlpha);
#else
      return ZelEmbeddedImageUnsupported;
#endif
    default:
      return PrepareStoredRows(bmp, bmpSize, decoder, picture);
  }
}

// Stored row fileRow of an uncompressed picture: in place, or a copy made
// up with zeros where the file ends.
const uint8_t* StoredRow(const BmpDecoder& decoder, int32_t fileRow) {
  // Below 2^32 for every row of a 65535 x 65535 picture of up to 32 bits; 64 in 64-bit arithmetic.
  const uint64_t offset = uint64_t{decoder.rowStride} * static_cast<uint32_t>(fileRow);
  // A row the file holds whole is used where it lies, with no copy.
  if (offset < decoder.pixelBytes && decoder.pixelBytes - offset >= decoder.packedRowBytes) {
    return decoder.pixels + offset;
  }
  // For example, with pixelBytes 100, offset 96 and packedRowBytes 9, present is 4: four bytes are
  // copied and five are zeroed. A row that starts past the end gets zeros only.
  const size_t present = offset < decoder.pixelBytes ? decoder.pixelBytes - static_cast<size_t>(offset) : 0;
  if (present > 0) std::memcpy(decoder.rowCopy, decoder.pixels + offset, present);
  std::memset(decoder.rowCopy + present, 0, decoder.packedRowBytes - present);
  return decoder.rowCopy;
}

// 1, 2, 4 or 8-bit indices, the leftmost pixel in a byte's high bits.
void UnpackIndices(const uint8_t* stored, int bitsPerPixel, int32_t width, uint8_t* row) {
  const int mask = (1 << bitsPerPixel) - 1;
  for (int32_t x = 0; x < width; ++x) {
    const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bitsPerPixel);
    // For example, at 4 bits, x = 0 shifts by 4 for the high nibble and x = 1 shifts by 0 for the
    // low one.
    row[x] = static_cast<uint8_t>((stored[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & mask);
  }
}

void ReadStoredRow(const BmpDecoder& decoder, int32_t fileRow, uint8_t* row) {
  const BmpHeaders& headers = decoder.headers;
  const uint8_t* stored = StoredRow(decoder, fileRow);
  switch (headers.bitsPerPixel) {
    case 16:
    case 32: ReadMaskedRow(stored, headers.bitsPerPixel, decoder.channels, headers.width, row); break;
    case 24: Read24BitRow(stored, headers.width, row); break;
    case 64: ReadLinearRow(stored, headers.width, row); break;
    // The 1, 2, 4 and 8-bit depths.
    default: UnpackIndices(stored, headers.bitsPerPixel, headers.width, row);
  }
}

}  // namespace

ZelStatus OpenBmpPicture(const uint8_t* bmp, size_t bmpSize, BmpPicture& picture) {
  BmpHeaders headers;
  ZelStatus status = ReadBmpHeaders(bmp, bmpSize, headers);
  if (status != ZelOk) return status;
  // The picture is cleared only after the headers pass, so a header refusal leaves it untouched.
  std::memset(&picture, 0, sizeof picture);
  picture.width = headers.width;
  picture.height = RowCount(headers);
  picture.fileBits = headers.bitsPerPixel;
  picture.indexed = IsIndexed(headers);
  if (picture.indexed) ReadPalette(bmp, bmpSize, headers, picture);

  // A zeroed decoder lets ClosePicture free whatever part of it PrepareRows had set up before a
  // failure.
  auto* decoder = static_cast<BmpDecoder*>(std::calloc(1, sizeof(BmpDecoder)));
  if (decoder == nullptr) return ZelOutOfMemory;
  decoder->headers = headers;
  // When the pixel data would start at or past the end of the file, the stream readers get a null
  // pointer and 0 bytes, and every stored row is made up of zeros.
  const bool pixelsPresent = headers.rowsOffset < bmpSize;
  decoder->pixels = pixelsPresent ? bmp + headers.rowsOffset : nullptr;
  decoder->pixelBytes = pixelsPresent ? bmpSize - static_cast<size_t>(headers.rowsOffset) : 0;
  // The decoder is attached before PrepareRows so that a failure can release it through
  // ClosePicture, which also leaves picture.decoder null.
  picture.decoder = decoder;
  status = PrepareRows(bmp, bmpSize, *decoder, picture);
  if (status != ZelOk) ClosePicture(picture);
  return status;
}

bool ReadPictureRow(BmpPicture& picture, int y, uint8_t* row) {
  BmpDecoder& decoder = *picture.decoder;
  // Stored rows run bottom to top unless the height is negative; streams always do.
  const int32_t fromBottom = picture.height - 1 - y;
  switch (decoder.headers.compression) {
    case BmpCompression::Rle8:
    case BmpCompression::Rle4:
    case BmpCompression::Rle24: ReadRleRow(decoder.rle, fromBottom, row); return true;
    case BmpCompression::Huffman1D: ReadFaxRow(decoder.fax, fromBottom, row); return true;
#ifdef ZELLIB_HAVE_JPEG
    case BmpCompression::Jpeg: return ReadJpegRow(*decoder.jpeg, y, row);
#endif
#ifdef ZELLIB_HAVE_PNG
    case BmpCompression::Png: return ReadPngRow(*decoder.png, y, row);
#endif
    // A negative height in the file means the stored rows run top first.
    default: ReadStoredRow(decoder, decoder.headers.height < 0 ? y : fromBottom, row); return true;
  }
}

namespace {

// Uncompressed rows, as PrepareStoredRows prepared them.
bool IsStored(const BmpDecoder& decoder) {
  const BmpCompression kind = decoder.headers.compression;
  return kind == BmpCompression::None || kind == BmpCompression::BitFields ||
         kind == BmpCompression::AlphaBitFields;
}

}  // namespace

int32_t PictureRowsInFull(const BmpPicture& picture) {
  const BmpDecoder& decoder = *picture.decoder;
  switch (decoder.headers.compression) {
    case BmpCompression::Rle8:
    case BmpCompression::Rle4:
    case BmpCompression::Rle24: return decoder.rle.rowsFound;
    case BmpCompression::Huffman1D: return decoder.fax.rowsFound;
#ifdef ZELLIB_HAVE_JPEG
    case BmpCompression::Jpeg: return JpegRowsFound(*decoder.jpeg);
#endif
#ifdef ZELLIB_HAVE_PNG
    case BmpCompression::Png: return PngRowsFound(*decoder.png);
#endif
    default: break;
  }
  // With fewer bytes than one packed row, not even the first stored row is whole.
  if (decoder.pixelBytes < decoder.packedRowBytes) return 0;
  // The last row needs only its packed bytes, not a whole stride. For example, with pixelBytes 30,
  // packedRowBytes 9 and stride 12, (30 - 9) / 12 + 1 = 2.
  const uint64_t rows = (decoder.pixelBytes - decoder.packedRowBytes) / decoder.rowStride + 1;
  // Bytes beyond the last row never raise the count past the height.
  return rows < static_cast<uint64_t>(picture.height) ? static_cast<int32_t>(rows) : picture.height;
}

bool PictureRowIsBlank(const BmpPicture& picture, int y) {
  const BmpDecoder& decoder = *picture.decoder;
  // Only uncompressed rows can be known blank; stream rows give false.
  if (!IsStored(decoder)) return false;
  const int32_t fileRow = decoder.headers.height < 0 ? y : picture.height - 1 - y;
  // A row cut short part way along is not blank, because the file holds some of its pixels.
  return uint64_t{decoder.rowStride} * static_cast<uint32_t>(fileRow) >= decoder.pixelBytes;
}

void ClosePicture(BmpPicture& picture) {
  BmpDecoder* decoder = picture.decoder;
  // A second call, or a call after a failed open, stops here.
  if (decoder == nullptr) return;
  FreeRleRows(decoder->rle);
  FreeFaxRows(decoder->fax);
#ifdef ZELLIB_HAVE_JPEG
  CloseJpegRows(decoder->jpeg);
#endif
#ifdef ZELLIB_HAVE_PNG
  ClosePngRows(decoder->png);
#endif
  std::free(decoder->rowCopy);
  std::free(decoder);
  // Setting this to null makes any later ClosePicture return at once.
  picture.decoder = nullptr;
}
