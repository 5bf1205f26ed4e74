/** The version of the library inside, as its C header states it: "major.minor.patch". */
export const version: string;

/** What a conversion may be asked to do; every field is optional. */
export interface GifOptions {
  /** Rows in the four-pass interlaced order. Default false. */
  interlaced?: boolean;
  /** This palette index is transparent and the background colour; null or absent: none. */
  transparentIndex?: number | null;
  /**
   * The palette exactly as given. Default false: unless some red, green or
   * blue value is exactly 15, every value has its high nibble copied into its
   * low one (0x3A is written as 0x33).
   */
  exactPalette?: boolean;
}

/** The C API's status names. */
export type ZelStatusName =
  | 'ZelUnsupportedBitmap'
  | 'ZelCannotOpenOutput'
  | 'ZelWriteFailed'
  | 'ZelOutOfMemory'
  | 'ZelBadTransparentIndex'
  | 'ZelTruncatedBitmap'
  | 'ZelNotABitmap'
  | 'ZelDamagedBitmap'
  | 'ZelCompressedBitmap'
  | 'ZelUnsupportedDepth'
  | 'ZelTooLargeForGif'
  | 'ZelCannotOpenBitmap';

/** Every refusal: the C API's status, its name, and its text as the message. */
export class ZelError extends Error {
  constructor(status: number, message: string);
  readonly name: 'ZelError';
  /** The ZelStatus number. */
  readonly status: number;
  readonly statusName: ZelStatusName;
}

/**
 * The GIF of a BMP file's bytes: 1, 4 or 8 bits per pixel, uncompressed, a
 * 40-, 108- or 124-byte info header. Bytes missing at the end read as 0.
 */
export function convertBmpToGif(bmp: Uint8Array, options?: GifOptions | null): Promise<Uint8Array>;

/**
 * The GIF of a DIB: header is the 40-byte BITMAPINFOHEADER followed by its
 * colour table of 2, 16 or 256 entries, pixels the rows bottom row first,
 * each padded to a multiple of 4 bytes.
 */
export function encodeDibToGif(header: Uint8Array, pixels: Uint8Array,
                               options?: GifOptions | null): Promise<Uint8Array>;
