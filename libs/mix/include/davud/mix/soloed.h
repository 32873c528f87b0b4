#pragma once
// The session a soloed render (a measurement, a stem) renders. Soloing one track silences most
// of the others, yet a render of the whole copy still runs every strip (its
// clips, instruments and processors), so measuring each track of a session
// in turn cost tracks x tracks. The copy keeps only the strips whose signal
// can reach the main mix under that solo, the strips keying them, and,
// emptied of clips and instruments, silent strips whose processors delay
// the mix (the mix aligns every path to the largest delay, and the master
// stage's automation reads positions through it): a built-in that reports
// a delay on a stand-in, and any plug-in of another maker. Its render
// equals the render of the full copy sample for sample.

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_mix::solo {

// A copy of the session with `track` the only soloed track, its mute lifted
// (it is measured for what it holds) and, when `unity`, its fader at 0 dB.
davud_model::session::Session soloed(const davud_model::session::Session& session, davud_model::TrackId track,
                                     bool unity);

// Drops from a soloed copy what cannot be heard under its solo (see above);
// a copy in which no active track is soloed is left whole.
void keep_what_is_heard(davud_model::session::Session& copy);

}  // namespace davud_mix::solo
