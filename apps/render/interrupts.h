#pragma once
// SIGINT and SIGTERM during a render: the handler only records the signal;
// the frame jobs see it, start no more frames, abort the renders in flight
// and write nothing more, so only whole frames are left behind.

#include <stdexcept>

namespace torvane::render {

// Installs the handlers, once the frames are about to render.
void catchInterrupts();

// The first signal caught, or 0.
int interruption();

// Thrown where a frame stops because of an interruption.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

}  // namespace torvane::render
