#pragma once
// The send controls of a strip: the send slots with their drag and drop,
// the target menu that picks a bus, the options menu with the level bar,
// steps, pan and switches, the shared pan knob and PRE / M toggles, and
// the floating send window. Every change is `mix.send`, `mix.send_level`,
// `mix.send_move` or `mix.send_remove`; level and pan drags are merged so
// one gesture is one undo step.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/route.h"
#include "davud/model/send.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/ui_state.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::mix_window::sends {

// The drag payload of a send being moved or copied.
struct SendInHand {
  davud_model::TrackId track;
  std::size_t slot = 0;
  friend bool operator==(const SendInHand&, const SendInHand&) = default;
};

enum class SendFooter : std::uint8_t { NewBus, Remove };

// ---- the slot's arithmetic ----

// Where a slot of rectangle `r` takes its gestures: the number area opens
// the target menu, the value area the window, level and drags. A used slot
// narrower than 30 points has no number area; an empty slot is all number.
struct SlotAreas {
  std::optional<widgets::Rect> number;
  std::optional<widgets::Rect> value;
  bool digit = false;  // the slot shows its number
};
SlotAreas slot_areas(const widgets::Rect& r, bool used);
// "1".."9" for slots 0..8, "0" for slot 9.
char slot_digit(std::size_t slot);
// The level after an Alt-drag of dy points (down positive) from `stored_db`.
float drag_level(float stored_db, float dy, bool fine);
// Where the send window points after a successful move (not a copy) of
// `from` onto `to`: a move exchanges the two slots' contents.
std::optional<WindowKey> window_after_move(const std::optional<WindowKey>& shown, WindowKey from, WindowKey to);
// Whether the send window shows under the current window choices.
bool send_window_visible(const UiState& state);

// ---- the target menu ----

// The buses whose lower-cased name holds `search` (already trimmed and
// lower-cased), in session order, as indexes of `buses`.
std::vector<std::size_t> matching_buses(const std::vector<davud_model::mixer::Bus>& buses, std::string_view search);
// The header of an empty slot's menu: "Send 3 · Choose destination".
std::string choose_header(std::size_t slot);

// ---- the options menu ----

enum class Step : std::uint8_t { Minus3, Minus1, Plus1, Plus3, Zero, Off };
// The level a step button sends from the shown level.
float stepped_level(float shown_db, Step step);
// The level of a click at `fraction` (0 left .. 1 right) of the level bar.
float bar_level(float fraction);
// The aux track that the rename button renames: the first aux track whose
// input is the send's bus; none for any other target.
std::optional<davud_model::TrackId> rename_target(const davud_model::session::Session& session,
                                                  const davud_model::mixer::Route& target);

// ---- titles ----

// The fitted "first (second)" text within `limit` points as `width` measures
// it: the second text shortened with "...)" until it fits, or "first (...)".
std::string fitted_title(std::string_view first, std::string_view second, float limit,
                         const std::function<float(std::string_view)>& width);
// "Vox · Send 1".
std::string window_title(std::string_view track_name, std::size_t slot);
// The send colour of the current theme.
widgets::Rgba send_purple();

// ---- drawing ----

void send_slot(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, std::size_t slot,
               const widgets::Rect& rect);
// Drops a send payload left over from a drag whose release landed nowhere.
void forget_stale_payload(widgets::Kit& kit);
// True while another slot's send is dragged over `area`; a release over it
// runs the move or copy and returns false.
bool send_lands(AppCore& core, widgets::Kit& kit, const widgets::Response& area, davud_model::TrackId track,
                std::size_t slot);
void send_title(widgets::Kit& kit, std::string_view first, std::string_view second, float limit);

// The target menu inside its open popup: the chosen bus's name or a footer choice.
struct RouteChoice {
  std::optional<std::string> bus;
  std::optional<SendFooter> footer;
};
struct RouteMenuInput {
  davud_model::TrackId track;
  std::size_t slot = 0;
  std::optional<std::pair<davud_model::mixer::Route, std::string>> current;  // target and its name
  std::vector<davud_model::mixer::Bus> buses;
};
RouteChoice send_route_menu(widgets::Kit& kit, const RouteMenuInput& input);

void send_options_menu(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot,
                       const davud_model::mixer::SendSlot& send);

// The send's pan knob; returns the pan shown at the start of the frame.
float send_pan(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot,
               const davud_model::mixer::SendSlot& send, float diameter);
void pre_and_mute(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot,
                  const davud_model::mixer::SendSlot& send);

// The floating send window, drawn once a frame while it is open.
void send_window(const Host& host, widgets::Kit& kit);

// The small dialog that renames the aux track serving a send's bus, drawn
// once a frame; `open_rename` asks for it.
void open_rename(widgets::Kit& kit, davud_model::TrackId track, std::string name);
void send_dialogs(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::mix_window::sends
