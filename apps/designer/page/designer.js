// The look designer's page. Everything it shows comes from the server: the
// controls from the effect's own parameter descriptors, the frames from the
// effect as our host renders it. It holds no list of any effect's controls.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const viewerId = (crypto.randomUUID ? crypto.randomUUID() : String(Math.random()).slice(2)).slice(0, 64);
const $ = (id) => document.getElementById(id);

// What the tests and the benchmark read back.
const designer = window.torvaneDesigner = {
  state: null,        // the last state from the server
  lastFull: null,     // {version, time, width, height, pixels: Float32Array}
  shown: { version: 0, time: 0, quality: '', count: 0 },  // the last whole picture
  pictures: [],       // every picture and band shown: {version, time, scale, draft, complete, bands, seconds, at}
  draftLatencies: [], // ms from an edit leaving to its first picture on screen
  frameLatencies: [], // ms from a frame change to its first picture on screen
  edit: (body, moving) => edit(body, moving),
};

let version = 0;
let time = 1;
let built = '';            // the control names the panel was built for
const widgets = new Map(); // name -> {row, update(control)}
let view = { exposure: 0, mode: 'srgb', alpha: false, zoom: 1, fit: true, panX: 0, panY: 0 };
let project = { width: 1920, height: 1080, pixelAspect: 1 };
let current = null;        // the picture on screen: {version, time, scale, draft, width, height, pixels, rows, complete}

// ---- Talking to the server ------------------------------------------------

function request(path, options = {}) {
  const headers = Object.assign({ 'X-Torvane-Token': token }, options.headers || {});
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  return fetch(path, Object.assign({}, options, { headers }));
}

async function getJson(path) {
  const res = await request(path);
  const body = await res.json();
  if (!res.ok) throw new Error(body.error || res.statusText);
  return body;
}

async function postJson(path, body) {
  const res = await request(path, { method: 'POST', body: JSON.stringify(body) });
  const reply = await res.json().catch(() => ({ error: res.statusText }));
  if (!res.ok) throw new Error(reply.error || res.statusText);
  return reply;
}

function say(text, note) {
  const m = $('message');
  m.textContent = text;
  m.className = note ? 'note' : '';
  m.hidden = !text;
  clearTimeout(say.timer);
  if (text) say.timer = setTimeout(() => { m.hidden = true; }, note ? 3000 : 6000);
}

// ---- State and edits -------------------------------------------------------

async function loadState() {
  const s = await getJson(`/api/state?time=${time}`);
  designer.state = s;
  project = { width: s.width, height: s.height, pixelAspect: s.pixelAspect };
  const names = s.controls.map((c) => c.name).join(',');
  if (names !== built) buildControls(s.controls);
  for (const c of s.controls) widgets.get(c.name)?.update(c);
  $('undo').disabled = !s.undo;
  $('undo').title = s.undo ? `Undo ${s.undo} (Ctrl+Z)` : 'Nothing to undo';
  $('redo').disabled = !s.redo;
  $('redo').title = s.redo ? `Redo ${s.redo} (Ctrl+Shift+Z)` : 'Nothing to redo';
  const slider = $('frame');
  slider.min = s.frames[0];
  slider.max = s.frames[1];
  drawKeyMarks(s.keyTimes, s.frames);
  drawWarningMarks(s.frameWarnings, s.frames, s.version);
  orderByUse();
  placeHandles();
  return s;
}

// Edits go one at a time; while one is out, a newer value of the same
// control in the same drag replaces the one still waiting.
const edits = [];
let editing = false;

function edit(body, moving) {
  body.time = time;
  const last = edits[edits.length - 1];
  const item = { body, moving, sent: 0 };
  if (last && last.body.op === 'set' && body.op === 'set' && last.body.name === body.name &&
      last.body.gesture === body.gesture) edits[edits.length - 1] = item;
  else edits.push(item);
  if (!editing) pumpEdits();
}

