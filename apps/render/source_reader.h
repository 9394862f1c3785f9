#pragma once
// Finds and loads the source reader module on first use: beside
// torvane-render in a build folder, in ../lib/torvane as installed.

#include "apps/render/source_module.h"

namespace torvane::render {

// The module's file name.
inline constexpr const char* sourceModuleName = "torvane-source-reader.so";

// Loads the module once per process, from any thread; throws HostError
// (every later call the same) when it is missing or does not fit.
const TorvaneSourceModule& sourceModule();

}  // namespace torvane::render
