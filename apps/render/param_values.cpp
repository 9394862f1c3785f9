/*
 * Turns typed text, JSON values and assignment strings into the list of doubles that represents a
 * parameter value, and turns such lists back into text, JSON and a table. Input converges on one
 * path: jsonValue rewrites JSON as text and hands it to parseValue, so both sources meet the same
 * checks and errors. Output has a similar chain, as listText lays out what listJson gathered and
 * doesn't read parameters itself. No function here stores a value in a parameter; results are
 * returned and bad input throws HostError.
 */
#include "apps/render/param_values.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

#include "apps/render/name_suggestions.h"
#include "host/library.h"

namespace torvane::render {

using host::HostError;
using host::Param;
using host::ValueKind;
using json = nlohmann::ordered_json;

// On failure `value` keeps what it held, so callers may read it only after a true result.
bool parseNumber(const std::string& text, double& value) {
    // strtod skips leading blanks by itself, so they are refused here; trailing ones fail the
    // end-pointer test below.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    char* end = nullptr;
    // strtod sets errno but never clears it, so an old ERANGE would otherwise reject a good
    // number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", which isfinite turns away, while "1e999" overflows and
    // is refused. Text such as "12px" stops before the end and fails too.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    value = v;
    return true;
}

namespace {

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) parts.push_back(part);
    // getline yields no final empty field, so "1," would pass as one number. Adding the empty part
    // makes it two, and "1,,2" already gives three. Empty text gives no parts at all.
    if (!text.empty() && text.back() == ',') parts.push_back("");
    return parts;
}

std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::vector<std::string> options(const Param& p) { return p.props.getStrings(kOfxParamPropChoiceOption); }

}  // namespace

// Returns one double per component, whatever the kind: a choice gives its index and a boolean 0 or
// 1. The kinds without a usable value are refused first, then choice and boolean take their own
// branches, and the rest is read as comma-separated numbers. The parameter's declared minimum and
// maximum are not consulted.
std::vector<double> parseValue(Param& p, const std::string& raw) {
    const std::string text = trim(raw);
    const std::string& type = p.type();
    if (p.kind() == ValueKind::None)
        throw HostError("parameter " + p.name() + " is a " + typeName(p) + " and holds no value", kOfxStatErrValue);
    if (p.kind() == ValueKind::String) throw HostError("parameter " + p.name() + " holds text, which is not supported");
    if (type == kOfxParamTypeChoice) {
        // Labels match without regard to case, as people type them.
        const std::vector<std::string> labels = options(p);
        // Labels are tried before indices, so if option 0 is labelled "2", the text "2" selects
        // option 0 and not option 2. Among equal labels the first wins.
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (lowercase(labels[i]) == lowercase(text)) return {static_cast<double>(i)};
        double v;
        // The index must be whole and in range: with three options "2" and "2.0" pass, while "3",
        // "-1" and "1.5" fall through to the error. The order of the tests matters, as `v` is
        // unset until parseNumber succeeds.
        if (parseNumber(text, v) && v == std::floor(v) && v >= 0 && v < static_cast<double>(labels.size())) return {v};
        throw HostError("parameter " + p.name() + " has no option \"" + text + "\"" + didYouMean(text, labels) +
                            " (options are 0 to " + std::to_string(labels.size() - 1) +
                            " or their labels; see --list-params)",
                        kOfxStatErrValue);
    }
    if (type == kOfxParamTypeBoolean) {
        // Unlike option labels, these words are matched with case, so "True" is refused.
        if (text == "1" || text == "true") return {1.0};
        if (text == "0" || text == "false") return {0.0};
        throw HostError("parameter " + p.name() + " takes 0, 1, true or false, not \"" + text + "\"", kOfxStatErrValue);
    }
    const std::vector<std::string> parts = splitCommas(text);
    // The count must match before any part is read, so a 2D parameter refuses "1" as well as
    // "1,2,3"; a single number is not spread over the components.
    if (static_cast<int>(parts.size()) != p.dimension())
        throw HostError("parameter " + p.name() + " takes " + std::to_string(p.dimension()) +
                            " comma-separated number(s), not \"" + text + "\"",
                        kOfxStatErrValue);
    std::vector<double> v(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parts are trimmed one by one, which lets "1, 2" through although parseNumber refuses
        // blanks. An empty part fails here.
        if (!parseNumber(trim(parts[i]), v[i]))
            throw HostError("parameter " + p.name() + ": \"" + trim(parts[i]) + "\" is not a finite number",
                            kOfxStatErrValue);
        // The test is on the number and not its spelling, so "3.0" is fine for an integer
        // parameter and "3.5" is not.
        if (p.kind() == ValueKind::Int && v[i] != std::floor(v[i]))
            throw HostError("parameter " + p.name() + " takes whole numbers, not " + trim(parts[i]), kOfxStatErrValue);
    }
    return v;
}

