#pragma once
// Joining the files of --region renders of one frame into the file the
// whole frame's render writes: the same header, the same data window and
// the same pixels, byte for byte.

#include <string>
#include <vector>

namespace torvane::render {

// Reads every region file in full and writes `output` (an .exr, replaced
// only once complete). The regions must cover the frame exactly, without
// overlap, and hold the same frame of the same settings: their headers may
// differ in the data window alone. Throws UsageError for files that do not
// join into one frame, HostError for a file that cannot be read or written.
void joinRegions(const std::vector<std::string>& regions, const std::string& output);

}  // namespace torvane::render