async function pumpEdits() {
  editing = true;
  while (edits.length) {
    const item = edits.shift();
    item.sent = performance.now();
    try {
      const reply = await postJson('/api/edit', item.body);
      version = reply.version;
      markWaiting();
      if (reply.warnings && reply.warnings.length) say(reply.warnings.join('\n'), true);
      // While something moves, each draft is shown before the next edit
      // goes, so a long drag keeps showing frames instead of cutting every
      // render short; at rest the full frame follows on its own.
      if (item.moving) await refreshFrame('draft', item.sent);
      else if (!edits.length) refreshFrame('rest', item.sent);
    } catch (e) {
      say(e.message);
    }
    await loadState().catch((e) => say(e.message));
  }
  editing = false;
}

let gestureCount = 0;
const newGesture = () => `${viewerId}-${++gestureCount}`;

// ---- Frames ---------------------------------------------------------------

// One job at a time: the ladder of pictures for a version and time. A newer
// job ends an older one once its picture in flight is in, except that the
// first, quick picture of a job is always let through, so a drag or a scrub
// keeps showing pictures instead of cutting every render short.
const cost = new Preview.Cost();
const cache = new Preview.Cache(384 * 1024 * 1024);
let wanted = null;         // the newest job, not started yet
let running = null;        // the job whose ladder is rendering
let frameFetch = null;     // {controller, first} of the request in flight
let ladderState = '';      // what the ladder is doing, for the badge
let frameRequests = 0;     // sent with each, so the server never takes an older one for the newest

// mode: 'draft' (something moves: the first picture only), 'play' (the same,
// from the cache where it can) or 'rest' (on to the exact frame). Answers once
// the job's first picture is shown or the job was given up.
function refreshFrame(mode, editSent) {
  const job = { mode, editSent, version, time, asked: performance.now() };
  job.firstShown = new Promise((resolve) => { job.resolve = resolve; });
  if (wanted) wanted.resolve(false);
  wanted = job;
  if (frameFetch && !frameFetch.first) frameFetch.controller.abort();
  markWaiting();
  if (!running) pumpFrames();
  return job.firstShown;
}

async function pumpFrames() {
  while (wanted) {
    running = wanted;
    wanted = null;
    try {
      await runLadder(running);
    } catch (e) {
      say(e.message);
    }
    running.resolve(false);
  }
  running = null;
  ladderState = '';
  markWaiting();
}

async function runLadder(job) {
  let best = cache.best(job.version, job.time);
  if (best) show(job, best);
  // While something moves or plays, a picture kept from before is enough.
  if (best && (!best.draft || job.mode !== 'rest')) return;
  const rungs = Preview.plan(cost, job.time, project.width, project.height, best, job.mode !== 'rest');
  for (const rung of rungs) {
    if (wanted) return;
    const picture = await renderRung(job, rung, best);
    if (!picture) return;
    cache.put(picture);
    best = picture;
  }
}

// Where the eye is: the first handle's row, as a fraction from the top.
function focusRow() {
  const c = designer.state?.controls.find((x) => x.position && !x.secret && Array.isArray(x.value));
  return c ? 1 - c.value[1] / project.height : 0.5;
}

