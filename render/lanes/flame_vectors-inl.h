// The driver of a flame field's lane form: the points of a batch a vector at
// a time through the field's vector function, three answers per point.
// Included once per target through Highway's re-include mechanism.
#if defined(TORVANE_RENDER_LANES_FLAME_VECTORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVANE_RENDER_LANES_FLAME_VECTORS_INL_H_
#undef TORVANE_RENDER_LANES_FLAME_VECTORS_INL_H_
#else
#define TORVANE_RENDER_LANES_FLAME_VECTORS_INL_H_
#endif

#include <cstddef>

#include "hwy/highway.h"
#include "render/query_batch.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::render_lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// vector(x, y, z, a, b, c) for the points [0, count) of `points`, its answers
// into a[i], b[i] and c[i]. The points up to the next whole vector are
// overwritten with copies of the last, so every lane holds a real point.
template <class D, class Vector>
HWY_INLINE void flameVectors(D d, int count, PointBatch& points, double* a, double* b, double* c, Vector vector) {
    using V = hn::Vec<D>;
    const std::size_t lanes = hn::Lanes(d);
    const auto n = static_cast<std::size_t>(count);
    const std::size_t whole = (n + lanes - 1) / lanes * lanes;
    for (std::size_t i = n; i < whole; ++i) {
        points.x[i] = points.x[n - 1];
        points.y[i] = points.y[n - 1];
        points.z[i] = points.z[n - 1];
    }
    for (std::size_t i = 0; i < whole; i += lanes) {
        V va, vb, vc;
        vector(hn::Load(d, points.x.data() + i), hn::Load(d, points.y.data() + i), hn::Load(d, points.z.data() + i), va,
               vb, vc);
        HWY_ALIGN double sa[hn::MaxLanes(d)], sb[hn::MaxLanes(d)], sc[hn::MaxLanes(d)];
        hn::Store(va, d, sa);
        hn::Store(vb, d, sb);
        hn::Store(vc, d, sc);
        for (std::size_t j = 0; j < lanes && i + j < n; ++j) {
            a[i + j] = sa[j];
            b[i + j] = sb[j];
            c[i + j] = sc[j];
        }
    }
}

}  // namespace torvane::render_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // TORVANE_RENDER_LANES_FLAME_VECTORS_INL_H_
