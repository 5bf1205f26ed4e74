// ZELLIB in WebAssembly: BMP files of every kind and palette DIBs to GIF, in
// browsers and in Node, with the bytes the native library writes.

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
  'ZelEmbeddedImageUnsupported',
  'ZelBadOptions',
  'ZelIndexWithoutPalette',
  'ZelInvalidArgument',
  'ZelCancelled',
  'ZelFrameSizeMismatch',
  'ZelNoFrames',
  'ZelFrameTooLarge',
  'ZelOutputIsInput',
];
const ZelOk = 0;
const ZelUnsupportedBitmap = 1;
const ZelOutOfMemory = 4;
const ZelBadTransparentIndex = 5;
const ZelBadOptions = 14;

// The scratch block of a call, in 32-bit words: a ZelConvertOptions (its
// size, the four ZelGifOptions ints, maxColours, dither, no progress function
// and its context, threads, lossy), the two results of a call that returns a
// GIF (the address of its bytes and their count), and a ZelConvertReport (its
// size and seven ints, up to rowsFound).
const optionsWords = 11;
const gifOptionsOffset = 4;
const resultsOffset = optionsWords * 4;
const reportOffset = resultsOffset + 8;
const reportWords = 8;
const scratchBytes = reportOffset + reportWords * 4;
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

// The options as ZelConvertOptions fields, or the status that refuses them.
function optionFields(options) {
  if (options === undefined || options === null) options = {};
  if (typeof options !== 'object') return { status: ZelUnsupportedBitmap };
  const {
    interlaced = false, transparentIndex = null, exactPalette = true, dither = true, maxColours = 256, lossy = 0,
  } = options;
  const transparency = transparentIndex !== null && transparentIndex !== undefined;
  // An index the C int holds goes to the library, which checks it against the depth.
  if (transparency && !(Number.isInteger(transparentIndex) && (transparentIndex | 0) === transparentIndex)) {
    return { status: ZelBadTransparentIndex };
  }
  if (![maxColours, lossy].every((value) => Number.isInteger(value) && (value | 0) === value)) {
    return { status: ZelBadOptions };
  }
  return {
    fields: [optionsWords * 4, transparency ? 1 : 0, transparency ? transparentIndex : 0,
             interlaced ? 1 : 0, exactPalette ? 1 : 0, maxColours, dither ? 1 : 0, 0, 0, 1, lossy],
  };
}

// Copies the inputs and the options into the module's memory, runs
// call(inputAddresses, scratchAddress) and copies the GIF and the report
// out; every block is released whatever happens.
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
    new Int32Array(wasm.memory.buffer, scratch, optionsWords).set(fields);
    new Int32Array(wasm.memory.buffer, scratch + reportOffset, reportWords).set([reportWords * 4]);
    const status = call(addresses, scratch);
    if (status !== ZelOk) throw fail(wasm, status);
    const [gifAddress, gifSize] = new Uint32Array(wasm.memory.buffer, scratch + resultsOffset, 2);
    const gif = new Uint8Array(wasm.memory.buffer, gifAddress, gifSize).slice();
    wasm.ZelFreeGif(gifAddress);
    const [, width, height, bitsPerPixel, colours, reduced, transparent, rowsFound] =
      new Int32Array(wasm.memory.buffer, scratch + reportOffset, reportWords);
    const report = {
      width, height, bitsPerPixel, colours, reduced: reduced !== 0, transparent: transparent !== 0, rowsFound,
    };
    return { gif, report };
  } finally {
    for (const address of blocks) wasm.free(address);
  }
}

/**
 * The GIF of a BMP file's bytes, of any kind, with what the conversion found:
 * { gif, report: { width, height, bitsPerPixel, colours, reduced, transparent, rowsFound } }.
 * Rejects with a ZelError.
 */
export async function convertBmp(bmp, options) {
  const wasm = await wasmExports();
  return runConversion(wasm, [bmp], options, ([address], scratch) =>
    wasm.ZelConvertBmpEx(address, bmp.length, scratch, scratch + resultsOffset, scratch + resultsOffset + 4,
                         scratch + reportOffset));
}

