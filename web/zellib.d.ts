/** The version of the library inside, as its C header states it: "major.minor.patch". */
export const version: string;

/** What a conversion may be asked to do; every field is optional. */
export interface GifOptions {
  /** Rows in the four-pass interlaced order. Default false. */
  interlaced?: boolean;
  /**
   * This palette index is transparent and the background colour; null or
   * absent: none. Only for a picture with a colour table of its own.
   */
  transparentIndex?: number | null;
  /**
   * A colour table the file gives, exactly as given. Default true. False
   * applies the original converter's rule: unless some red, green or blue
   * value is exactly 15, every value has its high nibble copied into its low
   * one (0x3A is written as 0x33).
   */
  exactPalette?: boolean;
}

/** The settings of a BMP conversion. */
export interface ConvertOptions extends GifOptions {
  /** The most colours the GIF's palette holds, 2 to 256. Default 256. */
  maxColours?: number;
  /** Error diffusion when a picture's colours are reduced. Default true. */
  dither?: boolean;  /**
   * Lossy LZW, 0 (the default: lossless) to 200: smaller GIFs whose pixels may
   * be written in a nearby colour (about lossy / 4 levels, the error carried on
   * along the row); 20 is light, 80 strong.
   */
  lossy?: number;
}

/** What a conversion found. */
export interface ConvertReport {
  width: number;
  height: number;
  /** As the BMP stores them: 1 to 64. */
  bitsPerPixel: number;
  /** Entries of the GIF's palette that the picture uses, transparency included. */
  colours: number;
  /** The picture had more colours than maxColours and was reduced. */
  reduced: boolean;
  /** The GIF has a transparent index. */
  transparent: boolean;
  /**
   * Rows, in the order the file stores them, whose pixels it holds whole:
   * below height when the file (or its compressed stream) is cut short.
   */
  rowsFound: number;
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
  | 'ZelCannotOpenBitmap'
  | 'ZelEmbeddedImageUnsupported'
  | 'ZelBadOptions'
  | 'ZelIndexWithoutPalette'
  | 'ZelInvalidArgument'
  | 'ZelCancelled'
  | 'ZelFrameSizeMismatch'
  | 'ZelNoFrames'
  | 'ZelFrameTooLarge'

  | 'ZelOutputIsInput';

/** Every refusal: the C API's status, its name, and its text as the message. */
export class ZelError extends Error {
  constructor(status: number, message: string);
  readonly name: 'ZelError';
  /** The ZelStatus number. */
  readonly status: number;
  readonly statusName: ZelStatusName;
  /** For encodeAnimation: the index of the frame refused, if a frame was. */
  readonly frame?: number;
}

/**
 * The GIF of a BMP file's bytes, of any kind (every header, 1 to 64 bits per
 * pixel, bit fields, run-length; JPEG or PNG inside are refused with
 * ZelEmbeddedImageUnsupported), with what the conversion found. Bytes
 * missing at the end read as 0.
 */
export function convertBmp(bmp: Uint8Array, options?: ConvertOptions | null):
  Promise<{ gif: Uint8Array; report: ConvertReport }>;

/** The GIF of a BMP file's bytes, as convertBmp gives it. */
export function convertBmpToGif(bmp: Uint8Array, options?: ConvertOptions | null): Promise<Uint8Array>;

/**
 * The GIF of a DIB: header is the 40-byte BITMAPINFOHEADER followed by its
 * colour table of 2, 16 or 256 entries, pixels the rows bottom row first,
 * each padded to a multiple of 4 bytes.
 */
export function encodeDibToGif(header: Uint8Array, pixels: Uint8Array,
                               options?: GifOptions | null): Promise<Uint8Array>;

/**
 * The GIF of RGBA pixels: rows top first, 4 bytes a pixel (red, green, blue,
 * alpha), as an ImageData's data holds them. Converted as a BMP without a
 * colour table is: its own colours when they fit, else a palette chosen for
 * it; pixels under half opacity one transparent index.
 */
export function convertRgba(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number,
                            options?: ConvertOptions | null):
  Promise<{ gif: Uint8Array; report: ConvertReport }>;

/** A frame of an animation: a BMP file's bytes, of any kind. */
export interface BmpFrame {
  bmp: Uint8Array;
  /** Hundredths of a second, 0 to 65535. Default 10. */
  delay?: number;
  /** Instead of delay: milliseconds, 0 to 655350, the rounding to hundredths carried from frame to frame. */
  delayMs?: number;
}

/** A frame of an animation: RGBA pixels, such as an ImageData with a delay. */
export interface RgbaFrame {
  /** Rows top first, 4 bytes a pixel; `data` serves as well, as in an ImageData. */
  rgba?: Uint8Array | Uint8ClampedArray;
  data?: Uint8Array | Uint8ClampedArray;
  width: number;
  height: number;
  /** Hundredths of a second, 0 to 65535. Default 10. */
  delay?: number;
  /** Instead of delay: milliseconds, 0 to 655350, the rounding to hundredths carried from frame to frame. */
  delayMs?: number;
}

/** What an animation may be asked to do; every field is optional. */
export interface AnimationOptions {
  /** Times the frames are played: 0 (the default) forever, or 1 to 65536. */
  plays?: number;
  /** The most colours of a frame's palette, 2 to 256. Default 256. */
  maxColours?: number;
  /** Error diffusion when a frame's colours are reduced. Default true. */
  dither?: boolean;
  /** Every frame's rows in the four-pass interlaced order. Default false. */
  interlaced?: boolean;  /**
   * Lossy LZW, 0 (the default: lossless) to 200: smaller GIFs whose pixels may
   * be written in a nearby colour (about lossy / 4 levels, the error carried on
   * along the row); 20 is light, 80 strong.
   */
  lossy?: number;
}

/**
 * An animated GIF of the frames, in order, of the first frame's size: a frame
 * of another size is placed at its top left, cut where it is larger, the
 * frame before it showing where it is smaller.
 * Each frame is cut to what changed, equal frames in a row become one, and
 * frames of at most maxColours colours come back exactly.
 */
export function encodeAnimation(frames: ReadonlyArray<BmpFrame | RgbaFrame>,
                                options?: AnimationOptions | null): Promise<Uint8Array>;
