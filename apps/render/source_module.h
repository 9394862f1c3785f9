#pragma once
// The C interface between torvane-render and its source reader module, a
// shared object loaded on first use so that a render without a source never
// binds the image library's many dependencies. Plain C types only: nothing
// of the C++ runtime, and no exception, crosses it.

#include <stddef.h>

extern "C" {

// Bumped whenever a record or a function below changes.
#define TORVANE_SOURCE_MODULE_VERSION 2

enum TorvaneSourceStatus {
    TorvaneSourceOk = 0,
    TorvaneSourceUnreadable = 1,  // `why` holds the image library's message
    TorvaneSourceOtherSize = 2,   // the file's picture is not the size asked for; `info` holds its size
    TorvaneSourceResizeFailed = 3,
};

// What a file's header says about the picture: its display window, pixel
// aspect (as stored, unchecked), whether it carries alpha, and the CIE xy of
// its primaries and white (red, green, blue, white) when an OpenEXR file
// names them.
struct TorvaneSourceInfo {
    int width;
    int height;
    float pixelAspect;
    int hasAlpha;
    int hasChromaticities;
    float chromaticities[8];
};

struct TorvaneSourceModule {
    int version;
    // Reads the header of the image at `path`.
    int (*info)(const char* path, TorvaneSourceInfo* info, char* why, size_t whySize);
    // Reads the picture at `path`, expected to be `width` x `height` (black
    // outside its data window), resized to `w` x `h` when that differs, into
    // `rgba`: w * h * 4 floats, top row first; one or two channels give grey,
    // no alpha channel gives alpha 1.
    int (*pixels)(const char* path, int width, int height, int w, int h, float* rgba, TorvaneSourceInfo* info,
                  char* why, size_t whySize);
};

// The module's one entry point.
#define TORVANE_SOURCE_MODULE_ENTRY "torvaneSourceModule"
const TorvaneSourceModule* torvaneSourceModule(void);
}
