// How a number control's slider maps its positions to values: over the
// display range when the effect gives one narrower than the hard range, else
// over the hard range; logarithmic where that range spans decades (on both
// sides of zero alike), so a slider a hundred pixels wide still reaches both
// small and large values. The number field beside it takes any value inside
// the hard range.
'use strict';

const SliderScale = (() => {
  const steps = 1000;  // slider positions

  function fit(c) {
    const whole = !!c.whole || c.type === 'int';
    const hardLo = Number.isFinite(c.min) ? c.min : -Infinity, hardHi = Number.isFinite(c.max) ? c.max : Infinity;
    let lo = c.displayMin, hi = c.displayMax;
    const ownDisplay = Number.isFinite(lo) && Number.isFinite(hi) && hi > lo && (lo > hardLo || hi < hardHi);
    if (!ownDisplay) { lo = hardLo; hi = hardHi; }
    if (!Number.isFinite(lo) || !Number.isFinite(hi) || !(hi > lo)) {
      // No range at all: one around the default, of its own size.
      const d = Number.isFinite(c.default) ? c.default : 0;
      const span = Math.max(1, Math.abs(d) * 4);
      lo = Math.max(hardLo, d - span);
      hi = Math.min(hardHi, d + span);
    }
    const unit = whole ? 1 : c.increment > 0 ? c.increment : (hi - lo) / steps;
    let to, from, kind = 'linear';
    if (lo > 0 && hi / lo >= 100) {
      kind = 'log';
      to = (v) => Math.log(v);
      from = (x) => Math.exp(x);
    } else if (lo === 0 && hi / unit >= 1000) {
      // Zero included: logarithmic above one unit, so the first step is that unit.
      kind = 'log';
      to = (v) => Math.log(v + unit);
      from = (x) => Math.exp(x) - unit;
    } else if (!ownDisplay && lo < 0 && hi > 0 && Math.max(-lo, hi) / Math.max(unit, 1) >= 1000) {
      // A hard range far wider than any value used (a display range is the effect's own choice).
      kind = 'symlog';
      const u = Math.max(unit, 1);
      to = (v) => Math.sign(v) * Math.log1p(Math.abs(v) / u);
      from = (x) => Math.sign(x) * Math.expm1(Math.abs(x)) * u;
    } else {
      to = (v) => v;
      from = (x) => x;
    }
    const a = to(lo), b = to(hi);
    const clampTo = (v) => Math.min(hi, Math.max(lo, v));
    return {
      kind, lo, hi, whole, steps,
      // Slider position (0 to steps) of a value; values beyond the range sit at its ends.
      position: (v) => Math.round(((to(clampTo(v)) - a) / (b - a)) * steps),
      // The value at a slider position: whole, or to four significant digits.
      value: (p) => {
        const v = clampTo(from(a + (b - a) * (p / steps)));
        if (whole) return Math.round(v);
        const r = Number(v.toPrecision(4));
        return Math.abs(r) < unit / 2 ? 0 : clampTo(r);
      },
    };
  }

  return { fit };
})();
