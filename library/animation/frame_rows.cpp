/*
 * Stores a frame's rows compactly: values_ holds one value per row, and rows_ holds a pixel buffer
 * only for rows whose pixels differ, so a uniform row costs four bytes. A caller fills Scratch()
 * and calls Keep, which either collapses the row to a value or swaps the scratch buffer into
 * rows_; the row's old buffer, or a new one, then becomes the next scratch. Pixels serves uniform
 * rows from expanded_, refilling it only when the value differs from the one last expanded. Start
 * must come before rows are read or kept.
 */
#include "animation/frame_rows.h"

#include <cstdlib>
#include <cstring>

#include "memory/allocation.h"

// width_ and height_ are set only after all four allocations succeed, so the Release on failure
// walks zero rows; rows_ is zeroed so every row begins uniform.
ZelStatus FrameRows::Start(int32_t width, int32_t height, int pixelBytes, uint32_t value, size_t maxHeld) {
  Release();
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
  values_ = static_cast<uint32_t*>(NewBytes(static_cast<size_t>(height) * sizeof *values_));
  rows_ = static_cast<uint8_t**>(NewZeroedBytes(static_cast<size_t>(height), sizeof *rows_));
  scratch_ = static_cast<uint8_t*>(NewBytes(rowBytes));
  expanded_ = static_cast<uint8_t*>(NewBytes(rowBytes));
  if (values_ == nullptr || rows_ == nullptr || scratch_ == nullptr || expanded_ == nullptr) {
    Release();
    return ZelOutOfMemory;
  }
  width_ = width;
  height_ = height;
  pixelBytes_ = static_cast<size_t>(pixelBytes);
  maxHeld_ = maxHeld;
  for (int32_t y = 0; y < height; ++y) values_[y] = value;
  return ZelOk;
}

void FrameRows::Release() {
  if (rows_ != nullptr) {
    for (int32_t y = 0; y < height_; ++y) std::free(rows_[y]);
  }
  std::free(rows_);
  std::free(values_);
  std::free(scratch_);
  std::free(expanded_);
  rows_ = nullptr;
  values_ = nullptr;
  scratch_ = expanded_ = nullptr;
  width_ = height_ = 0;
  heldRows_ = 0;
  expandedValid_ = false;
}

// A one-byte pixel, or a value of 0 whose bytes are all zero, fills with memset; otherwise each
// pixel gets the first pixelBytes_ bytes of value as they lie in memory.
void FrameRows::Fill(uint8_t* row, uint32_t value) const {
  if (pixelBytes_ == 1 || value == 0) {
    std::memset(row, static_cast<int>(value & 0xFF), static_cast<size_t>(width_) * pixelBytes_);
    return;
  }
  for (int32_t x = 0; x < width_; ++x) std::memcpy(row + pixelBytes_ * static_cast<size_t>(x), &value, pixelBytes_);
}

// expanded_ is one shared buffer, so reading two uniform rows of different values in turn refills
// it, and the earlier pointer then shows the later row.
const uint8_t* FrameRows::Pixels(int32_t y) const {
  if (rows_[y] != nullptr) return rows_[y];
  if (!expandedValid_ || expandedValue_ != values_[y]) {
    Fill(expanded_, values_[y]);
    expandedValue_ = values_[y];
    expandedValid_ = true;
  }
  return expanded_;
}

// Frees the row's own pixels and lowers heldRows_, so the budget in Keep counts only the rows held
// now.
void FrameRows::SetUniform(int32_t y, uint32_t value) {
  if (rows_[y] != nullptr) {
    std::free(rows_[y]);
    rows_[y] = nullptr;
    --heldRows_;
  }
  values_[y] = value;
}

ZelStatus FrameRows::Keep(int32_t y) {
  // With a width of one the compared length is zero, so such a row always counts as uniform.
  const size_t rowBytes = static_cast<size_t>(width_) * pixelBytes_;
  // All alike when each pixel equals the one after it.
  if (std::memcmp(scratch_, scratch_ + pixelBytes_, rowBytes - pixelBytes_) == 0) {
    // Starts at 0 so the bytes beyond pixelBytes_ stay zero.
    uint32_t value = 0;
    std::memcpy(&value, scratch_, pixelBytes_);
    SetUniform(y, value);
    return ZelOk;
  }
  // A row already held reuses its own buffer, with no allocation and no change to heldRows_.
  uint8_t* spare = rows_[y];
  if (spare == nullptr) {
    // The budget counts pixels, not bytes: with width 1000 and maxHeld 1<<26 (67,108,864), the
    // 67,109th held row would need 67,109,000 pixels and is refused.
    if (static_cast<uint64_t>(heldRows_ + 1) * static_cast<uint64_t>(width_) > maxHeld_) {
      SetUniform(y, 0);
      return ZelFrameTooLarge;
    }
    spare = static_cast<uint8_t*>(NewBytes(rowBytes));
    if (spare == nullptr) {
      SetUniform(y, 0);
      return ZelOutOfMemory;
    }
    ++heldRows_;
  }
  // Swap: the filled scratch becomes row y, and spare (the row's old buffer or a fresh one)
  // becomes the next Scratch().
  rows_[y] = scratch_;
  scratch_ = spare;
  return ZelOk;
}

// A uniform row copies only its value; other pixels go through scratch_ and Keep, so they count
// against this object's own maxHeld and may collapse to one value.
ZelStatus FrameRows::CopyRow(int32_t y, const FrameRows& other) {
  if (other.IsUniform(y)) {
    SetUniform(y, other.Value(y));
    return ZelOk;
  }
  std::memcpy(scratch_, other.rows_[y], static_cast<size_t>(width_) * pixelBytes_);
  return Keep(y);
}

// Each held buffer is freed through SetUniform, while scratch_ and expanded_ stay for reuse.
void FrameRows::Clear() {
  for (int32_t y = 0; y < height_; ++y) SetUniform(y, 0);
}