// One rung, band by band; each band is drawn over the picture below it.
async function renderRung(job, rung, under) {
  const quality = rung.draft ? 'draft' : 'full';
  const pixelFormat = rung.draft ? 'half' : 'float';
  let picture = null;
  const order = Preview.bandOrder(rung.bands, focusRow());
  for (let i = 0; i < order.length; ++i) {
    if (i > 0 && wanted) return null;
    const controller = new AbortController();
    frameFetch = { controller, first: !job.shownAt && i === 0 };
    ladderState = rung.bands > 1 ? `${Preview.rungLabel(rung.scale)} ${rung.draft ? 'draft' : 'final'}, band ${i + 1} of ${rung.bands}`
                                 : `${Preview.rungLabel(rung.scale)} ${rung.draft ? 'draft' : 'final'}`;
    markWaiting();
    const q = `time=${job.time}&quality=${quality}&scale=${rung.scale}&band=${order[i]}&bands=${rung.bands}` +
              `&format=${pixelFormat}&viewer=${viewerId}`;
    let res, data;
    try {
      for (let attempt = 0; ; ++attempt) {
        res = await request(`/api/frame?${q}&seq=${++frameRequests}`, { signal: controller.signal });
        // 409: the settings changed or this viewer moved on, and a newer job
        // follows; when none does, the render was cut short by an edit that
        // changed nothing, and is asked again.
        if (res.status === 409 && !wanted && job.version === version && attempt < 2) continue;
        break;
      }
      if (!res.ok) {
        if (res.status !== 409) say((await res.json().catch(() => ({}))).error || res.statusText);
        return null;
      }
      data = await res.arrayBuffer();
    } catch (e) {
      return null;  // replaced by a newer request
    } finally {
      frameFetch = null;
    }
    const v = Number(res.headers.get('X-Torvane-Version'));
    if (v !== job.version) return null;
    const width = Number(res.headers.get('X-Torvane-Width'));
    const height = Number(res.headers.get('X-Torvane-Height'));
    const [from, to] = (res.headers.get('X-Torvane-Rows') || `0-${height}`).split('-').map(Number);
    const half = res.headers.get('X-Torvane-Format') === 'half';
    const seconds = Number(res.headers.get('X-Torvane-Render-Seconds'));
    cost.note(job.time, rung.draft, seconds, width * (to - from), rung.scale);
    if (!picture) {
      picture = { version: v, time: job.time, scale: rung.scale, draft: rung.draft, width, height, half,
                  pixels: half ? new Uint16Array(width * height * 4) : new Float32Array(width * height * 4),
                  rows: [], bands: rung.bands, complete: false, under };
    }
    picture.pixels.set(half ? new Uint16Array(data) : new Float32Array(data), from * width * 4);
    picture.rows.push([from, to]);
    picture.complete = picture.rows.length === rung.bands;
    if (picture.complete) picture.under = null;
    picture.seconds = seconds;
    show(job, picture, [from, to]);
  }
  return picture;
}

// Puts a picture (or its newest band) on screen if it is of the current
// settings: of another frame only while nothing of this one is there (it is
// marked as waiting), so a scrub keeps showing pictures.
function show(job, picture, rows) {
  if (picture.version !== version) return;
  const onTime = picture.time === time;
  if (!onTime && current && current.version === version && current.time === time) return;
  const fresh = current !== picture;
  current = picture;
  if (fresh || !rows) drawFrame(); else drawRows(rows[0], rows[1]);
  const now = performance.now();
  designer.pictures.push({ version: picture.version, time: picture.time, scale: picture.scale, draft: picture.draft,
                           complete: picture.complete, bands: picture.bands, seconds: picture.seconds, at: now });
  if (designer.pictures.length > 500) designer.pictures.shift();
  if (!job.shownAt) {
    job.shownAt = now;
    if (onTime && job.editSent) designer.draftLatencies.push(now - job.editSent);
    else if (onTime) designer.frameLatencies.push(now - job.asked);
    job.resolve(true);
  }
  if (picture.complete) {
    const quality = picture.draft ? 'draft' : 'full';
    designer.shown = { version: picture.version, time: picture.time, quality, scale: picture.scale,
                       count: designer.shown.count + 1 };
    if (!picture.draft) {
      designer.lastFull = { version: picture.version, time: picture.time, width: picture.width,
                            height: picture.height, pixels: picture.pixels };
    }
  }
  markWaiting();
}

// The badge says what the picture is; a picture of another frame or of
// older settings is dimmed and marked as waiting until a new one comes.
function markWaiting() {
  const stale = !!current && (current.version !== version || current.time !== time);
  $('viewport').classList.toggle('waiting', stale);
  const badge = $('picture-badge');
  if (!current) { badge.textContent = ladderState ? `rendering ${ladderState}` : ''; return; }
  const what = `${Preview.rungLabel(current.scale)} ${current.draft ? 'draft' : 'final'}`;
  badge.textContent = stale ? `waiting for frame ${time} · showing ${what} of ${current.time !== time ? `frame ${current.time}` : 'older settings'}`
    : !current.complete ? `${what} · ${current.rows.length} of ${current.bands} bands · rendering`
    : running && ladderState ? `${what} · rendering ${ladderState}` : `${what} · done`;
  badge.dataset.state = stale ? 'waiting' : running ? 'rendering' : 'done';
  $('frame-status').textContent = `${current.width}×${current.height}`;
}

