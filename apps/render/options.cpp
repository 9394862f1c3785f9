/*
 * Declares the command line on a CLI11 app, binds it to an Options object and judges the result
 * once parsing is done. addOptions has to run before the parse; refuseUnknownArguments, checkUsage
 * and idleOptions read what the parse left in the app and in Options. The first two throw
 * UsageError, while idleOptions returns sentences about options that have no effect. Conflicts
 * between pairs of options are partly left to CLI11 through excludes and partly tested in
 * checkUsage, where the message can explain the reason.
 */
#include "apps/render/options.h"

#include <CLI/CLI.hpp>

#include <cctype>

#include "apps/render/help_layout.h"
#include "apps/render/name_suggestions.h"
#include "apps/render/option_words.h"
#include "apps/render/output_files.h"
#include "apps/render/track_check.h"

namespace torvane::render {

namespace {

// A raw string, so its line breaks and indentation are part of the text given to CLI11. It
// restates defaults and rules that the code applies, so a change of behaviour needs a matching
// change here.
const char* kFooter = R"(
Frames: --frames 1-48, 1-48x2 (every second frame), 1,5,9 or 1-10,20-30; --frame T for one host time.
  Output and source patterns take the frame number as #### (one digit per #), %04d or @ (one digit per @);
  a single frame written to a pattern gets its number too. A source may also be named as oiiotool names
  a clip with its frames: shot.1001-1036#.exr (# four digits there, @ one), which renders those frames
  unless --frames is given. A missing output folder is made before the first frame is written.

Placing the muzzle: --set center=X,Y in canonical pixels of the full-resolution project, x from the left,
  y up from the bottom (the default is the middle of the frame). In the 3D placements ("Perspective 3D", the
  default, and "Orthographic 3D") the flame is turned and moved by rotationX/Y/Z and positionX/Y/Z around
  that point; in "Legacy placement" by rotation and viewAngle. --list-params shows which controls the
  current mode uses.

Presets: --preset LABEL|INDEX is a starting point: the look preset is applied first, then --project,
  --set and --key on top of it, whatever their order. Labels of presets and options match without regard
  to case.

Project files (--project FILE.json) hold the same values and keys as --set and --key:
  {
    "values": { "intensity": 1.5, "model": "Magnum revolver", "center": [960, 540], "showAxes": true },
    "keys":   { "size": [[0, 120], [12, 180]], "center": [[0, [900, 500]], [24, [1100, 560]]] }
  }
  "values" maps a parameter name to its value; "keys" maps a name to [time, value] pairs.
  Values are numbers, booleans, option labels or indices (choices), or [x, y] for 2D points in
  canonical coordinates. Every entry is applied as a user edit; --set and --key on the command line
  come after the file. Unknown names or labels are errors.

One frame in parts: --region X0,Y0,X1,Y1 renders only that window of the frame, in full-resolution pixels as
  the effect counts them: columns X0 to X1-1 from the left, rows Y0 to Y1-1 up from the bottom row 0 (as
  --set center counts y), at render scale 1. Its pixels are those of the whole frame's render, bit for bit.
  The EXR's display window is the whole frame and its data window the region (PNG has no data window: it is
  refused); EXR and OpenImageIO count rows top down, so rows Y0..Y1-1 are the file's rows H-Y1..H-Y0-1 of a
  frame H high. --join FILE... -o FRAME.exr joins regions that cover a frame into the file the whole
  frame's render writes, byte for byte (torvane-farm --tiles renders frames so).
Checking first: --check runs every check of the same command's render (options, frames, output pattern and
  folder, source, preset, project file, parameters and values, the bundle loading and taking the settings)
  and stops before the first frame: nothing is rendered or written, and the exit status is the render's
  (1 for frames the source does not have, named as ranges).
Colour: --colorspace ACEScg renders into an ACEScg project: the source is read as ACEScg and converted
  into the effect's working space (lin_rec709_srgb), and the output converted back; EXR headers carry the
  output's chromaticities, PNG goes through the config's srgb_display. --ocio FILE (or $OCIO) names
  another OpenColorIO config; an unknown colourspace lists the config's names.

