#pragma once

#include "base/det_math.h"
#include "render/radiance.h"
#include "render/sparks.h"

namespace torvane {

// What one spark adds to a pixel: its light and the transmittance of its footprint.
struct SparkLight {
    Radiance colour;
    double transmittance = 1.0;
};

// A visible spark seen at q, the squared distance from its centre over its
// squared radius: pale yellow while hot, cooling to red.
inline SparkLight sparkLight(const SparkState& spark, double q, double sparks, double intensity, double exposureGain) {
    const double e = math::exp(-2.0 * q) * spark.brightness * sparks * intensity;
    const double es = exposureGain * e;
    const double heat = spark.heat;
    const double heat2 = heat * heat;
    const double heat5 = heat2 * heat2 * heat;
    return {{15.0 * es, (9.0 * heat2 + 0.65) * es, (4.5 * heat5 + 0.025) * es}, math::exp(-2.0 * e)};
}

}  // namespace torvane