// ---- The viewer -------------------------------------------------------------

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

// Canonical coordinates (y up) of a point on the screen, and back.
function canonicalAt(clientX, clientY) {
  const r = $('picture').getBoundingClientRect();
  const w = project.width * project.pixelAspect, h = project.height;
  return [((clientX - r.left) / r.width) * w, (1 - (clientY - r.top) / r.height) * h];
}

function placeHandles() {
  const box = $('handles');
  const s = designer.state;
  if (!s) return;
  const w = project.width * project.pixelAspect, h = project.height;
  const wanted = s.controls.filter((c) => c.position && !c.secret);
  if (box.dataset.names !== wanted.map((c) => c.name).join(',')) {
    box.textContent = '';
    for (const c of wanted) box.appendChild(makeHandle(c));
    box.dataset.names = wanted.map((c) => c.name).join(',');
  }
  for (const c of wanted) {
    const el = box.querySelector(`[data-name="${c.name}"]`);
    if (el.classList.contains('dragging')) continue;
    el.style.left = `${(c.value[0] / w) * 100}%`;
    el.style.top = `${(1 - c.value[1] / h) * 100}%`;
    // A point the effect does not use now is not offered for dragging.
    el.hidden = c.enabled === false;
    el.title = `${c.label}${c.hint ? `: ${c.hint}` : ''}`;
  }
  layoutStage();
}

// Each handle's name goes where it covers no other name: above right, above
// left, below right or below left of its dot, the first of these that is free.
function spreadHandleLabels() {
  const taken = [...document.querySelectorAll('.handle:not([hidden]) .dot')].map((d) => d.getBoundingClientRect());
  const overlaps = (r) => taken.some((t) => r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom);
  const places = [['12px', '', '-22px'], ['', '12px', '-22px'], ['12px', '', '8px'], ['', '12px', '8px']];
  for (const name of document.querySelectorAll('.handle:not([hidden]) .name')) {
    let r;
    for (const [left, right, top] of places) {
      Object.assign(name.style, { left: left || 'auto', right: right || 'auto', top });
      r = name.getBoundingClientRect();
      if (!overlaps(r)) break;
    }
    taken.push(r);
  }
}

function makeHandle(c) {
  const el = document.createElement('div');
  el.className = 'handle';
  el.dataset.name = c.name;
  el.innerHTML = '<div class="dot"></div><div class="name"></div>';
  el.querySelector('.name').textContent = c.label || c.name;
  const dot = el.querySelector('.dot');
  let gesture = null;
  const move = (e, moving) => {
    const [x, y] = canonicalAt(e.clientX, e.clientY);
    const w = project.width * project.pixelAspect, h = project.height;
    el.style.left = `${(x / w) * 100}%`;
    el.style.top = `${(1 - y / h) * 100}%`;
    edit({ op: 'set', name: c.name, value: [x, y], gesture }, moving);
  };
  dot.addEventListener('pointerdown', (e) => {
    if (el.classList.contains('disabled') || e.button !== 0) return;
    e.stopPropagation();
    dot.setPointerCapture(e.pointerId);
    gesture = newGesture();
    el.classList.add('dragging');
  });
  dot.addEventListener('pointermove', (e) => { if (gesture) move(e, true); });
  const end = (e) => {
    if (!gesture) return;
    move(e, false);
    gesture = null;
    el.classList.remove('dragging');
  };
  dot.addEventListener('pointerup', end);
  dot.addEventListener('pointercancel', end);
  return el;
}

// ---- Controls, from the descriptors ----------------------------------------

