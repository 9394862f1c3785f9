// The viewer's pictures from the server: the ladder preview.js plans, asked
// for rung by rung and band by band, each shown as it comes if it is still
// of the current settings, and the badge that says what is on screen.
'use strict';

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

