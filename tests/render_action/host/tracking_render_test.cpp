#include <cmath>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "base/point.h"
#include "tests/render_action/host/rig.h"
#include "tests/tracking/synthetic.h"

namespace torvane::test {
namespace {

using torvane::testing::texture;

// A 192 x 108 canonical project, room for a 10-pixel patch and a 20-pixel search.
host::Project trackingProject(double pixelAspect = 1.0) {
    host::Project p;
    p.width = static_cast<int>(192 / pixelAspect);
    p.height = 108;
    p.pixelAspect = pixelAspect;
    p.frames = {0.0, 47.0};
    return p;
}

constexpr Point kMuzzle{96.0, 54.0};

// Footage whose content at time t is the reference frame moved by t x shift,
// turned by t x degrees and scaled by scale^t about the muzzle.
host::FrameSource movingFootage(Point shift, double degrees = 0.0, double scale = 1.0, int width = 192,
                                double pixelAspect = 1.0) {
    const auto colour = [=](double x, double y, double t) {
        const double a = -degrees * t * std::numbers::pi / 180.0, s = std::pow(scale, -t);
        const double dx = x - kMuzzle.x - shift.x * t, dy = y - kMuzzle.y - shift.y * t;
        const double u = kMuzzle.x + s * (std::cos(a) * dx - std::sin(a) * dy);
        const double v = kMuzzle.y + s * (std::sin(a) * dx + std::cos(a) * dy);
        const float g = static_cast<float>(0.4 * texture(u, v));
        return Rgba{g, g, g, 1.0f};
    };
    const auto bounds = [=](OfxPointD rs) {
        return OfxRectI{0, 0, static_cast<int>(std::lround(width * rs.x)), static_cast<int>(std::lround(108 * rs.y))};
    };
    return [=](double t, OfxPointD rs) {
        const OfxRectI b = bounds(rs);
        auto image = std::make_shared<ImageBuffer>(b, Depth::Float, Premult::PreMultiplied);
        image->renderScale = rs;
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                image->store(x, y, colour((x + 0.5) * pixelAspect / rs.x, (y + 0.5) / rs.y, t));
        return image;
    };
}

// An element render with the tracking cross on and the flash off.
void trackedSetup(Rig& rig, int tracking = 1, int projection = 0) {
    rig.set("output", 1);
    rig.set("intensity", 0.0);
    rig.set("sparks", 0.0);
    rig.set("smoke", 0.0);
    rig.set("glow", 0.0);
    rig.set("projection", projection);
    rig.set("diagnostics", 1);
    rig.set("tracking", tracking);
    rig.set("referenceFrame", 0.0);
    rig.set("patchRadius", 10.0);
    rig.set("searchRadius", 20.0);
    rig.set("center", {kMuzzle.x, kMuzzle.y});
    rig.set("rear", {kMuzzle.x - 30.0, kMuzzle.y});
}

// The cross of one colour, in canonical coordinates.
Point crossAt(const ImageBuffer& image, const Rgba& colour) {
    const Found f = find(image, colour);
    EXPECT_GT(f.count, 20) << "no cross of that colour";
    return {f.x * image.pixelAspect / image.renderScale.x, f.y / image.renderScale.y};
}

TEST(TrackingRender, TranslationMovesTheCrossWithTheFootage) {
    struct Case {
        double scale;
        double pixelAspect;
        int projection;
        double croppedTime = -1.0;  // the frame delivered with bounds from (40, 20) pixels, if any
    };
    const Case cases[] = {{1.0, 1.0, 0}, {0.5, 1.0, 0},      {1.0, 2.0, 0},      {1.0, 1.0, 1},
                          {0.5, 1.0, 1}, {1.0, 1.0, 0, 0.0}, {1.0, 1.0, 0, 1.0}, {0.5, 1.0, 0, 0.0}};
    const Point shift{6.0, -4.0};
    for (const Case& c : cases) {
        Rig rig(kFilter, trackingProject(c.pixelAspect));
        trackedSetup(rig, 1, c.projection);
        const host::FrameSource footage =
            movingFootage(shift, 0.0, 1.0, static_cast<int>(192 / c.pixelAspect), c.pixelAspect);
        // Each image is read in its own pixel coordinates, whatever its bounds.
        rig.instance->connect("Source", [=](double t, OfxPointD rs) {
            std::shared_ptr<ImageBuffer> full = footage(t, rs);
            if (t != c.croppedTime) return full;
            const OfxRectI b = full->bounds();
            auto cropped =
                std::make_shared<ImageBuffer>(OfxRectI{40, 20, b.x2, b.y2}, Depth::Float, Premult::PreMultiplied);
            cropped->renderScale = rs;
            for (int y = 20; y < b.y2; ++y)
                for (int x = 40; x < b.x2; ++x) cropped->store(x, y, full->stored(x, y));
            return cropped;
        });
        host::RenderOptions options;
        options.scale = {c.scale, c.scale};
        const host::RenderResult r = rig.render(1.0, options);
        ASSERT_EQ(r.status, kOfxStatOK);
        EXPECT_EQ(r.imagesFetched, 3);  // output, source, reference frame
        const Point at = crossAt(*r.image, kGreenCross);
        const double tolerance = 0.75 / c.scale * c.pixelAspect;
        EXPECT_NEAR(at.x, kMuzzle.x + shift.x, tolerance)
            << c.scale << " " << c.pixelAspect << " " << c.projection << " " << c.croppedTime;
        EXPECT_NEAR(at.y, kMuzzle.y + shift.y, 0.75 / c.scale)
            << c.scale << " " << c.pixelAspect << " " << c.croppedTime;
    }
}

TEST(TrackingRender, PerspectiveMovesCenterFartherForAnEmitterBehindTheFocusPlane) {
    // At positionZ 1000 with the camera 2000 away, center moves 1.5 times the
    // image motion, which moves the projected emitter by the image motion.
    Rig rig(kFilter, trackingProject());
    trackedSetup(rig, 1, 2);
    rig.set("positionZ", 1000.0);
    rig.instance->connect("Source", movingFootage({6.0, -4.0}));
    const Point reference = crossAt(*rig.render(0.0).image, kBlueCross);
    const Point moved = crossAt(*rig.render(1.0).image, kGreenCross);
    EXPECT_NEAR(reference.x, kMuzzle.x, 0.5);
    EXPECT_NEAR(moved.x - reference.x, 6.0, 0.75);
    EXPECT_NEAR(moved.y - reference.y, -4.0, 0.75);
}

// The far end of the X axis guide, relative to the cross.
Point axisEnd(const ImageBuffer& image, Point from) {
    const Rgba red{1.0f, 0.06f, 0.03f, 1.0f};
    Point end = from;
    double farthest = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.stored(x, y) == red) {
                const double d = std::hypot(x + 0.5 - from.x, y + 0.5 - from.y);
                if (d > farthest) {
                    farthest = d;
                    end = {x + 0.5, y + 0.5};
                }
            }
    return {end.x - from.x, end.y - from.y};
}

TEST(TrackingRender, RotationAndScaleTurnAndGrowTheEmitter) {
    Rig rig(kFilter, trackingProject());
    trackedSetup(rig, 2, 1);
    rig.set("focalLength", 300.0);  // 0.8 canonical pixels per world unit
    rig.set("size", 200.0);         // a 60-unit axis: 48 pixels
    rig.set("patchRadius", 16.0);
    rig.set("rear", {kMuzzle.x - 50.0, kMuzzle.y});
    rig.instance->connect("Source", movingFootage({0.0, 0.0}, 10.0, 1.1));
    // The muzzle stays put: the footage turns about it.
    const Point a = crossAt(*rig.render(0.0).image, kBlueCross), b = crossAt(*rig.render(1.0).image, kGreenCross);
    EXPECT_NEAR(a.x, kMuzzle.x, 0.5);
    // Matching a turned and scaled patch is good to about a pixel.
    EXPECT_NEAR(b.x, a.x, 1.25);
    EXPECT_NEAR(b.y, a.y, 1.25);
    // The barrel axis turns and grows with it.
    rig.set("diagnostics", 0);
    rig.set("showAxes", 1);
    const Point before = axisEnd(*rig.render(0.0).image, a), after = axisEnd(*rig.render(1.0).image, b);
    const double turn = (std::atan2(after.y, after.x) - std::atan2(before.y, before.x)) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(before.x, 48.0, 1.5);
    EXPECT_NEAR(turn, 10.0, 2.5);
    EXPECT_NEAR(std::hypot(after.x, after.y) / std::hypot(before.x, before.y), 1.1, 0.05);
}

TEST(TrackingRender, EveryShutterSampleOfTheFlashFollowsTheTrack) {
    // With keyed placement blur every shutter sample is re-read at its own
    // time; the flash follows the footage only if each re-read carries this
    // frame's correction of center, rotation and size.
    struct Case {
        int tracking;
        int projection;
        Point shift;
        double degrees;
        double scale;
    };
    const Case cases[] = {{1, 0, {6.0, -4.0}, 0.0, 1.0}, {2, 0, {0.0, 0.0}, 10.0, 1.1}, {2, 1, {0.0, 0.0}, 10.0, 1.1}};
    for (const Case& c : cases) {
        Rig rig(kFilter, trackingProject());
        trackedSetup(rig, c.tracking, c.projection);
        rig.set("diagnostics", 0);
        rig.set("intensity", 1.0);
        rig.set("size", c.projection == 0 ? 36.0 : 60.0);
        rig.set("focalLength", 300.0);  // 3D: 0.8 canonical pixels per world unit
        rig.set("quality", 0);
        rig.set("placementBlur", 1);
        rig.set("patchRadius", 16.0);
        rig.set("rear", {kMuzzle.x - 50.0, kMuzzle.y});
        rig.instance->connect("Source", movingFootage(c.shift, c.degrees, c.scale));
        const Coverage before = coverage(*rig.render(0.0).image), after = coverage(*rig.render(1.0).image);
        rig.set("diagnostics", 1);
        const Point from = crossAt(*rig.render(0.0).image, kBlueCross);
        const Point to = crossAt(*rig.render(1.0).image, kGreenCross);
        // The flash keeps its place relative to the tracked muzzle, turned and scaled with the footage.
        const double a = c.degrees * std::numbers::pi / 180.0, dx = before.x - from.x, dy = before.y - from.y;
        EXPECT_NEAR(after.x, to.x + c.scale * (std::cos(a) * dx - std::sin(a) * dy), 1.0)
            << c.tracking << " " << c.projection;
        EXPECT_NEAR(after.y, to.y + c.scale * (std::sin(a) * dx + std::cos(a) * dy), 1.0)
            << c.tracking << " " << c.projection;
        EXPECT_NEAR(after.area / before.area, c.scale * c.scale, 0.08) << c.tracking << " " << c.projection;
    }
}

// The moving footage with an even grey bar over its left part, where
// trackedSetup puts the rear anchor.
host::FrameSource footageWithAnEvenBar() {
    const host::FrameSource moving = movingFootage({6.0, -4.0});
    return [=](double t, OfxPointD rs) {
        std::shared_ptr<ImageBuffer> image = moving(t, rs);
        const OfxRectI b = image->bounds();
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2 && (x + 0.5) / rs.x < 80.0; ++x) image->store(x, y, {0.3f, 0.3f, 0.3f, 1.0f});
        return image;
    };
}

