// Project Audio Health, Performance and Background Tasks: read-only windows
// redrawn every frame from the live state.

#include "davud/ui/panels/windows/status_windows.h"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::panels::windows {

namespace {

using Json = nlohmann::ordered_json;

// Returns a reference to a static null for a missing key or a value that isn't an object. Lookups
// can thus be tested for type directly, without exceptions. Otherwise the reference points into
// the value passed in, which has to outlive it.
const Json& key_of(const Json& value, const char* key) {
  static const Json null_value = nullptr;
  if (!value.is_object()) return null_value;
  auto found = value.find(key);
  return found == value.end() ? null_value : *found;
}

// Anything but a string becomes empty text, so a missing field leaves a gap in a title instead of
// throwing.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// `english` in the interface language with its "%N" (and "%C") filled in.
std::string status_window_text(std::string_view english, const std::string& n, const std::string& c = {}) {
  // Translation comes before filling in, because the placeholders are part of the lookup text.
  // Each is searched for by name, so a translation may put them in another order or omit one.
  std::string text(i18n::tr(english));
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, n);
  if (const auto at = text.find("%C"); at != std::string::npos) text.replace(at, 2, c);
  return text;
}

void weak_text(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255})));
  // The text goes through "%s" because TextWrapped takes a format string; a percent sign in the
  // text would otherwise be read as a conversion.
  ImGui::TextWrapped("%s", std::string(text).c_str());
  ImGui::PopStyleColor();
}

}  // namespace

// dump() writes a number as plain digits: 12 clips and 2 issues give "12 audio clips checked · 2
// issues". A missing key shows as "null".
std::string health_summary(const nlohmann::ordered_json& report) {
  return status_window_text("%N audio clips checked \u00B7 %C issues", key_of(report, "audio_clips").dump(),
                            key_of(report, "issue_count").dump());
}

// Any end time that isn't a number, a missing key included, takes the "unknown" line. 12.5 is
// shown as 12.50.
std::string health_end_line(const nlohmann::ordered_json& report) {
  const auto& end = key_of(report, "active_audio_end_seconds");
  if (end.is_number()) return status_window_text("Active audio ends at %N seconds", fmt::format("{:.2f}", end.get<double>()));
  return std::string(i18n::tr("Active audio end time is unknown (invalid project sample rate)"));
}

// Only an explicit true counts as active. A missing or non-boolean flag adds the "(another
// version)" suffix.
std::string health_issue_title(const nlohmann::ordered_json& issue) {
  const bool active = key_of(issue, "active").is_boolean() && key_of(issue, "active").get<bool>();
  return fmt::format("{} / {} / {}{}", text_of(key_of(issue, "track")), text_of(key_of(issue, "clipset")),
                     text_of(key_of(issue, "clip")), active ? std::string() : " " + std::string(i18n::tr("(another version)")));
}

// Insert slots are optionals, and only the filled ones count: a track with ten slots and three
// plugins adds 3.
std::size_t plugin_instances(const davud_model::session::Session& session) {
  std::size_t count = 0;
  for (const auto& track : session.tracks) {
    for (const auto& slot : track.mixer.inserts) count += slot.has_value() ? 1 : 0;
  }
  return count;
}

// The report belongs to the caller and is kept between frames. The check runs only when there is
// no report or on Refresh, so the figures can lag behind later edits.
void audio_health(AppCore& core, std::optional<nlohmann::ordered_json>& report, widgets::Kit& /*kit*/) {
  const bool refresh = ImGui::Button(std::string(i18n::tr("Refresh Report")).c_str());
  if (refresh || !report) {
    auto done = core.engine.execute("session.audio_health", Json::object());
    // The type of the cached JSON tells the outcome apart: a string is the error text, anything
    // else is the report. A failure is cached too, so a failing check isn't repeated every frame.
    report = done ? Json(*done) : Json(done.error().display());
  }
  if (report->is_string()) {
    ImGui::TextWrapped("%s", report->get<std::string>().c_str());
    return;
  }
  ImGui::TextUnformatted(health_summary(*report).c_str());
  ImGui::TextUnformatted(health_end_line(*report).c_str());
  ImGui::TextWrapped("%s", std::string(i18n::tr("Includes alternate takes and muted clips. Refresh after editing.")).c_str());
  ImGui::Separator();
  const Json& healthy = key_of(*report, "healthy");
  if (healthy.is_boolean() && healthy.get<bool>()) {
    ImGui::TextUnformatted(std::string(i18n::tr("All audio clips have loaded media within source bounds.")).c_str());
  }
  const Json& issues = key_of(*report, "issues");
  const float footer = ImGui::GetTextLineHeightWithSpacing() * 2.0F;
  // Leaves two text lines for the note underneath and keeps the list between 40 and 260 pixels.
  // With a line height of 17, 200 free pixels give 166, 50 give the minimum of 40 and 500 give the
  // maximum of 260.
  const float height = std::min(260.0F, std::max(40.0F, ImGui::GetContentRegionAvail().y - footer));
  if (ImGui::BeginChild("health_issues", ImVec2(0, height))) {
    if (issues.is_array()) {
      int index = 0;
      for (const Json& issue : issues) {
        ImGui::PushID(index++);
        // The group turns the whole entry into one item, so the item rectangle read after EndGroup
        // spans all its lines and the border fits text of any wrapped height.
        ImGui::BeginGroup();
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::Indent(6);
        ImGui::TextUnformatted(health_issue_title(issue).c_str());
        ImGui::TextWrapped("%s", text_of(key_of(issue, "message")).c_str());
        if (key_of(issue, "path").is_string()) ImGui::TextWrapped("%s", text_of(key_of(issue, "path")).c_str());
        ImGui::Unindent(6);
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::EndGroup();
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(ImGuiCol_Border), 4.0F);
        ImGui::PopID();
      }
    }
  }
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::TextWrapped("%s",
                     std::string(i18n::tr("Checks loaded media only, not files on disk, signal levels, plugins or routing."))
                         .c_str());
}

void system_usage(const AppCore& core, double frame_ms, widgets::Kit& /*kit*/) {
  // A NaN or infinite frame time is replaced by that of 60 frames per second, shown as 16.7 ms.
  const double frame = std::isfinite(frame_ms) ? frame_ms : 1000.0 / 60.0;
  ImGui::TextUnformatted(status_window_text("UI frame time: %N ms", fmt::format("{:.1f}", frame)).c_str());
  std::string audio(i18n::tr("no engine"));
  // Without a player there is no device to ask, and the line keeps the "no engine" text.
  if (core.player) {
    const auto device = core.player->device();
    audio = fmt::format("{} @ {} Hz", device.name, device.rate);
  }
  ImGui::TextUnformatted(status_window_text("Audio: %N", audio).c_str());
  const auto& session = core.engine.session();
  ImGui::TextUnformatted(status_window_text("Active plugin instances: %N", std::to_string(plugin_instances(session))).c_str());
  ImGui::TextUnformatted(status_window_text("Tracks: %N", std::to_string(session.tracks.size())).c_str());
  ImGui::TextUnformatted(status_window_text("Undo steps: %N", std::to_string(core.engine.undo_list().size())).c_str());
}

void task_manager(AppCore& /*app*/, widgets::Kit& /*kit*/) {
  // Exports run to completion inside their command, so no export is ever
  // running while a frame is drawn.
  ImGui::TextUnformatted(std::string(i18n::tr("No background tasks are running.")).c_str());
  weak_text(i18n::tr("Renders and offline processes run to completion before returning."));
}

}  // namespace davud_ui::panels::windows
