#pragma once
// Parameter values as people write them: on the command line
// ("name=value", "name@time=value"), in project files, and in listings.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/library.h"

namespace torvane::render {

// Strict numbers: the whole text, finite.
bool parseNumber(const std::string& text, double& value);

// The value of a parameter from text: choices by index or option label,
// booleans 0/1/true/false, 2D values as x,y. Throws HostError naming the cause.
std::vector<double> parseValue(host::Param& param, const std::string& text);
std::vector<double> jsonValue(host::Param& param, const nlohmann::ordered_json& value);

// The parameter of that name; an unknown name throws HostError with the
// closest names (and the name of a parameter whose label was typed).
host::Param& findParam(host::Instance& instance, const std::string& name);

// A value as --set takes it: option labels, true/false, x,y.
std::string valueText(const host::Param& param, const std::vector<double>& value);

struct Assignment {
    std::string name;
    bool keyed = false;
    double time = 0.0;
    std::string text;
};

// "name=value" or, when keyed, "name@time=value".
Assignment parseAssignment(const std::string& text, bool keyed);

// "double", "double2D", "boolean", "choice", "pushButton", "group", "page", ...
std::string typeName(const host::Param& param);

nlohmann::ordered_json listJson(host::Instance& instance, double time);
std::string listText(host::Instance& instance, double time);

}  // namespace torvane::render