// With the effect's digits, zeros past the third decimal dropped (24.000000 is 24.000).
const format = (x, digits) => (Number.isInteger(x) && digits === undefined ? String(x)
  : x.toFixed(digits ?? 3).replace(/(\.\d{3}\d*?)0+$/, '$1'));

function buildControls(controls) {
  const panel = $('controls');
  panel.textContent = '';
  widgets.clear();
  const byName = new Map(controls.map((c) => [c.name, c]));
  const children = new Map();
  for (const c of controls) {
    if (c.type === 'page') continue;
    const parent = byName.has(c.parent) ? c.parent : '';
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(c);
  }
  const pages = controls.filter((c) => c.type === 'page');
  const placed = new Set();
  // Groups the server names one section share one box, where the first of them stands.
  const sections = new Map();
  const boxFor = (c, into) => {
    let d = c.section && sections.get(c.section);
    if (!d) {
      d = document.createElement('details');
      d.appendChild(document.createElement('summary'));
      into.appendChild(d);
      if (c.section) sections.set(c.section, d);
    }
    const summary = d.querySelector('summary');
    if (c.section) {
      d.dataset.section = c.section;
      d.dataset.groups = `${d.dataset.groups || ''} ${c.name}`.trim();
      summary.textContent = c.section;
      const what = `${c.label || c.name}${c.hint ? `: ${c.hint}` : ''}`;
      summary.title = summary.title ? `${summary.title}; ${what}` : what;
    } else {
      d.dataset.name = c.name;
      summary.textContent = c.label || c.name;
      if (c.hint) summary.title = c.hint;
    }
    d.open ||= !!c.open;
    return d;
  };
  const place = (c, into) => {
    if (placed.has(c.name) || c.secret) return;
    placed.add(c.name);
    if (c.type === 'group') {
      const d = boxFor(c, into);
      for (const child of children.get(c.name) || []) place(child, d);
      return;
    }
    into.appendChild(makeControl(c));
  };
  // A page lists its groups and controls in order; the rest follow as defined.
  for (const page of pages) for (const name of page.children || []) if (byName.has(name)) place(byName.get(name), panel);
  for (const c of children.get('') || []) place(c, panel);
  built = controls.map((c) => c.name).join(',');
}

// In each group or section the controls the effect uses now come first and
// those it has disabled follow under a divider, in their own order, so the
// controls of one mode (frames or milliseconds, say) stand together.
function orderByUse() {
  for (const group of document.querySelectorAll('#controls details')) {
    const rows = [...group.children].filter((e) => e.classList.contains('control'))
      .sort((x, y) => x.dataset.order - y.dataset.order);
    const unused = rows.filter((r) => r.classList.contains('disabled'));
    let divider = [...group.children].find((e) => e.classList.contains('unused'));
    if (!unused.length || unused.length === rows.length) { divider?.remove(); continue; }
    if (!divider) {
      divider = document.createElement('div');
      divider.className = 'unused';
      divider.textContent = 'Not used in this mode';
    }
    const wanted = [...rows.filter((r) => !r.classList.contains('disabled')), divider, ...unused];
    const now = [...group.children].filter((e) => e.classList.contains('control') || e === divider);
    // Moving a row would end a drag or typing in it: only when the order changes.
    if (wanted.length === now.length && wanted.every((e, i) => e === now[i])) continue;
    const nested = [...group.children].find((e) => e.tagName === 'DETAILS') || null;
    for (const e of wanted) group.insertBefore(e, nested);
  }
}

