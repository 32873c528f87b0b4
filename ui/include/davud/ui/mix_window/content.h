#pragma once
// The console: one strip per shown track in a scrolling row, the rack lined
// up across them, and the empty area after the last strip.

#include <string>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui::mix_window {

// The tracks that get strips: every track in session order but the hidden and video ones.
std::vector<davud_model::TrackId> strip_tracks(const davud_model::session::Session& session);
// A section list holding "all" becomes the list of every section; true when it did.
bool expand_all_views(std::vector<std::string>& views);
// Whether a strip spanning left..right in x is drawn while the row shows
// seen_left..seen_right: when it meets that range, give or take a few points.
bool strip_in_view(float left, float right, float seen_left, float seen_right);
// The body of the console's canvas panel.
void content(const Host& host);

}  // namespace davud_ui::mix_window
