#pragma once
// What a host saw of an effect: the actions it sent with the statuses they
// answered, and the messages the effect posted.

#include <string>

#include "ofx/api/ofx_core.h"

namespace torvane::host {

struct ActionRecord {
    std::string action;
    OfxStatus status;
};

struct Message {
    std::string type;
    std::string id;
    std::string text;
    bool persistent = false;  // set with setPersistentMessage: it stays on the instance until cleared
    bool inRender = false;    // posted by a render action, whose `time` it is
    double time = 0.0;
};

}  // namespace torvane::host
