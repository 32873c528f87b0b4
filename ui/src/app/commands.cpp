// The fixed id sets of the command runner and the rules around its engine
// call that need nothing of the application: the timeline width a view
// command is given and where going to the end scrolls.

#include "davud/ui/app/commands.h"

#include <array>
#include <cmath>
#include <limits>

#include "davud/engine/cmd/command.h"

namespace davud_ui::app::commands {

namespace {

// Widths up to this one are not handed to a command, and the scroll computation takes it as its
// least width.
constexpr float kNarrowTimeline = 100.0f;

constexpr std::array<std::string_view, 4> kSessionSwitch = {"session.new", "session.open", "session.close",
                                                            "session.revert"};
constexpr std::array<std::string_view, 4> kDocumentSaves = {"session.save", "session.save_as", "session.save_copy",
                                                            "session.save_template"};
constexpr std::array<std::string_view, 4> kTimelineWidth = {"view.zoom_fit", "view.zoom_to_selection",
                                                            "view.show_cursor", "view.show_playhead"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view id) {
  for (auto entry : set)
    if (entry == id) return true;
  return false;
}

}  // namespace

bool switches_session(std::string_view id) { return contains(kSessionSwitch, id); }

bool saves_document(std::string_view id) { return contains(kDocumentSaves, id); }

// Asks the command's own registration instead of a list kept here; an unknown id captures nothing.
bool captures_plugin_states(std::string_view id) {
  const auto* command = davud_engine::cmd::find_command(id);
  return command != nullptr && command->takes_plugin_states;
}

bool needs_timeline_width(std::string_view id) {
  return contains(kTimelineWidth, id);
}

// Adds the width only for commands that use it and only when the caller gave none, so a `width_px`
// already present wins. Writing the test as a negated `>` also turns away NaN, which compares
// false.
nlohmann::ordered_json with_timeline_width(std::string_view id, nlohmann::ordered_json params, float width) {
  if (!needs_timeline_width(id) || !params.is_object() || params.contains("width_px") ||
      !(width > kNarrowTimeline)) {
    return params;
  }
  // JSON has no infinity, so an infinite width is written as null.
  params["width_px"] = std::isinf(width) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(double{width});
  return params;
}

// Finds the scroll position that puts the end of the content nine tenths across the view. For an
// end at 100000, a width of 800 and 10 samples per pixel, the span is 8000, the lead 7200 and the
// target 92800; content shorter than the lead scrolls to 0.
std::int64_t end_scroll_target(std::int64_t content_end, float width, double samples_per_px) {
  const float w = std::max(width, kNarrowTimeline);
  const double span_f = static_cast<double>(w) * samples_per_px;
  std::int64_t span = 0;
  // Casting NaN or a value outside the 64-bit range is undefined, so those cases are settled
  // before the cast. A NaN width gets this far because `std::max` keeps it.
  if (std::isnan(span_f)) {
    span = 0;
  } else if (span_f >= 9.223372036854775e18) {
    span = std::numeric_limits<std::int64_t>::max();
  } else if (span_f <= -9.223372036854775e18) {
    span = std::numeric_limits<std::int64_t>::min();
  } else {
    span = static_cast<std::int64_t>(span_f);
  }
  // Nine tenths without overflowing the product.
  const std::int64_t lead = span / 10 * 9 + (span % 10) * 9 / 10;
  std::int64_t target = 0;
  // A positive lead can only overflow downwards, which means the start; a negative one can only
  // overflow upwards.
  if (__builtin_sub_overflow(content_end, lead, &target)) target = lead > 0 ? 0 : std::numeric_limits<std::int64_t>::max();
  return target > 0 ? target : 0;
}

}  // namespace davud_ui::app::commands
