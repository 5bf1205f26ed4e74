// ZELLIB in WebAssembly: 1-, 4- and 8-bit palette bitmaps to GIF, in browsers
// and in Node, with the bytes the native library writes.

/** The version of the library inside, as its C header states it. */
export const version = '2.1.0';

// The C API's statuses, by number.
const statusNames = [
  'ZelOk',
  'ZelUnsupportedBitmap',
  'ZelCannotOpenOutput',
  'ZelWriteFailed',
  'ZelOutOfMemory',
  'ZelBadTransparentIndex',
  'ZelTruncatedBitmap',
  'ZelNotABitmap',
  'ZelDamagedBitmap',
  'ZelCompressedBitmap',
  'ZelUnsupportedDepth',
  'ZelTooLargeForGif',
  'ZelCannotOpenBitmap',
];
const ZelOk = 0;
const ZelUnsupportedBitmap = 1;
const ZelOutOfMemory = 4;
const ZelBadTransparentIndex = 5;

// The ZelGifOptions struct (four 32-bit ints), then the two results of a call
// that returns a GIF: the address of its bytes and their count.
const optionsBytes = 16;
const scratchBytes = optionsBytes + 8;
const largestBlock = 0xffffffff; // a wasm32 size

let exportsPromise = null;

async function wasmBytes() {
  const url = new URL('./zellib.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    // Node: its fetch does not read files.
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`could not load ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

async function instantiate() {
  const { instance } = await WebAssembly.instantiate(await wasmBytes(), {});
  instance.exports._initialize();
  return instance.exports;
}

// One instance for every call; a failed load is tried again by the next call.
function wasmExports() {
  if (exportsPromise === null) {
    exportsPromise = instantiate().catch((error) => {
      exportsPromise = null;
      throw error;
    });
  }
  return exportsPromise;
}

function statusText(wasm, status) {
  const bytes = new Uint8Array(wasm.memory.buffer);
  const start = wasm.ZelStatusText(status);
  let end = start;
  while (bytes[end] !== 0) end += 1;
  return new TextDecoder().decode(bytes.subarray(start, end));
}

/** A conversion that failed: `status` and `statusName` as in the C API, its text as the message. */
export class ZelError extends Error {
  constructor(status, message) {
    super(message);
    this.name = 'ZelError';
    this.status = status;
    this.statusName = statusNames[status];
  }
}

function fail(wasm, status) {
  return new ZelError(status, statusText(wasm, status));
}

// The options as ZelGifOptions fields, or the status that refuses them.
function optionFields(options) {
  if (options === undefined || options === null) return { fields: [0, 0, 0, 0] };
  if (typeof options !== 'object') return { status: ZelUnsupportedBitmap };
  const { interlaced = false, transparentIndex = null, exactPalette = false } = options;
  const transparency = transparentIndex !== null && transparentIndex !== undefined;
  // An index the C int holds goes to the library, which checks it against the depth.
  if (transparency && !(Number.isInteger(transparentIndex) && (transparentIndex | 0) === transparentIndex)) {
    return { status: ZelBadTransparentIndex };
  }
  return {
    fields: [transparency ? 1 : 0, transparency ? transparentIndex : 0, interlaced ? 1 : 0,
             exactPalette ? 1 : 0],
  };
}

// Copies the inputs and the options into the module's memory, runs
// call(inputAddresses, optionsAddress, resultsAddress) and copies the GIF out;
// every block is released whatever happens.
function runConversion(wasm, inputs, options, call) {
  if (!inputs.every((input) => input instanceof Uint8Array)) {
    throw fail(wasm, ZelUnsupportedBitmap);
  }
  const { fields, status: optionStatus } = optionFields(options);
  if (optionStatus !== undefined) throw fail(wasm, optionStatus);
  if (inputs.some((input) => input.length > largestBlock - scratchBytes)) {
    throw fail(wasm, ZelOutOfMemory);
  }
  const blocks = [];
  try {
    const allocate = (size) => {
      const address = wasm.malloc(Math.max(size, 1)) >>> 0;
      if (address === 0) throw fail(wasm, ZelOutOfMemory);
      blocks.push(address);
      return address;
    };
    const scratch = allocate(scratchBytes);
    const addresses = inputs.map((input) => {
      const address = allocate(input.length);
      new Uint8Array(wasm.memory.buffer, address, input.length).set(input);
      return address;
    });
    new Int32Array(wasm.memory.buffer, scratch, 4).set(fields);
    const status = call(addresses, scratch, scratch + optionsBytes);
    if (status !== ZelOk) throw fail(wasm, status);
    const [gifAddress, gifSize] = new Uint32Array(wasm.memory.buffer, scratch + optionsBytes, 2);
    const gif = new Uint8Array(wasm.memory.buffer, gifAddress, gifSize).slice();
    wasm.ZelFreeGif(gifAddress);
    return gif;
  } finally {
    for (const address of blocks) wasm.free(address);
  }
}

/**
 * The GIF of a BMP file's bytes (1, 4 or 8 bits per pixel, uncompressed).
 * Rejects with a ZelError.
 */
export async function convertBmpToGif(bmp, options) {
  const wasm = await wasmExports();
  return runConversion(wasm, [bmp], options, ([address], optionsAddress, results) =>
    wasm.ZelConvertBmp(address, bmp.length, optionsAddress, results, results + 4));
}

/**
 * The GIF of a DIB: header is the 40-byte BITMAPINFOHEADER and its colour
 * table, pixels the rows bottom row first. Rejects with a ZelError.
 */
export async function encodeDibToGif(header, pixels, options) {
  const wasm = await wasmExports();
  return runConversion(wasm, [header, pixels], options, ([headerAddress, pixelsAddress],
                                                          optionsAddress, results) =>
    wasm.ZelEncodeGif(headerAddress, header.length, pixelsAddress, pixels.length, optionsAddress,
                      results, results + 4));
}
