// The timeline: the frame slider over the shot's range with a mark at every
// key and at every frame whose render left a warning, stepping and playing.
'use strict';

// The slider's range and its marks, as the server's state `s` has them.
function showFrameRange(s) {
  const slider = $('frame');
  slider.min = s.frames[0];
  slider.max = s.frames[1];
  drawKeyMarks(s.keyTimes, s.frames);
  drawWarningMarks(s.frameWarnings, s.frames, s.version);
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

function wireTimeline() {
  const slider = $('frame');
  slider.addEventListener('input', () => setTime(Number(slider.value), true));
  slider.addEventListener('change', () => setTime(Number(slider.value), false));
  $('prev-frame').addEventListener('click', () => setTime(time - 1, false));
  $('next-frame').addEventListener('click', () => setTime(time + 1, false));
  $('play').addEventListener('click', play);
}
