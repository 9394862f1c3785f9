/*
 * Joins EXR files that each hold one rectangle of a frame into a single EXR of the whole frame.
 * All files are opened and their headers checked first; then the headers are compared, the windows
 * tested for overlap and their areas summed, and only after that are pixels read, all into one
 * float buffer the size of the display window. The data window of the result is the union of the
 * regions' non-zero boxes. Input that does not fit together ends in UsageError, a failed read in
 * HostError.
 */
#include "apps/render/band_join.h"

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfVersion.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "apps/render/exr_writer.h"
#include "apps/render/output_files.h"
#include "apps/render/usage_error.h"
#include "host/library.h"

namespace torvane::render {

using host::HostError;

namespace {

// Imath boxes include their max corner while OfxRectI excludes x2 and y2, so a box from 0,0 to
// 1919,1079 becomes {0, 0, 1920, 1080}.
OfxRectI rect(const Imath::Box2i& b) { return {b.min.x, b.min.y, b.max.x + 1, b.max.y + 1}; }

long area(const OfxRectI& r) { return static_cast<long>(r.x2 - r.x1) * (r.y2 - r.y1); }

// The upper edges are exclusive, hence the strict comparisons: bands with rows 0 to 540 and 540 to
// 1080 touch but do not overlap.
bool overlap(const OfxRectI& a, const OfxRectI& b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; }

OfxRectI unite(const OfxRectI& a, const OfxRectI& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// An attribute's value as the file stores it.
std::string valueBytes(const Imf::Attribute& a) {
    Imf::StdOSStream stream;
    a.writeValueTo(stream, Imf::EXR_VERSION);
    return stream.str();
}

// What a region's header says about the frame: every attribute but the windows of the region.
std::string frameHeader(const Imf::Header& h) {
    // The result is compared as a whole and never parsed; the null bytes keep a name, its type and
    // its value from running into each other.
    std::string out;
    for (Imf::Header::ConstIterator i = h.begin(); i != h.end(); ++i) {
        const std::string name = i.name();
        // Both may differ between regions of one frame, so keeping either would make joinRegions
        // reject files that belong together.
        if (name == "dataWindow" || name == kRegionNonzero) continue;
        out += name + '\0' + i.attribute().typeName() + '\0' + valueBytes(i.attribute()) + '\0';
    }
    return out;
}

struct Region {
    std::string file;
    // Stays open from the header checks until joinRegions reads the pixels.
    std::unique_ptr<Imf::InputFile> input;
    OfxRectI window;
    std::optional<OfxRectI> nonzero;  // none: read from the pixels
};

Region openRegion(const std::string& file) {
    Region r;
    r.file = file;
    try {
        r.input = std::make_unique<Imf::InputFile>(file.c_str());
    } catch (const std::exception& e) {
        throw HostError("cannot read " + file + ": " + e.what());
    }
    const Imf::Header& h = r.input->header();
    r.window = rect(h.dataWindow());
    // joinRegions sizes and indexes its buffer from 0,0 using x2 and y2 alone, so it relies on
    // this origin.
    if (h.displayWindow().min != Imath::V2i(0, 0))
        throw UsageError(file + " is no region of a torvane-render frame: its display window does not start at 0,0");
    for (const char* name : {"R", "G", "B", "A"})
        if (!h.channels().findChannel(name))
            throw UsageError(file + " is no region of a torvane-render frame: it has no channel " + name);
    // A frame's passes are rendered whole: the join carries R, G, B, A only.
    for (Imf::ChannelList::ConstIterator c = h.channels().begin(); c != h.channels().end(); ++c)
        if (std::strcmp(c.name(), "R") != 0 && std::strcmp(c.name(), "G") != 0 && std::strcmp(c.name(), "B") != 0 &&
            std::strcmp(c.name(), "A") != 0)
            throw UsageError(file + " holds the channel " + c.name() +
                             ": --join joins R, G, B, A only; a frame with --passes is rendered whole");
    if (const auto* box = h.findTypedAttribute<Imf::Box2iAttribute>(kRegionNonzero)) r.nonzero = rect(box->value());
    return r;
}

}  // namespace

void joinRegions(const std::vector<std::string>& files, const std::string& output) {
    if (files.empty()) throw UsageError("--join needs the region files of a frame");
    if (!isExr(output)) throw UsageError("--join writes EXR: " + output + " must end in .exr");
    std::vector<Region> regions;
    for (const std::string& f : files) regions.push_back(openRegion(f));
    const Imf::Header& first = regions.front().input->header();
    const OfxRectI frame = rect(first.displayWindow());
    const std::string header = frameHeader(first);
    long covered = 0;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        if (frameHeader(r.input->header()) != header)
            throw UsageError(r.file + " and " + regions.front().file +
                             " are not regions of one frame: their headers differ beyond the data window");
        if (r.window.x1 < frame.x1 || r.window.y1 < frame.y1 || r.window.x2 > frame.x2 || r.window.y2 > frame.y2)
            throw UsageError(r.file + " reaches outside its frame");
        // Comparing with the earlier regions only still tests each pair once.
        for (std::size_t j = 0; j < i; ++j)
            if (overlap(r.window, regions[j].window)) throw UsageError(r.file + " and " + regions[j].file + " overlap");
        covered += area(r.window);
    }
    // With every window inside the frame and no two overlapping, equal areas mean each pixel is
    // covered exactly once. Two 1920x540 bands add up to 2073600, the area of a 1920x1080 frame;
    // one alone gives 1036800 and is refused.
    if (covered != area(frame))
        throw UsageError("the regions cover " + std::to_string(covered) + " of the frame's " +
                         std::to_string(area(frame)) + " pixels: a region is missing");

