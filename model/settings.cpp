#include "model/settings.h"

namespace torvane {

bool layerEqual(const Settings& a, const Settings& b) {
    // Compare through the member-wise equality, with the sample floor taken
    // out of the comparison; the copy keeps every other field in the check
    // even when fields are added later.
    Settings c = b;
    c.minShutterSamples = a.minShutterSamples;
    return a == c;
}

}  // namespace torvane
