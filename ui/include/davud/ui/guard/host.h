#pragma once
// What the Zavodu Redovavi's watch uses of the application besides its
// core: the Guardian with what its watch keeps between looks, the sides that
// hold the hosted instances, and the names the VST3 scan's list gives. The
// frame fills it over the application.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace davud_plugin_guard {
class Guardian;
}  // namespace davud_plugin_guard

namespace davud_ui {
class AudioSide;
}  // namespace davud_ui

namespace davud_ui::guard {

// The class name the VST3 scan's list gives a plug-in id; none when it lists none.
using Vst3Names = std::function<std::optional<std::string>(std::string_view id)>;

struct Host {
  // None until it started.
  std::unique_ptr<davud_plugin_guard::Guardian>& guardian;
  // The player, and the holder of the hosted instances without an audio
  // device; each may be none.
  std::unique_ptr<AudioSide>& player;
  std::unique_ptr<AudioSide>& held_instances;
  Vst3Names vst3_names;
  // Input time of the next look for a stuck plug-in.
  double& next_look;
  // The plug-ins set aside at this start while the first is known by its id
  // alone, and the status text that named them.
  std::vector<std::pair<std::string, std::string>>& found_unnamed;
  std::string& found_said;
  // The track each hosted plug-in was last seen on.
  std::map<std::string, std::string, std::less<>>& seen_on;
  // The project whose set-aside plug-ins were last told as it opened.
  std::optional<std::string>& told_open;
  // The plug-in told as too slow for the audio cycle while this playback runs.
  std::string& told_overrun;
  // The status text that last told plug-ins found stuck (or misbehaving),
  // and the input time it was told at.
  std::string& told_stuck;
  double& told_stuck_at;
  // The plug-ins told as playing while the memory grew fast, in this playback.
  std::string& told_growth;

  // The side that holds the session's hosted instances: the player, else the holder; none without either.
  AudioSide* instance_side() const { return player ? player.get() : held_instances.get(); }
};

}  // namespace davud_ui::guard
