// The viewer: the picture on its canvas, through the view's exposure and
// curve (or as alpha), all in the page, so none of them asks for a render;
// fit, zoom and pan of the stage it stands on.
'use strict';

let view = { exposure: 0, mode: 'srgb', alpha: false, zoom: 1, fit: true, panX: 0, panY: 0 };
let current = null;        // the picture on screen: {version, time, scale, draft, width, height, pixels, rows, complete}

let lut = null, lutFor = '';
const LUT_SIZE = 16384;

// Display code values for linear values 0..1 after the exposure.
function displayTable() {
  const key = `${view.mode}:${view.exposure}`;
  if (lutFor === key) return lut;
  lut = new Uint8ClampedArray(LUT_SIZE + 1);
  for (let i = 0; i <= LUT_SIZE; ++i) {
    const c = i / LUT_SIZE;
    const v = view.mode === 'srgb' ? (c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, 1 / 2.4) - 0.055) : c;
    lut[i] = Math.round(v * 255);
  }
  lutFor = key;
  return lut;
}

let imageData = null;

function halfToFloat(h) {
  const e = (h >> 10) & 31, m = h & 1023, sign = h & 0x8000 ? -1 : 1;
  if (e === 0) return sign * m * 2 ** -24;
  if (e === 31) return m ? NaN : sign * Infinity;
  return sign * (1 + m / 1024) * 2 ** (e - 15);
}

// Display code of every half float, after the exposure (or as alpha).
let halfTable = null, halfTableFor = '';
function halfDisplayTable(alpha) {
  const key = alpha ? 'alpha' : `${view.mode}:${view.exposure}`;
  if (halfTableFor === key) return halfTable;
  const table = displayTable();
  const gain = Math.pow(2, view.exposure) * LUT_SIZE;
  halfTable = new Uint8Array(65536);
  for (let h = 0; h < 65536; ++h) {
    const x = halfToFloat(h);
    halfTable[h] = !(x > 0) ? 0 : alpha ? Math.min(255, Math.round(x * 255)) : table[Math.min(LUT_SIZE, (x * gain) | 0)];
  }
  halfTableFor = key;
  return halfTable;
}

// Pixels of the exact frame magnified are shown as squares; drafts, scaled
// up from a fraction of the size, smoothly.
function sharpPixels() {
  $('picture').classList.toggle('pixels', view.zoom >= 1 && (!current || current.scale >= 1));
}

// The picture on screen: under a picture still coming band by band, the
// coarser one it refines, scaled up.
function drawFrame() {
  if (!current) return;
  sharpPixels();
  const canvas = $('picture');
  const { width, height } = current;
  const ctx = canvas.getContext('2d');
  if (canvas.width !== width || canvas.height !== height || !imageData) {
    canvas.width = width;
    canvas.height = height;
    imageData = ctx.createImageData(width, height);
  }
  if (current.under && !current.complete) {
    const u = current.under;
    const below = document.createElement('canvas');
    below.width = u.width;
    below.height = u.height;
    const data = below.getContext('2d').createImageData(u.width, u.height);
    toDisplay(u, data, 0, u.height);
    below.getContext('2d').putImageData(data, 0, 0);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(below, 0, 0, width, height);
  } else if (!current.complete) {
    ctx.clearRect(0, 0, width, height);
  }
  for (const [from, to] of current.complete ? [[0, height]] : current.rows) drawRows(from, to);
}

function drawRows(from, to) {
  if (to <= from) return;
  toDisplay(current, imageData, from, to);
  $('picture').getContext('2d').putImageData(imageData, 0, 0, 0, from, current.width, to - from);
}

