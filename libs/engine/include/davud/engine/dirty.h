#pragma once
// Whether two sessions hold the same document: everything a saved file keeps
// is compared exactly; what is only view or working state (selection,
// selected tracks and clips, playhead, zoom, playback range, record arm and
// input monitoring) is ignored.

namespace davud_model::session {
struct Session;
}

namespace davud_engine::dirty {

bool same_document(const davud_model::session::Session& a, const davud_model::session::Session& b);

}  // namespace davud_engine::dirty
