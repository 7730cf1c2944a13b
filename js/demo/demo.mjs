// The page: the text box spelt as it is typed, and a file streamed through
// SpellStream into a download, with its progress. The page says it is
// loading until the package's module is ready (the import below), and then
// lets the text box and the file be used.
import {SpellStream, version} from '../lib/browser.mjs';

const $ = (id) => document.getElementById(id);
$('version').textContent = version;
$('status').textContent = '';
$('numbers').disabled = false;
$('file').disabled = false;
document.body.dataset.ready = 'yes';

// Where the run ends: the first place where no number can be read, by the
// program's reading rules (white space between numbers; a sign directly
// before digits; a sign directly after digits starts the next number). Fed
// chunk by chunk; `at` is the byte offset of the stop, or -1.
class StopFinder {
  constructor() {
    this.offset = 0;
    this.state = 'between';  // 'between', 'sign' or 'digits'
    this.signAt = 0;
    this.at = -1;
  }

  feed(bytes) {
    for (let i = 0; i < bytes.length && this.at < 0; i++) {
      const byte = bytes[i];
      const offset = this.offset + i;
      const space = byte === 32 || (byte >= 9 && byte <= 13);
      const digit = byte >= 48 && byte <= 57;
      const sign = byte === 43 || byte === 45;
      if (this.state === 'sign') {
        if (digit) this.state = 'digits';
        else this.at = this.signAt;
      } else if (digit) {
        this.state = 'digits';
      } else if (space) {
        this.state = 'between';
      } else if (sign) {
        this.state = 'sign';
        this.signAt = offset;
      } else {
        this.at = offset;
      }
    }
    this.offset += bytes.length;
    return this.at >= 0;
  }

  end() {
    if (this.at < 0 && this.state === 'sign') this.at = this.signAt;
    return this.at;
  }
}

function describeStop(at, text) {
  const shown = text.replace(/\s[\s\S]*$/, '').slice(0, 24);
  return `The run ended at byte ${at}, where no number can be read: “${shown}”. What follows is not read.`;
}

// The text box: the program's whole job on what is typed, each time it
// changes; a newer text replaces an older run's lines.
let typed = 0;
async function spellTyped() {
  const mine = ++typed;
  const text = $('numbers').value;
  const spelling = new SpellStream();
  const lines = await new Response(new Blob([text]).stream().pipeThrough(spelling)).text();
  if (mine !== typed) return;
  $('lines').textContent = lines;
  const bytes = new TextEncoder().encode(text);
  const finder = new StopFinder();
  finder.feed(bytes);
  const at = finder.end();
  $('text-stop').textContent = at < 0 ? '' : describeStop(at, new TextDecoder().decode(bytes.subarray(at)));
}
$('numbers').addEventListener('input', spellTyped);
spellTyped();

// The file: read chunk by chunk, counted for the progress bar; the source
// knows when the run stopped reading it.
function fileSource(file) {
  const reader = file.stream().getReader();
  const state = {read: 0, stopped: false};
  state.stream = new ReadableStream(
    {
      async pull(controller) {
        const {value, done} = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        state.read += value.length;
        showProgress(state.read, file.size);
        controller.enqueue(value);
      },
      cancel(reason) {
        state.stopped = true;
        return reader.cancel(reason);
      },
    },
    {highWaterMark: 0},
  );
  return state;
}

function showProgress(read, size) {
  const fraction = size === 0 ? 1 : read / size;
  $('progress').value = fraction;
  $('percent').textContent = `${Math.floor(fraction * 100)} %`;
}

// Offers `stream` as a download named `name`: through the service worker,
// which the browser saves as it comes; without one (the page opened from a
// file), gathered first.
async function offerDownload(stream, name) {
  const worker = navigator.serviceWorker && (await navigator.serviceWorker.ready).active;
  let url;
  if (worker) {
    const id = crypto.randomUUID();
    const channel = new MessageChannel();
    const ready = new Promise((resolve) => (channel.port1.onmessage = resolve));
    worker.postMessage({id, name, stream}, [channel.port2, stream]);
    await ready;
    url = `download/${id}`;
  } else {
    url = URL.createObjectURL(await new Response(stream).blob());
  }
  if (!worker) {
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    return;
  }
  // A navigation, which the service worker answers whether or not it
  // controls this page yet; its answer is an attachment, which the browser
  // saves.
  const frame = document.createElement('iframe');
  frame.hidden = true;
  frame.src = url;
  document.body.append(frame);
}

async function spellFile(file) {
  $('file-stop').textContent = '';
  showProgress(0, file.size);
  const source = fileSource(file);
  const spelling = new SpellStream();
  const counted = spelling.readable.pipeThrough(
    new TransformStream({
      transform(chunk, controller) {
        controller.enqueue(chunk);
        $('file-lines').textContent = spelling.lines.toLocaleString('en-IN');
      },
      async flush() {
        await new Promise((resolve) => setTimeout(resolve, 0));  // the pipe cancels the source after this
        $('file-lines').textContent = spelling.lines.toLocaleString('en-IN');
        if (source.stopped) await showFileStop(file);
        else showProgress(file.size, file.size);
        document.body.dataset.fileDone = 'yes';
      },
    }),
  );
  source.stream.pipeTo(spelling.writable).catch(() => {});
  await offerDownload(counted, `${file.name.replace(/\.[^.]*$/, '')}-kuti.txt`);
}

// Finds where the run stopped in a second pass over the file.
async function showFileStop(file) {
  const finder = new StopFinder();
  const reader = file.stream().getReader();
  for (;;) {
    const {value, done} = await reader.read();
    if (done || finder.feed(value)) break;
  }
  reader.cancel();
  const at = finder.end();
  if (at < 0) return;
  $('file-stop').textContent = describeStop(at, await file.slice(at, at + 64).text());
}

if (navigator.serviceWorker) navigator.serviceWorker.register('sw.js').catch(() => {});
$('file').addEventListener('change', () => $('file').files[0] && spellFile($('file').files[0]));
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer.files[0];
  if (file) spellFile(file);
});
