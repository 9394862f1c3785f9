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
  shown: { version: 0, time: 0, quality: '', count: 0 },
  draftLatencies: [], // ms from an edit leaving to its draft frame on screen
  edit: (body, moving) => edit(body, moving),
};

let version = 0;
let time = 1;
let built = '';            // the control names the panel was built for
const widgets = new Map(); // name -> {row, update(control)}
let view = { exposure: 0, mode: 'srgb', alpha: false, zoom: 1, fit: true, panX: 0, panY: 0 };
let project = { width: 1920, height: 1080, pixelAspect: 1 };
let current = null;        // the frame on screen: {width, height, pixels, draft}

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

let frameRound = 0;
let frameFetch = null;

// A draft first, then at rest the full frame, both for the current version
// and time; a newer round stops an older one.
async function refreshFrame(mode, editSent) {
  const round = ++frameRound;
  const v = version, t = time;
  if (!(await fetchFrame('draft', v, t, round, editSent))) return;
  if (mode === 'rest' && round === frameRound) await fetchFrame('full', v, t, round);
}

async function fetchFrame(quality, v, t, round, editSent) {
  if (frameFetch) frameFetch.abort();
  const controller = frameFetch = new AbortController();
  const started = performance.now();
  let res;
  try {
    // Drafts come as half floats, half the bytes; full frames as the floats the effect wrote.
    const format = quality === 'draft' ? 'half' : 'float';
    res = await request(`/api/frame?time=${t}&quality=${quality}&format=${format}&viewer=${viewerId}`,
                        { signal: controller.signal });
  } catch (e) {
    return false;  // replaced by a newer request
  }
  if (res.status === 409) return false;  // the settings changed meanwhile; their own frame follows
  if (!res.ok) {
    const body = await res.json().catch(() => ({}));
    say(body.error || res.statusText);
    return false;
  }
  const frameVersion = Number(res.headers.get('X-Torvane-Version'));
  const width = Number(res.headers.get('X-Torvane-Width'));
  const height = Number(res.headers.get('X-Torvane-Height'));
  let data;
  try {
    data = await res.arrayBuffer();
  } catch (e) {
    return false;
  }
  // A frame for older settings or another time is never shown as current.
  if (frameVersion !== version || t !== time || round !== frameRound) return false;
  const half = res.headers.get('X-Torvane-Format') === 'half';
  const pixels = half ? new Uint16Array(data) : new Float32Array(data);
  current = { width, height, pixels, half, draft: quality === 'draft' };
  drawFrame();
  designer.shown = { version: frameVersion, time: t, quality, count: designer.shown.count + 1 };
  if (quality === 'full') designer.lastFull = { version: frameVersion, time: t, width, height, pixels };
  if (quality === 'draft' && editSent) designer.draftLatencies.push(performance.now() - editSent);
  $('frame-status').textContent =
    `${quality === 'draft' ? 'draft' : 'full'} ${width}×${height} · ${Math.round(performance.now() - started)} ms`;
  return true;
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

function drawFrame() {
  if (!current) return;
  const canvas = $('picture');
  const { width, height, pixels } = current;
  const ctx = canvas.getContext('2d');
  if (canvas.width !== width || canvas.height !== height || !imageData) {
    canvas.width = width;
    canvas.height = height;
    imageData = ctx.createImageData(width, height);
  }
  // One 32-bit write per pixel: opaque, then red, green, blue from the low byte up.
  const out = new Uint32Array(imageData.data.buffer);
  const table = displayTable();
  const gain = Math.pow(2, view.exposure) * LUT_SIZE;
  const code = (x) => (x > 0 ? table[Math.min(LUT_SIZE, (x * gain) | 0)] : 0);
  const n = width * height;
  if (current.half) {
    const t = halfDisplayTable(view.alpha);
    if (view.alpha) {
      for (let p = 0, i = 3; p < n; ++p, i += 4) { const a = t[pixels[i]]; out[p] = 0xff000000 | (a << 16) | (a << 8) | a; }
    } else {
      for (let p = 0, i = 0; p < n; ++p, i += 4)
        out[p] = 0xff000000 | (t[pixels[i + 2]] << 16) | (t[pixels[i + 1]] << 8) | t[pixels[i]];
    }
  } else if (view.alpha) {
    for (let p = 0, i = 3; p < n; ++p, i += 4) {
      const a = pixels[i] > 0 ? Math.min(255, Math.round(pixels[i] * 255)) : 0;
      out[p] = 0xff000000 | (a << 16) | (a << 8) | a;
    }
  } else {
    // Premultiplied colour is the picture over black.
    for (let p = 0, i = 0; p < n; ++p, i += 4)
      out[p] = 0xff000000 | (code(pixels[i + 2]) << 16) | (code(pixels[i + 1]) << 8) | code(pixels[i]);
  }
  ctx.putImageData(imageData, 0, 0);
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
  $('picture').classList.toggle('pixels', view.zoom >= 1);
  $('zoom-label').textContent = `${Math.round(view.zoom * 100)}%`;
  $('zoom-fit').classList.toggle('on', view.fit);
  $('zoom-1').classList.toggle('on', !view.fit && view.zoom === 1);
  for (const h of document.querySelectorAll('.handle')) h.style.scale = String(1 / view.zoom);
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
    el.classList.toggle('disabled', c.enabled === false);
    el.title = `${c.label}${c.hint ? `: ${c.hint}` : ''}`;
  }
  layoutStage();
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

const format = (x, digits) => (Number.isInteger(x) && digits === undefined ? String(x) : x.toFixed(digits ?? 3));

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
  const place = (c, into) => {
    if (placed.has(c.name) || c.secret) return;
    placed.add(c.name);
    if (c.type === 'group') {
      const d = document.createElement('details');
      d.open = !!c.open;
      d.dataset.name = c.name;
      const summary = document.createElement('summary');
      summary.textContent = c.label || c.name;
      if (c.hint) summary.title = c.hint;
      d.appendChild(summary);
      for (const child of children.get(c.name) || []) place(child, d);
      into.appendChild(d);
      return;
    }
    into.appendChild(makeControl(c));
  };
  // A page lists its groups and controls in order; the rest follow as defined.
  for (const page of pages) for (const name of page.children || []) if (byName.has(name)) place(byName.get(name), panel);
  for (const c of children.get('') || []) place(c, panel);
  built = controls.map((c) => c.name).join(',');
}