    // Every region read in full into the whole frame, which the file's data
    // window then frames as a whole-frame render frames it.
    const int width = frame.x2, height = frame.y2;
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4, 0.0f);
    std::optional<OfxRectI> nonzero;
    for (Region& r : regions) {
        Imf::FrameBuffer buffer;
        const char* names[] = {"R", "G", "B", "A"};
        // OpenEXR finds a sample by its absolute x and y, so each region lands in its own place
        // without an offset. In a frame 100 wide, G of pixel 2,1 is float (1 * 100 + 2) * 4 + 1 =
        // 409.
        for (int c = 0; c < 4; ++c)
            buffer.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels.data() + c),
                                               4 * sizeof(float), 4 * sizeof(float) * width));
        try {
            r.input->setFrameBuffer(buffer);
            // readPixels takes an inclusive last row.
            r.input->readPixels(r.window.y1, r.window.y2 - 1);
        } catch (const std::exception& e) {
            throw HostError("cannot read " + r.file + ": " + e.what());
        }
        // Must follow the read, since it looks at the pixels just placed in the buffer.
        if (!r.nonzero) r.nonzero = nonzeroBox(pixels.data(), width, r.window);
        if (r.nonzero) nonzero = nonzero ? unite(*nonzero, *r.nonzero) : *r.nonzero;
    }
    // Every attribute of the regions but their own mark; copied rather than
    // erased, since this OpenEXR's Header::erase leaks the attribute.
    Imf::Header joined;
    // The channel list is copied too, and writeExr takes half or float samples from its R channel.
    for (Imf::Header::ConstIterator i = first.begin(); i != first.end(); ++i)
        if (std::strcmp(i.name(), kRegionNonzero) != 0) joined.insert(i.name(), i.attribute());
    // A data window cannot be empty: one black pixel when all are zero.
    const OfxRectI box = nonzero.value_or(OfxRectI{0, 0, 1, 1});
    // Replaces the data window copied from the first region, going back to an inclusive max
    // corner.
    joined.dataWindow() = Imath::Box2i(Imath::V2i(box.x1, box.y1), Imath::V2i(box.x2 - 1, box.y2 - 1));
    writeWhole(output, [&](const std::string& temporary) { writeExr(temporary, joined, pixels.data()); });
}

}  // namespace torvane::render
