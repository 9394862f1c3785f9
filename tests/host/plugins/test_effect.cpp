// A small image effect that exercises a host: every parameter type, clip
// preferences, images of every depth and premultiplication, the
// multithread suite, edit groups and, on request, misbehaviour (a leaked
// image, a failing render) that the host must account for.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ofx/api/ofx.h"

// C linkage keeps the symbol name unmangled and default visibility keeps it exported, so a host
// can look it up by name in the loaded binary.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// setHost stores this pointer and the load action reads it to fetch the suites below, so setHost
// has to run before load.
OfxHost* host = nullptr;
const OfxPropertySuiteV1* props = nullptr;
const OfxImageEffectSuiteV1* effects = nullptr;
const OfxParameterSuiteV1* params = nullptr;
// This suite and the message suite may be null after a successful load, so render tests each
// pointer before using it.
const OfxMultiThreadSuiteV1* threads = nullptr;
const OfxMessageSuiteV1* messages = nullptr;
int setHostCalls = 0;

// The values are the option indexes of the "mode" choice and must keep the order of the labels in
// describeInContext.
enum Mode { Pattern = 0, CopySource = 1, LeakImage = 2, FailRender = 3, PreviousFrame = 4 };

// A view of an image that the host owns. It has no destructor that releases the handle; render
// does that through clipReleaseImage. The pixel methods need a successful open first.
struct Image {
    OfxPropertySetHandle handle = nullptr;
    unsigned char* data = nullptr;
    OfxRectI bounds{};
    int rowBytes = 0;
    int bytes = 0;  // per component
    bool opaque = false, unpremultiplied = false;

    bool open(OfxPropertySetHandle h) {
        handle = h;
        void* p = nullptr;
        char* depth = nullptr;
        char* premult = nullptr;
        // A suite call returns zero on success, so the chain stops at the first property that
        // fails. The bounds call fills x1, y1, x2 and y2 as four consecutive ints starting at x1.
        if (props->propGetPointer(h, kOfxImagePropData, 0, &p) ||
            props->propGetIntN(h, kOfxImagePropBounds, 4, &bounds.x1) ||
            props->propGetInt(h, kOfxImagePropRowBytes, 0, &rowBytes) ||
            props->propGetString(h, kOfxImageEffectPropPixelDepth, 0, &depth) ||
            props->propGetString(h, kOfxImageEffectPropPreMultiplication, 0, &premult))
            return false;
        data = static_cast<unsigned char*>(p);
        // A depth that is neither float nor short is taken as byte.
        bytes = std::strcmp(depth, kOfxBitDepthFloat) == 0 ? 4 : std::strcmp(depth, kOfxBitDepthShort) == 0 ? 2 : 1;
        opaque = std::strcmp(premult, kOfxImageOpaque) == 0;
        unpremultiplied = std::strcmp(premult, kOfxImageUnPreMultiplied) == 0;
        return data != nullptr;
    }

    // Bounds need not start at zero, so the origin is subtracted first. With bounds from (0, 0),
    // 64 bytes per row and byte RGBA, pixel (2, 1) is at 64 + 2 * 4 = 72. Nothing checks the
    // range, so callers must stay within bounds.
    unsigned char* at(int x, int y) const {
        return data + static_cast<std::ptrdiff_t>(y - bounds.y1) * rowBytes +
               static_cast<std::ptrdiff_t>(x - bounds.x1) * 4 * bytes;
    }

    // Premultiplied RGBA.
    void read(int x, int y, float v[4]) const {
        const unsigned char* p = at(x, y);
        for (int c = 0; c < 4; ++c) {
            // memcpy makes no demand on the alignment of the row data.
            if (bytes == 4) std::memcpy(&v[c], p + 4 * c, 4);
            if (bytes == 2) {
                std::uint16_t s;
                std::memcpy(&s, p + 2 * c, 2);
                v[c] = s / 65535.0f;
            }
            if (bytes == 1) v[c] = p[c] / 255.0f;
        }
        // For an opaque image the stored alpha is ignored and replaced by 1.
        if (opaque) v[3] = 1.0f;
        if (unpremultiplied)
            for (int c = 0; c < 3; ++c) v[c] *= v[3];
    }

