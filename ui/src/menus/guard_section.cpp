/*
 * Draws the guard's part of a menu: a caption with a count, an explanatory text and a scrolling
 * list of what was set aside, with a button on each row to allow it again. The rows are rebuilt on
 * every call from three sources: plug-ins blocked in the core state, bundles guarded by the VST3
 * scan and bundles guarded by the CLAP registry. Each row remembers its source, because a release
 * has to go back to the one that holds the entry. Drawing and releasing happen in the same pass,
 * so a click acts at once and leaves its message in the core's status.
 */
#include "davud/ui/menus/guard_section.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "davud/clap_host/registry.h"
#include "davud/guard_words/fill.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/ui/app/player.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/form/form.h"
#include "davud/ui/guard/names.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/menus/host.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/menus/vst3_window.h"

namespace davud_ui::menus {

namespace {

ImU32 token(theme::Token which) { return theme::Tokens::current()[which]; }

void small_label(std::string_view text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushFont(nullptr, 10.5F);
  // A string_view need not end in a null, so the length is passed with the text. The fixed format
  // also keeps a percent sign in the text from being read as a format code.
  ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
  ImGui::PopFont();
  ImGui::PopStyleColor();
}

// The names the VST3 scan's list gives, for the guard's names of plug-ins set aside.
guard::Vst3Names vst3_names(const Host& host) {
  // The lambda keeps a reference to the host's menus, so it must not outlive the host.
  return [&menus = host.menus](std::string_view id) { return scanner(menus).class_name(id); };
}

struct GuardRow {
  enum class Kind : std::uint8_t { Blocked, Vst3Bundle, ClapBundle };
  std::string name;
  std::string reason;
  // The kind decides how this is read: an id for Blocked, a path for the two bundle kinds. It is
  // handed back unchanged on release, so it must stay exactly as its source gave it.
  std::string key;  // the plug-in id or the bundle path
  Kind kind = Kind::Blocked;  // the Guardian's; a bundle the VST3 scan guarded; a CLAP bundle set aside
};

void draw_row(AppCore& core, const Host& host, const GuardRow& row, std::size_t index) {
  // Two rows may carry the same name and so the same button label; the index keeps their ImGui ids
  // apart.
  ImGui::PushID(static_cast<int>(index));
  // Name and reason are grouped into one item, so that the SameLine below puts the button beside
  // both and not just beside the reason.
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, token(theme::Token::text));
  ImGui::TextUnformatted(row.name.c_str());
  ImGui::PopStyleColor();
  small_label(row.reason, token(theme::Token::text_dim));
  ImGui::EndGroup();
  const std::string button = std::string(i18n::tr("Allow Again"));
  const float width = ImGui::CalcTextSize(button.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F;
  // Right-aligns the button: with the right edge at 400 and a button 78 wide it starts at 322. In
  // a very narrow window the result is held at 0, which SameLine takes as "directly after the
  // previous item".
  ImGui::SameLine(std::max((ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x) - width, 0.0F));
  // The accessible name says which plug-in the button is for.
  const std::string label = button + "##Allow Again: " + row.name;
  const bool pressed = ImGui::Button(label.c_str());
  note_button(host.menus, "Allow Again: " + row.name);
  if (pressed) {
    switch (row.kind) {
      case GuardRow::Kind::Blocked:
        // Both the guardian and the instance side may be absent. The release comes first, so that
        // the instances are remade with the plug-in already allowed.
        if (host.guardian) host.guardian->release(row.key);
        if (auto* side = host.instance_side()) side->remake_instances();
        break;
      case GuardRow::Kind::Vst3Bundle: scanner(host.menus).release_guarded(row.key); break;
      case GuardRow::Kind::ClapBundle: davud_clap_host::registry::release_guarded(row.key); break;
    }
    // Said of the plug-in released, in place of whatever the list's own scan said.
    core.status = davud_guard_words::replace_all(std::string(i18n::tr("%N is allowed again.")), "%N", row.name);
  }
  // This asks about the last item submitted, the button, so no other widget may be put between the
  // two.
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", row.kind == GuardRow::Kind::Blocked ? i18n::tr("It is loaded again the next time a project asks for it").data()
                                        : i18n::tr("The next scan looks into it again").data());
  }
  ImGui::PopID();
}

}  // namespace

