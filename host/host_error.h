#pragma once
// The one exception type of the host library: a message for people and,
// where one applies, the OpenFX status that caused it.

#include <stdexcept>
#include <string>

#include "ofx/api/ofx_core.h"

namespace torvane::host {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message, OfxStatus status = kOfxStatFailed)
        : std::runtime_error(message), status_(status) {}
    OfxStatus status() const { return status_; }

private:
    OfxStatus status_;
};

// An action's answer that lets the host go on: done, or "do the default".
bool succeeded(OfxStatus status);

// "kOfxStatErrValue" for 11, or the number itself for codes we do not know.
std::string statusName(OfxStatus status);

}  // namespace torvane::host
