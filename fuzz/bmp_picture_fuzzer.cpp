// The reader of every kind of BMP on any bytes: it opens them or refuses
// them with the status ZelReadBmpInfo gives, and then every row reads in
// three orders (bottom up, top down, the GIF's interlaced passes) without a
// read outside the file, each row the same each time it is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap_to_gif.h"
#include "gif_checks.h"
#include "reading/bmp_headers.h"
#include "reading/bmp_picture.h"
#include "reading/bmp_reader.h"

namespace {

constexpr uint64_t PixelLimit = 1 << 20;  // larger pictures have only some of their rows read

// The rows to read in an order: all of them, or a few spread over a large
// picture. A JPEG or PNG stream starts again from its first row for each row
// asked above the last one: read bottom up, every row would cost the rows
// above it, so such a picture has only a few compared.
std::vector<int> RowsToRead(const BmpPicture& picture, bool all) {
  std::vector<int> rows;
  const uint64_t pixels =
      uint64_t{static_cast<uint32_t>(picture.width)} * static_cast<uint32_t>(picture.height);
  const int step = all && pixels <= PixelLimit ? 1 : picture.height / 16 + 1;
  for (int y = 0; y < picture.height; y += step) rows.push_back(y);
  if (rows.back() != picture.height - 1) rows.push_back(picture.height - 1);
  return rows;
}

bool IsEmbeddedStream(const uint8_t* bmp, size_t size) {
  BmpHeaders headers;
  return ReadBmpHeaders(bmp, size, headers) == ZelOk &&
         (headers.compression == BmpCompression::Jpeg || headers.compression == BmpCompression::Png);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the input's size, so that a read past the end is caught.
  auto* bmp = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (size > 0) std::memcpy(bmp, data, size);
  ZelBmpInfo info;
  const ZelStatus infoStatus = ReadBmpInfo(bmp, size, info);
  BmpPicture picture;
  const ZelStatus status = OpenBmpPicture(bmp, size, picture);
  // The headers alone may pass while the whole file fails (masks cut off, a JPEG or PNG that does not start).
  Check(status == infoStatus || (infoStatus == ZelOk && (status == ZelDamagedBitmap ||
                                                         status == ZelEmbeddedImageUnsupported)));
  if (status == ZelOk) {
    Check(picture.width == info.width && picture.height == (info.height < 0 ? -info.height : info.height));
    Check(picture.indexed == (info.colourCount != 0));
    const size_t rowBytes = (picture.indexed ? 1 : 4) * static_cast<size_t>(picture.width);
    std::vector<uint8_t> row(rowBytes), again(rowBytes);
    const std::vector<int> rows = RowsToRead(picture, !IsEmbeddedStream(bmp, size));
    // Bottom up, then top down, comparing each row with its first reading.
    std::vector<std::vector<uint8_t>> first;
    for (auto y = rows.rbegin(); y != rows.rend(); ++y) {
      ReadPictureRow(picture, *y, row.data());
      if (picture.indexed) {
        for (const uint8_t index : row) Check(index < picture.paletteSize);
      }
      first.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      ReadPictureRow(picture, rows[i], again.data());
      Check(again == first[rows.size() - 1 - i]);
    }
    // The interlaced passes: every 8th row from 0, from 4, every 4th from 2, every 2nd from 1.
    const std::vector<int> passRows = RowsToRead(picture, true);
    for (const int start : {0, 4, 2, 1}) {
      const int step = start == 0 ? 8 : start * 2;
      for (size_t i = start; i < passRows.size(); i += step) ReadPictureRow(picture, passRows[i], row.data());
    }
    ClosePicture(picture);
  }
  std::free(bmp);
  return 0;
}