// The tracking warning the effect left on the instance, if any.
std::optional<host::Message> trackingWarning(Rig& rig) {
    std::optional<host::Message> m = rig.instance->effect().persistentMessage();
    if (m) {
        EXPECT_EQ(m->type, kOfxMessageWarning);
        EXPECT_EQ(m->id, "torvane.trackingNotAccepted");
    }
    return m;
}

TEST(TrackingRender, CrossColourAndTheInstanceWarningTellTheOutcome) {
    struct Case {
        const char* name;
        const char* context;
        int tracking;
        double time;
        bool flatFootage;
        bool missingReference;
        Rgba colour;
        const char* warning;  // what the persistent warning says; none when the track is fine
    };
    const Case cases[] = {
        {"manual placement", kFilter, 0, 1.0, false, false, kBlueCross, nullptr},
        {"the reference frame", kFilter, 1, 0.0, false, false, kBlueCross, nullptr},
        {"accepted", kFilter, 1, 1.0, false, false, kGreenCross, nullptr},
        {"flat footage", kFilter, 1, 1.0, true, false, kRedCross, "the muzzle (center) found no confident"},
        {"no reference image", kFilter, 1, 1.0, false, true, kRedCross, "no image at the reference frame"},
        {"no source clip", kGenerator, 1, 1.0, false, false, kRedCross, "no source to track"},
        {"rear anchor lost", kFilter, 2, 1.0, false, false, kRedCross, "implausible turn or scale"},
        {"rear anchor on an even bar", kFilter, 2, 1.0, false, false, kRedCross, "the rear anchor (rear) found no"},
    };
    for (const Case& c : cases) {
        Rig rig(c.context, trackingProject());
        trackedSetup(rig, c.tracking);
        const std::string name = c.name;
        if (name == "rear anchor lost") rig.set("rear", {kMuzzle.x + 0.5, kMuzzle.y});
        if (c.context != std::string(kGenerator)) {
            host::FrameSource footage = movingFootage({6.0, -4.0});
            if (c.flatFootage) footage = flatSource({0.3f, 0.3f, 0.3f, 1.0f});
            if (name == "rear anchor on an even bar") footage = footageWithAnEvenBar();
            if (c.missingReference)
                footage = [footage](double t, OfxPointD rs) {
                    return t == 0.0 ? std::shared_ptr<ImageBuffer>() : footage(t, rs);
                };
            rig.instance->connect("Source", footage);
        }
        const host::RenderResult r = rig.render(c.time);
        ASSERT_EQ(r.status, kOfxStatOK) << c.name;
        const Point at = crossAt(*r.image, c.colour);
        if (c.colour != kGreenCross) {
            // Nothing applied: the cross sits at the untracked muzzle.
            EXPECT_NEAR(at.x, kMuzzle.x, 0.5) << c.name;
            EXPECT_NEAR(at.y, kMuzzle.y, 0.5) << c.name;
        }
        const std::optional<host::Message> warning = trackingWarning(rig);
        ASSERT_EQ(warning.has_value(), c.warning != nullptr) << c.name;
        // The render's own record of it, which a batch host reports with the frame.
        ASSERT_EQ(r.messages.size(), c.warning ? 1u : 0u) << c.name;
        if (!c.warning) continue;
        EXPECT_NE(warning->text.find("tracking not accepted on frame 1:"), std::string::npos) << warning->text;
        EXPECT_NE(warning->text.find(c.warning), std::string::npos) << warning->text;
        EXPECT_TRUE(r.messages[0].persistent && r.messages[0].inRender && r.messages[0].time == 1.0) << c.name;
    }
}

