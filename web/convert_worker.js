// The page's conversions run here, so that a large picture does not stop the page.
import { convertBmp, ZelError } from './zellib.js';

self.addEventListener('message', async ({ data: { id, bmp, options } }) => {
  const start = performance.now();
  try {
    const { gif, report } = await convertBmp(bmp, options);
    self.postMessage({ id, gif, report, milliseconds: performance.now() - start }, [gif.buffer]);
  } catch (error) {
    self.postMessage({ id, statusName: error instanceof ZelError ? error.statusName : null,
                       message: error.message });
  }
});
