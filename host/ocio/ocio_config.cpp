/*
 * Implements the colour configuration interface on top of OpenColorIO and exports a C entry point
 * that opens one. The constructor loads and validates the file and lists its colour spaces; later
 * queries and conversions go to the loaded config. Library exceptions are rethrown as
 * std::runtime_error, which the entry point turns into a null result and a text.
 */
#include "host/ocio/ocio_config.h"

#include <OpenColorIO/OpenColorIO.h>

#include <stdexcept>

namespace OCIO = OCIO_NAMESPACE;

namespace torvane::host {

namespace {

class OcioConfig final : public ColourConfig {
public:
    explicit OcioConfig(const std::string& path) {
        try {
            config_ = OCIO::Config::CreateFromFile(path.c_str());
            config_->validate();
        } catch (const OCIO::Exception& e) {
            throw std::runtime_error(e.what());
        }
        // Counts scene- and display-referred spaces, active or not, so the list can be longer than
        // what a menu built from the active spaces shows.
        const int count = config_->getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL);
        for (int i = 0; i < count; ++i)
            names_.emplace_back(
                config_->getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL, i));
    }

    std::vector<std::string> names() const override { return names_; }

    // The library also looks up aliases and roles, so this can be true for a name that names()
    // does not list.
    bool has(const std::string& name) const override { return config_->getColorSpace(name.c_str()) != nullptr; }

    // Turns an alias or role into the space's own name; an unknown name comes back unchanged.
    std::string resolve(const std::string& name) const override {
        const OCIO::ConstColorSpaceRcPtr space = config_->getColorSpace(name.c_str());
        return space ? space->getName() : name;
    }

    std::string encoding(const std::string& name) const override {
        const OCIO::ConstColorSpaceRcPtr space = config_->getColorSpace(name.c_str());
        if (!space) return "";
        return space->isData() ? "data" : space->getEncoding();
    }

    // Works in place on count pixels of four floats. Comparing resolved names skips the work when
    // an alias and its space meet.
    void convert(float* rgba, std::size_t count, const std::string& from, const std::string& to) const override {
        if (count == 0 || resolve(from) == resolve(to)) return;
        try {
            // The config caches its processors, so each frame builds none anew.
            const OCIO::ConstCPUProcessorRcPtr cpu =
                config_->getProcessor(from.c_str(), to.c_str())->getDefaultCPUProcessor();
            // The pixels are described as one row, count wide and one high, with four channels.
            OCIO::PackedImageDesc image(rgba, static_cast<long>(count), 1, 4);
            cpu->apply(image);
        } catch (const OCIO::Exception& e) {
            throw std::runtime_error(std::string("cannot convert ") + from + " to " + to + ": " + e.what());
        }
    }

private:
    OCIO::ConstConfigRcPtr config_;
    std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<ColourConfig> openOcioConfig(const std::string& path) { return std::make_unique<OcioConfig>(path); }

}  // namespace torvane::host

// The caller owns the returned object. Exceptions must not cross the C boundary, so failure is a
// null return.
extern "C" __attribute__((visibility("default"))) torvane::host::ColourConfig* torvaneOpenColourConfig(
    const char* path, char* error, unsigned long size) {
    try {
        return torvane::host::openOcioConfig(path ? path : "").release();
    } catch (const std::exception& e) {
        if (error && size) {
            const std::string why = e.what();
            // Leaves room for the terminator: a size of 8 holds at most seven characters of the
            // message.
            const std::size_t n = std::min<std::size_t>(why.size(), size - 1);
            why.copy(error, n);
            error[n] = '\0';
        }
        return nullptr;
    }
}