TEST(TrackingRender, AnAcceptedTrackClearsTheWarningAndAHostWithoutMessagesSeesTheSamePixels) {
    std::shared_ptr<ImageBuffer> lost;
    {
        Rig rig(kFilter, trackingProject());
        trackedSetup(rig, 2);
        rig.instance->connect("Source", footageWithAnEvenBar());
        lost = rig.render(2.0).image;
        ASSERT_TRUE(trackingWarning(rig));
        EXPECT_NE(trackingWarning(rig)->text.find("frame 2: the rear anchor"), std::string::npos);
        // The rear anchor moved onto texture: tracked again, and the warning goes.
        rig.set("rear", {kMuzzle.x + 30.0, kMuzzle.y});
        EXPECT_GT(find(*rig.render(2.0).image, kGreenCross).count, 20);
        EXPECT_FALSE(rig.instance->effect().persistentMessage());
    }
    // Loaded by a host without the message suite, the effect says nothing
    // and renders the same frame.
    host::HostOptions silent = Rig::cpus(8);
    silent.messageSuite = false;
    Rig quiet(kFilter, trackingProject(), silent);
    trackedSetup(quiet, 2);
    quiet.instance->connect("Source", footageWithAnEvenBar());
    EXPECT_TRUE(sameBytes(*lost, *quiet.render(2.0).image));
    EXPECT_TRUE(quiet.host.messages().empty());
    EXPECT_FALSE(quiet.instance->effect().persistentMessage());
}

