#pragma once

#include <cstdint>

#include "render/smoke_field.h"

namespace torvane::smoke_lanes {

// The costly stages of SmokeField::densities() on the active lane target
// (base/lanes/target.h), each lane with the scalar stage's bits. They work on
// the live points [0, count) of the scratch, count at most kQueryBatch; the
// entries up to the next whole vector are overwritten with copies of the last.

// SmokeField::liveReach() of the points (x[i], y[i], z[i]), i < count, into reached[i].
void liveReach(const SmokeField& field, int count, const double* x, const double* y, const double* z,
               std::uint64_t* reached);
// SmokeField::moved() in place on s.moved and SmokeField::puffSum() into s.sum.
void moveAndSum(const SmokeField& field, int count, SmokeField::Scratch& s);
// SmokeField::shape() of s.moved with the sums s.sum, into shape[0, count).
void shape(const SmokeField& field, int count, SmokeField::Scratch& s, double* shape);

}  // namespace torvane::smoke_lanes
