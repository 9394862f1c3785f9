/*
 * Lets edits and renders share one effect instance. edit() holds the parameters alone, applies one
 * operation, records the states before and after it as an undo step and raises the version.
 * frame() shares the parameters with other renders and gives up once an edit, a newer request of
 * its viewer or close() makes its work useless. The version ties the two together: waitForChange()
 * sleeps until it moves, and frames and warnings carry the version they were rendered for. Where
 * paramsMutex_ and the warnings or version mutex are both needed, paramsMutex_ is taken first.
 */
#include "apps/designer/session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "apps/designer/controls.h"
#include "apps/designer/half_float.h"
#include "apps/designer/project_json.h"
#include "apps/designer/request_error.h"
#include "apps/render/param_values.h"
#include "apps/render/usage_error.h"
#include "apps/render/user_edits.h"
#include "host/library.h"

namespace torvane::designer {

using host::HostError;
using host::Param;
using host::ValueKind;

// An edit's hold on the parameters: renders in flight see the waiting edit
// through their abort answer and stop, new ones wait at the turnstile.
class Session::EditTurn {
public:
    explicit EditTurn(Session& s) {
        // The count must rise before the locks are waited for: running renders hold paramsMutex_
        // shared, and this count is what makes them stop and let go.
        ++s.editsWaiting_;
        // Held for the whole turn. Renders pass through the turnstile before they share the
        // parameters, so a stream of new ones cannot keep the edit waiting.
        turnstile_ = std::unique_lock(s.turnstile_);
        params_ = std::unique_lock(s.paramsMutex_);
        // From here no render holds the parameters, so there is none left to cut short.
        --s.editsWaiting_;
    }

private:
    std::unique_lock<std::mutex> turnstile_;
    std::unique_lock<std::shared_mutex> params_;
};

Session::Session(host::Instance& instance, OfxRangeD frames) : instance_(instance), frames_(frames) {}

namespace {

std::string label(const Param& p) {
    const host::Property* l = p.props.find(kOfxPropLabel);
    return l && !l->strings.empty() && !l->strings[0].empty() ? l->strings[0] : p.name();
}

const json& field(const json& body, const char* name) {
    // operator[] on a const object is undefined for a missing key, so this check has to come
    // first. The reference returned points into `body`.
    if (!body.contains(name)) throw RequestError(std::string("the edit has no \"") + name + "\"");
    return body[name];
}

std::string textField(const json& body, const char* name) {
    const json& v = field(body, name);
    if (!v.is_string()) throw RequestError(std::string("\"") + name + "\" must be a string");
    return v.get<std::string>();
}

double timeField(const json& body, double fallback) {
    // Only a missing time gets the fallback; one that is present but not a number is refused.
    if (!body.contains("time")) return fallback;
    const json& t = body["time"];
    if (!t.is_number() || !std::isfinite(t.get<double>())) throw RequestError("\"time\" must be a finite number");
    return t.get<double>();
}

// The parameter an edit names; host errors carry the closest names.
Param& namedParam(host::Instance& instance, const json& body) {
    try {
        return render::findParam(instance, textField(body, "name"));
    } catch (const HostError& e) {
        throw RequestError(e.what());
    }
}

// A value of the parameter's own type: numbers for numbers (an array of
// them for 2D and 3D), true/false for booleans, an option index or label
// for choices, inside the hard range.
std::vector<double> checkedValue(Param& p, const json& value) {
    const std::string& type = p.type();
    if (p.kind() != ValueKind::Int && p.kind() != ValueKind::Double)
        throw RequestError("control " + p.name() + " is a " + render::typeName(p) + " and holds no value");
    // The JSON type is checked before the conversion. A choice takes 2 or a label but not 2.0, and
    // a parameter of dimension 3 takes an array of exactly three entries.
    const bool ok = type == kOfxParamTypeBoolean  ? value.is_boolean()
                    : type == kOfxParamTypeChoice ? value.is_number_integer() || value.is_string()
                    : p.dimension() == 1          ? value.is_number()
                                                  : value.is_array() && static_cast<int>(value.size()) == p.dimension();
    if (!ok)
        throw RequestError("control " + p.name() + " is a " + render::typeName(p) + " and takes " +
                           (type == kOfxParamTypeBoolean  ? std::string("true or false")
                            : type == kOfxParamTypeChoice ? std::string("an option index or label")
                            : p.dimension() == 1          ? std::string("a number")
                                                 : "an array of " + std::to_string(p.dimension()) + " numbers") +
                           ", not " + value.dump());
    std::vector<double> v;
    try {
        v = render::jsonValue(p, value);
    } catch (const HostError& e) {
        throw RequestError(e.what());
    }
    // Bounds are compared component by component and both ends are allowed: with 0 to 1, 1 passes
    // and 1.5 throws. A component past the end of a bound's list has no limit on that side.
    const std::vector<double> lo = render::hardBound(p, kOfxParamPropMin), hi = render::hardBound(p, kOfxParamPropMax);
    for (std::size_t i = 0; i < v.size(); ++i)
        if ((i < lo.size() && v[i] < lo[i]) || (i < hi.size() && v[i] > hi[i]))
            throw RequestError("control " + p.name() + ": " + render::valueText(p, v) + " is outside its range " +
                               render::valueText(p, lo) + " to " + render::valueText(p, hi));
    return v;
}

// Plug-in refusals of a user edit are the page's to show, not a server fault.
template <typename F>
void asUser(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        // Status 422 tells an edit the effect refused from a malformed request, which gets the
        // default 400.
        throw RequestError(e.what(), 422);
    }
}

}  // namespace

