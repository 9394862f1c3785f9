// The handles on the image: one for every 2D position control, dragged to
// move its point, with its name placed where it covers no other.
'use strict';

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

