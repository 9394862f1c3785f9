// The render dialog: a batch render of a frame range to EXR in the output
// folder, its progress bar and Cancel, and the same render as command lines.
'use strict';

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

function wireRenderDialog() {
  $('show-render').addEventListener('click', () => { $('render-dialog').showModal(); showCommands(); watchRender(); });
  $('render-close').addEventListener('click', () => $('render-dialog').close());
  $('render-start').addEventListener('click', startRender);
  $('render-cancel').addEventListener('click', () => postJson('/api/render/cancel', {}).catch((e) => say(e.message)));
  $('render-frames').addEventListener('input', showCommands);
  $('render-output').addEventListener('input', showCommands);
  // They read the project under the name in the toolbar.
  $('project-name').addEventListener('input', showCommands);
}