// Display codes of rows from..to of a picture into an ImageData of its size.
function toDisplay(picture, data, from, to) {
  const { width, pixels } = picture;
  // One 32-bit write per pixel: opaque, then red, green, blue from the low byte up.
  const out = new Uint32Array(data.data.buffer);
  const table = displayTable();
  const gain = Math.pow(2, view.exposure) * LUT_SIZE;
  const code = (x) => (x > 0 ? table[Math.min(LUT_SIZE, (x * gain) | 0)] : 0);
  const p0 = from * width, n = to * width;
  if (picture.half) {
    const t = halfDisplayTable(view.alpha);
    if (view.alpha) {
      for (let p = p0, i = p0 * 4 + 3; p < n; ++p, i += 4) { const a = t[pixels[i]]; out[p] = 0xff000000 | (a << 16) | (a << 8) | a; }
    } else {
      for (let p = p0, i = p0 * 4; p < n; ++p, i += 4)
        out[p] = 0xff000000 | (t[pixels[i + 2]] << 16) | (t[pixels[i + 1]] << 8) | t[pixels[i]];
    }
  } else if (view.alpha) {
    for (let p = p0, i = p0 * 4 + 3; p < n; ++p, i += 4) {
      const a = pixels[i] > 0 ? Math.min(255, Math.round(pixels[i] * 255)) : 0;
      out[p] = 0xff000000 | (a << 16) | (a << 8) | a;
    }
  } else {
    // Premultiplied colour is the picture over black.
    for (let p = p0, i = p0 * 4; p < n; ++p, i += 4)
      out[p] = 0xff000000 | (code(pixels[i + 2]) << 16) | (code(pixels[i + 1]) << 8) | code(pixels[i]);
  }
}

function layoutStage() {
  const port = $('viewport').getBoundingClientRect();
  const w = project.width * project.pixelAspect, h = project.height;
  if (view.fit) {
    view.zoom = Math.min(port.width / w, port.height / h) * 0.96;
    view.panX = (port.width - w * view.zoom) / 2;
    view.panY = (port.height - h * view.zoom) / 2;
  }
  const stage = $('stage');
  stage.style.width = `${w}px`;
  stage.style.height = `${h}px`;
  stage.style.transform = `translate(${view.panX}px, ${view.panY}px) scale(${view.zoom})`;
  sharpPixels();
  $('zoom-label').textContent = `${Math.round(view.zoom * 100)}%`;
  $('zoom-fit').classList.toggle('on', view.fit);
  $('zoom-1').classList.toggle('on', !view.fit && view.zoom === 1);
  for (const h of document.querySelectorAll('.handle')) h.style.scale = String(1 / view.zoom);
  spreadHandleLabels();
}

function zoomAt(factor, cx, cy) {
  const port = $('viewport').getBoundingClientRect();
  const x = cx === undefined ? port.width / 2 : cx, y = cy === undefined ? port.height / 2 : cy;
  const zoom = Math.min(32, Math.max(1 / 32, view.zoom * factor));
  view.panX = x - (x - view.panX) * (zoom / view.zoom);
  view.panY = y - (y - view.panY) * (zoom / view.zoom);
  view.zoom = zoom;
  view.fit = false;
  layoutStage();
}

function wireViewer() {
  $('zoom-fit').addEventListener('click', () => { view.fit = true; layoutStage(); });
  $('zoom-1').addEventListener('click', () => { view.fit = false; zoomAt(1 / view.zoom); });
  $('zoom-in').addEventListener('click', () => zoomAt(1.25));
  $('zoom-out').addEventListener('click', () => zoomAt(0.8));
  $('exposure').addEventListener('input', () => {
    view.exposure = Number($('exposure').value);
    $('exposure-value').textContent = view.exposure.toFixed(1);
    drawFrame();
  });
  const setMode = (mode) => {
    view.mode = mode;
    $('view-srgb').classList.toggle('on', mode === 'srgb');
    $('view-linear').classList.toggle('on', mode === 'linear');
    drawFrame();
  };
  $('view-srgb').addEventListener('click', () => setMode('srgb'));
  $('view-linear').addEventListener('click', () => setMode('linear'));
  $('view-alpha').addEventListener('click', () => {
    view.alpha = !view.alpha;
    $('view-alpha').classList.toggle('on', view.alpha);
    drawFrame();
  });

  const port = $('viewport');
  port.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = port.getBoundingClientRect();
    zoomAt(e.deltaY < 0 ? 1.15 : 1 / 1.15, e.clientX - r.left, e.clientY - r.top);
  }, { passive: false });
  let pan = null;
  port.addEventListener('pointerdown', (e) => {
    pan = { x: e.clientX - view.panX, y: e.clientY - view.panY };
    port.setPointerCapture(e.pointerId);
    port.classList.add('panning');
  });
  port.addEventListener('pointermove', (e) => {
    if (!pan) return;
    view.fit = false;
    view.panX = e.clientX - pan.x;
    view.panY = e.clientY - pan.y;
    layoutStage();
  });
  const endPan = () => { pan = null; port.classList.remove('panning'); };
  port.addEventListener('pointerup', endPan);
  port.addEventListener('pointercancel', endPan);
  window.addEventListener('resize', () => layoutStage());
}
