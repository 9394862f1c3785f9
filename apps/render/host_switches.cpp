/*
 * Turns the text of the host switches into host options and a project's picture area. hostOptions
 * starts from the named profile and changes only what a switch sets, apart from the CPU count. The
 * parsers before it throw HostError with the switch's name, so a bad value ends the call before
 * any options are returned.
 */
#include "apps/render/host_switches.h"

#include <cmath>

#include "apps/render/option_words.h"
#include "apps/render/param_values.h"
#include "host/library.h"

namespace torvane::render {

namespace {

host::Offered offered(const std::string& option, const std::string& text) {
    if (text == "yes") return host::Offered::Yes;
    if (text == "null") return host::Offered::Null;
    if (text == "missing") return host::Offered::MissingFeature;
    throw host::HostError(option + " must be yes, null or missing, not \"" + text + "\"");
}

// Keeps empty parts: "a,,b" gives three and an empty text gives one, so stray commas reach the
// callers' checks instead of vanishing.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

std::vector<std::string> contextList(const std::string& text) {
    std::vector<std::string> contexts;
    for (const std::string& part : split(text)) {
        const char* name = contextNamed(part);
        if (name == nullptr)
            throw host::HostError("--contexts takes filter, general and generator, not \"" + part + "\"");
        // Compares the names contextNamed returned, so two spellings of one context would count as
        // a repeat.
        for (const std::string& c : contexts)
            if (c == name) throw host::HostError("--contexts names " + part + " twice");
        contexts.push_back(name);
    }
    return contexts;
}

OfxPointD pair(const std::string& option, const std::string& text) {
    const std::vector<std::string> parts = split(text);
    double a = 0, b = 0;
    if (parts.size() != 2 || !parseNumber(parts[0], a) || !parseNumber(parts[1], b))
        throw host::HostError(option + " \"" + text + "\" must be two numbers X,Y");
    return {a, b};
}

}  // namespace

host::HostOptions hostOptions(const HostSwitches& s) {
    host::HostOptions o = host::HostOptions::profile(s.profile);
    if (s.keyFunctions) o.keyFunctions = offered("--key-functions", *s.keyFunctions);
    if (s.editGroups) o.editGroups = offered("--edit-groups", *s.editGroups);
    // Replaces the profile's contexts as a whole, whereas the omitted properties below are added
    // to those it has.
    if (s.contexts) o.contexts = contextList(*s.contexts);
    if (s.tiles) {
        if (*s.tiles < 1 || *s.tiles > 100000) throw host::HostError("--tiles must be between 1 and 100000");
        o.tiles = *s.tiles;
    }
    for (const std::string& name : s.unknownProperties) o.omittedProperties.insert(name);
    if (s.noMessages) o.messageSuite = false;
    if (s.noClipFrameRate) o.clipFrameRate = false;
    if (s.noThreads) o.multiThreadSuite = false;
    if (s.noTemporal) o.temporalClipAccess = false;
    // Set without a test, so a count from the profile would be replaced, by 0 when no count was
    // given.
    o.cpus = s.threads;
    return o;
}

void letterbox(host::Project& project, const std::string& offset, const std::string& size) {
    if (!offset.empty()) project.offset = pair("--project-offset", offset);
    if (!size.empty()) {
        const OfxPointD wh = pair("--project-size", size);
        // The negated test also refuses NaN, which compares false with everything.
        if (!(wh.x > 0 && wh.y > 0)) throw host::HostError("--project-size must be positive");
        project.size = wh;
    }
}

}  // namespace torvane::render
