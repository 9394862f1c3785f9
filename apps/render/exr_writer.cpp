#include "apps/render/exr_writer.h"

#include <Imath/half.h>
#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace torvane::render {

namespace {

// A file stream that remembers its first failure: OpenEXR writes the
// line offsets when its file object is destroyed, where it cannot report.
class CheckedFile : public Imf::OStream {
public:
    explicit CheckedFile(const std::string& name) : Imf::OStream(name.c_str()), file_(std::fopen(name.c_str(), "wb")) {
        if (!file_) throw std::runtime_error(std::strerror(errno));
    }
    ~CheckedFile() override {
        if (file_) std::fclose(file_);
    }
    void write(const char c[], int n) override {
        if (!error_ && std::fwrite(c, 1, static_cast<std::size_t>(n), file_) != static_cast<std::size_t>(n))
            error_ = errno ? errno : EIO;
        if (error_) throw std::runtime_error(std::strerror(error_));
    }
    uint64_t tellp() override { return static_cast<uint64_t>(ftello(file_)); }
    void seekp(uint64_t pos) override {
        if (!error_ && fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) error_ = errno ? errno : EIO;
        if (error_) throw std::runtime_error(std::strerror(error_));
    }
    // Flushes and closes; throws the first failure of the whole file.
    void close() {
        std::FILE* f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0 && !error_) error_ = errno ? errno : EIO;
        if (error_) throw std::runtime_error(std::strerror(error_));
    }

private:
    std::FILE* file_;
    int error_ = 0;
};

// Zip compression of a large frame runs on a pool of this machine's size,
// started by the first file written.
void startCompressionThreads() {
    static std::once_flag once;
    std::call_once(once, [] { Imf::setGlobalThreadCount(static_cast<int>(std::thread::hardware_concurrency())); });
}

// The header of a picture of `width` x `height` storing `box`, with
// `attributes` in it.
Imf::Header pictureHeader(int width, int height, const OfxRectI& box, float pixelAspect, Imf::Compression compression,
                          const std::vector<Attribute>& attributes) {
    Imf::Header header(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1)),
                       Imath::Box2i(Imath::V2i(box.x1, box.y1), Imath::V2i(box.x2 - 1, box.y2 - 1)), pixelAspect,
                       Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, compression);
    // An empty capture date, as frames written before carry: no wall clock
    // in the file, so the same frame always makes the same bytes.
    header.insert("capDate", Imf::StringAttribute(""));
    for (const Attribute& a : attributes) {
        const std::vector<float>& f = a.floats;
        if (f.size() == 8)  // red, green, blue and white x, y: the chromaticities of the output's space
            header.insert(a.name, Imf::ChromaticitiesAttribute(
                                      Imf::Chromaticities(Imath::V2f(f[0], f[1]), Imath::V2f(f[2], f[3]),
                                                          Imath::V2f(f[4], f[5]), Imath::V2f(f[6], f[7]))));
        else if (a.isNumber)
            header.insert(a.name, Imf::FloatAttribute(static_cast<float>(a.number)));
        else
            header.insert(a.name, Imf::StringAttribute(a.text));
    }
    return header;
}

}  // namespace

void writeExr(const std::string& file, const ExrPicture& picture, const std::vector<Attribute>& attributes) {
    const OfxRectI& box = picture.dataWindow;
    Imf::Header header =
        pictureHeader(picture.width, picture.height, box, picture.pixelAspect, Imf::ZIP_COMPRESSION, attributes);
    if (const std::optional<OfxRectI>& n = picture.regionNonzero)
        header.insert(kRegionNonzero,
                      Imf::Box2iAttribute(Imath::Box2i(Imath::V2i(n->x1, n->y1), Imath::V2i(n->x2 - 1, n->y2 - 1))));
    // The slices address the whole picture; the file takes the window's
    // rows. OpenEXR writes samples in the type it is handed, so half files
    // get half copies, rounded to nearest even.
    const auto halvesOf = [&](const float* rgba) {
        std::vector<half> halves(static_cast<std::size_t>(picture.width) * picture.height * 4);
        for (int y = box.y1; y < box.y2; ++y)
            for (std::size_t i = (static_cast<std::size_t>(y) * picture.width + box.x1) * 4,
                             end = (static_cast<std::size_t>(y) * picture.width + box.x2) * 4;
                 i < end; ++i)
                halves[i] = half(rgba[i]);
        return halves;
    };
    // One half copy per RGBA array that has a half channel, kept until the file is written.
    std::vector<std::pair<const float*, std::vector<half>>> copies;
    const auto halfPixels = [&](const float* rgba) -> const char* {
        for (const auto& [from, halves] : copies)
            if (from == rgba) return reinterpret_cast<const char*>(halves.data());
        copies.emplace_back(rgba, halvesOf(rgba));
        return reinterpret_cast<const char*>(copies.back().second.data());
    };
    Imf::FrameBuffer frame;
    const auto insert = [&](const std::string& name, const float* rgba, int component, bool isHalf) {
        const Imf::PixelType type = isHalf ? Imf::HALF : Imf::FLOAT;
        const std::size_t sample = isHalf ? sizeof(half) : sizeof(float);
        const char* pixels = isHalf ? halfPixels(rgba) : reinterpret_cast<const char*>(rgba);
        header.channels().insert(name, Imf::Channel(type));
        frame.insert(name, Imf::Slice(type, const_cast<char*>(pixels + component * sample), 4 * sample,
                                      4 * sample * static_cast<std::size_t>(picture.width)));
    };
    copies.reserve(1 + picture.extra.size());
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c) insert(names[c], picture.rgba, c, picture.half);
    for (const ExrChannel& channel : picture.extra)
        insert(channel.name, channel.rgba, channel.component, picture.half && !channel.alwaysFloat);
    startCompressionThreads();
    CheckedFile stream(file);
    {
        Imf::OutputFile out(stream, header);
        out.setFrameBuffer(frame);
        out.writePixels(box.y2 - box.y1);
    }
    stream.close();
}