function makeControl(c) {
  const row = document.createElement('div');
  row.className = 'control';
  row.dataset.name = c.name;
  row.dataset.type = c.type;
  if (c.hint) row.title = c.hint;
  const name = document.createElement('label');
  name.className = 'name';
  name.textContent = c.label || c.name;
  const value = document.createElement('div');
  value.className = 'value';
  row.append(name, value);
  const inputs = [];
  let update = () => {};
  let gesture = null;
  const send = (v, moving) => edit({ op: 'set', name: c.name, value: v, gesture: gesture || undefined }, moving);

  if (c.type === 'double' || c.type === 'int') {
    const isInt = c.type === 'int';
    const lo = c.displayMin ?? c.min ?? 0, hi = c.displayMax ?? c.max ?? Math.max(1, Math.abs(c.default) * 4);
    const range = document.createElement('input');
    range.type = 'range';
    range.min = lo;
    range.max = hi;
    range.step = isInt ? 1 : (c.increment || (hi - lo) / 1000);
    const number = document.createElement('input');
    number.type = 'number';
    number.step = isInt ? 1 : (c.increment || 'any');
    if (c.min !== undefined) number.min = c.min;
    if (c.max !== undefined) number.max = c.max;
    range.addEventListener('pointerdown', () => { gesture = newGesture(); });
    range.addEventListener('input', () => {
      number.value = format(Number(range.value), isInt ? 0 : c.digits);
      send(Number(range.value), true);
    });
    range.addEventListener('change', () => { send(Number(range.value), false); gesture = null; });
    number.addEventListener('change', () => {
      if (number.value !== '' && Number.isFinite(Number(number.value))) send(Number(number.value), false);
    });
    value.append(range, number);
    inputs.push(range, number);
    update = (s) => {
      if (document.activeElement !== number) number.value = format(s.value, isInt ? 0 : s.digits);
      if (!gesture) range.value = s.value;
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
    const isInt = c.type.startsWith('int');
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
  await loadState().catch((e) => say(e.message));
  refreshFrame(moving ? 'draft' : 'rest');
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
    const round = ++frameRound;
    await fetchFrame('draft', version, next, round);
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