Param& findParam(host::Instance& instance, const std::string& name) {
    // Only an exact name finds a parameter. A label is used just for the hint below and never
    // resolves to its parameter.
    if (Param* p = instance.effect().params.find(name)) return *p;
    std::vector<std::string> names;
    std::string byLabel;
    for (Param* p : instance.params()) {
        names.push_back(p->name());
        const host::Property* label = p->props.find(kOfxPropLabel);
        if (label && !label->strings.empty() && lowercase(label->strings[0]) == lowercase(name)) byLabel = p->name();
    }
    std::string hint = didYouMean(name, names);
    // A label match replaces the spelling suggestions, since it names the exact parameter. When
    // several parameters share the label, the last one is named.
    if (!byLabel.empty()) hint = "; \"" + name + "\" is the label of \"" + byLabel + "\"";
    throw HostError("unknown parameter " + name + hint, kOfxStatErrUnknown);
}

std::string valueText(const Param& p, const std::vector<double>& v) {
    if (p.type() == kOfxParamTypeChoice && v.size() == 1) {
        const std::vector<std::string> labels = options(p);
        // An index outside the labels falls through to the plain number below, so the caller still
        // gets text.
        const long i = std::lround(v[0]);
        if (i >= 0 && i < static_cast<long>(labels.size())) return labels[static_cast<std::size_t>(i)];
    }
    if (p.type() == kOfxParamTypeBoolean && v.size() == 1) return v[0] != 0.0 ? "true" : "false";
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::ostringstream s;
        // Fifteen digits keep typed decimals readable: 0.1 prints as 0.1, where seventeen would
        // give 0.10000000000000001.
        s << std::setprecision(15) << v[i];
        if (i) out += ',';
        out += s.str();
    }
    return out;
}

std::vector<double> jsonValue(Param& p, const json& value) {
    if (value.is_string()) return parseValue(p, value.get<std::string>());
    // Passing a word and not a number means JSON true is refused by a numeric parameter, where "1"
    // would have been taken.
    if (value.is_boolean()) return parseValue(p, value.get<bool>() ? "true" : "false");
    if (value.is_number()) {
        std::ostringstream s;
        // Seventeen significant digits bring back exactly the same double when parseValue reads
        // the text again.
        s << std::setprecision(17) << value.get<double>();
        return parseValue(p, s.str());
    }
    // [0.5, 2] becomes "0.5,2", so the component count is checked by parseValue. An empty array
    // becomes empty text, which has no parts and so fails that count for a numeric parameter.
    if (value.is_array()) {
        std::string joined;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_number()) throw HostError("parameter " + p.name() + ": array entries must be numbers");
            std::ostringstream s;
            s << std::setprecision(17) << value[i].get<double>();
            if (i) joined += ',';
            joined += s.str();
        }
        return parseValue(p, joined);
    }
    throw HostError("parameter " + p.name() + ": unusable JSON value " + value.dump());
}

Assignment parseAssignment(const std::string& text, bool keyed) {
    // The first '=' splits, so the value may contain more of them: "a=b=c" gives name "a" and text
    // "b=c". An empty value is let through here and left to whoever parses the text.
    const std::size_t eq = text.find('=');
    const std::string form = keyed ? "name@time=value" : "name=value";
    if (eq == std::string::npos || eq == 0) throw HostError("\"" + text + "\" is not of the form " + form);
    Assignment a;
    a.keyed = keyed;
    a.name = text.substr(0, eq);
    a.text = text.substr(eq + 1);
    if (keyed) {
        // '@' is sought in the part before '=' only, so one in the value does no harm.
        // "gain@12=0.5" gives name "gain", time 12 and text "0.5"; without `keyed` the name would
        // stay "gain@12".
        const std::size_t at = a.name.find('@');
        if (at == std::string::npos || at == 0) throw HostError("\"" + text + "\" is not of the form " + form);
        const std::string time = a.name.substr(at + 1);
        a.name = a.name.substr(0, at);
        if (!parseNumber(time, a.time)) throw HostError("key time \"" + time + "\" is not a finite number");
    }
    return a;
}