function makeControl(c) {
  const row = document.createElement('div');
  row.className = 'control';
  row.dataset.name = c.name;
  row.dataset.type = c.type;
  row.dataset.order = widgets.size;
  if (c.hint) row.title = c.hint;
  const name = document.createElement('label');
  name.className = 'name';
  name.textContent = c.label || c.name;
  name.title = c.hint ? `${c.label || c.name}: ${c.hint}` : (c.label || c.name);
  const value = document.createElement('div');
  value.className = 'value';
  row.append(name, value);
  const inputs = [];
  let update = () => {};
  let gesture = null;
  const send = (v, moving) => edit({ op: 'set', name: c.name, value: v, gesture: gesture || undefined }, moving);

  if (c.type === 'double' || c.type === 'int') {
    const scale = SliderScale.fit(c);
    // A whole number without decimals; one typed or loaded with a fraction shows it, as the effect has it.
    const text = (v) => format(v, scale.whole && Number.isInteger(v) ? 0 : c.digits);
    const range = document.createElement('input');
    range.type = 'range';
    range.min = 0;
    range.max = scale.steps;
    range.step = 1;
    range.dataset.scale = scale.kind;
    range.title = `${text(scale.lo)} to ${text(scale.hi)}${scale.kind === 'linear' ? '' : ', logarithmic'}; type any value in the field`;
    const number = document.createElement('input');
    number.type = 'number';
    number.step = scale.whole ? 1 : (c.increment || 'any');
    if (c.min !== undefined) number.min = c.min;
    if (c.max !== undefined) number.max = c.max;
    const sliderValue = () => scale.value(Number(range.value));
    range.addEventListener('pointerdown', () => { gesture = newGesture(); });
    range.addEventListener('input', () => {
      number.value = text(sliderValue());
      send(sliderValue(), true);
    });
    range.addEventListener('change', () => { send(sliderValue(), false); gesture = null; });
    number.addEventListener('change', () => {
      if (number.value !== '' && Number.isFinite(Number(number.value))) send(Number(number.value), false);
    });
    value.append(range, number);
    inputs.push(range, number);
    update = (s) => {
      if (document.activeElement !== number) number.value = text(s.value);
      if (!gesture) range.value = scale.position(s.value);
    };
  } else if (c.type === 'boolean') {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.addEventListener('change', () => send(box.checked, false));
    value.append(box);
    inputs.push(box);
    update = (s) => { box.checked = !!s.value; };
  } else if (c.type === 'choice') {
    const select = document.createElement('select');
    (c.options || []).forEach((label, i) => select.add(new Option(label, i)));
    select.addEventListener('change', () => send(Number(select.value), false));
    value.append(select);
    inputs.push(select);
    update = (s) => { select.value = String(s.value); };
  } else if (c.type === 'pushButton') {
    const button = document.createElement('button');
    button.className = 'press';
    button.type = 'button';
    button.textContent = c.label || c.name;
    button.addEventListener('click', () => edit({ op: 'press', name: c.name }, false));
    name.textContent = '';
    value.append(button);
    inputs.push(button);
  } else if (Array.isArray(c.value)) {
    // 2D and 3D values and colours: one field per component.
    value.classList.add('vector');
    const isInt = c.type.startsWith('int') || !!c.whole;
    const fields = c.value.map((_, i) => {
      const f = document.createElement('input');
      f.type = 'number';
      f.step = isInt ? 1 : (c.increment || 'any');
      f.addEventListener('change', () => {
        const v = fields.map((x) => Number(x.value));
        if (v.every(Number.isFinite)) send(v, false);
      });
      f.setAttribute('aria-label', `${c.label} ${'xyzw'[i]}`);
      return f;
    });
    value.append(...fields);
    inputs.push(...fields);
    update = (s) => fields.forEach((f, i) => {
      if (document.activeElement !== f) f.value = format(s.value[i], isInt ? 0 : s.digits);
    });
  } else {
    const text = document.createElement('span');
    text.textContent = c.value === undefined ? '' : String(c.value);
    value.append(text);
  }

  const key = document.createElement('button');
  key.className = 'key';
  key.type = 'button';
  key.textContent = '◆';
  if (c.animates) {
    key.addEventListener('click', () => {
      const on = !key.classList.contains('on');
      edit({ op: 'key', name: c.name, on }, false);
    });
  } else {
    key.style.visibility = 'hidden';
  }
  row.append(key);

  widgets.set(c.name, {
    row,
    update: (s) => {
      const enabled = s.enabled !== false;
      row.classList.toggle('disabled', !enabled);
      for (const i of inputs) i.disabled = !enabled;
      if (s.value !== undefined) update(s);
      const times = s.keyTimes || [];
      key.classList.toggle('animated', times.length > 0);
      key.classList.toggle('on', times.includes(time));
      key.title = times.includes(time) ? `Delete the key at frame ${time}` : `Set a key at frame ${time}`;
    },
  });
  return row;
}

