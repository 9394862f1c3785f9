// Wires the page together and starts it: the toolbar, each part's own
// controls, the keyboard, then the first state, frame and the wait for
// changes from other tabs. Loaded last, when every other script has run.
'use strict';

function wire() {
  $('undo').addEventListener('click', () => undo('undo'));
  $('redo').addEventListener('click', () => undo('redo'));
  $('save').addEventListener('click', saveProject);
  $('load').addEventListener('change', (e) => { if (e.target.files[0]) loadProject(e.target.files[0]); e.target.value = ''; });
  wireRenderDialog();
  wireViewer();
  wireTimeline();

  // Undo and redo anywhere but in a field being typed in; the arrows and
  // Space step and play the timeline unless another control takes them.
  const slider = $('frame');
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