// Types not in this list come back as their raw type string, so the result is never an error.
std::string typeName(const Param& p) {
    const std::string& t = p.type();
    if (t == kOfxParamTypeDouble) return "double";
    if (t == kOfxParamTypeDouble2D) return "double2D";
    if (t == kOfxParamTypeDouble3D) return "double3D";
    if (t == kOfxParamTypeInteger) return "int";
    if (t == kOfxParamTypeInteger2D) return "int2D";
    if (t == kOfxParamTypeInteger3D) return "int3D";
    if (t == kOfxParamTypeBoolean) return "boolean";
    if (t == kOfxParamTypeChoice) return "choice";
    if (t == kOfxParamTypePushButton) return "pushButton";
    if (t == kOfxParamTypeGroup) return "group";
    if (t == kOfxParamTypePage) return "page";
    if (t == kOfxParamTypeRGB) return "rgb";
    if (t == kOfxParamTypeRGBA) return "rgba";
    if (t == kOfxParamTypeString) return "string";
    if (t == kOfxParamTypeCustom) return "custom";
    return t;
}

namespace {

// A single component becomes a bare JSON value and several become an array. Integers are cast so
// that they print as 3 and not 3.0.
json numbers(const Param& p, const std::vector<double>& v) {
    const bool boolean = p.type() == kOfxParamTypeBoolean;
    auto one = [&](double x) -> json {
        if (boolean) return x != 0.0;
        if (p.kind() == ValueKind::Int) return static_cast<long long>(x);
        return x;
    };
    if (v.size() == 1) return one(v[0]);
    json a = json::array();
    for (double x : v) a.push_back(one(x));
    return a;
}

// Ranges the plug-in left at the host's "unbounded" default are not shown.
bool bounded(const host::Property* range) {
    // One unbounded component hides the whole range: a 2D maximum of 10 and the largest double is
    // left out, even though its first half is a real limit. A missing or empty property counts as
    // unbounded too.
    if (range == nullptr) return false;
    for (double d : range->doubles)
        if (std::fabs(d) >= std::numeric_limits<double>::max()) return false;
    for (int i : range->ints)
        if (i == std::numeric_limits<int>::min() || i == std::numeric_limits<int>::max()) return false;
    return range->size() > 0;
}

// Gathers a range whether the property holds it as doubles or as ints, so numbers() can format
// both.
std::vector<double> asDoubles(const host::Property& p) {
    std::vector<double> v;
    for (double d : p.doubles) v.push_back(d);
    for (int i : p.ints) v.push_back(i);
    return v;
}

// `fallback` stands in both for a property that is absent and for one that holds no ints.
bool flag(const Param& p, const char* name, bool fallback) {
    const host::Property* prop = p.props.find(name);
    return prop && !prop->ints.empty() ? prop->ints[0] != 0 : fallback;
}

std::string text(const Param& p, const char* name) {
    const host::Property* prop = p.props.find(name);
    return prop && !prop->strings.empty() ? prop->strings[0] : "";
}

}  // namespace