// Frames whose latest render left a warning on the effect (Torvane's:
// tracking not accepted there), under the slider; those of older settings dimmer.
function drawWarningMarks(warnings, frames, current) {
  const marks = $('warning-marks');
  marks.textContent = '';
  const span = frames[1] - frames[0];
  for (const w of warnings || []) {
    if (w.time < frames[0] || w.time > frames[1]) continue;
    const m = document.createElement('span');
    m.style.left = `${span > 0 ? ((w.time - frames[0]) / span) * 100 : 0}%`;
    m.dataset.time = w.time;
    m.classList.toggle('older', w.version !== current);
    m.title = `Frame ${w.time}: ${w.text}${w.version !== current ? ' (rendered with earlier settings)' : ''}`;
    marks.appendChild(m);
  }
}

function drawKeyMarks(times, frames) {
  const marks = $('key-marks');
  marks.textContent = '';
  const span = frames[1] - frames[0];
  for (const t of times) {
    if (t < frames[0] || t > frames[1]) continue;
    const m = document.createElement('span');
    m.style.left = `${span > 0 ? ((t - frames[0]) / span) * 100 : 0}%`;
    m.title = `Key at frame ${t}`;
    marks.appendChild(m);
  }
}

// ---- Time -------------------------------------------------------------------

async function setTime(t, moving) {
  const s = designer.state;
  if (!s) return;
  t = Math.min(s.frames[1], Math.max(s.frames[0], Math.round(t)));
  time = t;
  $('frame').value = t;
  $('frame-number').textContent = String(t);
  refreshFrame(moving ? 'draft' : 'rest');
  await loadState().catch((e) => say(e.message));
}

let playing = false;
async function play() {
  playing = !playing;
  $('play').textContent = playing ? 'Stop' : 'Play';
  const s = designer.state;
  while (playing && s) {
    const started = performance.now();
    const next = time >= s.frames[1] ? s.frames[0] : time + 1;
    time = next;
    $('frame').value = next;
    $('frame-number').textContent = String(next);
    await refreshFrame('play');
    const wait = 1000 / (s.fps || 24) - (performance.now() - started);
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
  }
  setTime(time, false);
}

// ---- Projects, renders and command lines -------------------------------------

async function saveProject() {
  try {
    const reply = await postJson('/api/project/save', { name: $('project-name').value });
    say(`Saved ${reply.file}`, true);
    designer.savedProject = reply.file;
    showCommands();
  } catch (e) {
    say(e.message);
  }
}

async function loadProject(file) {
  let project;
  try {
    project = JSON.parse(await file.text());
  } catch (e) {
    return say(`${file.name} is not valid JSON`);
  }
  edit({ op: 'load', project, file: file.name }, false);
}

// Follows the fields as they are typed; an answer overtaken by a later one is dropped.
let commandsAsked = 0;
async function showCommands() {
  const q = new URLSearchParams({
    project: $('project-name').value, frames: $('render-frames').value, output: $('render-output').value });
  const asked = ++commandsAsked;
  try {
    const c = await getJson(`/api/commands?${q}`);
    if (asked !== commandsAsked) return;
    $('command-render').textContent = c.render;
    $('command-farm').textContent = c.farm;
    $('output-folder').textContent = c.folder;
  } catch (e) {
    say(e.message);
  }
}