TEST(TrackingRender, AReferenceFrameOutsideTheClipIsClampedIntoIt) {
    Rig rig(kFilter, trackingProject());
    trackedSetup(rig);
    host::InputFormat format;
    format.frames = OfxRangeD{2.0, 10.0};
    rig.instance->connect("Source", movingFootage({6.0, -4.0}), format);
    // Frame 2 is the clamped reference frame: placement as keyed.
    crossAt(*rig.render(2.0).image, kBlueCross);
    const Point at = crossAt(*rig.render(3.0).image, kGreenCross);
    EXPECT_NEAR(at.x, kMuzzle.x + 6.0, 0.75);
}

TEST(TrackingRender, AnAbortDuringTrackingEndsTheRenderQuietly) {
    Rig rig(kFilter, trackingProject());
    trackedSetup(rig);
    rig.set("output", 2);
    rig.instance->connect("Source", movingFootage({6.0, -4.0}));
    for (const long queries : {0L, 50L, 200L}) {  // grey conversion of either frame, or the search
        rig.host.setAbort(false);
        rig.host.abortAfter(queries);
        const host::RenderResult r = rig.render(1.0);
        EXPECT_EQ(r.status, kOfxStatOK);
        EXPECT_EQ(coverage(*r.image).area, 0.0);  // no row was written
    }
    rig.host.setAbort(false);
    rig.host.abortAfter(-1);
}