json Session::state(double time) {
    // A shared lock lets this run beside renders but never in the middle of an edit, so the
    // version, the undo labels and the control values belong together.
    std::shared_lock lock(paramsMutex_);
    json keyTimes = json::array();
    std::vector<double> times;
    for (Param* p : instance_.params())
        for (const host::Key& k : p->keys) times.push_back(k.time);
    // unique() drops equal neighbours only, hence the sort: keys at 10, 24 on one parameter and 0,
    // 10 on another give 0, 10, 24.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (double t : times) keyTimes.push_back(t);
    const host::Project& project = instance_.project();
    return {{"version", version_.load()},
            {"time", time},
            {"frames", {frames_.min, frames_.max}},
            {"fps", project.fps},
            {"width", project.width},
            {"height", project.height},
            {"pixelAspect", project.pixelAspect},
            {"draftScale", kDraftScale},
            {"undo", undo_.empty() ? json(nullptr) : json(undo_.back().label)},
            {"redo", redo_.empty() ? json(nullptr) : json(redo_.back().label)},
            {"keyTimes", std::move(keyTimes)},
            {"frameWarnings", frameWarningsJson()},
            {"controls", controlsJson(instance_, time)}};
}

json Session::frameWarningsJson() {
    std::lock_guard lock(warningsMutex_);
    json list = json::array();
    for (const auto& [t, w] : frameWarnings_) list.push_back({{"time", t}, {"version", w.version}, {"text", w.text}});
    return list;
}

// What the effect left on the instance at `time`, by the messages of its
// render there: a persistent warning (or error) marks the frame, a render
// without one clears the mark.
void Session::noteWarnings(double time, long version, const std::vector<host::Message>& messages) {
    // When several messages qualify, the last one is kept.
    const host::Message* left = nullptr;
    for (const host::Message& m : messages)
        if (m.persistent && (m.type == kOfxMessageWarning || m.type == kOfxMessageError)) left = &m;
    std::lock_guard lock(warningsMutex_);
    // Renders of one frame for two versions may finish in either order.
    const auto known = frameWarnings_.find(time);
    // A mark from version 7 stays when a render for version 6 reports after it; a render for the
    // same version replaces it.
    if (known != frameWarnings_.end() && known->second.version > version) return;
    if (!left) {
        if (known != frameWarnings_.end()) frameWarnings_.erase(known);
        return;
    }
    // Any time may be asked for; a long session forgets the marks it gathered.
    if (frameWarnings_.size() >= 4096 && !frameWarnings_.count(time)) frameWarnings_.clear();
    frameWarnings_[time] = {version, left->text};
}

