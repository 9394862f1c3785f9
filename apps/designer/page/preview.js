// The viewer's ladder of pictures: after an edit or a frame change a small
// draft first, one the effect renders within a few tens of milliseconds
// whatever the look costs, then finer drafts, then the exact frame, the slow
// ones in bands of rows that are drawn as they come. Finished pictures are
// kept by settings version and frame, so scrubbing back shows them at once.
'use strict';

const Preview = (() => {
  // Draft render scales, smallest first; the exact frame follows them.
  const scales = [1 / 64, 1 / 32, 1 / 16, 1 / 8, 1 / 4, 1 / 2];
  const firstBudget = 0.07;   // s of render for the first picture
  const bandBudget = 0.35;    // s of render for one band of a slow picture
  const maxBands = 64;

  // What a render costs, as renders measured it: per frame (a look's cost
  // changes along the shot) and per scale, a fixed part and a part per output
  // pixel from the smallest and largest pictures measured there; for a frame
  // not measured yet, the dearest per pixel of the latest renders.
  class Cost {
    constructor() { this.byTime = new Map(); this.recent = []; }
    note(time, draft, seconds, pixels, scale) {
      if (!(pixels > 0) || !(seconds >= 0)) return;
      const key = `${draft ? 'd' : 'f'}${time}`;
      const sizes = this.byTime.get(key) || new Map();
      sizes.set(scale, { pixels, seconds });
      this.byTime.delete(key);
      this.byTime.set(key, sizes);
      if (this.byTime.size > 4096) this.byTime.delete(this.byTime.keys().next().value);
      this.recent.push({ draft, perPixel: seconds / pixels });
      if (this.recent.length > 12) this.recent.shift();
    }
    known(time, draft) { return this.byTime.has(`${draft ? 'd' : 'f'}${time}`) || this.recent.some((r) => r.draft === draft); }
    // Seconds for a picture of `pixels`, or undefined when nothing is known.
    guess(time, draft, pixels) {
      const sizes = this.byTime.get(`${draft ? 'd' : 'f'}${time}`);
      if (sizes) {
        const m = [...sizes.values()].sort((x, y) => x.pixels - y.pixels);
        const lo = m[0], hi = m[m.length - 1];
        if (hi.pixels > lo.pixels * 2 && hi.seconds > lo.seconds) {
          const perPixel = (hi.seconds - lo.seconds) / (hi.pixels - lo.pixels);
          return Math.max(0, lo.seconds - perPixel * lo.pixels) + perPixel * pixels;
        }
        return (hi.seconds / hi.pixels) * pixels;
      }
      const same = this.recent.filter((r) => r.draft === draft).map((r) => r.perPixel);
      if (same.length) return Math.max(...same) * pixels;
      // An exact frame costs about four drafts of its size.
      if (!draft) { const d = this.guess(time, true, pixels); return d === undefined ? undefined : d * 4; }
      return undefined;
    }
  }

  const rungLabel = (scale) => (scale >= 1 ? 'full size' : `1/${Math.round(1 / scale)}`);

  // The rungs still to render for `time` at a project of width x height:
  // {scale, draft, bands}. `from` is the best picture already there (or null).
  function plan(cost, time, width, height, from, firstOnly) {
    const pixels = (s) => Math.max(1, Math.round(width * s)) * Math.max(1, Math.round(height * s));
    const guess = (s, draft) => cost.guess(time, draft, pixels(s));
    const rungs = [];
    let start = 1;  // index into scales of the first draft: 1/32 when nothing is known yet
    if (cost.known(time, true)) {
      start = 0;
      for (let i = 0; i < scales.length; ++i) if (guess(scales[i], true) <= firstBudget) start = i;
    }
    for (let i = start; i < scales.length; ++i) rungs.push({ scale: scales[i], draft: true });
    rungs.push({ scale: 1, draft: false });
    const have = from ? (from.draft ? from.scale : 2) : 0;
    const left = rungs.filter((r) => (r.draft ? r.scale : 2) > have);
    for (const r of left) {
      const rows = Math.max(1, Math.round(height * r.scale));
      const t = guess(r.scale, r.draft);
      r.bands = t === undefined ? 1 : Math.max(1, Math.min(maxBands, Math.floor(rows / 4), Math.ceil(t / bandBudget)));
    }
    return firstOnly ? left.slice(0, 1) : left;
  }

  // Band indices, the one holding `row` (a fraction of the height from the
  // top, where the eye is) first, then outwards.
  function bandOrder(bands, row) {
    const at = Math.min(bands - 1, Math.max(0, Math.floor((row ?? 0) * bands)));
    const order = [at];
    for (let d = 1; order.length < bands; ++d) {
      if (at - d >= 0) order.push(at - d);
      if (at + d < bands) order.push(at + d);
    }
    return order;
  }

  // Finished pictures by version and frame, the least recently seen
  // forgotten first once they hold more than `budget` bytes.
  class Cache {
    constructor(budget) { this.budget = budget; this.bytes = 0; this.entries = new Map(); }
    key(version, time) { return `${version}|${time}`; }
    best(version, time) {
      const k = this.key(version, time);
      const list = this.entries.get(k);
      if (!list) return null;
      this.entries.delete(k);
      this.entries.set(k, list);
      return list.reduce((a, b) => (rank(b) > rank(a) ? b : a));
    }
    put(picture) {
      const k = this.key(picture.version, picture.time);
      const list = this.entries.get(k) || [];
      if (list.some((p) => rank(p) === rank(picture))) return;
      list.push(picture);
      this.entries.delete(k);
      this.entries.set(k, list);
      this.bytes += picture.pixels.byteLength;
      while (this.bytes > this.budget && this.entries.size > 1) {
        const [oldest, pictures] = this.entries.entries().next().value;
        this.entries.delete(oldest);
        for (const p of pictures) this.bytes -= p.pixels.byteLength;
      }
    }
  }
  const rank = (p) => (p.draft ? p.scale : 2);

  return { Cost, Cache, plan, bandOrder, rungLabel };
})();
