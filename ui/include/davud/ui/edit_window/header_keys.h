#pragma once
// The track header's four keys (record enable, input monitoring, solo,
// mute) and its selectors (lane view, recording input, automation mode). The
// colours of a key in each state and whether a kind shows it are plain
// functions; the drawing runs the mix commands through the application.

#include <cstddef>
#include <string_view>

#include "davud/model/automation.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/edit_window/track_header.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window::header {

struct HeaderKey {
  std::string_view label;    // tooltip and accessible name
  std::string_view letter;   // drawn on the face
  std::string_view command;  // run with {"track": id}
  widgets::Rgba lit_light;
  widgets::Rgba lit_dark;
};
// Record enable, input monitoring, solo, mute, in their order.
const HeaderKey& header_key(std::size_t index);

// Whether a kind shows key `index` (the Master shows none).
bool key_shown(davud_model::track::TrackKind kind, std::size_t index) noexcept;

// Another track is soloed and this one is not: its mute key looks half lit.
bool mute_implied(const davud_model::session::Session& session, const davud_model::track::Track& track) noexcept;

struct KeyLook {
  widgets::Rgba face;
  widgets::Rgba letter;
};
// The face and letter of key `index` in the theme in force.
KeyLook key_look(std::size_t index, bool on, bool implied, bool hovered);

// The seven automation modes in their order and the words the header shows and sends.
std::string_view automation_word(davud_model::automation::AutomationMode mode) noexcept;
widgets::Rgba automation_colour(davud_model::automation::AutomationMode mode);

// The keys of a header laid out by `layout`; runs their commands on a click.
void header_keys(const Host& host, const davud_model::track::Track& track, const HeaderLayout& layout);
// The view, input and automation-mode selectors the layout shows.
void header_selectors(const Host& host, const davud_model::track::Track& track, const HeaderLayout& layout);

}  // namespace davud_ui::edit_window::header
