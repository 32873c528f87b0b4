#pragma once
// The edit state's positions (both selections, the playhead, pre- and
// post-roll, the scroll position) within what a project file holds, -2^40 to
// 2^40 samples: the repair after reading brings them there, and so does a
// command that would move one farther, so that what is saved is what reopens.

#include "davud/model/edit_state.h"

namespace davud_model::session {

bool edit_positions_storable(const EditState& edit) noexcept;
void bound_edit_positions(EditState& edit) noexcept;

}  // namespace davud_model::session
