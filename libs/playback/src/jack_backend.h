#pragma once
// The JACK audio system, spoken to through libjack itself. Every client with
// audio ports is a device; a stream is a client of our own whose ports are
// connected to the device's. One client lists the ports for as long as its
// server runs, so a listing opens and closes nothing. No client is ever
// closed into a server that is gone, or from one of libjack's own threads:
// libjack can crash or hang there, so such a client is left as it is.

#include <memory>
#include <string_view>

#include "davud/playback/backend.h"
#include "jack_patch.h"
#include "stream_keeper.h"

namespace davud_playback::devices {

// The JACK system; its streams are closed on `keeper`'s thread, and the
// user's links to them are kept in `patches`.
HostPtr make_jack_host(std::shared_ptr<StreamKeeper> keeper, std::shared_ptr<PatchBook> patches);

namespace jack_backend_detail {

// Our own clients ("davud-out", "davud-in", and "-01"... when JACK had to
// rename one), which are no devices to pick, play into or announce.
bool own_client(std::string_view name);

}  // namespace jack_backend_detail

}  // namespace davud_playback::devices