    // Takes premultiplied RGBA and undoes what read does. In an unpremultiplied image, colour is
    // divided by alpha, and alpha of 1e-6 or less gives black instead of a division by almost
    // zero.
    void write(int x, int y, const float in[4]) const {
        float v[4] = {in[0], in[1], in[2], in[3]};
        if (unpremultiplied)
            for (int c = 0; c < 3; ++c) v[c] = v[3] > 1e-6f ? v[c] / v[3] : 0.0f;
        unsigned char* p = at(x, y);
        for (int c = 0; c < 4; ++c) {
            // Used for the integer depths only: NaN and infinity become 0 and the rest is limited
            // to 0..1, so 0.5 is stored as 128 in a byte. Float images get the value unclamped.
            const double clamped = std::isfinite(v[c]) ? std::fmin(std::fmax(v[c], 0.0), 1.0) : 0.0;
            if (bytes == 4) std::memcpy(p + 4 * c, &v[c], 4);
            if (bytes == 2) {
                const auto s = static_cast<std::uint16_t>(std::lround(clamped * 65535.0));
                std::memcpy(p + 2 * c, &s, 2);
            }
            if (bytes == 1) p[c] = static_cast<unsigned char>(std::lround(clamped * 255.0));
        }
    }
};

// The state of one render call, shared by its workers. They read the plain fields, which are
// filled in before the workers start, and count in the atomics because they may run at the same
// time.
struct Frame {
    Image out;
    Image src;
    bool hasSource = false;
    OfxRectI window{};
    double gain = 1.0;
    double width = 1.0, height = 1.0;
    OfxImageEffectHandle effect = nullptr;
    std::atomic<int> spawnedOk{0};
    std::atomic<int> calls{0};
};

// Renders each count-th row, starting at row index. With count 4, worker 1 takes rows y1 + 1, y1 +
// 5 and so on, so no two workers write the same row; index 0 with count 1 covers all rows.
void renderRows(Frame& f, unsigned index, unsigned count) {
    // Clipping the window to the output bounds keeps write inside the image, as at() does no check
    // of its own.
    const int y1 = std::max(f.window.y1, f.out.bounds.y1), y2 = std::min(f.window.y2, f.out.bounds.y2);
    const int x1 = std::max(f.window.x1, f.out.bounds.x1), x2 = std::min(f.window.x2, f.out.bounds.x2);
    for (int y = y1 + static_cast<int>(index); y < y2; y += static_cast<int>(count)) {
        // Abort is polled once per row; the rows this worker has not reached stay unwritten.
        if (effects->abort(f.effect)) return;
        for (int x = x1; x < x2; ++x) {
            // A pixel outside the bounds of a connected source keeps these zeros and comes out
            // transparent black.
            float v[4] = {0, 0, 0, 0};
            if (f.hasSource && x >= f.src.bounds.x1 && x < f.src.bounds.x2 && y >= f.src.bounds.y1 &&
                y < f.src.bounds.y2) {
                f.src.read(x, y, v);
            } else if (!f.hasSource) {
                // Half-covered pattern so the premultiplication shows in the output.
                v[0] = 0.5f * static_cast<float>((x + 0.5) / f.width);
                // The 0.5 added to y samples the pixel centre. At height 8, green runs from 0.5 *
                // 0.5 / 8 = 0.03125 in row 0 to 0.46875 in row 7, staying below the alpha of 0.5.
                v[1] = 0.5f * static_cast<float>((y + 0.5) / f.height);
                v[2] = 0.125f;
                v[3] = 0.5f;
            }
            // Gain scales the colour and leaves alpha alone.
            for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(v[c] * f.gain);
            f.out.write(x, y, v);
        }
    }
}

// The suite's thread function. Besides rendering its rows, it checks that the suite reports the
// thread as spawned and gives the same index as the argument; render logs both counts, which match
// when each call passed.
void worker(unsigned index, unsigned count, void* arg) {
    Frame& f = *static_cast<Frame*>(arg);
    unsigned reported = 99;
    threads->multiThreadIndex(&reported);
    if (threads->multiThreadIsSpawnedThread() == 1 && reported == index) ++f.spawnedOk;
    ++f.calls;
    renderRows(f, index, count);
}