async function watchRender() {
  for (;;) {
    const s = await getJson('/api/render').catch(() => null);
    if (!s) return;
    // By rows rendered: frames render side by side and finish late, together.
    $('render-progress').max = Math.max(1, s.rowsTotal);
    $('render-progress').value = s.rowsDone;
    const left = s.secondsLeft === null ? '' : `, about ${clockText(s.secondsLeft)} left`;
    $('render-status').textContent = s.running
      ? `${s.done} of ${s.total} frames written, ${Math.floor(100 * s.rowsDone / Math.max(1, s.rowsTotal))}% rendered${left}`
      : s.error ? s.error : s.total ? `${s.done} of ${s.total} frames written` : '';
    $('render-start').disabled = s.running;
    $('render-cancel').disabled = !s.running;
    if (!s.running) return;
    await new Promise((r) => setTimeout(r, 250));
  }
}

function clockText(seconds) {
  const s = Math.round(seconds), m = Math.floor(s / 60), h = Math.floor(m / 60);
  return h ? `${h} h ${m % 60} min` : m ? `${m} min ${s % 60} s` : `${s} s`;
}

async function startRender() {
  try {
    await postJson('/api/render', { frames: $('render-frames').value, output: $('render-output').value });
  } catch (e) {
    $('render-status').textContent = e.message;
    return;
  }
  watchRender();
}

// ---- Other tabs ----------------------------------------------------------------

// Every tab edits one shared state: a change made elsewhere is fetched and
// its frame rendered.
async function followOthers() {
  for (;;) {
    try {
      const { version: v } = await getJson(`/api/wait?since=${version}`);
      if (v !== version && !editing) {
        version = v;
        await loadState();
        refreshFrame('rest');
      }
    } catch (e) {
      await new Promise((r) => setTimeout(r, 1000));
    }
  }
}

// ---- Wiring -------------------------------------------------------------------

function undo(op) { edit({ op }, false); }

function wire() {
  $('undo').addEventListener('click', () => undo('undo'));
  $('redo').addEventListener('click', () => undo('redo'));
  $('save').addEventListener('click', saveProject);
  $('load').addEventListener('change', (e) => { if (e.target.files[0]) loadProject(e.target.files[0]); e.target.value = ''; });
  $('show-render').addEventListener('click', () => { $('render-dialog').showModal(); showCommands(); watchRender(); });
  $('render-close').addEventListener('click', () => $('render-dialog').close());
  $('render-start').addEventListener('click', startRender);
  $('render-cancel').addEventListener('click', () => postJson('/api/render/cancel', {}).catch((e) => say(e.message)));
  $('render-frames').addEventListener('input', showCommands);
  $('render-output').addEventListener('input', showCommands);
  $('project-name').addEventListener('input', showCommands);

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

  const slider = $('frame');
  slider.addEventListener('input', () => setTime(Number(slider.value), true));
  slider.addEventListener('change', () => setTime(Number(slider.value), false));
  $('prev-frame').addEventListener('click', () => setTime(time - 1, false));
  $('next-frame').addEventListener('click', () => setTime(time + 1, false));
  $('play').addEventListener('click', play);

  document.addEventListener('keydown', (e) => {
    const typing = e.target instanceof HTMLInputElement && (e.target.type === 'text' || e.target.type === 'number');
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'z' && !typing) {
      e.preventDefault();
      undo(e.shiftKey ? 'redo' : 'undo');
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'y' && !typing) {
      e.preventDefault();
      undo('redo');
    } else if (!typing && !e.ctrlKey && !e.altKey && !e.metaKey) {
      if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
        if (e.target instanceof HTMLInputElement && e.target.type === 'range' && e.target !== slider) return;
        e.preventDefault();
        setTime(time + (e.key === 'ArrowLeft' ? -1 : 1), false);
      } else if (e.key === ' ' && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        play();
      }
    }
  });
}

async function start() {
  wire();
  try {
    const s = await loadState();
    version = s.version;
    time = s.frames[0];
    $('frame').value = time;
    $('frame-number').textContent = String(time);
    $('render-frames').value = `${s.frames[0]}-${s.frames[1]}`;
    await loadState();
    layoutStage();
    refreshFrame('rest');
    followOthers();
  } catch (e) {
    say(`The designer cannot be reached: ${e.message}`);
  }
}

start();
