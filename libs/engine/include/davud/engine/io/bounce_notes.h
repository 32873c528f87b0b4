#pragma once
// What an export tells its user beside the file: processors the render had to
// take out of the mix, and latencies beyond what it compensates.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/mix/slot_troubles.h"
#include "davud/model/session.h"

namespace davud_mix {
class MixEngine;
}

namespace davud_engine::io {

// One sentence per trouble, naming the processor and its track, and when it
// failed (in the session's main counter format) or the limit applied.
std::vector<std::string> bounce_notes(const davud_model::session::Session& session,
                                      std::span<const davud_mix::SlotTrouble> troubles);
// One sentence per hosted insert or instrument of the session whose plug-in
// the Zavodu Redovavi set aside (the render ran without it), naming the
// plug-in, its track and the reason, said of `rendering` ("the export").
std::vector<std::string> set_aside_notes(const davud_model::session::Session& session, std::string_view rendering);
// What a write of an export that failed says of a plug-in whose call took
// one of the descriptors `fds` it writes through (closed it, or put another
// in its place) since the count of such takings was `since`
// (own_descriptors.h): ": <plug-in> on <track> closed the file while it was
// written and is set aside", the plug-in set aside as one that tried to close
// the program's own files; empty when no plug-in took one.
std::string taken_file_note(std::span<const int> fds, std::uint64_t since);
// The same for the plug-in `taker` (its process name, guardian.h), said of
// a file that was `doing` ("written", "read"): ": <plug-in> on <track>
// closed the file while it was <doing> and is set aside", the plug-in set
// aside; empty when the Guardian knows no such plug-in.
std::string taken_note(std::uint32_t taker, std::string_view doing);
// The sentence for an export that ran out of memory and wrote nothing: it
// names the plug-in the window told as making the memory grow where the
// session has it, or else every plug-in of another maker in the session
// (named as `engine`'s instances know them, when there is one).
std::string out_of_memory_note(const davud_model::session::Session& session, const davud_mix::MixEngine* engine);
// The sentence for a latency beyond the compensated limit, said of
// `compensating` ("the export", "playback"); empty when the trouble has none.
std::string latency_note(const davud_model::session::Session& session, const davud_mix::SlotTrouble& trouble,
                         std::string_view compensating);

}  // namespace davud_engine::io
