// Reads the scanline EXR files torvane-render writes (float or half RGBA,
// no, ZIPS or ZIP compression) into float RGBA rows, top row first, over
// the whole display window; pixels outside the data window are zero.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

function halfToFloat(h) {
  const s = h & 0x8000 ? -1 : 1, e = (h >> 10) & 0x1f, m = h & 0x3ff;
  if (e === 0) return s * m * 2 ** -24;
  if (e === 31) return m ? NaN : s * Infinity;
  return s * (1 + m / 1024) * 2 ** (e - 15);
}

// ZIP blocks hold the bytes split into even and odd halves, as differences.
function unzipBlock(data) {
  const t = inflateSync(data);
  for (let i = 1; i < t.length; ++i) t[i] = (t[i - 1] + t[i] - 128) & 0xff;
  const out = Buffer.alloc(t.length), half = (t.length + 1) >> 1;
  for (let i = 0, a = 0, b = half; i < t.length; ++i) out[i] = i & 1 ? t[b++] : t[a++];
  return out;
}

export function readExr(path) {
  const buf = readFileSync(path);
  if (buf.readUInt32LE(0) !== 20000630) throw new Error(`${path} is not an EXR file`);
  let at = 8;
  const cstr = () => { const end = buf.indexOf(0, at); const s = buf.toString('latin1', at, end); at = end + 1; return s; };
  const header = {};
  for (;;) {
    const name = cstr();
    if (!name) break;
    const type = cstr();
    const size = buf.readInt32LE(at);
    at += 4;
    header[name] = { type, data: buf.subarray(at, at + size) };
    at += size;
  }
  const box = (d) => [0, 4, 8, 12].map((o) => d.readInt32LE(o));
  const [dx1, dy1, dx2, dy2] = box(header.dataWindow.data);
  const [wx1, wy1, wx2, wy2] = box(header.displayWindow.data);
  const channels = [];
  for (let c = header.channels.data, p = 0; c[p] !== 0;) {
    const end = c.indexOf(0, p);
    channels.push({ name: c.toString('latin1', p, end), type: c.readInt32LE(end + 1) });
    p = end + 1 + 16;
  }
  const compression = header.compression.data[0];
  const rowsPerBlock = { 0: 1, 2: 1, 3: 16 }[compression];
  if (rowsPerBlock === undefined) throw new Error(`${path}: compression ${compression} is not read here`);
  const width = wx2 - wx1 + 1, height = wy2 - wy1 + 1, dataWidth = dx2 - dx1 + 1;
  const blocks = Math.ceil((dy2 - dy1 + 1) / rowsPerBlock);
  const pixels = new Float32Array(width * height * 4);
  const slot = { R: 0, G: 1, B: 2, A: 3 };
  for (let b = 0; b < blocks; ++b) {
    const offset = Number(buf.readBigUInt64LE(at + b * 8));
    const y0 = buf.readInt32LE(offset), size = buf.readInt32LE(offset + 4);
    let data = buf.subarray(offset + 8, offset + 8 + size);
    const rows = Math.min(rowsPerBlock, dy2 - y0 + 1);
    const expected = rows * dataWidth * channels.reduce((n, c) => n + (c.type === 1 ? 2 : 4), 0);
    if (compression !== 0 && size < expected) data = unzipBlock(data);
    let p = 0;
    for (let r = 0; r < rows; ++r) {
      const y = y0 + r - wy1;
      for (const c of channels) {
        for (let x = 0; x < dataWidth; ++x) {
          const v = c.type === 1 ? halfToFloat(data.readUInt16LE(p)) : data.readFloatLE(p);
          p += c.type === 1 ? 2 : 4;
          if (slot[c.name] !== undefined) pixels[(y * width + (x + dx1 - wx1)) * 4 + slot[c.name]] = v;
        }
      }
    }
  }
  return { width, height, pixels };
}