// Statuses are dropped here. If the lookup leaves the handle null, the error shows up in the call
// that uses it.
OfxParamHandle param(OfxImageEffectHandle effect, const char* name) {
    OfxParamSetHandle set = nullptr;
    OfxParamHandle p = nullptr;
    effects->getParamSet(effect, &set);
    params->paramGetHandle(set, name, &p, nullptr);
    return p;
}

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p;
    effects->getPropertySet(effect, &p);
    props->propSetString(p, kOfxPropLabel, 0, "Test effect");
    // List entries are set in index order because a variable list grows only at its end.
    props->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    props->propSetString(p, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
    props->propSetString(p, kOfxImageEffectPropSupportedContexts, 2, kOfxImageEffectContextGenerator);
    props->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    props->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthShort);
    props->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 2, kOfxBitDepthByte);
    // Without tile support the host has to ask for whole frames. Temporal access is declared on
    // the effect and again on the source clip because the previous-frame mode fetches time - 1.
    props->propSetInt(p, kOfxImageEffectPropSupportsTiles, 0, 0);
    props->propSetInt(p, kOfxImageEffectPropTemporalClipAccess, 0, 1);
    props->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    // Naming "premult" here tells the host to ask for the clip preferences again when that
    // parameter changes.
    props->propSetString(p, kOfxImageEffectPropClipPreferencesSlaveParam, 0, "premult");
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    char* context = nullptr;
    props->propGetString(in, kOfxImageEffectPropContext, 0, &context);
    OfxPropertySetHandle clip;
    // A generator has no source clip. In the general context the clip is optional, so the effect
    // can run without one; in the filter context it is required.
    if (std::strcmp(context, kOfxImageEffectContextGenerator) != 0) {
        effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
        props->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
        props->propSetInt(clip, kOfxImageClipPropOptional, 0, std::strcmp(context, kOfxImageEffectContextGeneral) == 0);
        props->propSetInt(clip, kOfxImageEffectPropTemporalClipAccess, 0, 1);
    }
    effects->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
    props->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

    OfxParamSetHandle set;
    effects->getParamSet(effect, &set);
    OfxPropertySetHandle p;
    // The definition order is the order in which the command line lists the parameters, and its
    // tests index that list by position. p is reused, so each block of properties must follow its
    // own paramDefine.
    params->paramDefine(set, kOfxParamTypePage, "page", &p);
    props->propSetString(p, kOfxParamPropPageChild, 0, "group");
    params->paramDefine(set, kOfxParamTypeGroup, "group", &p);
    props->propSetString(p, kOfxPropLabel, 0, "Controls");
    props->propSetInt(p, kOfxParamPropGroupOpen, 0, 0);

    params->paramDefine(set, kOfxParamTypeDouble, "gain", &p);
    props->propSetString(p, kOfxPropLabel, 0, "Gain");
    props->propSetString(p, kOfxParamPropHint, 0, "Multiplies the colour");
    props->propSetString(p, kOfxParamPropParent, 0, "group");
    props->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
    // 0 to 4 is the hard range, while 0 to 2 is the range a slider displays.
    props->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
    props->propSetDouble(p, kOfxParamPropMax, 0, 4.0);
    props->propSetDouble(p, kOfxParamPropDisplayMin, 0, 0.0);
    props->propSetDouble(p, kOfxParamPropDisplayMax, 0, 2.0);
    props->propSetDouble(p, kOfxParamPropIncrement, 0, 0.01);
    props->propSetInt(p, kOfxParamPropDigits, 0, 3);

    params->paramDefine(set, kOfxParamTypeDouble2D, "point", &p);
    props->propSetString(p, kOfxPropLabel, 0, "Point");
    props->propSetString(p, kOfxParamPropParent, 0, "group");
    props->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
    props->propSetString(p, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
    // The default is given as fractions of the project: in a 16 x 8 project it becomes (8, 2).
    props->propSetDouble(p, kOfxParamPropDefault, 0, 0.5);
    props->propSetDouble(p, kOfxParamPropDefault, 1, 0.25);

    params->paramDefine(set, kOfxParamTypeInteger, "count", &p);
    props->propSetString(p, kOfxParamPropParent, 0, "group");
    props->propSetInt(p, kOfxParamPropDefault, 0, 3);

    params->paramDefine(set, kOfxParamTypeBoolean, "flag", &p);
    props->propSetString(p, kOfxParamPropParent, 0, "group");

    params->paramDefine(set, kOfxParamTypeChoice, "mode", &p);
    props->propSetString(p, kOfxPropLabel, 0, "Mode");
    props->propSetString(p, kOfxParamPropParent, 0, "group");
    // With animation off, the host refuses keys on this parameter.
    props->propSetInt(p, kOfxParamPropAnimates, 0, 0);
    const char* modes[] = {"Pattern", "Copy source", "Leak image", "Fail render", "Previous frame"};
    for (int i = 0; i < 5; ++i) props->propSetString(p, kOfxParamPropChoiceOption, i, modes[i]);

    params->paramDefine(set, kOfxParamTypeChoice, "premult", &p);
    props->propSetString(p, kOfxParamPropParent, 0, "group");
    props->propSetString(p, kOfxParamPropChoiceOption, 0, "Premultiplied");
    props->propSetString(p, kOfxParamPropChoiceOption, 1, "Unpremultiplied");
    props->propSetString(p, kOfxParamPropChoiceOption, 2, "Opaque");

    params->paramDefine(set, kOfxParamTypePushButton, "apply", &p);
    props->propSetString(p, kOfxPropLabel, 0, "Apply");
    props->propSetString(p, kOfxParamPropParent, 0, "group");
    return kOfxStatOK;
}

