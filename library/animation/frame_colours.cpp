/*
 * Gives a frame its palette and indices. ChooseFrameColours first counts the distinct opaque
 * colours in a small open-addressed table, using a uniform row's single value instead of its
 * pixels. If they and any transparent entry fit in maxColours, the palette is exactly those
 * colours, sorted, and each pixel maps through its slot; otherwise a reduced palette is chosen and
 * rows go through a row mapper, or with mayReduce false only reduced is reported. MoveToTable
 * renumbers finished indices onto another colour table's matching entries.
 */
#include "animation/frame_colours.h"

#include <algorithm>
#include <cstdlib>

#include "colours/colour_histogram.h"
#include "memory/allocation.h"

namespace {

constexpr int MinColours = 2;
constexpr int Slots = 512;                 // open addressing, at most half full
// Setting this bit keeps every key nonzero, so black is told apart from an empty slot.
constexpr uint32_t SlotUsed = 0x01000000;  // above 0xRRGGBB

// The distinct opaque colours of a frame while they are at most MaxColourCount.
struct ExactColours {
  uint32_t slots[Slots];   // 0xRRGGBB | SlotUsed, or 0
  uint8_t entries[Slots];  // the palette entry of each slot once the palette is made
  int count;
  bool tooMany;
  bool transparent;        // some pixel is under half opacity
};

int SlotOf(const ExactColours& colours, uint32_t key) {
  // The 32-bit product's top 9 bits give a slot from 0 to 511, the range of Slots, and probing
  // wraps by masking, so Slots must stay a power of two matching this shift.
  int slot = static_cast<int>((key * 0x9E3779B1u) >> 23);  // the top 9 bits
  while (colours.slots[slot] != 0 && colours.slots[slot] != key) slot = (slot + 1) & (Slots - 1);
  // Either the slot holding key or the first empty one after its hash; callers tell a miss by the
  // slot being 0.
  return slot;
}

uint32_t KeyOf(const uint8_t* pixel) {
  return SlotUsed | static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

void CountColours(const uint8_t* row, int32_t width, ExactColours& colours) {
  for (int32_t x = 0; x < width && !colours.tooMany; ++x) {
    const uint8_t* pixel = row + 4 * x;
    // A pixel under half opacity adds no colour; it only asks for a transparent entry.
    if (pixel[3] < OpaqueAlpha) {
      colours.transparent = true;
      continue;
    }
    const uint32_t key = KeyOf(pixel);
    const int slot = SlotOf(colours, key);
    if (colours.slots[slot] != 0) continue;
    // Only a new colour beyond MaxColourCount overflows, so a frame of exactly that many colours
    // is still exact.
    if (colours.count == MaxColourCount) {
      colours.tooMany = true;
      return;
    }
    colours.slots[slot] = key;
    ++colours.count;
  }
}

// The palette of the counted colours, by ascending 0xRRGGBB as ChoosePalette
// orders them, the transparent entry last.
void MakeExactPalette(ExactColours& colours, bool withTransparent, ChosenPalette& palette) {
  uint32_t sorted[MaxColourCount];
  int count = 0;
  for (const uint32_t key : colours.slots) {
    if (key != 0) sorted[count++] = key;
  }
  // Every key carries the same SlotUsed bit, so this orders by 0xRRGGBB: 0x0000FF, 0xFF0000 and a
  // transparent pixel give blue 0, red 1, transparent 2, size 3.
  std::sort(sorted, sorted + count);
  for (int entry = 0; entry < count; ++entry) {
    palette.red[entry] = static_cast<uint8_t>(sorted[entry] >> 16);
    palette.green[entry] = static_cast<uint8_t>(sorted[entry] >> 8);
    palette.blue[entry] = static_cast<uint8_t>(sorted[entry]);
    colours.entries[SlotOf(colours, sorted[entry])] = static_cast<uint8_t>(entry);
  }
  palette.size = count;
  palette.reduced = false;
  palette.transparentIndex = -1;
  if (withTransparent) {
    palette.transparentIndex = palette.size++;
    palette.red[count] = palette.green[count] = palette.blue[count] = 0;
  }
}

uint8_t ExactIndex(const ExactColours& colours, const ChosenPalette& palette, const uint8_t* pixel) {
  // A transparent pixel occurs only where colours.transparent was set, and MakeExactPalette then
  // always added a transparent entry, so transparentIndex is not -1 here.
  return pixel[3] < OpaqueAlpha ? static_cast<uint8_t>(palette.transparentIndex)
                                : colours.entries[SlotOf(colours, KeyOf(pixel))];
}

ZelStatus MapExactly(const RgbaRows& rows, UniformRowFn uniform, const ExactColours& colours,
                     const ChosenPalette& palette, uint8_t* buffer, FrameRows& indices) {
  ZelStatus status = ZelOk;
  for (int32_t y = 0; y < rows.height && status == ZelOk; ++y) {
    uint32_t pixel = 0;
    // A uniform row's value holds a pixel's four bytes in memory order, so it is looked up as a
    // pixel and kept as one index.
    if (uniform(rows.context, y, &pixel)) {
      indices.SetUniform(y, ExactIndex(colours, palette, reinterpret_cast<const uint8_t*>(&pixel)));
      continue;
    }
    const uint8_t* row = rows.read(rows.context, y, buffer);
    if (row == nullptr) return ZelDamagedBitmap;
    uint8_t* to = indices.Scratch();
    for (int32_t x = 0; x < rows.width; ++x) to[x] = ExactIndex(colours, palette, row + 4 * x);
    status = indices.Keep(y);
  }
  return status;
}

// A palette chosen for more colours than fit, and the rows mapped to it.
ZelStatus MapReduced(const RgbaRows& rows, int maxColours, bool dither, bool addTransparent,
                     ChosenPalette& palette, uint8_t* buffer, FrameRows& indices) {
  // One colour fewer is asked for when a transparent entry is added, so the palette still fits in
  // maxColours.
  ZelStatus status = ChoosePalette(rows, addTransparent ? maxColours - 1 : maxColours, palette);
  if (status != ZelOk) return status;
  if (addTransparent) {
    palette.transparentIndex = palette.size++;
    palette.red[palette.transparentIndex] = palette.green[palette.transparentIndex] =
        palette.blue[palette.transparentIndex] = 0;
  }
  RowMapper* mapper = StartMapping(palette, rows.width, dither);
  if (mapper == nullptr) return ZelOutOfMemory;
  for (int32_t y = 0; y < rows.height && status == ZelOk; ++y) {
    const uint8_t* row = rows.read(rows.context, y, buffer);
    if (row == nullptr) {
      status = ZelDamagedBitmap;
    } else {
      MapRow(*mapper, row, indices.Scratch());
      status = indices.Keep(y);
    }
  }
  // The mapper is ended on every path once started, a damaged row included.
  EndMapping(mapper);
  return status;
}

}  // namespace

ZelStatus ChooseFrameColours(const RgbaRows& rows, UniformRowFn uniform, int maxColours, bool dither,
                             bool withTransparent, bool mayReduce, ChosenPalette& palette, FrameRows& indices) {
  auto* buffer = static_cast<uint8_t*>(NewBytes(static_cast<size_t>(rows.width) * 4));
  // Zeroed, so every slot starts empty and count, tooMany and transparent start 0 and false.
  auto* colours = static_cast<ExactColours*>(NewZeroedBytes(1, sizeof(ExactColours)));
  ZelStatus status = buffer != nullptr && colours != nullptr ? ZelOk : ZelOutOfMemory;
  // Counting stops at the first overflow, since the rest of the frame cannot make it exact.
  for (int32_t y = 0; y < rows.height && status == ZelOk && !colours->tooMany; ++y) {
    uint32_t pixel = 0;
    if (uniform(rows.context, y, &pixel)) {
      CountColours(reinterpret_cast<const uint8_t*>(&pixel), 1, *colours);
      continue;
    }
    const uint8_t* row = rows.read(rows.context, y, buffer);
    if (row == nullptr) {
      status = ZelDamagedBitmap;
    } else {
      CountColours(row, rows.width, *colours);
    }
  }
  if (status == ZelOk) {
    const bool transparent = colours->transparent || withTransparent;
    // With maxColours 4, three colours and a transparent pixel fit exactly; four colours and a
    // transparent pixel make 5 and go to reduction.
    if (!colours->tooMany && colours->count + (transparent ? 1 : 0) <= maxColours) {
      MakeExactPalette(*colours, transparent, palette);
      status = MapExactly(rows, uniform, *colours, palette, buffer, indices);
    } else if (!mayReduce) {
      // Indices are left untouched; the caller only learns that exact colours do not fit.
      palette.reduced = true;
    } else {
      // A palette of one opaque entry cannot be chosen: no entry is kept free then.
      const bool addTransparent = withTransparent && !colours->transparent && maxColours > MinColours;
      status = MapReduced(rows, maxColours, dither, addTransparent, palette, buffer, indices);
    }
  }
  std::free(colours);
  std::free(buffer);
  return status;
}

bool MoveToTable(const ChosenPalette& palette, const ColourTable& table, int tableEntries, FrameRows& indices,
                 int& transparentIndex) {
  const auto width = static_cast<size_t>(indices.Width());
  // Marks which palette indices the frame uses, a uniform row by its one value.
  bool used[MaxColourCount] = {};
  for (int32_t y = 0; y < indices.Height(); ++y) {
    if (indices.IsUniform(y)) {
      used[indices.Value(y)] = true;
      continue;
    }
    const uint8_t* row = indices.OwnPixels(y);
    for (size_t x = 0; x < width; ++x) used[row[x]] = true;
  }
  uint8_t moved[MaxColourCount] = {};
  bool taken[MaxColourCount] = {};
  for (int entry = 0; entry < palette.size; ++entry) {
    // Each used opaque entry goes to the first table entry of the same colour; unused entries are
    // not looked for, so they need not be in the table.
    if (!used[entry] || entry == palette.transparentIndex) continue;
    int found = 0;
    while (found < tableEntries &&
           (table.red[found] != palette.red[entry] || table.green[found] != palette.green[entry] ||
            table.blue[found] != palette.blue[entry])) {
      ++found;
    }
    // Every failing check returns before any index is rewritten, so indices stay as they were.
    if (found == tableEntries) return false;
    moved[entry] = static_cast<uint8_t>(found);
    taken[found] = true;
  }
  int spare = -1;
  if (palette.transparentIndex >= 0) {
    // The transparent entry takes the lowest table entry no used colour landed on: used colours at
    // 0 and 1 leave spare 2.
    spare = 0;
    while (spare < tableEntries && taken[spare]) ++spare;
    if (spare == tableEntries) return false;
    moved[palette.transparentIndex] = static_cast<uint8_t>(spare);
  }
  for (int32_t y = 0; y < indices.Height(); ++y) {
    if (indices.IsUniform(y)) {
      indices.SetUniform(y, moved[indices.Value(y)]);
      continue;
    }
    uint8_t* row = indices.OwnPixels(y);
    for (size_t x = 0; x < width; ++x) row[x] = moved[row[x]];
  }
  transparentIndex = spare;
  return true;
}