Exit status:
  0  every frame was written (warnings, such as a value the effect clamps or tracking it did not
     accept, do not change it; --strict-tracking makes tracking not accepted on any frame a 1);
     with --check, the command would render
  1  a render or input error: an unreadable or damaged source, a frame the source sequence does not
     have (named before anything renders), a failing effect, an unwritable output; frames written
     before the failure are kept, and the message names the frame that failed
  2  a usage error: an unknown, repeated or contradicting option, a bad option value, an unknown
     parameter, option label, preset or colourspace (typed or in a --project file), an unreadable
     colour config
  130, 143  interrupted by SIGINT or SIGTERM: no new frame starts, the frames in flight are dropped,
     and only whole frames are left ("interrupted after N frames", then the frames not written and
     the same command with --skip-existing, which renders only those)
)";

// The option a mistyped one most likely meant: a single letter among the
// short forms (-O for -o), any longer word among the long names, whatever
// dashes it was given with ("-outptu" and "--Output" for --output).
std::string optionHint(const std::string& typed, const CLI::App& app) {
    // Cuts an attached value, so "--outptu=a.exr" is compared as "outptu".
    std::string word = typed.substr(0, typed.find('='));
    // For an argument made of dashes alone the search returns npos, the erase removes everything,
    // and the next line gives up without a hint.
    word.erase(0, word.find_first_not_of('-'));
    if (word.empty()) return "";
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // An empty group is how addOptions hides an option from the help, so the same mark keeps
        // it out of the suggestions.
        if (option->get_group().empty()) continue;  // options for scripts are no one's typo
        for (const std::string& s : option->get_snames())
            if (word.size() == 1 && lowercase(word) == lowercase(s)) return "; did you mean \"-" + s + "\"?";
        for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
    }
    // A single letter that matched no short name gets no hint: "--o" would be found inside
    // "--output" and "--ocio" alike. Longer words get their two dashes back so that a substring
    // match can start only at the beginning of a long name. "--outptu" has 8 characters, which
    // allows 2 edits, just enough to reach "--output".
    return word.size() == 1 ? "" : didYouMean("--" + word, names);
}

// A count of 0 or more, checked on the words typed so that "-1" is named
// as a value out of range rather than one CLI11 cannot convert.
// CLI11 puts the option's name in front of the message.
CLI::Validator count() {
    // An empty result tells CLI11 that the value is accepted. The limit of nine digits keeps the
    // number at or below 999999999, which fits a 32-bit integer, so the later conversion cannot
    // overflow.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
            return digits ? "" : "must be a whole number, 0 or more, not \"" + text + "\"";
        },
        "N");
}

// "-5" and "-0.5" are values that lost their option, not options.
bool looksLikeOption(const std::string& arg) {
    // A lone "-" is not taken for an option either, and the test for a dot covers values such as
    // "-.5".
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1])) && arg[1] != '.';
}

}  // namespace

// Gathers all unknown options into one message before throwing, so several typos are reported
// together. It depends on allow_extras having been set, since otherwise CLI11 would already have
// failed during the parse. For "--outptu=a.exr" the text becomes: unknown option --outptu; did you
// mean "--output"?
void refuseUnknownArguments(const CLI::App& app) {
    const std::vector<std::string> extras = app.remaining();
    std::string unknown;
    for (const std::string& arg : extras) {
        // Words that do not look like options are passed over here, so a stray value is blamed
        // only when no unknown option could explain it.
        if (!looksLikeOption(arg)) continue;
        if (!unknown.empty()) unknown += "; ";
        unknown += "unknown option ";
        unknown += arg.substr(0, arg.find('='));
        unknown += optionHint(arg, app);
    }
    if (!unknown.empty()) throw UsageError(unknown);
    // What follows an unknown option is most likely its value; alone, it is neither.
    if (!extras.empty()) throw UsageError("\"" + extras.front() + "\" is neither an option nor the value of one");
}