void plugin_guard(AppCore& core, const Host& host) {
  auto& kit = docking::kit_context(core);
  const auto guarded = core.state.vst3_guarded;
  const auto blocked = core.state.guardian_blocked;
  const auto clap_guarded = davud_clap_host::registry::guarded();
  // The number in the caption comes from the two bundle lists; blocked plug-ins appear as rows but
  // are not counted here. A VST3 list that is not an array counts as 0.
  const std::size_t guarded_count = (guarded.is_array() ? guarded.size() : 0) + clap_guarded.size();

  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  form::caption(kit, "ZAVODU REDOVAVI");
  std::string count;
  ImU32 count_colour = token(theme::Token::accent);
  if (guarded_count == 0) {
    count = std::string(i18n::tr("On"));
    count_colour = token(theme::Token::text_dim);
  } else if (guarded_count == 1) {
    count = "1 " + std::string(i18n::tr("plug-in set aside"));
  } else {
    count = std::to_string(guarded_count) + " " + std::string(i18n::tr("plug-ins set aside"));
  }
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // CalcTextSize measures at the current font size, while the count is drawn at 10.5, so the width
  // is scaled: 80 wide at size 14 becomes 60.
  ImGui::SameLine(std::max(right - ImGui::CalcTextSize(count.c_str()).x * 10.5F / ImGui::GetFontSize(), 0.0F));
  ImGui::PushStyleColor(ImGuiCol_Text, count_colour);
  ImGui::PushFont(nullptr, 10.5F);
  ImGui::TextUnformatted(count.c_str());
  ImGui::PopFont();
  ImGui::PopStyleColor();

  // The rows own their strings and the list is finished before drawing starts, so a release in the
  // middle of the draw loop cannot upset the iteration. The released row goes once its source no
  // longer reports it on a later call.
  std::vector<GuardRow> rows;
  for (const auto& [id, reason] : blocked) {
    rows.push_back({guard::listed_name(host.guardian.get(), vst3_names(host), id), std::string(i18n::tr(reason)), id,
                    GuardRow::Kind::Blocked});
  }
  if (guarded.is_array()) {
    for (const auto& entry : guarded) {
      // An entry must be a pair of strings, path then reason. Anything else is skipped, since get
      // would throw on another type.
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) continue;
      const std::string path = entry[0].get<std::string>();
      rows.push_back({guard::bundle_name(path), entry[1].get<std::string>(), path, GuardRow::Kind::Vst3Bundle});
    }
  }
  for (const auto& [path, reason] : clap_guarded) {
    rows.push_back({guard::bundle_name(path), std::string(i18n::tr(reason)), path.string(), GuardRow::Kind::ClapBundle});
  }
  form::card(kit, [&] {
    ImGui::Dummy(ImVec2(0.0F, 5.0F));
    small_label(i18n::tr("Unstable plug-ins are kept apart. One that does not answer, cannot be loaded, fails to start "
                         "or closed DAVUD while it was being loaded or opened is set aside: it is no longer loaded, "
                         "and your projects open without it. One that puts out invalid or runaway audio is bypassed "
                         "until playback starts again."),
                token(theme::Token::text_dim));
    if (!rows.empty()) {
      form::rule(kit);
      // Allows about 40 per row up to a limit of 132: three rows ask for 120 and get it, four ask
      // for 160 and scroll within 132.
      const float wanted = static_cast<float>(rows.size()) * 40.0F;
      if (ImGui::BeginChild("guarded-rows", ImVec2(0.0F, std::min(wanted, 132.0F)))) {
        for (std::size_t index = 0; index < rows.size(); ++index) draw_row(core, host, rows[index], index);
      }
      // ImGui wants EndChild even when BeginChild returns false, so it stands outside the
      // condition.
      ImGui::EndChild();
    }
    ImGui::Dummy(ImVec2(0.0F, 5.0F));
  });
}

}  // namespace davud_ui::menus
