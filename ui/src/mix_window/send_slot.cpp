// One send slot of a strip: its face, the click that opens the send window,
// Alt-click and Alt-drag on the level, the drag that moves or copies the
// send to another slot, the options menu on a right click and the target
// menu on its number.

#include <cmath>
#include <string>
#include <variant>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/kit/imgui/windows.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/slots.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::mix_window::sends {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// The two tones of a muted send. An unmuted one passes the same purple twice, so its face is a
// single colour.
constexpr widgets::Rgba kMutedFirst{232, 128, 36, 255};
constexpr widgets::Rgba kMutedSecond{212, 108, 24, 255};
constexpr widgets::Rgba kWhite{255, 255, 255, 255};

// Derived from 0 and not from a region or slot, so every slot reads the same entry. At most one
// send is in hand at a time, and a slot on another strip can find it.
ui::Id payload_id() { return ui::derive(0, "send-in-hand-payload"); }

std::optional<SendInHand> held_payload(widgets::Kit& kit) { return kit.memory().get<SendInHand>(payload_id()); }

// JSON has no infinity or NaN, so a level that is not finite is sent as null: -6 stays -6, minus
// infinity becomes null.
Json json_number(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// A plain rectangle test against the current clip area. Unlike an item's hover state it stays true
// while another item holds the mouse, which is how a slot notices a send dragged from elsewhere.
bool pointer_in(const widgets::Rect& r) {
  return ImGui::IsMousePosValid() && ImGui::IsMouseHoveringRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom));
}

// A press of the primary button on `r` in this frame: a gesture starting there.
bool pressed_on(const widgets::Rect& r) { return ImGui::IsMouseClicked(ImGuiMouseButton_Left) && pointer_in(r); }

// Drawn one pixel outside the slot, so the line surrounds the face.
void outline(ImDrawList& painter, const widgets::Rect& r, widgets::Rgba colour) {
  painter.AddRect(ImVec2(r.left - 1.0F, r.top - 1.0F), ImVec2(r.right + 1.0F, r.bottom + 1.0F),
                  widgets::packed(colour), 2.0F, 1.5F);
}

widgets::Rgba drop_colour() { return widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255}); }

// Opens the send window on `target`, or closes it when given nullopt. The console flag is worked
// out again on each call, from the main window showing the mix or the mix being separate.
void set_window(AppCore& core, std::optional<WindowKey> target) {
  core.state.open_send = target;
  core.state.open_send_in_console = core.state.window == state::MainWindow::Mix || core.state.mix_separate;
}

// The used face: its colour pair by the shown mute, the mark and the name.
void used_face(ImDrawList& painter, const widgets::Rect& r, bool muted, slots::SlotMark mark, std::string_view name,
               float opacity) {
  const auto first = muted ? kMutedFirst : send_purple();
  const auto second = muted ? kMutedSecond : send_purple();
  auto faded = [opacity](widgets::Rgba c) { return widgets::times(c, opacity); };
  slots::used_slot(painter, r, {faded(first), faded(second)}, mark, name, faded(kWhite));
}