/** The GIF of a BMP file's bytes, of any kind. Rejects with a ZelError. */
export async function convertBmpToGif(bmp, options) {
  return (await convertBmp(bmp, options)).gif;
}

/**
 * The GIF of a DIB: header is the 40-byte BITMAPINFOHEADER and its colour
 * table, pixels the rows bottom row first. Rejects with a ZelError.
 */
export async function encodeDibToGif(header, pixels, options) {
  const wasm = await wasmExports();
  return runConversion(wasm, [header, pixels], options, ([headerAddress, pixelsAddress], scratch) =>
    wasm.ZelEncodeGif(headerAddress, header.length, pixelsAddress, pixels.length, scratch + gifOptionsOffset,
                      scratch + resultsOffset, scratch + resultsOffset + 4)).gif;
}

// An RGBA picture's bytes as the module takes them: Uint8Array or the
// Uint8ClampedArray of an ImageData, width * height * 4 of them.
function rgbaBytes(wasm, pixels, width, height) {
  const sized = Number.isInteger(width) && Number.isInteger(height) && width > 0 && height > 0;
  if (!(pixels instanceof Uint8Array || pixels instanceof Uint8ClampedArray) || !sized ||
      pixels.length < width * height * 4) {
    throw fail(wasm, ZelUnsupportedBitmap);
  }
  return new Uint8Array(pixels.buffer, pixels.byteOffset, width * height * 4);
}

/**
 * The GIF of RGBA pixels (rows top first, 4 bytes a pixel: an ImageData's
 * data, or any Uint8Array), as convertBmp converts a BMP without a colour
 * table: { gif, report }. Rejects with a ZelError.
 */
export async function convertRgba(rgba, width, height, options) {
  const wasm = await wasmExports();
  const pixels = rgbaBytes(wasm, rgba, width, height);
  return runConversion(wasm, [pixels], options, ([address], scratch) =>
    wasm.ZelConvertRgba(address, width, height, width * 4, scratch, scratch + resultsOffset,
                        scratch + resultsOffset + 4, scratch + reportOffset));
}

// A ZelAnimationOptions (its size, plays, maxColours, dither, interlaced,
// maxFramePixels, lossy), then the handle, then the two results of
// ZelFinishAnimation.
const animationOptionsWords = 7;
const defaultMaxFramePixels = 67108864; // the library's default, which a structure that reaches lossy gives
const handleOffset = animationOptionsWords * 4;
const animationResultsOffset = handleOffset + 4;
const animationScratchBytes = animationResultsOffset + 8;
const defaultDelay = 10;
const maxDelayMs = 655350; // 65535 hundredths, a GIF delay's 16-bit field

// The hundredth nearest to a time in milliseconds, halves up: a frame starts
// there, so that the rounding is carried from frame to frame and the delays
// add up (library/frame_delay.h, the rule of bmp2gif and the Python module).
function hundredthsAt(milliseconds) {
  return Math.floor((milliseconds + 5) / 10);
}

function animationFields(options) {
  if (options === undefined || options === null) options = {};
  if (typeof options !== 'object') return null;
  const { plays = 0, maxColours = 256, dither = true, interlaced = false, lossy = 0 } = options;
  if (![plays, maxColours, lossy].every((value) => Number.isInteger(value) && (value | 0) === value)) return null;
  return [animationOptionsWords * 4, plays, maxColours, dither ? 1 : 0, interlaced ? 1 : 0, defaultMaxFramePixels,
          lossy];
}

/**
 * An animated GIF of frames, in order. A frame is { bmp, delay } (a BMP
 * file's bytes, of any kind) or { rgba, width, height, delay } (an
 * ImageData's data, width and height serve as they are); delay is in
 * hundredths of a second (default 10), or delayMs in any whole number of
 * milliseconds (0 to 655350), kept in hundredths with the rounding carried
 * from frame to frame (45 ms a frame gives 5, 4, 5, 4, ...). Frames are passed to the module one
 * at a time. options: { plays (0: forever, the default), maxColours,
 * dither, interlaced, lossy }. Rejects with a ZelError whose `frame` is the index
 * of the frame refused, if one was.
 */
