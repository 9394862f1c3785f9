#pragma once

namespace torvane::exp_lanes {

// out[i] = math::exp(a[i]), and expOrZero(a[i]) (render/exp_or_zero.h), for
// i < n on the active lane target, with the scalar bits; out may be a.
void exps(const double* a, double* out, int n);
void expsOrZero(const double* a, double* out, int n);

}  // namespace torvane::exp_lanes