// CLI11 keeps references to the members of o and writes to them during the parse, so o must
// outlive the app's parsing. Members whose option is not typed keep the defaults from Options,
// which the help texts repeat in words.
void addOptions(CLI::App& app, Options& o) {
    app.footer(kFooter);
    app.formatter(std::make_shared<HelpLayout>());
    // Unknown arguments are left for refuseUnknownArguments, which names the option meant.
    app.allow_extras();
    // Repeats are collected so that checkUsage can refuse them instead of letting the last one win.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Options take over the default policy at the moment they are declared, so that setting has to
    // stay above this first declaration. The repeatable options replace it with TakeAll.
    app.add_option("--bundle", o.bundle,
                   "OpenFX bundle directory NAME.ofx.bundle (default: Torvane.ofx.bundle beside this program, one "
                   "folder up, in ../OFX/Plugins or in /usr/OFX/Plugins)");
    auto* frames = app.add_option("--frames", o.frames, "Frames to render: 1-48, 1-48x2, 1,5,9 or 1-10,20-30");
    // The exclusion works in both directions, so CLI11 refuses the pair itself and checkUsage does
    // not test it. An optional keeps "not given" apart from an explicit time of 0.
    app.add_option("--frame", o.frame, "Render one host time T (fractional allowed); default 0")->excludes(frames);
    app.add_option("--width", o.width, "Full-resolution project width in pixels (default: the source's, else 1920)");
    app.add_option("--height", o.height, "Full-resolution project height in pixels (default: the source's, else 1080)");
    // Held as text because it may be one number or a pair. By the formula in the help, 1920 x 1080
    // at 0.5 gives 960 x 540.
    app.add_option("--render-scale", o.scale,
                   "Render scale S or SX,SY in (0, 1]: the output is round(W*SX) x round(H*SY) pixels");
    app.add_option("--region", o.region,
                   "Render only the window X0,Y0,X1,Y1 of the frame (full-resolution pixels, y up from the bottom; "
                   "X1, Y1 not included) into an EXR whose data window it is (below)");
    // A vector option takes all words up to the next option, as in "--join a.exr b.exr -o
    // frame.exr". TakeAll also keeps the files of a second --join instead of dropping the first
    // list.
    app.add_option("--join", o.join,
                   "Join EXR files of --region renders that cover one frame into --output, the file the whole "
                   "frame's render writes")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--draft-render", o.draftRender,
                 "Ask the effect for a draft of every frame, as a host does while scrubbing (Torvane renders "
                 "with Draft render and shutter quality); the EXR header marks the frame as a draft");
    app.add_option("--pixel-aspect", o.pixelAspect,
                   "Pixel aspect ratio A: the project extent is W*A by H, offset 0,0 (default: the source's, else 1)");
    app.add_option("--fps", o.fps, "Frame rate of the output clip and the effect (default 24)");
    app.add_option("--context", o.context,
                   "Effect context: filter, general or generator (default general, else the first context the host "
                   "offers that the effect has)");
    // The assignments are stored as typed and in the order typed; splitting them at the equals
    // sign is not part of parsing the command line.
    app.add_option("--set", o.sets,
                   "Set a parameter: name=value (choices by index or option label, booleans 0/1/true/false, 2D points "
                   "as x,y in canonical coordinates); repeatable")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--key", o.keys, "Set a keyframe: name@time=value; repeatable")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--project", o.project, "JSON file of values and keys (format below)");
    app.add_option("--preset", o.preset,
                   "Start from a look preset (label or index): applied first, then --project, --set and --key");
    // The returned pointer is kept because --plate, declared next, has to name this option in its
    // exclusion.
    auto* source = app.add_option("--source", o.source,
                                  "Source clip: an image file or a numbered sequence (####, %04d or @); any format "
                                  "OpenImageIO reads; sets the project size unless --width/--height are given");
    app.add_flag("--plate", o.plate, "Use a built-in procedural plate as the source clip")->excludes(source);
    // Not marked as required for CLI11, because --list-params and --track-check work without an
    // output; checkUsage enforces it for the remaining cases.
    app.add_option("-o,--output", o.output,
                   "Output pattern (####, %04d or @ for the frame number): .exr (float RGBA, premultiplied linear, "
                   "what made it in the header) or .png (sRGB view)");
    // The word itself is stored, not the depth it names: depthNamed gives Depth::Float for both
    // "float" and "half", so after the conversion the two could no longer be told apart.
    // checkUsage and idleOptions compare this word.
    app.add_option("--depth", o.depth,
                   "Bit depth of the output clip the effect renders into: float, 16 or 8 (default float); half "
                   "renders float and writes EXR as 16-bit half float, as --half does");
    app.add_flag("--half", o.half, "Write EXR as half float (16-bit float)");
    app.add_flag("--passes", o.passes,
                 "Write each EXR with the passes of the same render as layers: flame, glow, sparks, smoke, spill "
                 "(.R .G .B), element.A and, in the 3D modes, Z (float); R, G, B, A as without");
    app.add_flag("--deep", o.deep,
                 "Write deep scan-line EXR (R, G, B, A, Z, ZBack per sample; 3D modes only): the volume's light by "
                 "camera depth, which flattens to the element");
    app.add_option("--deep-samples", o.deepSamples, "The most samples of a deep pixel, 1 to 64 (default 8)");
    app.add_option("--view", o.view, "PNG view transform: srgb (default) or linear");
    // These options are declared on the same app, so optionList lists them together with the ones
    // declared here.
    addColourOptions(app, o.colour);
    app.add_option(
        "--threads", o.hostSwitches.threads,
        "Number of CPUs the host reports to the effect, shared among the frame jobs (default: this machine's)");
    app.add_option(
        "--jobs", o.jobs,
        "Frames rendered at once on the instance, the CPUs split between them (default 0: automatic, one per CPU)");
    // Runs after both declarations because get_option throws for a name it does not know. Renaming
    // either option without changing this list would therefore fail as soon as the options are
    // declared.
    for (const char* counted : {"--threads", "--jobs"}) app.get_option(counted)->check(count());
    app.add_flag("--no-threads", o.hostSwitches.noThreads, "Offer no multithread suite");
    app.add_flag("--no-temporal", o.hostSwitches.noTemporal, "Report no temporal clip access");
    app.add_option(
        "--host-profile", o.hostSwitches.profile,
        "Act as a limited host: full (default), minimal or stubbed (see host/README.md); the switches below refine it");
    app.add_option("--key-functions", o.hostSwitches.keyFunctions,
                   "Key queries and set-value-at-time of the parameter suite: yes, null (absent) or missing (answer "
                   "kOfxStatErrMissingHostFeature)");
    app.add_option("--edit-groups", o.hostSwitches.editGroups, "paramEditBegin/End: yes, null or missing");
    app.add_option("--contexts", o.hostSwitches.contexts,
                   "Contexts the host offers, comma-separated: filter,general,generator");
    app.add_option("--unknown-property", o.hostSwitches.unknownProperties,
                   "A property the host does not know (kOfxStatErrUnknown); repeatable")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--tiles", o.hostSwitches.tiles,
                   "Send each frame as N render calls, one per horizontal strip (default 1)");
    app.add_flag("--no-messages", o.hostSwitches.noMessages, "Offer no message suite");
    app.add_flag("--no-clip-fps", o.hostSwitches.noClipFrameRate, "Report no frame rate on clips");
    app.add_option("--project-offset", o.projectOffset,
                   "Lower-left corner X,Y of the picture area inside the frame, canonical (a letterbox; default 0,0)");
    app.add_option("--project-size", o.projectSize,
                   "Size W,H of the picture area inside the frame, canonical (default the whole frame)");
    // Kept in a variable because --check and --list-frames exclude it: one stops after checking a
    // render and the other lists its files, while this one replaces the render with a list of
    // parameters.
    auto* list = app.add_flag("--list-params", o.listParams,
                              "Print every parameter (after --preset, --project, --set, --key) instead of rendering");
    app.add_flag("--check", o.check,
                 "Check everything a render checks, load the bundle and apply the settings, then stop: render and "
                 "write nothing (exit status as the render's)")
        ->excludes(list);
    addTrackCheckOption(app, o.trackCheck);
    app.add_option("--format", o.format, "Format of --list-params: text (default) or json");
    app.add_flag("--continue-on-error", o.continueOnError,
                 "Render the remaining frames after a frame fails; exit 1 at the end");
    app.add_flag("--skip-existing", o.skipExisting,
                 "Render only the frames whose output file is missing or does not read in full (a render cut "
                 "short, a farm task that failed); the others are left as they are");
    app.add_flag("--strict-tracking", o.strictTracking,
                 "Exit 1 when the effect did not accept its tracking on any frame (the frames are still written)");
    // Kept so that --verbose can exclude it; asking for no progress and for detailed progress at
    // once is refused by CLI11.
    auto* quiet = app.add_flag("-q,--quiet", o.quiet, "No progress (warnings and errors are still printed)");
    app.add_flag("--stats", o.stats, "Print per frame the render time, status and images fetched and released");
    app.add_flag("-v,--verbose", o.verbose, "Progress with the --stats details of every frame")->excludes(quiet);
    app.add_flag("--version", o.version, "Print the version and exit");
    // Left out of --help: it is read by scripts, and docs/torvane-render.md describes it.
    app.add_flag("--list-options", o.listOptions, "Print every option and whether it takes a value")->group("");
    // The empty group hides this from --help and from the typo hints, but optionList still prints
    // it.
    app.add_flag("--list-frames", o.listFrames,
                 "--check, then print the frame size, the colourspace and config, and each frame's file")
        ->group("")
        ->excludes(list);
}

