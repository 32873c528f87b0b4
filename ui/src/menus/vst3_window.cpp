/*
 * Draws the VST3 scan window and describes the same state as JSON. Both the drawing and
 * vst3_scan_view choose in the same order: a running scan first, then the last result, then
 * waiting. show_vst3_window owns the frame and the close button, and vst3_scan_window fills it.
 * While a scan is running or awaited, the content sets `window_waits` in the shared records to ask
 * for another frame soon.
 */
#include "davud/ui/menus/vst3_window.h"

#include <algorithm>

#include "davud/clap_host/registry.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/menus/guard_section.h"
#include "davud/ui/menus/host.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::menus {

namespace {

// The optional font scope sits in its own block so that it ends before the colour is popped,
// undoing the two in reverse order.
void label(std::string_view text, std::optional<ImU32> colour = std::nullopt, float points = 0.0F) {
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  {
    std::optional<widgets::FontScope> font;
    if (points > 0.0F) font.emplace(nullptr, points);
    // The length is passed explicitly because a string_view need not end in a null character, and
    // the fixed format keeps a percent sign in the text from being read as a directive.
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
  }
  if (colour) ImGui::PopStyleColor();
}

}  // namespace

// Has to be called straight after the button, since ImGui reports the rectangle of the last item
// drawn. The stored values are left, top, width and height.
void note_button(MenuState& menus, std::string_view name) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 size = ImGui::GetItemRectSize();
  menus.drawn.emplace_back(std::string(kVst3WindowTitle) + " > " + std::string(name),
                           std::array<float, 4>{min.x, min.y, size.x, size.y});
}

ResultLines result_lines(const ScanResult& result) {
  ResultLines lines;
  if (result.total == 0) {
    lines.totals = std::string(i18n::tr("No VST3 plug-ins were found on this computer."));
    return lines;
  }
  lines.totals = std::to_string(result.total) + " VST3 plug-ins: " + std::to_string(result.effects) + " effects, " +
                 std::to_string(result.instruments) + " instruments";
  // When everything is new, as after a first scan, the line is left out because it would only
  // repeat the total. With 12 in total, 0 new gives "Nothing new since the last scan." and 3 new
  // gives "3 new plug-ins."
  if (result.fresh < result.total) {
    if (result.fresh == 0) {
      lines.fresh = "Nothing new since the last scan.";
    } else if (result.fresh == 1) {
      lines.fresh = "1 new plug-in.";
    } else {
      lines.fresh = std::to_string(result.fresh) + " new plug-ins.";
    }
  }
  lines.where = true;
  return lines;
}

std::string progress_line(std::size_t done, std::size_t total, const std::optional<std::string>& name) {
  if (total == 0) return {};
  // `done` counts finished bundles, so the one being looked into is the next: 3 done of 20 reads
  // "4 of 20".
  return std::to_string(done + 1) + " of " + std::to_string(total) + " \u00B7 " + name.value_or("");
}

nlohmann::ordered_json vst3_scan_view(const AppCore& core, MenuState& menus) {
  using Json = nlohmann::ordered_json;
  const auto& records = menus.scan;
  auto& registry = scanner(menus);
  Json view{{"open", core.state.show_vst3_scan}};
  if (const auto progress = registry.scanning()) {
    view["state"] = "scanning";
    view["progress"] = Json::array({progress->first, progress->second});
  } else if (records.result) {
    const auto& r = *records.result;
    view["state"] = "result";
    view["result"] = Json{{"effects", r.effects}, {"instruments", r.instruments}, {"new", r.fresh}, {"total", r.total}};
  } else {
    view["state"] = "waiting";
  }
  // Anything other than a JSON array counts as no entries, so the size of another kind of value is
  // not mistaken for a number of plug-ins.
  const std::size_t guarded = core.state.vst3_guarded.is_array() ? core.state.vst3_guarded.size() : 0;
  const auto clap_guarded = davud_clap_host::registry::guarded();
  // Adds up three separate lists: guarded VST3 bundles, plug-ins blocked by the Guardian and
  // guarded CLAP plug-ins.
  view["set_aside"] = guarded + core.state.guardian_blocked.size() + clap_guarded.size();
  auto clap = Json::array();
  for (const auto& [path, reason] : clap_guarded) clap.push_back(Json::array({path.string(), reason}));
  view["clap_set_aside"] = std::move(clap);
  return view;
}

void vst3_scan_window(AppCore& core, const Host& host, ImU32 weak_text) {
  auto& records = host.menus.scan;
  auto& registry = scanner(host.menus);
  ImGui::Dummy(ImVec2(380.0F, 0.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 9.0F));
  if (const auto progress = registry.scanning()) {
    const auto [done, total] = *progress;
    ImGui::PushStyleColor(ImGuiCol_Text, theme::Tokens::current()[theme::Token::text]);
    label(i18n::tr("Looking into the plug-ins that are not in the list yet"));
    ImGui::PopStyleColor();
    // A total of 0 would divide by zero, so the bar stays empty until the total is known. 3 of 12
    // fills a quarter.
    const float fraction = total == 0 ? 0.0F : std::min(static_cast<float>(done) / static_cast<float>(total), 1.0F);
    ImGui::ProgressBar(fraction, ImVec2(-1.0F, 10.0F), "");
    ImGui::TextUnformatted(progress_line(done, total, registry.scanning_name()).c_str());
    const std::string stop(i18n::tr("Stop"));
    const float width = ImGui::CalcTextSize(stop.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F;
    // Sets the button against the right edge: with the cursor at 8, 380 of space and a width of 50
    // it starts at 338. If there is too little room the value becomes 0, which tells SameLine to
    // continue right after the text.
    ImGui::SameLine(std::max((ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x) - width, 0.0F));
    // The scan thread stops before it probes the next bundle; a second press changes nothing.
    if (ImGui::Button(stop.c_str())) registry.stop_scan();
    note_button(host.menus, "Stop");
    label(i18n::tr("Each one is looked into apart from DAVUD STUDIO: one that misbehaves is left out."), weak_text,
          10.5F);
    // Set again on each draw, because finish_vst3_scan clears it when it asks for the next frame.
    records.window_waits = true;
  } else if (records.result) {
    const ResultLines lines = result_lines(*records.result);
    label(lines.totals);
    if (lines.fresh) label(*lines.fresh, weak_text);
    if (lines.where) label(i18n::tr("They are in Effects \u203A VST3 and in the MODULES of every channel."), weak_text, 10.5F);
  } else {
    label(i18n::tr("Looking for VST3 plug-ins\u2026"));
    records.window_waits = true;
  }
  // Popped before the guard section, which is therefore drawn with the normal spacing.
  ImGui::PopStyleVar();
  plugin_guard(core, host);
}

void show_vst3_window(AppCore& core, const Host& host) {
  if (!core.state.show_vst3_scan) return;
  // Applies whenever the window appears. The height of 0 leaves ImGui to fit it to the content.
  ImGui::SetNextWindowSize(ImVec2(440.0F, 0.0F), ImGuiCond_Appearing);
  bool open = true;
  if (ImGui::Begin(kVst3WindowTitle, &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    vst3_scan_window(core, host, theme::Tokens::current()[theme::Token::text_dim]);
  }
  // ImGui requires End after every Begin, even one that returned false for a collapsed window, so
  // it stands outside the if.
  ImGui::End();
  if (!open) core.state.show_vst3_scan = false;
}

}  // namespace davud_ui::menus