// Reads "premult" at time 0 whatever the current frame, so one answer serves the whole clip. The
// option index picks the name, so names must keep the order of the options; a read that writes
// nothing leaves index 0.
OfxStatus clipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle out) {
    int premult = 0;
    params->paramGetValueAtTime(param(effect, "premult"), 0.0, &premult);
    const char* names[] = {kOfxImagePreMultiplied, kOfxImageUnPreMultiplied, kOfxImageOpaque};
    return props->propSetString(out, kOfxImageEffectPropPreMultiplication, 0, names[premult]);
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    char* name = nullptr;
    char* reason = nullptr;
    double time = 0.0;
    props->propGetString(in, kOfxPropName, 0, &name);
    props->propGetString(in, kOfxPropChangeReason, 0, &reason);
    props->propGetDouble(in, kOfxPropTime, 0, &time);
    // Only a user's press of "apply" is handled. The writes below come back as plug-in edits of
    // "gain" and "count" and end here, so the action does not feed itself.
    if (std::strcmp(name, "apply") != 0 || std::strcmp(reason, kOfxChangeUserEdited) != 0) return kOfxStatOK;
    OfxParamSetHandle set;
    effects->getParamSet(effect, &set);
    OfxParamHandle gain = param(effect, "gain");
    OfxParamHandle count = param(effect, "count");
    unsigned keys = 0;
    params->paramGetNumKeys(gain, &keys);
    params->paramEditBegin(set, "Apply test look");
    // A keyed gain gets a key at the press time and an unkeyed one a plain value. The begin and
    // end calls around the writes make them one edit group.
    if (keys > 0)
        params->paramSetValueAtTime(gain, time, 2.0);
    else
        params->paramSetValue(gain, 2.0);
    params->paramSetValue(count, 7);
    params->paramEditEnd(set);
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    Frame f;
    f.effect = effect;
    double time = 0.0;
    props->propGetDouble(in, kOfxPropTime, 0, &time);
    props->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, &f.window.x1);
    int mode = 0;
    params->paramGetValueAtTime(param(effect, "mode"), time, &mode);
    params->paramGetValueAtTime(param(effect, "gain"), time, &f.gain);
    // This return comes before an image is fetched, so there is nothing to release.
    if (mode == FailRender) return kOfxStatErrValue;

    OfxImageClipHandle output = nullptr, source = nullptr;
    effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &output, nullptr);
    OfxPropertySetHandle image = nullptr;
    if (effects->clipGetImage(output, time, nullptr, &image) != kOfxStatOK) return kOfxStatFailed;
    if (!f.out.open(image)) {
        effects->clipReleaseImage(image);
        return kOfxStatErrFormat;
    }
    f.width = f.out.bounds.x2 - f.out.bounds.x1;
    f.height = f.out.bounds.y2 - f.out.bounds.y1;
    OfxPropertySetHandle sourceProps = nullptr;
    // Stays 0 when there is no source clip, as in the generator context, and the pattern is drawn
    // instead.
    int connected = 0;
    if (effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &source, &sourceProps) == kOfxStatOK)
        props->propGetInt(sourceProps, kOfxImageClipPropConnected, 0, &connected);
    if (connected && mode != Pattern) {
        const double at = mode == PreviousFrame ? time - 1.0 : time;
        OfxPropertySetHandle s = nullptr;
        const OfxStatus got = effects->clipGetImage(source, at, nullptr, &s);
        // The output is already held at this point and must be released before leaving. The fetch
        // status goes back unchanged, so the host learns why the frame failed.
        if (got != kOfxStatOK) {
            effects->clipReleaseImage(f.out.handle);
            return got;
        }
        f.hasSource = f.src.open(s);
    }

    if (threads) {
        unsigned cpus = 1;
        threads->multiThreadNumCPUs(&cpus);
        // f lives on this stack frame. That works because multiThread returns only after all
        // workers have finished.
        threads->multiThread(worker, cpus, &f);
    } else {
        renderRows(f, 0, 1);
    }
    if (messages)
        messages->message(effect, kOfxMessageLog, "threads", "calls %d spawned %d outside %d", f.calls.load(),
                          f.spawnedOk.load(), threads ? threads->multiThreadIsSpawnedThread() : 0);
    // The leak mode skips this release on purpose, while the output is still released as usual.
    if (f.hasSource && mode != LeakImage) effects->clipReleaseImage(f.src.handle);
    effects->clipReleaseImage(f.out.handle);
    return kOfxStatOK;
}