// Keys keep the order in which they are set here, because the JSON type is an ordered one. Several
// are left out when they don't apply, so readers must test with contains(), as listText does.
// `time` affects only "value".
json listJson(host::Instance& instance, double time) {
    json list = json::array();
    for (Param* p : instance.params()) {
        json o;
        o["name"] = p->name();
        o["type"] = typeName(*p);
        o["label"] = text(*p, kOfxPropLabel);
        o["hint"] = text(*p, kOfxParamPropHint);
        o["parent"] = text(*p, kOfxParamPropParent);
        // Only these kinds get default, value and keys; groups, buttons and text parameters are
        // listed without them.
        const bool valued = p->kind() == ValueKind::Int || p->kind() == ValueKind::Double;
        if (valued) {
            o["default"] = numbers(*p, p->defaultValue());
            const char* ranges[][2] = {{kOfxParamPropMin, "min"},
                                       {kOfxParamPropMax, "max"},
                                       {kOfxParamPropDisplayMin, "displayMin"},
                                       {kOfxParamPropDisplayMax, "displayMax"}};
            for (auto& r : ranges)
                if (const host::Property* prop = p->props.find(r[0]); bounded(prop))
                    o[r[1]] = numbers(*p, asDoubles(*prop));
            if (const host::Property* inc = p->props.find(kOfxParamPropIncrement); inc && !inc->doubles.empty())
                o["increment"] = inc->doubles[0];
            if (const host::Property* digits = p->props.find(kOfxParamPropDigits); digits && !digits->ints.empty())
                o["digits"] = digits->ints[0];
        }
        if (p->type() == kOfxParamTypeChoice) o["options"] = p->props.getStrings(kOfxParamPropChoiceOption);
        // Written only when the parameter has the property, so that "not animated" differs from
        // "nothing said".
        if (p->props.has(kOfxParamPropAnimates)) o["animates"] = flag(*p, kOfxParamPropAnimates, false);
        if (p->type() != kOfxParamTypeGroup && p->type() != kOfxParamTypePage)
            o["enabled"] = flag(*p, kOfxParamPropEnabled, true);
        if (valued) {
            o["value"] = numbers(*p, p->valueAt(time));
            o["keys"] = p->keys.size();
        }
        list.push_back(std::move(o));
    }
    return list;
}

std::string listText(host::Instance& instance, double time) {
    const json list = listJson(instance, time);
    // The starting width of 4 is the length of the headings "name" and "type", which keeps them
    // aligned when every entry is shorter. Two more columns are added as a gap.
    std::size_t nameWidth = 4, typeWidth = 4;
    for (const json& o : list) {
        nameWidth = std::max(nameWidth, o["name"].get<std::string>().size());
        typeWidth = std::max(typeWidth, o["type"].get<std::string>().size());
    }
    std::ostringstream out;
    // `left` stays in force for the whole stream, but setw covers just the next item and is
    // repeated for each column. Text longer than its column is not cut; it pushes the rest of the
    // row to the right.
    out << std::left << std::setw(static_cast<int>(nameWidth) + 2) << "name"
        << std::setw(static_cast<int>(typeWidth) + 2) << "type" << std::setw(24) << "value" << std::setw(30) << "range"
        << std::setw(6) << "keys"
        << "label\n";
    for (const json& o : list) {
        std::string value = o.contains("value") ? o["value"].dump() : "";
        if (o.contains("options") && o.contains("value")) {
            const auto& opts = o["options"];
            // The label follows the index in the value column; an index with no option is shown
            // alone.
            const long long i = o["value"].get<long long>();
            if (i >= 0 && i < static_cast<long long>(opts.size())) value.append(" ").append(opts[i].get<std::string>());
        }
        std::string range;
        // A range needs both ends, so a parameter bounded on one side shows an empty column here
        // although listJson reports that end.
        if (o.contains("min") && o.contains("max")) range = o["min"].dump() + ".." + o["max"].dump();
        std::string keys = o.contains("keys") ? std::to_string(o["keys"].get<std::size_t>()) : "";
        std::string label = o["label"].get<std::string>();
        if (o.contains("enabled") && !o["enabled"].get<bool>()) label += " (disabled)";
        if (o.contains("animates") && !o["animates"].get<bool>()) label += " (not animated)";
        out << std::setw(static_cast<int>(nameWidth) + 2) << o["name"].get<std::string>()
            << std::setw(static_cast<int>(typeWidth) + 2) << o["type"].get<std::string>() << std::setw(24) << value
            << std::setw(30) << range << std::setw(6) << keys << label << "\n";
        // The options go on a line of their own, indented to the type column, in the form "0 first
        // | 1 second", so either the number or the label can be typed back.
        if (o.contains("options")) {
            std::string line;
            for (std::size_t i = 0; i < o["options"].size(); ++i)
                line += (i ? " | " : "") + std::to_string(i) + " " + o["options"][i].get<std::string>();
            out << std::string(nameWidth + 2, ' ') << "options: " << line << "\n";
        }
    }
    return out.str();
}

}  // namespace torvane::render
