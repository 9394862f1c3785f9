/*
 * Takes ownership of a host image and checks its layout before pixels are read through it. Both
 * constructors end in adopt, which reads the properties and throws on an unusable layout; release
 * hands the image back, from the destructor or from adopt's own failure path. An absent optional
 * image keeps a null handle and never reaches adopt.
 */
#include "ofx/image.h"

#include <cstddef>
#include <cstdlib>
#include <string>

#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/status.h"

namespace torvane {

namespace {

// Returns 0 for any other depth, which adopt rejects as a format error.
int32_t depthBytes(const std::string& depth) {
    if (depth == kOfxBitDepthByte) return 1;
    if (depth == kOfxBitDepthShort) return 2;
    if (depth == kOfxBitDepthFloat) return 4;
    return 0;
}

}  // namespace

Image::Image(OfxImageClipHandle clip, double time, bool optional) {
    OfxPropertySetHandle fetched = nullptr;
    const OfxStatus status = effects->clipGetImage(clip, time, nullptr, &fetched);
    if (status != kOfxStatOK) {
        // Only kOfxStatFailed counts as absence; other errors are raised even for an optional
        // image.
        if (status == kOfxStatFailed && optional) return;
        throw Status{status};
    }
    // A host that answers success without an image has delivered nothing.
    if (!fetched) {
        if (optional) return;
        throw Status{kOfxStatFailed};
    }
    adopt(fetched);
}

Image::Image(OfxPropertySetHandle handed) {
    if (!handed) throw Status{kOfxStatErrBadHandle};
    adopt(handed);
}

void Image::adopt(OfxPropertySetHandle image) {
    // Ownership is taken before the first call that can throw, so the catch block has a handle to
    // release.
    handle = image;
    try {
        require(props->propGetPointer(handle, kOfxImagePropData, 0, &data));
        int rect[4] = {0, 0, 0, 0};
        require(props->propGetIntN(handle, kOfxImagePropBounds, 4, rect));
        bounds = OfxRectI{rect[0], rect[1], rect[2], rect[3]};
        int stride = 0;
        require(props->propGetInt(handle, kOfxImagePropRowBytes, 0, &stride));
        rowBytes = stride;

        if (stringValue(handle, kOfxImageEffectPropComponents, "") != kOfxImageComponentRGBA)
            throw Status{kOfxStatErrFormat};
        bytesPerComponent = depthBytes(stringValue(handle, kOfxImageEffectPropPixelDepth, ""));
        // A host that does not report premultiplication is taken as premultiplied.
        const std::string alpha = stringValue(handle, kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
        unpremultiplied = alpha == kOfxImageUnPreMultiplied;
        opaque = alpha == kOfxImageOpaque;

        // Widened to 64 bits before subtracting, so extreme bounds cannot overflow.
        const int64_t width = static_cast<int64_t>(bounds.x2) - bounds.x1;
        const int64_t height = static_cast<int64_t>(bounds.y2) - bounds.y1;
        // The stride's magnitude is compared because bottom-up images have a negative one. A float
        // RGBA row 1920 pixels wide needs at least 4 * 4 * 1920 = 30720 bytes.
        if (!data || bytesPerComponent == 0 || width <= 0 || height <= 0 ||
            std::llabs(static_cast<long long>(rowBytes)) < int64_t{bytesPerComponent} * components * width)
            throw Status{kOfxStatErrFormat};
    } catch (...) {
        // The destructor does not run when a constructor throws, so the image must be handed back
        // here.
        release();
        throw;
    }
}

Image::~Image() { release(); }

// Clearing the handle makes a second call do nothing, so the host gets each image back once.
void Image::release() {
    if (handle) effects->clipReleaseImage(handle);
    handle = nullptr;
}

// The buffer borrows the pixel data and must not be used after this Image is destroyed.
PixelBuffer Image::buffer() const {
    return PixelBuffer{data,     bounds.x1,         bounds.y1,  bounds.x2,       bounds.y2,
                       rowBytes, bytesPerComponent, components, unpremultiplied, opaque};
}

}  // namespace torvane
