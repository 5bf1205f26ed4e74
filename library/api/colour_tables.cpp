/*
 * Fills a GIF colour table from a DIB's and, unless some component is exactly 15, copies each
 * component's high nibble into its low one; both functions work on the first 2^bits entries.
 */
#include "api/colour_tables.h"

#include "reading/dib_reader.h"

void ReadDibColours(const uint8_t* dibHeader, int bitsPerPixel, ColourTable& colours) {
  for (int i = 0; i < (1 << bitsPerPixel); ++i) {
    // An RGBQUAD stores blue, green, red, then an unused byte.
    const uint8_t* entry = dibHeader + DibHeaderSize + RgbQuadSize * i;
    colours.red[i] = entry[2];
    colours.green[i] = entry[1];
    colours.blue[i] = entry[0];
  }
}

void ReplicateHighNibbles(ColourTable& colours, int bitsPerPixel) {
  const int colourCount = 1 << bitsPerPixel;
  int32_t* components[3] = {colours.red, colours.green, colours.blue};
  // A component of exactly 15 keeps the whole table as it is.
  for (const int32_t* component : components) {
    for (int i = 0; i < colourCount; ++i) {
      if (component[i] == 0x0F) return;
    }
  }
  for (int32_t* component : components) {
    for (int i = 0; i < colourCount; ++i) {
      // For example, 0xA0 and 0xA5 both become 0xAA.
      component[i] = (component[i] & 0xF0) | (component[i] >> 4);
    }
  }
}
