#pragma once
// A command line that cannot mean anything: torvane-render and
// torvane-designer exit with status 2 and point at --help.

#include <stdexcept>

#include "host/library.h"

namespace torvane::render {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `f`: mistakes in what was typed are usage errors, whatever part of
// the host found them.
template <typename F>
auto usage(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const host::HostError& e) {
        throw UsageError(e.what());
    }
}

}  // namespace torvane::render