void writeExr(const std::string& file, const Imf::Header& header, const float* rgba) {
    const Imath::Box2i& display = header.displayWindow();
    const Imath::Box2i& data = header.dataWindow();
    const std::size_t width = static_cast<std::size_t>(display.max.x - display.min.x + 1);
    const Imf::Channel* red = header.channels().findChannel("R");
    const bool isHalf = red && red->type == Imf::HALF;
    // The slices address the whole picture; the file takes the window's
    // rows. OpenEXR writes samples in the type it is handed, so half files
    // get half copies, rounded to nearest even.
    std::vector<half> halves;
    if (isHalf) {
        halves.resize(width * static_cast<std::size_t>(display.max.y - display.min.y + 1) * 4);
        for (int y = data.min.y; y <= data.max.y; ++y)
            for (std::size_t i = (static_cast<std::size_t>(y) * width + data.min.x) * 4,
                             end = (static_cast<std::size_t>(y) * width + data.max.x + 1) * 4;
                 i < end; ++i)
                halves[i] = half(rgba[i]);
    }
    const Imf::PixelType type = isHalf ? Imf::HALF : Imf::FLOAT;
    const std::size_t sample = isHalf ? sizeof(half) : sizeof(float);
    const char* pixels = isHalf ? reinterpret_cast<const char*>(halves.data()) : reinterpret_cast<const char*>(rgba);
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c)
        frame.insert(names[c],
                     Imf::Slice(type, const_cast<char*>(pixels + c * sample), 4 * sample, 4 * sample * width));
    startCompressionThreads();
    CheckedFile stream(file);
    {
        Imf::OutputFile out(stream, header);
        out.setFrameBuffer(frame);
        out.writePixels(data.max.y - data.min.y + 1);
    }
    stream.close();
}

void writeDeepExr(const std::string& file, const DeepPicture& picture, const std::vector<Attribute>& attributes) {
    const int w = picture.width, h = picture.height;
    const OfxRectI box{0, 0, w, h};
    Imf::Header header = pictureHeader(w, h, box, picture.pixelAspect, Imf::ZIPS_COMPRESSION, attributes);
    header.setType(Imf::DEEPSCANLINE);
    // Per channel one float per sample, all pixels' samples one after the
    // other, and per pixel a pointer to its first.
    const char* names[] = {"R", "G", "B", "A", "Z", "ZBack"};
    constexpr int kChannels = 6;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    std::vector<std::size_t> first(pixels + 1, 0);
    for (std::size_t p = 0; p < pixels; ++p) first[p + 1] = first[p] + picture.counts[p];
    std::vector<std::vector<float>> values(kChannels, std::vector<float>(std::max<std::size_t>(first[pixels], 1)));
    std::vector<std::vector<float*>> starts(kChannels, std::vector<float*>(pixels));
    for (int c = 0; c < kChannels; ++c)
        for (std::size_t p = 0; p < pixels; ++p) {
            starts[c][p] = values[c].data() + first[p];
            for (unsigned k = 0; k < picture.counts[p]; ++k) values[c][first[p] + k] = picture.sample(p, k, c);
        }
    Imf::DeepFrameBuffer frame;
    frame.insertSampleCountSlice(Imf::Slice(Imf::UINT, const_cast<char*>(reinterpret_cast<const char*>(picture.counts)),
                                            sizeof(unsigned), sizeof(unsigned) * static_cast<std::size_t>(w)));
    for (int c = 0; c < kChannels; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        frame.insert(names[c], Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(starts[c].data()), sizeof(float*),
                                              sizeof(float*) * static_cast<std::size_t>(w), sizeof(float)));
    }
    startCompressionThreads();
    CheckedFile stream(file);
    {
        Imf::DeepScanLineOutputFile out(stream, header);
        out.setFrameBuffer(frame);
        out.writePixels(h);
    }
    stream.close();
}

}  // namespace torvane::render
