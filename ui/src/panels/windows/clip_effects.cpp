// The Clip Chain window.

#include "davud/ui/panels/windows/clip_effects.h"

#include <array>
#include <cmath>
#include <cfloat>
#include <limits>
#include <variant>

#include <imgui.h>

#include "davud/dsp/registry.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::windows {

namespace {

using Json = nlohmann::ordered_json;

// One column of the window: the heading, the registry id whose parameters become sliders, and the
// text put before each parameter id to form its key.
struct Section {
  const char* title;
  const char* processor;
  const char* prefix;
};
constexpr std::array<Section, 2> kSections = {{{"EQ", "eq_7band", "eq."}, {"Dynamics", "compressor", "comp."}}};

// The end of a clip, held at the largest value when the sum would not fit, since signed overflow
// is undefined. A start 5 below the maximum with length 10 gives the maximum.
std::int64_t saturating_end(std::int64_t start, std::int64_t length) {
  if (length > 0 && start > std::numeric_limits<std::int64_t>::max() - length) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return start + length;
}

// A missing key is normal and means the value was never set, so the fallback is shown without
// being stored.
float stored_or(const davud_model::session::Session& session, const std::string& key, float fallback) {
  const auto found = session.edit.values.find(key);
  return found == session.edit.values.end() ? fallback : static_cast<float>(found->second);
}

// JSON has no infinity or NaN, so those are sent as null.
Json number(float value) { return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr); }

// A slider over a stored number; a change runs clip.effects_set folded by its key.
void chain_slider(AppCore& core, widgets::Kit& kit, std::uint64_t clip, const std::string& key,
                  const std::string& label, float min, float max, float current) {
  float value = current;
  ImGui::SliderFloat((label + "##" + key).c_str(), &value, min, max, "%.3g");
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Slider, label, {lo.x, lo.y, hi.x, hi.y},
                    std::to_string(value));
  // An unmoved slider ends here, so idle frames run no command. After a move the value goes out
  // under its short key, such as "gain", and the slider follows it once the session is read again
  // next frame.
  if (std::fabs(value - current) <= FLT_EPSILON) return;
  (void)core.engine.execute_merged("clip.effects_set",
                                   Json{{"clips", Json::array({clip})}, {"params", Json{{key, number(value)}}}},
                                   "cfx:" + std::to_string(clip) + ":" + key);
}

}  // namespace

// Clip 7 with "gain" gives "clip_fx.7.gain". Reads from the session use this full key, while
// chain_slider sends the clip and the short key separately.
std::string chain_value_key(davud_model::ClipId clip, std::string_view key) {
  return "clip_fx." + std::to_string(clip.value) + "." + std::string(key);
}

// The first selected clip wins, whatever its content. Otherwise the selected tracks are searched
// in session order for the first audio clip under the playhead. Without either the window shows a
// hint and no controls.
std::optional<davud_model::ClipId> chain_target(const davud_model::session::Session& session) {
  if (!session.edit.selected_clips.empty()) return session.edit.selected_clips.front();
  const std::int64_t playhead = session.edit.playhead;
  for (const auto& track : session.tracks) {
    if (std::ranges::find(session.edit.selected_tracks, track.id) == session.edit.selected_tracks.end()) continue;
    // The active index may lie past the end, as on a track with no clipsets, and such a track is
    // skipped.
    if (track.active_clipset >= track.clipsets.size()) continue;
    for (const auto& clip : track.clipsets[track.active_clipset].clips) {
      if (!std::holds_alternative<davud_model::clip::AudioContent>(clip.content)) continue;
      // The end is exclusive: a clip at 100 with length 50 covers 100 to 149, so at 150 a clip
      // starting there is chosen instead.
      if (clip.start <= playhead && playhead < saturating_end(clip.start, clip.length)) {
        return clip.id;
      }
    }
  }
  return std::nullopt;
}

void clip_effects(AppCore& core, widgets::Kit& kit) {
  // Held for the frame: a command below may replace the engine's copy.
  const davud_engine::Snapshot held = core.engine.snapshot();
  const auto& session = *held;
  const auto target = chain_target(session);
  if (!target) {
    ImGui::TextUnformatted(std::string(i18n::tr("Select an audio clip.")).c_str());
    return;
  }
  const std::uint64_t clip = target->value;
  // The lookup can come back empty, in which case the name is left blank and the controls are
  // still drawn.
  const auto found = session.find_clip(*target);
  const std::string name = found && found->clip ? found->clip->name : std::string();
  const bool bypassed = session.edit.flag("clip_fx.bypass." + std::to_string(clip));
  const Json clips{{"clips", Json::array({clip})}};
  ImGui::TextUnformatted(name.c_str());
  ImGui::SameLine();
  const std::string bypass = std::string(i18n::tr("Bypass"));
  // Sized to its text, because a Selectable otherwise fills the row and leaves no space for Render
  // and Clear beside it.
  if (ImGui::Selectable(bypass.c_str(), bypassed, 0, ImGui::CalcTextSize(bypass.c_str()))) {
    (void)core.run("clip.effects_bypass", clips);
  }
  ImGui::SameLine();
  // The snapshot does not change during the frame, so the sliders below still show the values from
  // before a Render or Clear click until the next frame.
  if (ImGui::Button(std::string(i18n::tr("Render")).c_str())) (void)core.run("clip.effects_render", clips);
  ImGui::SameLine();
  if (ImGui::Button(std::string(i18n::tr("Clear")).c_str())) (void)core.run("edit.clear_clip_effects", clips);

  if (ImGui::BeginChild("clip_chain_rows")) {
    if (ImGui::BeginTable("clip_chain_sections", 2)) {
      for (const Section& section : kSections) {
        ImGui::TableNextColumn();
        ImGui::PushID(section.prefix);
        ImGui::TextUnformatted(section.title);
        // An id the registry does not know leaves the column with its heading alone.
        if (const davud_dsp::PluginInfo* info = davud_dsp::plugin_info(section.processor)) {
          for (const auto& param : info->params) {
            const std::string key = std::string(section.prefix) + param.id;
            // The stored value wins, and the processor's own default fills in for a parameter not
            // yet set on this clip.
            const float current = stored_or(session, chain_value_key(*target, key), param.default_value);
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5F);
            chain_slider(core, kit, clip, key, param.name, param.min, param.max, current);
          }
        }
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    // Gain belongs to no section, so its key has no prefix, and its default of 0 dB is given here
    // and not by the registry.
    const float gain = stored_or(session, chain_value_key(*target, "gain"), 0.0F);
    chain_slider(core, kit, clip, "gain", "Clip effects gain (dB)", -36.0F, 24.0F, gain);
  }
  ImGui::EndChild();
}

}  // namespace davud_ui::panels::windows
