/*
 * Lets the user choose which track a compressor or gate listens to. key_choices_for reads the
 * session and decides whether the slot has a key input at all, and key_input then shows a button
 * with the current key and opens the list. Nothing is written to the session here: the choice is
 * returned for the caller to apply.
 */
#include "davud/ui/panels/processor_window/key_input.h"

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/outside_menu/anchor.h"
#include "davud/ui/outside_menu/outside_menu.h"

namespace davud_ui::panels::plugins {

namespace {

std::string replaced_all(std::string text, std::string_view what, std::string_view with) {
  // The search goes on behind the inserted text, so a track whose name contains "%T" is not
  // expanded again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

}  // namespace

// Keeps the session's track order and leaves out the track itself, inactive tracks and kinds that
// are not listed below.
std::vector<std::pair<davud_model::TrackId, std::string>> key_choices(
    const davud_model::CowList<davud_model::track::Track>& tracks, davud_model::TrackId own) {
  using Kind = davud_model::track::TrackKind;
  std::vector<std::pair<davud_model::TrackId, std::string>> out;
  for (const auto& t : tracks) {
    if (t.id == own || t.inactive) continue;
    if (t.kind != Kind::Audio && t.kind != Kind::Midi && t.kind != Kind::Instrument) continue;
    out.emplace_back(t.id, t.name);
  }
  return out;
}

// Returns nothing for an unknown track, a master or VCA track, a slot that is empty or out of
// range, or another plugin. The tests run in this order because each one guards the access in the
// next.
std::optional<KeyChoices> key_choices_for(const davud_model::session::Session& session, davud_model::TrackId track,
                                          std::uint64_t slot) {
  using Kind = davud_model::track::TrackKind;
  const auto* owner = session.track(track);
  if (owner == nullptr || owner->kind == Kind::Master || owner->kind == Kind::Vca) return std::nullopt;
  if (slot >= owner->mixer.inserts.size() || !owner->mixer.inserts[slot]) return std::nullopt;
  const auto& insert = *owner->mixer.inserts[slot];
  if (insert.plugin != "compressor" && insert.plugin != "expander_gate") return std::nullopt;
  KeyChoices out;
  // A key that points to a track no longer in the session counts as not set, and the button then
  // shows "None".
  const auto* keyed = insert.key ? session.track(*insert.key) : nullptr;
  out.set = keyed != nullptr;
  if (keyed != nullptr) {
    out.key = keyed->id;
    out.name = keyed->name;
  } else {
    out.name = std::string(i18n::tr("None"));
  }
  out.candidates = key_choices(session.tracks, track);
  return out;
}

widgets::Rgba key_label_colour(bool set, widgets::Rgba accent, widgets::Rgba dim) { return set ? accent : dim; }

// An empty result means nothing was picked in this frame. A KeyPick holding no track is different:
// the user chose the track's own signal.
std::optional<KeyPick> key_input(widgets::Kit& kit, const KeyChoices& choices, widgets::Rgba accent, widgets::Rgba dim) {
  const std::string label = replaced_all(std::string(i18n::tr("Key Input: %T")), "%T", choices.name);
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(key_label_colour(choices.set, accent, dim)));
  const bool open = ImGui::Button((label + "##key_input").c_str());
  // This and the item queries below refer to the last item submitted, so no other item may come
  // between them and the button.
  const auto anchor = outside_menu::last_item(open);
  ImGui::PopStyleColor();
  {
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::ComboBox, "Key Input", {lo.x, lo.y, hi.x, hi.y},
                      choices.name);
  }
  if (ImGui::IsItemHovered()) {
    // The text goes through "%s" so that a percent sign in a translation is not read as a format.
    ImGui::SetTooltip("%s", std::string(i18n::tr("The track this module listens to in place of its own signal: the "
                                                 "kick that ducks the bass. Heard ahead of that track's fader"))
                                .c_str());
  }
  // The list opens as an outside menu: the panel's window is too small to hold it.
  std::vector<outside_menu::Item> items;
  items.push_back({std::string(i18n::tr("Own Signal")), true, !choices.set});
  // The key has no meaning unless set is true, so both are tested before a row is marked.
  for (const auto& [id, name] : choices.candidates) items.push_back({name, true, choices.set && id == choices.key});
  const auto chosen = outside_menu::menu(kit, anchor, std::move(items), 180.0F);
  std::optional<KeyPick> pick;
  if (chosen.picked) {
    // Row 0 is "Own Signal", which shifts the candidates by one: row 2 is candidates[1]. The list
    // above must keep this order.
    pick = *chosen.index == 0 ? KeyPick{std::nullopt} : KeyPick{choices.candidates[*chosen.index - 1].first};
  }
  return pick;
}

}  // namespace davud_ui::panels::plugins