std::vector<std::string> Session::edit(const json& body) {
    if (!body.is_object()) throw RequestError("an edit is a JSON object");
    const std::string op = textField(body, "op");
    std::vector<std::string> warnings;
    // Taken once the body and its "op" are known to be readable, so a request without them cuts no
    // render short. The turn lasts to the end of the method and covers the parameters, both stacks
    // and the version.
    EditTurn turn(*this);
    const double time = timeField(body, frames_.min);
    if (op == "undo" || op == "redo") {
        // Undo and redo are one move in opposite directions: the step leaves one stack, its
        // "before" or "after" is written back, and it goes onto the other.
        std::vector<Step>& from = op == "undo" ? undo_ : redo_;
        std::vector<Step>& to = op == "undo" ? redo_ : undo_;
        if (from.empty()) throw RequestError("nothing to " + op);
        Step step = std::move(from.back());
        from.pop_back();
        restore(op == "undo" ? step.before : step.after, time);
        // A step that was undone and redone is on top of undo_ again. Without its gesture, a later
        // edit of the same drag cannot be merged into it.
        step.gesture.clear();
        to.push_back(std::move(step));
        bumpVersion();
        return warnings;
    }
    // Serves twice: to roll back a refused edit and as the "before" of the undo step.
    ParamStates before = captureParams(instance_);
    std::string gesture;
    if (body.contains("gesture")) {
        if (!body["gesture"].is_string()) throw RequestError("\"gesture\" must be a string");
        gesture = body["gesture"].get<std::string>();
    }
    std::string stepLabel;
    try {
        // This may throw after some parameters were written, so every exception type is caught,
        // the old state restored and the exception passed on unchanged. The version stays as it
        // was, which tells a render cut short by this edit to try again.
        stepLabel = applyEdit(op, body, warnings);
    } catch (...) {
        restore(before, time);  // a refusal half-way leaves nothing changed
        throw;
    }
    ParamStates after = captureParams(instance_);
    // All parameters are compared, not just the one named, since an effect may change others in
    // answer. An edit that ends where it began adds no step and leaves the version alone.
    bool changed = false;
    for (std::size_t i = 0; i < after.size() && !changed; ++i) changed = !sameState(before[i], after[i]);
    // Three edits of one gesture that take a value from 1 to 2, 3 and 4 leave one step, from 1 to
    // 4. While redo_ holds steps nothing is merged, so an edit after an undo starts a step of its
    // own.
    if (changed) {
        // The edits of one drag are one step: the first one's "before" stays.
        if (!gesture.empty() && !undo_.empty() && redo_.empty() && undo_.back().gesture == gesture)
            undo_.back().after = std::move(after);
        else
            undo_.push_back({stepLabel, gesture, std::move(before), std::move(after)});
        // A long session keeps its latest steps only: memory stays flat.
        if (undo_.size() > kUndoSteps) undo_.erase(undo_.begin(), undo_.end() - kUndoSteps);
        // The undone steps start from a state that this edit has replaced.
        redo_.clear();
        bumpVersion();
    }
    return warnings;
}

