/*
 * Reads the parameters of an instance from the host into a Settings value. settings() walks the
 * parameter table, whose entry i belongs to instance.handles[i], then reads the two points, which
 * are checked but not clamped. referenceTime() fits a time into the source clip's range.
 */
#include "ofx/settings_reader.h"

#include <algorithm>
#include <cmath>

#include "ofx/host_suites.h"
#include "ofx/status.h"

namespace torvane {

namespace {

double finite(double value) {
    if (!std::isfinite(value)) throw Status{kOfxStatErrValue};
    return value;
}

Point point(OfxParamHandle handle, double time) {
    double x = 0.0;
    double y = 0.0;
    require(params->paramGetValueAtTime(handle, time, &x, &y));
    return {finite(x), finite(y)};
}

}  // namespace

Settings settings(const Instance& instance, double time) {
    Settings s;
    for (std::size_t i = 0; i < paramDefs.size(); ++i) {
        const ParamDef& def = paramDefs[i];
        double value = 0.0;
        // The host call is variadic, so nothing checks the pointer type: double parameters need a
        // double and the others an int.
        if (def.doubleField) {
            require(params->paramGetValueAtTime(instance.handles[i], time, &value));
        } else {
            int index = 0;
            require(params->paramGetValueAtTime(instance.handles[i], time, &index));
            value = index;
        }
        // Must precede the clamp: NaN fails both comparisons there and would pass through
        // unchanged.
        finite(value);
        value = value < def.minimum ? def.minimum : value > def.maximum ? def.maximum : value;
        if (def.doubleField) {
            s.*def.doubleField = value;
        } else {
            s.*def.intField = static_cast<std::int32_t>(value);
        }
    }
    s.center = point(instance.center, time);
    s.rear = point(instance.rear, time);
    // Without temporal access the reference frame can never be fetched.
    if (!temporal) s.tracking = 0;
    return s;
}

double referenceTime(const Instance& instance, double time) {
    OfxPropertySetHandle clip = nullptr;
    require(effects->clipGetPropertySet(instance.sourceClip, &clip));
    double range[2] = {0.0, 0.0};
    if (props->propGetDoubleN(clip, kOfxImageEffectPropFrameRange, 2, range) != kOfxStatOK) return time;
    const double first = range[0];
    const double last = range[1];
    if (!std::isfinite(first) || !std::isfinite(last) || last < first) return time;
    // With a range of 10 to 50, time 3 gives 10 and time 70 gives 50.
    return time < first ? first : std::min(time, last);
}

}  // namespace torvane