// The send target menu of the number area, and what its choice does.
void target_menu(const Host& host, widgets::Kit& kit, const ui::Response& number,
                 const davud_model::track::Track& track, std::size_t slot, const davud_model::mixer::SendSlot* send) {
  // Built from the number's id, so each slot has its own popup. Opening, testing and beginning
  // must all use this value.
  const ImGuiID popup = static_cast<ImGuiID>(ui::derive(number.id, "send-target"));
  // A click on the number while the menu is open lands outside it and closes it.
  if (number.clicked && !davud_kit::imgui::popup_open(popup)) davud_kit::imgui::open_popup(popup);
  if (!davud_kit::imgui::popup_open(popup)) return;
  // The position applies only when the popup appears, directly under the number. The constraint
  // fixes the width at 260 and lets the height follow the content.
  ImGui::SetNextWindowPos(ImVec2(number.rect.left, number.rect.bottom), ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(ImVec2(260.0F, 0.0F), ImVec2(260.0F, FLT_MAX));
  // EndPopup belongs only to a begin that returned true, so this path leaves without calling it.
  if (!davud_kit::imgui::begin_popup(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                      ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  RouteMenuInput input;
  input.track = track.id;
  input.slot = slot;
  // Without a send, `current` stays empty, and the menu then shows its choosing header and offers
  // no removal.
  if (send != nullptr) input.current = std::pair{send->target, routing::route_name(*held, send->target)};
  input.buses = held->busses;
  // The menu only reports a choice, with a bus or a footer entry but never both, so the branches
  // below cannot compete.
  const RouteChoice choice = send_route_menu(kit, input);
  const bool was_empty = send == nullptr;
  if (choice.bus) {
    const auto done = host.core.run("mix.send", Json{{"track", track.id.value}, {"slot", slot}, {"bus", *choice.bus}});
    // The send window opens only for a send that was just created and only if the command
    // succeeded. Pointing an existing send at another bus leaves the windows as they are.
    if (done && was_empty) set_window(host.core, WindowKey{track.id.value, slot});
  } else if (choice.footer == SendFooter::NewBus) {
    // The dialog proposes the first free "Bus N"; confirmed, it makes the bus and points this send at it.
    host.open_new_bus(dialogs::NewBusFor{track.id, true, false, slot, was_empty});
  } else if (choice.footer == SendFooter::Remove) {
    (void)host.core.run("mix.send_remove", Json{{"track", track.id.value}, {"slot", slot}});
  }
  // Any choice closes the menu, whether or not its command succeeded.
  if (choice.bus || choice.footer) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

// Drops a send that was released over no slot. It survives the frame of the release and goes at
// the next call with all mouse buttons up.
void forget_stale_payload(widgets::Kit& kit) {
  // The release frame still holds it so that a slot can take it.
  if (!ImGui::IsAnyMouseDown() && !ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    kit.memory().remove<SendInHand>(payload_id());
  }
}

// Handles a send held over one area of a slot. True means that a different send hovers here with
// the button still down, so the caller should draw the drop outline. On release it runs the move
// itself and returns false.
bool send_lands(AppCore& core, widgets::Kit& kit, const widgets::Response& area, davud_model::TrackId track,
                std::size_t slot) {
  const auto payload = held_payload(kit);
  if (!payload || !pointer_in(area.rect)) return false;
  // A send released on its own slot is put down with no command, since moving it there would
  // change nothing.
  const bool other = payload->track != track || payload->slot != slot;
  if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left)) return other;
  // Removed before the command runs, so that no other area tested later in this frame can take the
  // same send again.
  kit.memory().remove<SendInHand>(payload_id());
  if (!other) return false;
  // Command is read at the release, so the user can still choose between moving and copying during
  // the drag.
  const bool copy = widgets::modifiers().command;
  const auto moved = core.run("mix.send_move", Json{{"track", payload->track.value},
                                                    {"from", payload->slot},
                                                    {"to_track", track.value},
                                                    {"to", slot},
                                                    {"copy", copy}});
  // After a move, an open send window showing the old slot has to follow the send to its new one.
  // A copy leaves the original where it was, and a failed command moved nothing, so both keep the
  // window's key.
  if (moved && !copy) {
    core.state.open_send = window_after_move(core.state.open_send, WindowKey{payload->track.value, payload->slot},
                                             WindowKey{track.value, slot});
  }
  return false;
}

// Draws one slot and handles all its input for the frame. An empty slot has just the number area
// and the target menu. A used one adds the value area, which tells apart click, Alt-click, move
// drag, Alt-drag and right click.
void send_slot(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, std::size_t slot,
               const widgets::Rect& rect) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto& sends = track.mixer.sends;
  // A slot is empty in two ways: the list is shorter than its index, or the entry exists but holds
  // no send. Both become a null pointer here.
  const davud_model::mixer::SendSlot* send = slot < sends.size() && sends[slot] ? &*sends[slot] : nullptr;
  // The used flag changes the areas. The code below relies on slot_areas giving a number area to
  // every empty slot and a value area to every used one, as it dereferences them unchecked.
  const SlotAreas areas = slot_areas(rect, send != nullptr);
  // The slot's number, or the send symbol where there is no room for it.
  const slots::SlotMark mark = areas.digit ? slots::SlotMark::letter_of(slot_digit(slot)) : slots::SlotMark::speaker();
  const std::string number_word = "Send " + std::to_string(slot + 1);
  const auto number_id = ui::derive(widgets::region_id(), "snd-route", track.id.value, slot);

  if (send == nullptr) {
    slots::empty_slot(painter, rect, pointer_in(rect), mark);
    const auto number = widgets::sense(kit, *areas.number, number_id, ui::Sense::clicks());
    widgets::announce(kit, number_id, ui::Role::Button, number_word + " for " + track.name, *areas.number);
    // For an empty slot the number area is also the drop target.
    if (send_lands(host.core, kit, number, track.id, slot)) outline(painter, rect, drop_colour());
    target_menu(host, kit, number, track, slot, nullptr);
    return;
  }

  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const std::string name = routing::route_name(*held, send->target);
  // The mute on show can differ from the stored one. It travels as a number, 1 for muted and 0 for
  // not, and 0.5 is the dividing line.
  const bool muted =
      host.passes().touch.shown_send(host.core.engine, track.id, slot, "mute", send->mute ? 1.0F : 0.0F) >= 0.5F;

  // The number area exists only with room for the number.
  std::optional<ui::Response> number;
  if (areas.number) {
    number = widgets::sense(kit, *areas.number, number_id, ui::Sense::clicks());
    widgets::announce(kit, number_id, ui::Role::Button, number_word + " for " + track.name, *areas.number);
  }
  const auto value_id = ui::derive(widgets::region_id(), "send-value", track.id.value, slot);
  // Senses clicks and drags on one area, so the same press can become a click or a drag.
  const auto value = widgets::sense(kit, *areas.value, value_id, ui::Sense::clicks_and_drags());
  widgets::announce(kit, value_id, ui::Role::Button, number_word + " level for " + track.name, *areas.value,
                    level_text(send->level_db));
  const auto mods = widgets::modifiers();
  const SendInHand self{track.id, slot};

  // Alt is looked at only when the drag starts. A drag begun without it picks the send up and
  // stays a move even if Alt is pressed later; one begun with it never fills the payload and stays
  // a level drag.
  if (value.drag_started && !mods.alt) kit.memory().insert(payload_id(), self);
  const auto payload = held_payload(kit);
  // Both conditions matter: the payload says which send is in hand, and the drag shows that this
  // area is the one holding it.
  const bool in_hand = value.dragged && payload == self;

  if (in_hand) {
    // While the send is in hand its slot looks empty, with a faint face at 0.3 opacity to show
    // where it came from.
    slots::empty_slot(painter, rect, false, mark);
    used_face(painter, rect, muted, mark, name, 0.3F);
    if (ImGui::IsMousePosValid()) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      const ImVec2 at = ImGui::GetIO().MousePos;
      // The picture in hand hangs 10 pixels right of and 6 below the pointer. With the pointer at
      // 100, 200 and a slot of 60 by 18, it spans 110 to 170 across and 206 to 224 down. Very
      // narrow slots are widened to 30.
      const widgets::Rect copy{at.x + 10.0F, at.y + 6.0F, at.x + 10.0F + std::max(rect.width(), 30.0F),
                               at.y + 6.0F + rect.height()};
      // The foreground list draws over all windows, so the picture can leave its strip. The clip
      // rectangle then keeps it inside the current inner area, and has to be popped again because
      // the list is shared.
      ImDrawList& above = *ImGui::GetForegroundDrawList();
      const davud_kit::layout::Rect inner = davud_kit::imgui::current_inner_rect();
      above.PushClipRect(ImVec2(inner.left, inner.top), ImVec2(inner.right, inner.bottom), true);
      above.AddRectFilled(ImVec2(copy.left - 3.0F, copy.top - 1.0F), ImVec2(copy.right + 3.0F, copy.bottom + 5.0F),
                          IM_COL32(0, 0, 0, 70), 4.0F);
      used_face(above, copy, muted, mark, name, 1.0F);
      above.PopClipRect();
    }
  } else {
    used_face(painter, rect, muted, mark, name, 1.0F);
  }
  // The white outline marks the slot whose send window is open and visible.
  if (host.core.state.open_send == WindowKey{track.id.value, slot} && send_window_visible(host.core.state)) {
    outline(painter, rect, kWhite);
  }

  // Alt-click sets 0 dB. A plain click closes this send's window if it is showing, and otherwise
  // opens it. A key left in open_send while the window is not visible counts as closed, so one
  // click brings it up.
  if (value.clicked) {
    if (mods.alt) {
      (void)host.core.run("mix.send_level", Json{{"track", track.id.value}, {"slot", slot}, {"db", 0.0}});
    } else if (host.core.state.open_send == WindowKey{track.id.value, slot} && send_window_visible(host.core.state)) {
      set_window(host.core, std::nullopt);
    } else {
      set_window(host.core, WindowKey{track.id.value, slot});
    }
  }

  auto& hands = host.passes().hands;
  // The level drag: it runs only when nothing is in hand, which leaves drags that began with Alt.
  if (value.dragged && !in_hand && !payload) {
    // True if the hand was already on this very send. If not, the merge is ended first, so the
    // writes do not join an earlier undo step.
    const bool ours = hands.send_drag && hands.send_drag->first == track.id && hands.send_drag->second == slot;
    // A new drag is a new undo step, even right after another on this send.
    if (!ours || pressed_on(*areas.value) || value.drag_started) host.core.engine.end_merge();
    // Records which send the hand holds. The options menu's bar sets the same field, and
    // shown_send_level receives it when the menu asks for the level to display.
    hands.send_drag = std::pair{track.id, static_cast<std::uint8_t>(slot)};
    // Works from the stored level, this drag's vertical movement and Shift for fine control. The
    // result may not be finite, hence json_number in the command.
    const float level = drag_level(send->level_db, value.drag_dy, mods.shift);
    (void)host.core.engine.execute_merged("mix.send_level",
                                          Json{{"track", track.id.value}, {"slot", slot}, {"db", json_number(level)}},
                                          "send:" + std::to_string(track.id.value) + ":" + std::to_string(slot));
  }

  // The text describes the gestures handled in this function, so a change to one of them needs a
  // change here.
  widgets::tooltip(value, number_word + " to " + name + ": " + level_text(send->level_db) +
                              " dB\nClick for the send fader \xC2\xB7 drag to another send slot to move it, with "
                              "Command to copy \xC2\xB7 Alt-drag up and down for the level, with Shift for fine "
                              "control \xC2\xB7 Alt-click for 0 dB \xC2\xB7 click the number to change or remove "
                              "the send \xC2\xB7 right-click for options");

  // The options menu: the value area's context menu, opened where the pointer is.
  const ImGuiID options = static_cast<ImGuiID>(ui::derive(value_id, "send-options"));
  // The position is set in the frame of the right click alone, so the menu opens at the pointer
  // and then stays put while the pointer moves.
  if (value.secondary_clicked) {
    davud_kit::imgui::open_popup(options);
    ImGui::SetNextWindowPos(ImGui::GetIO().MousePos, ImGuiCond_Always);
  }
  if (davud_kit::imgui::begin_popup(options, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
    // A send is ridden while the song plays: the transport's keys start and
    // stop it beneath the menu, which stays.
    davud_kit::ui::let_clicks_through_popup(kit);
    // The pointer is not null here, because the empty case returned earlier.
    send_options_menu(host, kit, track.id, slot, *send);
    ImGui::EndPopup();
  }

  // Both areas of a used slot accept a drop. The second call stands to the left of ||, so it runs
  // even when the first gave true. On a release, the area that takes the send clears the payload
  // and the other finds none.
  bool lands = number && send_lands(host.core, kit, *number, track.id, slot);
  lands = send_lands(host.core, kit, value, track.id, slot) || lands;
  if (lands) outline(painter, rect, drop_colour());
  // A slot too narrow for its number has no target menu; its other gestures still work.
  if (number) target_menu(host, kit, *number, track, slot, send);
}

}  // namespace davud_ui::mix_window::sends
