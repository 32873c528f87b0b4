#pragma once
// The insert and instrument slots of a strip: what each holds and its state,
// the window it opens and closes on a click, moving or copying by drag and
// drop (with Command to copy), Bypass and Remove on a right click, and the
// module picker from an empty slot or the dot at its left end. Every change
// of the session is a `mix.*` command, one undo step each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/ui_state.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

struct ImDrawList;

namespace davud_ui::mix_window::slots {

inline constexpr std::uint64_t kInstrumentSlot = std::numeric_limits<std::uint64_t>::max();

// The symbol at a slot's left end.
struct SlotMark {
  enum class Kind : std::uint8_t { Jack, Letter, Speaker };
  Kind kind = Kind::Jack;
  char letter = 0;
  static SlotMark jack() { return {}; }
  static SlotMark letter_of(char c) { return {Kind::Letter, c}; }
  static SlotMark speaker() { return {Kind::Speaker, 0}; }
};

// The drag payload of a slot being moved or copied.
struct ModuleInHand {
  davud_model::TrackId track;
  std::uint64_t slot = 0;  // kInstrumentSlot for an instrument
  friend bool operator==(const ModuleInHand&, const ModuleInHand&) = default;
};

// The slots' colours by theme.
struct SlotColours {
  widgets::Rgba empty_fill;
  widgets::Rgba mark;
  widgets::Rgba accent;
  widgets::Rgba known_text;
  widgets::Rgba unknown_text;
  std::pair<widgets::Rgba, widgets::Rgba> normal;
  std::pair<widgets::Rgba, widgets::Rgba> bypassed;
  std::pair<widgets::Rgba, widgets::Rgba> open;
};
SlotColours slot_colours(bool light);
// The channel-wise average of a pair, halves rounded up.
widgets::Rgba average(widgets::Rgba a, widgets::Rgba b);
// 6 % toward white: c × 0.94 + 15.3, rounded and clamped.
widgets::Rgba lighten(widgets::Rgba c);
// 65 % of the dim mark colour and 35 % of the text colour, rounded.
widgets::Rgba lit_jack(widgets::Rgba mark, widgets::Rgba text);

// ---- which slot a strip position shows ----

// What position n of a strip's module column is: the instrument (position 0
// of a MIDI or instrument track) or an insert slot.
struct SlotAt {
  bool instrument = false;
  std::uint64_t slot = 0;
  friend bool operator==(const SlotAt&, const SlotAt&) = default;
};
SlotAt slot_at(bool has_instrument_slot, std::size_t position);

// Whether a payload may land on a slot: an insert on another insert slot,
// an instrument on another track's instrument slot.
bool accepts(const ModuleInHand& payload, davud_model::TrackId track, std::uint64_t slot);
// The open windows after a successful move of `from` onto `to` (not a copy):
// the two slots trade contents and the windows follow.
std::vector<WindowKey> windows_after_move(std::vector<WindowKey> open, WindowKey from, WindowKey to);
// The window lists after a click on a used slot (shown: close; else open in
// full). `small` is not consulted for an instrument.
struct WindowLists {
  std::vector<WindowKey> open;
  std::vector<WindowKey> small;
  bool close_editor = false;
};
WindowLists toggled_windows(WindowLists lists, WindowKey key, bool instrument, bool editor_open);

// ---- painting ----

void draw_mark(ImDrawList& painter, const widgets::Rect& rect, SlotMark mark, widgets::Rgba colour, bool lit);
void used_slot(ImDrawList& painter, const widgets::Rect& rect, std::pair<widgets::Rgba, widgets::Rgba> colours,
               SlotMark mark, std::string_view name, widgets::Rgba text, std::optional<float> level = std::nullopt);
void empty_slot(ImDrawList& painter, const widgets::Rect& rect, bool hovered, SlotMark mark);
void module_in_hand(widgets::Kit& kit, float width, float height, std::pair<widgets::Rgba, widgets::Rgba> colours,
                    std::string_view name);

// ---- the slots ----

void module_slot(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t position,
                 const widgets::Rect& rect);
void insert_slot(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::uint64_t slot,
                 const widgets::Rect& rect);
void instrument_slot(const Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
                     std::string_view salt);
// Drops a slot payload left over from a drag whose release landed nowhere.
void forget_stale_module(widgets::Kit& kit);

}  // namespace davud_ui::mix_window::slots
