// The page's conversions run here, so that a large picture does not stop the page.
// A message holds one BMP, or the frames of an animation.
import { convertBmp, encodeAnimation, ZelError } from './zellib.js';

self.addEventListener('message', async ({ data: { id, bmp, frames, options } }) => {
  const start = performance.now();
  try {
    if (frames) {
      const gif = await encodeAnimation(frames, options);
      self.postMessage({ id, gif, milliseconds: performance.now() - start }, [gif.buffer]);
      return;
    }
    const { gif, report } = await convertBmp(bmp, options);
    self.postMessage({ id, gif, report, milliseconds: performance.now() - start }, [gif.buffer]);
  } catch (error) {
    self.postMessage({ id, statusName: error instanceof ZelError ? error.statusName : null,
                       message: error.message, frame: error.frame });
  }
});