OfxStatus entry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
    auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        if (host == nullptr) return kOfxStatErrMissingHostFeature;
        props = static_cast<const OfxPropertySuiteV1*>(host->fetchSuite(host->host, kOfxPropertySuite, 1));
        effects = static_cast<const OfxImageEffectSuiteV1*>(host->fetchSuite(host->host, kOfxImageEffectSuite, 1));
        params = static_cast<const OfxParameterSuiteV1*>(host->fetchSuite(host->host, kOfxParameterSuite, 1));
        threads = static_cast<const OfxMultiThreadSuiteV1*>(host->fetchSuite(host->host, kOfxMultiThreadSuite, 1));
        messages = static_cast<const OfxMessageSuiteV1*>(host->fetchSuite(host->host, kOfxMessageSuite, 1));
        // The property, effect and parameter suites are required; without one of them the load
        // fails.
        return props && effects && params ? kOfxStatOK : kOfxStatErrMissingHostFeature;
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) return describe(effect);
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return describeInContext(effect, in);
    if (std::strcmp(action, kOfxImageEffectActionGetClipPreferences) == 0) return clipPreferences(effect, out);
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0) return instanceChanged(effect, in);
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) return render(effect, in);
    // Actions without a handler are left to the host's default behaviour.
    return kOfxStatReplyDefault;
}

void setHost(OfxHost* h) { host = h; }

// After the API name and its version come the identifier and version 1.0, which the command line
// writes into EXR headers.
OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "org.torvane.test.effect", 1, 0, setHost, entry};

}  // namespace

// The host pointer is ignored here; the one the effect works with arrives through the plug-in's
// own setHost.
EXPORT OfxStatus OfxSetHost(const OfxHost*) {
    ++setHostCalls;
    return kOfxStatOK;
}
EXPORT int OfxGetNumberOfPlugins(void) { return 1; }
EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