// Runs inside the caller's EditTurn, so it takes no lock itself. It answers the label of the undo
// step and leaves the rollback after an exception to edit().
std::string Session::applyEdit(const std::string& op, const json& body, std::vector<std::string>& warnings) {
    const double time = timeField(body, frames_.min);
    if (op == "set") {
        Param& p = namedParam(instance_, body);
        const std::vector<double> v = checkedValue(p, field(body, "value"));
        asUser([&] { instance_.setValue(p.name(), v, time); });
        return "Change " + label(p);
    }
    if (op == "key") {
        Param& p = namedParam(instance_, body);
        const json& on = field(body, "on");
        if (!on.is_boolean()) throw RequestError("\"on\" must be true or false");
        // Without this check timeField's fallback would put the key on the first frame.
        if (!body.contains("time")) throw RequestError("a key needs a \"time\"");
        if (p.kind() != ValueKind::Int && p.kind() != ValueKind::Double)
            throw RequestError("control " + p.name() + " holds no value to key");
        if (!p.animates()) throw RequestError("control " + p.name() + " does not animate");
        if (on.get<bool>()) {
            // A key sent without a value takes the one the parameter already has at that time.
            const std::vector<double> v = body.contains("value") ? checkedValue(p, body["value"]) : p.valueAt(time);
            asUser([&] { instance_.setKey(p.name(), time, v); });
            return "Set key on " + label(p);
        }
        // The key is removed on the parameter itself, so the change is announced to the effect by
        // hand on success.
        if (!p.deleteKey(time)) throw RequestError("control " + p.name() + " has no key at " + std::to_string(time));
        instance_.changed(kOfxTypeParameter, p.name(), kOfxChangeUserEdited, time);
        return "Delete key on " + label(p);
    }
    if (op == "press") {
        Param& p = namedParam(instance_, body);
        if (p.type() != kOfxParamTypePushButton) throw RequestError("control " + p.name() + " is not a button");
        // Counted before the press to see whether it added an edit group: if 2 groups become 3,
        // the label of the third names the step.
        const std::size_t groups = instance_.effect().params.editGroups.size();
        asUser([&] { instance_.press(p.name(), time); });
        const auto& all = instance_.effect().params.editGroups;
        // The step carries the effect's own undo label, as a host shows it.
        return all.size() > groups && !all.back().label.empty() ? all.back().label : "Press " + label(p);
    }
    if (op == "load") {
        const json& project = field(body, "project");
        // The name serves messages and the undo label; no file is opened here.
        const std::string name = body.contains("file") && body["file"].is_string() ? body["file"].get<std::string>()
                                                                                   : std::string("(loaded)");
        // The project is read in full before any parameter is touched, so a malformed one is
        // refused while the old settings still stand.
        std::vector<render::Edit> edits;
        try {
            edits = render::projectEdits(instance_, project, name);
        } catch (const HostError& e) {
            throw RequestError(e.what());
        } catch (const render::UsageError& e) {
            throw RequestError(e.what());
        }
        // A project is the defaults and its own values, as torvane-render reads it.
        restore(defaultParams(instance_), time);
        // The edits go on top of the defaults just restored, so what the project does not name
        // ends at its default.
        render::EditPlan plan;
        plan.edits = std::move(edits);
        asUser(
            [&] { render::applyEdits(instance_, plan, time, [&](const std::string& w) { warnings.push_back(w); }); });
        return "Load project " + name;
    }
    throw RequestError("unknown edit \"" + op + "\" (set, key, press, undo, redo or load)");
}

