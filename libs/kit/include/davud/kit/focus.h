#pragma once
// The pass in which the application's window loses keyboard focus, and the
// general "went from true to false" check behind it.

#include <cstdint>

#include "davud/kit/ui/kit.h"

namespace davud_kit::focus {

struct Seen {
  std::uint64_t pass = 0;
  bool before = false;
  bool now = false;
};

// Records `value` for the current pass under `key`; true when it was true in
// the previous pass and is false in this one. A second call in the same pass
// gets the same answer; a gap of more than one pass starts afresh.
bool turned_false(ui::Context& kit, ui::Id key, bool value);
bool turned_false_at(ui::Context& kit, ui::Id key, bool value, std::uint64_t pass);

// True in exactly the pass in which the current viewport's window stopped
// having keyboard focus.
bool lost(ui::Context& kit);

// Whether the current viewport's window has keyboard focus.
bool window_has_focus(ui::Context& kit);

}  // namespace davud_kit::focus
