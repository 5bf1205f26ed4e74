// The page: each BMP picked or dropped is converted here, in this browser
// (in a worker), and shown beside its GIF with a download link.

// What a refusal means, in plain words.
const refusals = {
  ZelNotABitmap: 'This is not a BMP file.',
  ZelDamagedBitmap: 'The BMP file is damaged: its headers are cut short or hold impossible values.',
  ZelCompressedBitmap: 'The BMP file is compressed in a way no BMP reader knows.',
  ZelUnsupportedDepth: 'The BMP file has a number of bits per pixel that no BMP file has.',
  ZelTooLargeForGif: 'The picture is larger than a GIF can hold (65535 by 65535 pixels).',
  ZelBadTransparentIndex: "The transparent palette index is not one of this picture's colours.",
  ZelIndexWithoutPalette: 'A palette index can be made transparent only in a picture with a colour table of its own.',
  ZelEmbeddedImageUnsupported: 'The BMP file holds a JPEG or PNG picture, which this page cannot read.',
  ZelOutOfMemory: 'There is not enough memory in this browser tab to convert this file.',
};

const input = document.getElementById('files');
const dropZone = document.getElementById('drop-zone');
const interlaced = document.getElementById('interlaced');
const transparent = document.getElementById('transparent');
const transparentIndex = document.getElementById('transparent-index');
const dither = document.getElementById('dither');
const legacyPalette = document.getElementById('legacy-palette');
const animate = document.getElementById('animate');
const delay = document.getElementById('delay');
const animation = document.getElementById('animation');
const summary = document.getElementById('summary');
const results = document.getElementById('results');
const rowTemplate = document.getElementById('row');

const entries = [];  // { name, bytes, row, gifUrl }
const worker = new Worker(new URL('./convert_worker.js', import.meta.url), { type: 'module' });
const waiting = new Map();  // conversion id: its promise's resolve
let nextId = 0;

worker.addEventListener('message', ({ data }) => {
  waiting.get(data.id)(data);
  waiting.delete(data.id);
});
// A worker that cannot start answers every conversion with its failure.
worker.addEventListener('error', (event) => {
  for (const resolve of waiting.values()) resolve({ statusName: null, message: event.message });
  waiting.clear();
});

// { gif, report, milliseconds }, or { statusName, message } for a refusal or a failure.
function convertInWorker(bmp, options) {
  return askWorker({ bmp, options });
}

function askWorker(message) {
  return new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    worker.postMessage({ id, ...message });
  });
}
let queue = Promise.resolve();
let queued = 0;

function options() {
  return {
    interlaced: interlaced.checked,
    transparentIndex: transparent.checked ? transparentIndex.valueAsNumber : null,
    exactPalette: !legacyPalette.checked,
    dither: dither.checked,
  };
}

