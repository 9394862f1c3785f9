#pragma once
// A command line that cannot mean anything: torvane-render exits with
// status 2 and points at --help.

#include <stdexcept>

namespace torvane::render {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace torvane::render
