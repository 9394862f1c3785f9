#pragma once

#include <vector>

#include "model/event.h"
#include "model/settings.h"

namespace torvane {

// Every conversion between host frames and simulated seconds goes through
// these. Simulated seconds are physical seconds of the depicted event after
// slow motion; "Legacy frames" durations are timeline frames of that time.

// Timeline frames per second: the host's rate when it is used and usable,
// else the override, never below 1.
double timelineFps(const Settings& settings);

// Simulated seconds that pass per host frame, after slow motion.
double secondsPerFrame(const Settings& settings);

// Lifetimes and shot spacing in simulated seconds, in the settings' timebase,
// before any division guard.
double flashLifetime(const Settings& settings);
double shotInterval(const Settings& settings);
double smokeLifetime(const Settings& settings);
double sparkLifetime(const Settings& settings);

// The shots alive at host time `time` (frames), oldest first: at most the
// history limit of the newest shots, each with at least one envelope above 0.
// Preview timing always yields its one lit event.
std::vector<Event> events(const Settings& settings, double time);

// The newest live shot at `time`, or an all-zero Event when there is none.
Event event(const Settings& settings, double time);

}  // namespace torvane
