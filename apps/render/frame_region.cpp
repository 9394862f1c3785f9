/*
 * Checks the text of a region against the frame and turns its bottom-up rows into the top-down
 * rows of a file.
 */
#include "apps/render/frame_region.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "apps/render/usage_error.h"

namespace torvane::render {

namespace {

bool wholeNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

OfxRectI parseRegion(const std::string& text, int width, int height) {
    const std::string quoted = "--region \"" + text + "\"";
    std::vector<int> v;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        int n = 0;
        if (!wholeNumber(part, n)) break;
        v.push_back(n);
    }
    // A stream still good here means the loop broke at a bad number, since reading to the end sets
    // its fail bit. getline yields no empty part after a last comma, so "1,2,3,4," is caught by
    // back().
    if (v.size() != 4 || in || text.empty() || text.back() == ',')
        throw UsageError(quoted + " must be X0,Y0,X1,Y1: four whole numbers of pixels");
    const OfxRectI r{v[0], v[1], v[2], v[3]};
    if (r.x2 <= r.x1 || r.y2 <= r.y1)
        throw UsageError(quoted + " holds no pixel: X1 must be above X0 and Y1 above Y0 (X1 and Y1 are not included)");
    if (r.x1 < 0 || r.y1 < 0 || r.x2 > width || r.y2 > height)
        throw UsageError(quoted + " reaches outside the " + std::to_string(width) + " x " + std::to_string(height) +
                         " frame (0,0," + std::to_string(width) + "," + std::to_string(height) +
                         " is the whole frame)");
    return r;
}

OfxRectI fileRows(const OfxRectI& region, int height) {
    // In a frame 100 high, rows 10 to 30 from the bottom become 70 to 90 from the top.
    return {region.x1, height - region.y2, region.x2, height - region.y1};
}

}  // namespace torvane::render