// Needs the caller's EditTurn. Only parameters whose state really differed are announced.
void Session::restore(const ParamStates& states, double time) {
    // Every value first, then the announcements, so the effect refreshes
    // its controls from the whole restored state.
    for (const std::string& name : restoreParams(instance_, states))
        instance_.changed(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
}

void Session::bumpVersion() {
    {
        // Waiters test the version under this mutex. Raising it under the same mutex means the
        // change cannot fall between a waiter's test and its sleep and be missed.
        std::lock_guard lock(versionMutex_);
        ++version_;
    }
    versionChanged_.notify_all();
}

long Session::waitForChange(long since, std::chrono::milliseconds timeout) {
    std::unique_lock lock(versionMutex_);
    // Any difference ends the wait: with `since` 3 and version 5 it returns 5 at once. After a
    // timeout or close() the answer may still equal `since`.
    versionChanged_.wait_for(lock, timeout, [&] { return version_.load() != since || closed_; });
    return version_;
}

void Session::close() {
    {
        std::lock_guard lock(versionMutex_);
        // Set under the mutex for the waiters' sake; renders read the atomic directly in their
        // abort answer.
        closed_ = true;
    }
    versionChanged_.notify_all();
}

std::shared_ptr<Session::Viewer> Session::viewerOf(const std::string& viewer) {
    std::lock_guard lock(viewersMutex_);
    const auto known = viewers_.find(viewer);
    // The shared pointer keeps an entry alive for a frame still using it after the table has been
    // cleared.
    if (known != viewers_.end()) return known->second;
    // Tabs come and go; forgetting the viewers seen so far bounds the table
    // (before the new one goes in: clearing drops every entry).
    if (viewers_.size() >= 256) viewers_.clear();
    auto made = std::make_shared<Viewer>();
    viewers_.emplace(viewer, made);
    return made;
}

namespace {

// Rows top first, as the page draws them.
void encodePixels(const host::ImageBuffer& image, FrameImage& f) {
    // Four channels per pixel: 270 rows of 1920 pixels are 2,073,600 values, which take 4,147,200
    // bytes as half floats and twice that as floats.
    const std::size_t values = static_cast<std::size_t>(f.width) * (f.rowTo - f.rowFrom) * 4;
    f.pixels.resize(values * (f.half ? sizeof(std::uint16_t) : sizeof(float)));
    char* out = f.pixels.data();
    const OfxRectI b = image.bounds();
    // Only premultiplied float images have the layout the page wants, so whole rows can be copied;
    // other images are converted pixel by pixel.
    const bool asStored = image.depth() == host::Depth::Float && image.premult() == host::Premult::PreMultiplied;
    const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 4 * sizeof(float);
    std::vector<float> row(static_cast<std::size_t>(f.width) * 4);
    // Image rows count upwards and y2 is excluded. With y2 at 100, rows 0 to 25 from the top are y
    // 99 down to 75.
    for (int y = b.y2 - 1 - f.rowFrom; y >= b.y2 - f.rowTo; --y) {
        if (asStored && f.width > 0) {
            // What premultiplied() answers, a whole row at once.
            if (!f.half) {
                std::memcpy(out, image.pixelAddress(b.x1, y), rowBytes);
                out += rowBytes;
                continue;
            }
            std::memcpy(row.data(), image.pixelAddress(b.x1, y), rowBytes);
            for (float c : row) {
                const std::uint16_t h = halfFromFloat(c);
                // memcpy writes the two bytes without asking for any alignment of the char buffer.
                std::memcpy(out, &h, sizeof h);
                out += sizeof h;
            }
            continue;
        }
        for (int x = b.x1; x < b.x2; ++x) {
            const host::Rgba v = image.premultiplied(x, y);
            if (f.half) {
                for (float c : v) {
                    const std::uint16_t h = halfFromFloat(c);
                    std::memcpy(out, &h, sizeof h);
                    out += sizeof h;
                }
            } else {
                std::memcpy(out, v.data(), sizeof v);
                out += sizeof v;
            }
        }
    }
}

}  // namespace

std::optional<FrameImage> Session::frame(double time, bool draft, bool half, const std::string& viewer) {
    // Band and order keep their defaults, so this asks for the whole picture and skips the check
    // on request order.
    FrameAsk ask;
    ask.time = time;
    ask.draft = draft;
    ask.scale = draft ? kDraftScale : 1.0;
    ask.half = half;
    return frame(ask, viewer);
}

std::optional<FrameImage> Session::frame(const FrameAsk& ask, const std::string& viewer) {
    const double time = ask.time;
    if (!std::isfinite(time)) throw RequestError("the frame time must be a finite number");
    if (!std::isfinite(ask.scale) || ask.scale <= 0.0 || ask.scale > 1.0)
        throw RequestError("the render scale must be above 0 and at most 1");
    const OfxPointD scale{ask.scale, ask.scale};
    const OfxRectI bounds = instance_.outputBounds(scale);
    const int rows = bounds.y2 - bounds.y1;
    if (bounds.x2 <= bounds.x1 || rows <= 0) throw RequestError("the render scale leaves no pixel");
    // There can be no more bands than rows, so no band is empty.
    if (ask.bands < 1 || ask.bands > rows || ask.band < 0 || ask.band >= ask.bands)
        throw RequestError("the band must be one of 1 to " + std::to_string(rows) + " bands at this scale");
    // Band rows top first; the render window counts from the bottom.
    const int rowFrom = static_cast<int>(static_cast<long>(rows) * ask.band / ask.bands);
    const int rowTo = static_cast<int>(static_cast<long>(rows) * (ask.band + 1) / ask.bands);
    // Flips the rows: of a picture from y 0 to 10, the top band of 3 rows is y 7 to 10.
    const OfxRectI window{bounds.x1, bounds.y2 - rowTo, bounds.x2, bounds.y2 - rowFrom};
    const bool draft = ask.draft, half = ask.half;
    const std::shared_ptr<Viewer> asker = viewerOf(viewer);
    const long ticket = ++tickets_;
    {
        // An order of 0 means the viewer sends no count. Otherwise order 5 arriving after 7 is
        // refused before the ticket changes, so the render for 7 goes on; an equal order is let
        // through.
        std::lock_guard lock(viewersMutex_);
        // Requests of one viewer may arrive out of order on their connections.
        if (ask.order > 0 && ask.order < asker->order) return std::nullopt;
        asker->order = std::max(asker->order, ask.order);
        asker->ticket = ticket;
    }
    // The reference stays valid because `asker` holds the entry until the method returns.
    const std::atomic<long>& latest = asker->ticket;
    // A render cut short by an edit that was then refused is rendered again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Declared outside the block so that the shared lock outlives the turnstile, which is held
        // only while getting it. When an edit has the turnstile, the render waits here.
        std::shared_lock<std::shared_mutex> lock;
        {
            std::lock_guard gate(turnstile_);
            lock = std::shared_lock(paramsMutex_);
        }
        // Read under the shared lock. Edits raise the version only while they hold the parameters
        // alone, so it matches the values this render uses.
        const long version = version_;
        // Tells a render stopped from here from one that failed. It is tested before the status,
        // so a stopped render is not reported as an error of the effect.
        std::atomic<bool> cut{false};
        auto stale = [&] { return editsWaiting_ > 0 || version_ != version || latest != ticket || closed_; };
        host::RenderOptions options;
        options.scale = scale;
        options.draft = draft;
        if (ask.bands > 1) options.window = window;
        options.abort = [&] {
            if (!stale()) return false;
            cut = true;
            return true;
        };
        host::RenderResult r = instance_.render(time, options);
        if (cut) {
            // Lets the waiting edit proceed. If the version has already moved, the frame is
            // dropped; if not, the next attempt queues at the turnstile behind the edit and reads
            // the version afresh.
            lock.unlock();
            if (version_ != version || latest != ticket || closed_) return std::nullopt;
            continue;
        }
        if (r.status != kOfxStatOK || !r.image)
            throw RequestError("the effect answered " + host::statusName(r.status) + " to " + r.failedAction, 500);
        // Only a render that ran to its end may set or clear the mark of its frame.
        noteWarnings(time, version, r.messages);
        const host::ImageBuffer& image = *r.image;
        FrameImage f;
        f.version = version;
        f.width = image.width();
        f.height = image.height();
        f.rowFrom = rowFrom;
        f.rowTo = rowTo;
        f.scale = options.scale.x;
        f.draft = draft;
        f.seconds = r.seconds;
        f.half = half;
        encodePixels(image, f);
        return f;
    }
    // Each of the three attempts was cut short, so the caller gets no frame rather than an error.
    return std::nullopt;
}

json Session::project() {
    std::shared_lock lock(paramsMutex_);
    return projectJson(instance_);
}

ParamStates Session::params() {
    // The copy is taken between edits and belongs to the caller; later edits do not reach it.
    std::shared_lock lock(paramsMutex_);
    return captureParams(instance_);
}

}  // namespace torvane::designer