// The kind of an option is taken from what CLI11 knows about it rather than from a table, so a
// newly declared option appears without a change here. Hidden options are included, unlike in
// optionHint, since scripts need them to split a command line. The quiet switch, for instance,
// comes out as "flag --quiet -q".
std::string optionList(const CLI::App& app) {
    std::string list;
    for (const CLI::Option* option : app.get_options()) {
        // "values": every word that follows and is no option (--set a=1 b=2).
        const int most = option->get_items_expected_max();
        list += most == 0 ? "flag" : most == 1 ? "value" : "values";
        for (const std::string& l : option->get_lnames()) list += " --" + l;
        for (const std::string& s : option->get_snames()) list += " -" + s;
        list += '\n';
    }
    return list;
}

// Stops at the first broken rule, so a command with several contradictions reports one at a time.
// Both arguments must come from the same parse: app knows how often an option was typed, o holds
// the resulting values.
void checkUsage(const CLI::App& app, const Options& o) {
    // CLI11 knows which options take one value (flags take none, --set and
    // the other repeatable ones take all they are given).
    for (const CLI::Option* option : app.get_options())
        if (option->get_type_size_max() > 0 && option->get_items_expected_max() == 1 && option->count() > 1)
            throw UsageError(option->get_name() + " was given " + std::to_string(option->count()) +
                             " times; it takes one value");
    // --join is not exempt: it writes a file too and needs a name for it.
    if (!o.listParams && !o.trackCheck && o.output.empty())
        throw UsageError("--output is required unless --list-params or --track-check is given");
    // A size that was not given is skipped, so it can still be taken from the source. Both limits
    // are inclusive: 1 and 32768 pass, 0 and 32769 do not.
    for (const std::optional<int>& size : {o.width, o.height})
        if (size && (*size <= 0 || *size > 32768)) throw UsageError("--width and --height must be between 1 and 32768");
    // The finite test is needed besides the comparison: NaN <= 0 is false, so a NaN would
    // otherwise pass as positive, and so would infinity.
    if (o.pixelAspect && (!std::isfinite(*o.pixelAspect) || *o.pixelAspect <= 0))
        throw UsageError("--pixel-aspect must be a positive number");
    if (!std::isfinite(o.fps) || o.fps <= 0) throw UsageError("--fps must be a positive number");
    if (o.view != "srgb" && o.view != "linear") throw UsageError("--view must be srgb or linear");
    if (o.format != "text" && o.format != "json") throw UsageError("--format must be text or json");
    // Used here purely as a test of the word; the depth it returns is dropped.
    if (!depthNamed(o.depth)) throw UsageError("--depth must be float, 16 or 8 (or half, EXR's half float)");
    // --list-params writes no picture, so the conflict is let through there and idleOptions
    // mentions the unused options instead. An output left empty under --track-check has no
    // extension, so isPng is false and no separate test is needed.
    if (o.depth == "half" && !o.listParams && isPng(o.output))
        throw UsageError("--depth half is a 16-bit float, which PNG does not store; PNG takes --depth 16 or 8");
    if (!contextNamed(o.context)) throw UsageError("--context must be filter, general or generator");
    // Unlike the rule for --depth half, this one also holds together with --list-params, as long
    // as an output was named.
    if (o.passes && !o.output.empty() && isPng(o.output))
        throw UsageError("--passes writes the passes as layers of an EXR: the output must end in .exr");
    if (o.deep && !o.output.empty() && isPng(o.output))
        throw UsageError("--deep writes deep EXR: the output must end in .exr");
    if (o.deep && o.passes) throw UsageError("--deep and --passes do not go together: deep files hold no layers");
    // Tested even without --deep, so an out-of-range number is an error there, while a valid one
    // is merely reported as idle. The default of 8 passes.
    if (o.deepSamples < 1 || o.deepSamples > 64) throw UsageError("--deep-samples must be between 1 and 64");
    // What counts is that --region was given at all; its coordinates are not looked at here.
    if (o.deep && o.region)
        throw UsageError("--deep writes the whole frame's deep samples: it cannot be combined with --region");
    // --half together with --deep is treated more mildly: it is not refused here, and idleOptions
    // reports it as having no effect.
    if (o.deep && o.depth == "half")
        throw UsageError("--deep writes float samples: it cannot be combined with --depth half");
}

