// The controls panel, built from the effect's own parameter descriptors: its
// pages, groups and sections, a widget for each control by its type, keys,
// and the controls the effect does not use now moved under a divider.
'use strict';

let built = '';            // the control names the panel was built for
const widgets = new Map(); // name -> {row, update(control)}

// The panel is built again only when the effect's list of controls changes;
// each widget then takes its control's value, keys and state.
function showControls(controls) {
  const names = controls.map((c) => c.name).join(',');
  if (names !== built) buildControls(controls);
  for (const c of controls) widgets.get(c.name)?.update(c);
}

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
