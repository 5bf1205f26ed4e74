// Compiled by types.test.js with tsc --strict: what the types let a caller
// write, and what they refuse (each @ts-expect-error must meet an error).
import {
  convertBmp, convertBmpToGif, convertRgba, encodeAnimation, encodeDibToGif, version, type AnimationOptions, ZelError, type ConvertOptions, type ConvertReport, type GifOptions,
  type ZelStatusName,
} from '../zellib.js';

export async function uses(bmp: Uint8Array, header: Uint8Array, pixels: Uint8Array): Promise<number> {
  const options: GifOptions = { interlaced: true, transparentIndex: null, exactPalette: false };
  const gif: Uint8Array = await convertBmpToGif(bmp, options);
  const fromDib: Uint8Array = await encodeDibToGif(header, pixels, { transparentIndex: 3 });
  await convertBmpToGif(bmp);
  await convertBmpToGif(bmp, null);
  const settings: ConvertOptions = { maxColours: 16, dither: false, exactPalette: true };
  const { gif: reduced, report }: { gif: Uint8Array; report: ConvertReport } = await convertBmp(bmp, settings);
  const wasReduced: boolean = report.reduced;
  if (wasReduced) return reduced.length + report.colours;
  try {
    await convertBmpToGif(bmp, {});
  } catch (error) {
    if (error instanceof ZelError) {
      const status: number = error.status;
      const name: ZelStatusName = error.statusName;
      const message: string = error.message;
      return status + name.length + message.length;
    }
  }
  const libraryVersion: string = version;
  return gif.length + fromDib.length + libraryVersion.length;
}

export async function refused(bmp: Uint8Array): Promise<void> {
  // @ts-expect-error an ArrayBuffer is not a Uint8Array
  await convertBmpToGif(bmp.buffer);
  // @ts-expect-error the index is a number
  await convertBmpToGif(bmp, { transparentIndex: '3' });
  // @ts-expect-error interlaced is a boolean
  await convertBmpToGif(bmp, { interlaced: 1 });
  // @ts-expect-error dither is a boolean
  await convertBmp(bmp, { dither: 'no' });
  // @ts-expect-error maxColours is a BMP conversion's setting, not a DIB's
  await encodeDibToGif(bmp, bmp, { maxColours: 16 });
  // @ts-expect-error the pixels are missing
  await encodeDibToGif(bmp);
  // @ts-expect-error the status names are the C API's
  const name: ZelStatusName = 'ZelOk';
  void name;
}

export async function animates(bmp: Uint8Array, picture: { data: Uint8ClampedArray; width: number; height: number }):
    Promise<number> {
  const options: AnimationOptions = { plays: 3, maxColours: 64, dither: false, interlaced: true };
  const gif: Uint8Array = await encodeAnimation([{ bmp, delay: 4 }, { ...picture, delay: 8 }, { bmp }], options);
  const { gif: still } = await convertRgba(picture.data, picture.width, picture.height, { maxColours: 16 });
  // @ts-expect-error a frame needs its pixels or its BMP
  await encodeAnimation([{ delay: 4 }]);
  // @ts-expect-error plays is a number
  await encodeAnimation([{ bmp }], { plays: 'forever' });
  return gif.length + still.length;
}
