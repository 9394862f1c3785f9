// The look designer's page. Everything it shows comes from the server: the
// controls from the effect's own parameter descriptors, the frames from the
// effect as our host renders it. It holds no list of any effect's controls.
//
// The page is plain scripts sharing one global scope, run in the order
// index.html lists them, so no build step stands between these files and
// the browser. This one comes first and holds what they all use: the state
// the server sent, the requests, edits one at a time, undo, projects and
// other tabs. The others only declare; main.js, last, wires and starts it all.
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

let version = 0;           // the settings version the page is at
let time = 1;              // the frame shown
let project = { width: 1920, height: 1080, pixelAspect: 1 };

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
  showControls(s.controls);
  $('undo').disabled = !s.undo;
  $('undo').title = s.undo ? `Undo ${s.undo} (Ctrl+Z)` : 'Nothing to undo';
  $('redo').disabled = !s.redo;
  $('redo').title = s.redo ? `Redo ${s.redo} (Ctrl+Shift+Z)` : 'Nothing to redo';
  showFrameRange(s);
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

function undo(op) { edit({ op }, false); }

// ---- Projects ------------------------------------------------------------------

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