// Returns complete sentences instead of throwing, because the command is still valid and can run.
// An empty list means there is nothing to report.
std::vector<std::string> idleOptions(const CLI::App& app, const Options& o) {
    std::vector<std::string> idle;
    // Without an output both values are false, so neither the PNG nor the EXR reasons are given
    // when there is no file to judge by. Any named output that is not PNG counts as EXR here.
    const bool png = !o.output.empty() && isPng(o.output), exr = !o.output.empty() && !png;
    // The conditions are evaluated once, while the table is built; the loop below then reports a
    // row only if its option was really typed. To cover another option, add a row whose text
    // completes "does nothing here: ".
    struct Row {
        const char* option;
        bool idle;
        const char* why;
    } rows[] = {
        {"--half", png || o.deep, "PNG output has no half floats and deep samples are float"},
        {"--deep-samples", !o.deep, "it sets the samples of --deep"},
        {"--view", exr, "EXR output is scene-linear; the view applies to PNG"},
        {"--format", !o.listParams, "it formats --list-params"},
        {"--output", o.listParams, "--list-params renders nothing"},
        {"--continue-on-error", o.listParams, "--list-params renders nothing"},
        {"--skip-existing", o.listParams, "--list-params renders nothing"},
        {"--strict-tracking", o.listParams, "--list-params renders nothing"},
        {"--stats", o.listParams, "--list-params renders nothing"},
        {"--render-scale", o.listParams, "--list-params renders nothing"},
        {"--region", o.listParams, "--list-params renders nothing"},
        {"--draft-render", o.listParams, "--list-params renders nothing"},
        {"--depth", o.listParams, "--list-params renders nothing"},
    };
    // Asking the app for the count separates a typed option from one that holds its default. The
    // name has to match a declared option, because count throws for an unknown one, and since the
    // condition is tested first, a wrong name would surface only when its row applies.
    for (const Row& r : rows)
        if (r.idle && app.count(r.option) > 0) idle.push_back(std::string(r.option) + " does nothing here: " + r.why);
    // The effect renders into a clip of that depth; the file keeps float or half all the same.
    if (exr && !o.listParams && o.depth != "float" && o.depth != "half") {
        // After checkUsage the words left are "16" and "8". With "--depth 8" and an EXR output the
        // sentence ends in "so the 8-bit picture is written as float", and with --half added it
        // ends in "half". No count is needed, since the default depth is float and never gets
        // here.
        std::string why = "--depth " + o.depth;
        why += " is the depth of the clip the effect renders into; EXR stores float or half (--half), so the ";
        why += o.depth;
        why += o.half ? "-bit picture is written as half" : "-bit picture is written as float";
        idle.push_back(why);
    }
    return idle;
}

}  // namespace torvane::render
