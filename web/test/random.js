// Seeded pictures for the comparisons: the same DIBs on every run.

// mulberry32: a small generator with a 32-bit state.
export function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    below: (n) => Math.floor(next() * n),
    chance: (p) => next() < p,
    pick: (items) => items[Math.floor(next() * items.length)],
  };
}

export const stride = (bits, width) => (((bits * width + 31) >>> 5) << 2);

// A 40-byte BITMAPINFOHEADER and a colour table of 2^bits entries.
export function dibHeader(random, bits, width, height) {
  const colours = 1 << bits;
  const header = new Uint8Array(40 + 4 * colours);
  const view = new DataView(header.buffer);
  view.setUint32(0, 40, true);
  view.setInt32(4, width, true);
  view.setInt32(8, height, true);
  view.setUint16(12, 1, true);
  view.setUint16(14, bits, true);
  // Some tables hold a 15, which keeps every colour as it is.
  const withFifteen = random.chance(0.3);
  for (let i = 40; i < header.length; i += 1) {
    header[i] = (i & 3) === 3 ? 0 : random.below(256);
  }
  if (withFifteen) header[40 + 4 * random.below(colours) + random.below(3)] = 15;
  return header;
}

// Rows of indices below 2^bits: noise, runs of one index, or mostly zero.
export function dibPixels(random, bits, width, height) {
  const rowBytes = stride(bits, width);
  const pixels = new Uint8Array(rowBytes * height);
  const kind = random.pick(['noise', 'runs', 'zeros']);
  const limit = 1 << bits;
  let index = random.below(limit);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (kind === 'noise') index = random.below(limit);
      else if (kind === 'runs' && random.chance(0.05)) index = random.below(limit);
      else if (kind === 'zeros') index = random.chance(0.1) ? random.below(limit) : 0;
      const bit = x * bits;
      pixels[y * rowBytes + (bit >>> 3)] |= index << (8 - bits - (bit & 7));
    }
  }
  return pixels;
}