TEST(ConcurrentTracking, TrackedFramesRenderAtOnceWithOtherFramesOfTheInstance) {
    // The tracker reads the reference frame and the current one while other
    // frames of the same instance fetch their own source images.
    Rig rig(kFilter, trackingProject());
    trackedSetup(rig);
    rig.set("intensity", 1.0);
    rig.set("quality", 0);
    rig.set("temporalQuality", 0);
    rig.instance->connect("Source", movingFootage({6.0, -4.0}));
    const std::vector<double> times{0, 1, 2, 3, 4, 5};
    std::vector<std::shared_ptr<ImageBuffer>> alone;
    for (double t : times) alone.push_back(rig.render(t).image);
    EXPECT_GT(find(*alone[2], kGreenCross).count, 20) << "the track must be accepted for this to test tracking";
    std::vector<host::RenderResult> results(times.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < times.size(); ++i)
        threads.emplace_back([&, i] {
            host::RenderOptions options;
            options.cpus = 2;
            results[i] = rig.instance->render(times[i], options);
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(results[i].status, kOfxStatOK);
        EXPECT_EQ(results[i].imagesLeaked, 0);
        EXPECT_TRUE(sameBytes(*alone[i], *results[i].image)) << "frame " << times[i];
    }
}

}  // namespace
}  // namespace torvane::test
