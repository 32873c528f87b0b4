#include "davud/ui/panels/processor_window/key_input.h"

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::panels::plugins {

namespace key_input_detail {

std::string replaced_all(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

}  // namespace key_input_detail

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

std::optional<KeyChoices> key_choices_for(const davud_model::session::Session& session, davud_model::TrackId track,
                                          std::uint64_t slot) {
  using Kind = davud_model::track::TrackKind;
  const auto* owner = session.track(track);
  if (owner == nullptr || owner->kind == Kind::Master || owner->kind == Kind::Vca) return std::nullopt;
  if (slot >= owner->mixer.inserts.size() || !owner->mixer.inserts[slot]) return std::nullopt;
  const auto& insert = *owner->mixer.inserts[slot];
  if (insert.plugin != "compressor" && insert.plugin != "expander_gate") return std::nullopt;
  KeyChoices out;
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

std::optional<KeyPick> key_input(widgets::Kit& kit, const KeyChoices& choices, widgets::Rgba accent, widgets::Rgba dim) {
  using namespace key_input_detail;
  const std::string label = replaced_all(std::string(i18n::tr("Key Input: %T")), "%T", choices.name);
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(key_label_colour(choices.set, accent, dim)));
  const bool open = ImGui::Button((label + "##key_input").c_str());
  ImGui::PopStyleColor();
  {
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::ComboBox, "Key Input", {lo.x, lo.y, hi.x, hi.y},
                      choices.name);
  }
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", std::string(i18n::tr("The track this module listens to in place of its own signal: the "
                                                 "kick that ducks the bass. Heard ahead of that track's fader"))
                                .c_str());
  }
  if (open) ImGui::OpenPopup("##key_input_list");
  std::optional<KeyPick> pick;
  if (ImGui::BeginPopup("##key_input_list")) {
    ImGui::Dummy(ImVec2(180.0F, 0.0F));
    const auto entry = [&](const std::string& text, bool selected, std::size_t index) {
      const bool chosen = ImGui::Selectable((text + "##key" + std::to_string(index)).c_str(), selected);
      const ImVec2 lo = ImGui::GetItemRectMin();
      const ImVec2 hi = ImGui::GetItemRectMax();
      widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, text, {lo.x, lo.y, hi.x, hi.y}, {},
                        selected);
      return chosen;
    };
    if (entry(std::string(i18n::tr("Own Signal")), !choices.set, 0)) pick = KeyPick{std::nullopt};
    for (std::size_t i = 0; i < choices.candidates.size(); ++i) {
      const auto& [id, name] = choices.candidates[i];
      if (entry(name, choices.set && id == choices.key, i + 1)) pick = KeyPick{id};
    }
    if (pick) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return pick;
}

}  // namespace davud_ui::panels::plugins
