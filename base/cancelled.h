#pragma once

namespace torvane {

// Raised when an abort query answers yes. Carries nothing: the entry answers
// it with success and the partial work is simply dropped.
struct Cancelled {};

}  // namespace torvane