export async function encodeAnimation(frames, options) {
  const wasm = await wasmExports();
  if (!Array.isArray(frames)) throw fail(wasm, ZelUnsupportedBitmap);
  const fields = animationFields(options);
  if (fields === null) throw fail(wasm, ZelBadOptions);
  const scratch = wasm.malloc(animationScratchBytes) >>> 0;
  if (scratch === 0) throw fail(wasm, ZelOutOfMemory);
  let handle = 0;
  try {
    new Int32Array(wasm.memory.buffer, scratch, animationOptionsWords).set(fields);
    let status = wasm.ZelStartAnimation(scratch, scratch + handleOffset);
    if (status !== ZelOk) throw fail(wasm, status);
    handle = new Uint32Array(wasm.memory.buffer, scratch + handleOffset, 1)[0];
    let elapsedMs = 0; // the delays of the frames so far
    for (const [index, frame] of frames.entries()) {
      const delayMs = frameDelayMs(frame);
      status = delayMs === null ? ZelBadOptions
        : addFrame(wasm, handle, frame, hundredthsAt(elapsedMs + delayMs) - hundredthsAt(elapsedMs));
      if (status !== ZelOk) throw Object.assign(fail(wasm, status), { frame: index });
      elapsedMs += delayMs;
    }
    status = wasm.ZelFinishAnimation(handle, scratch + animationResultsOffset, scratch + animationResultsOffset + 4);
    handle = 0;  // released by the call, whatever its status
    if (status !== ZelOk) throw fail(wasm, status);
    const [gifAddress, gifSize] = new Uint32Array(wasm.memory.buffer, scratch + animationResultsOffset, 2);
    const gif = new Uint8Array(wasm.memory.buffer, gifAddress, gifSize).slice();
    wasm.ZelFreeGif(gifAddress);
    return gif;
  } finally {
    if (handle !== 0) wasm.ZelAbandonAnimation(handle);
    wasm.free(scratch);
  }
}

// A frame's delay in milliseconds, from delayMs or from delay (hundredths,
// which the library checks); null for one that is not a whole number in range.
function frameDelayMs(frame) {
  if (frame === null || typeof frame !== 'object') return 0;
  if (frame.delayMs !== undefined) {
    const { delayMs } = frame;
    return Number.isInteger(delayMs) && delayMs >= 0 && delayMs <= maxDelayMs ? delayMs : null;
  }
  const { delay = defaultDelay } = frame;
  return Number.isInteger(delay) && (delay | 0) === delay ? delay * 10 : null;
}

// One frame copied into the module, added for delay hundredths, and released: its status.
function addFrame(wasm, handle, frame, delay) {
  if (frame === null || typeof frame !== 'object') return ZelUnsupportedBitmap;
  const bmp = frame.bmp instanceof Uint8Array ? frame.bmp : null;
  let bytes;
  if (bmp) {
    bytes = bmp;
  } else {
    try {
      bytes = rgbaBytes(wasm, frame.rgba ?? frame.data, frame.width, frame.height);
    } catch (error) {
      return error.status;
    }
  }
  if (bytes.length > largestBlock - animationScratchBytes) return ZelOutOfMemory;
  const address = wasm.malloc(Math.max(bytes.length, 1)) >>> 0;
  if (address === 0) return ZelOutOfMemory;
  try {
    new Uint8Array(wasm.memory.buffer, address, bytes.length).set(bytes);
    return bmp ? wasm.ZelAddBmpFrame(handle, address, bytes.length, delay)
               : wasm.ZelAddRgbaFrame(handle, address, frame.width, frame.height, frame.width * 4, delay);
  } finally {
    wasm.free(address);
  }
}