function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  const units = ['KiB', 'MiB', 'GiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

const gifName = (name) => `${name.replace(/\.bmp$/i, '')}.gif`;

function showSummary() {
  const converted = entries.filter((entry) => entry.row.dataset.state === 'converted').length;
  const refused = entries.filter((entry) => entry.row.dataset.state === 'refused').length;
  const files = entries.length === 1 ? '1 file' : `${entries.length} files`;
  summary.textContent = `${files}: ${converted} converted, ${refused} refused.`;
}

async function convert(entry) {
  const { row } = entry;
  const gifFigure = row.querySelector('.gif-figure');
  const download = row.querySelector('.download');
  if (entry.gifUrl) URL.revokeObjectURL(entry.gifUrl);
  entry.gifUrl = null;
  row.dataset.state = 'converting';
  const { gif, report, milliseconds, statusName, message } = await convertInWorker(entry.bytes, options());
  if (gif) {
    entry.gifUrl = URL.createObjectURL(new Blob([gif], { type: 'image/gif' }));
    const image = row.querySelector('.gif');
    image.src = entry.gifUrl;
    image.alt = `${gifName(entry.name)}, the converted picture`;
    row.querySelector('.gif-size').textContent = sizeText(gif.length);
    const reduced = report.reduced
      ? ` It had more than 256 colours: reduced to ${report.colours}${dither.checked ? ', dithered' : ''}.`
      : '';
    row.querySelector('.outcome').textContent =
      `Converted in ${milliseconds.toFixed(1)} ms: ${sizeText(entry.bytes.length)} to ${sizeText(gif.length)}.${reduced}`;
    download.href = entry.gifUrl;
    download.download = gifName(entry.name);
    download.textContent = `Download ${gifName(entry.name)}`;
    gifFigure.hidden = false;
    download.hidden = false;
    row.dataset.state = 'converted';
  } else {
    row.querySelector('.outcome').textContent = statusName
      ? refusals[statusName] ?? `The file was refused: ${message}.`
      : `The file could not be converted: ${message}`;
    gifFigure.hidden = true;
    download.hidden = true;
    download.removeAttribute('href');
    row.dataset.state = 'refused';
  }
}

async function addFile(file) {
  const row = rowTemplate.content.firstElementChild.cloneNode(true);
  row.querySelector('.name').textContent = file.name;
  const bmpImage = row.querySelector('.bmp');
  bmpImage.alt = `${file.name} as this browser reads it`;
  bmpImage.addEventListener('error', () => {
    bmpImage.replaceWith(Object.assign(document.createElement('p'), {
      className: 'unreadable',
      textContent: 'This browser cannot show this file.',
    }));
  });
  bmpImage.src = URL.createObjectURL(file);
  row.querySelector('.bmp-size').textContent = sizeText(file.size);
  results.append(row);
  const entry = { name: file.name, bytes: null, row, gifUrl: null };
  entries.push(entry);
  try {
    entry.bytes = new Uint8Array(await file.arrayBuffer());
    await convert(entry);
  } catch (error) {
    row.querySelector('.outcome').textContent = `The file could not be read: ${error.message}`;
    row.dataset.state = 'refused';
  }
  showSummary();
}

// One conversion at a time, in the order asked for; the list is busy meanwhile.
function enqueue(work) {
  queued += 1;
  results.setAttribute('aria-busy', 'true');
  queue = queue.then(work).finally(() => {
    queued -= 1;
    if (queued === 0) results.setAttribute('aria-busy', 'false');
  });
}

function addFiles(files) {
  for (const file of files) enqueue(() => addFile(file));
  enqueue(makeAnimation);
}

input.addEventListener('change', () => {
  addFiles([...input.files]);
  enqueue(() => { input.value = ''; });
});

dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('dragging');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('dragging'));
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('dragging');
  addFiles([...event.dataTransfer.files]);
});

let animationUrl = null;

// The files read so far as the frames of one GIF, shown playing.
async function makeAnimation() {
  animation.hidden = !animate.checked;
  const figure = document.getElementById('animation-figure');
  const download = document.getElementById('animation-download');
  const outcome = document.getElementById('animation-outcome');
  if (animationUrl) URL.revokeObjectURL(animationUrl);
  animationUrl = null;
  figure.hidden = true;
  download.hidden = true;
  if (!animate.checked) return;
  const frames = entries.filter((entry) => entry.bytes);
  if (frames.length === 0) {
    outcome.textContent = 'Pick files to make an animation of them.';
    return;
  }
  // Whole milliseconds; the module carries the rounding to hundredths.
  const delayMs = Math.min(655350, Math.max(0, Math.round(delay.valueAsNumber || 0)));
  const { gif, milliseconds, statusName, message, frame } = await askWorker({
    frames: frames.map((entry) => ({ bmp: entry.bytes, delayMs })),
    options: { dither: dither.checked, interlaced: interlaced.checked },
  });
  if (!gif) {
    const file = frame === undefined ? '' : ` (${frames[frame].name})`;
    outcome.textContent = `No animation could be made${file}: ${refusals[statusName] ?? message}`;
    return;
  }
  animationUrl = URL.createObjectURL(new Blob([gif], { type: 'image/gif' }));
  const image = document.getElementById('animation-gif');
  image.src = animationUrl;
  image.alt = `The ${frames.length} files as an animation`;
  document.getElementById('animation-size').textContent = sizeText(gif.length);
  outcome.textContent = `${frames.length} frames in ${milliseconds.toFixed(1)} ms.`;
  download.href = animationUrl;
  download.textContent = 'Download animation.gif';
  figure.hidden = false;
  download.hidden = false;
}

animate.addEventListener('change', () => {
  delay.disabled = !animate.checked;
});
for (const control of [animate, delay]) control.addEventListener('change', () => enqueue(makeAnimation));

transparent.addEventListener('change', () => {
  transparentIndex.disabled = !transparent.checked;
});
for (const control of [interlaced, transparent, transparentIndex, dither, legacyPalette]) {
  control.addEventListener('change', () => enqueue(async () => {
    for (const entry of entries) if (entry.bytes) await convert(entry);
    showSummary();
    await makeAnimation();
  }));
}
