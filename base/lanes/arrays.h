#pragma once
// The lane kernels over plain arrays, on the active target (base/lanes/target.h):
// out[i] gets the bits of the scalar function of the i-th arguments, any n.
// For tests and benchmarks; samplers call the kernels inside their own
// lane sources.
#include <cstddef>
#include <cstdint>

namespace torvane::lanes {

void sin(const double* x, double* out, std::size_t n);
void cos(const double* x, double* out, std::size_t n);
// cos(x[i]) where takeCos[i] is nonzero, else sin(x[i]).
void sinOrCos(const double* x, const double* takeCos, double* out, std::size_t n);
void exp(const double* x, double* out, std::size_t n);
void pow(const double* x, const double* y, double* out, std::size_t n);
void unitHash(const std::uint32_t* n, double* out, std::size_t count);
void noise(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n);
void fbm(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n);

}  // namespace torvane::lanes
