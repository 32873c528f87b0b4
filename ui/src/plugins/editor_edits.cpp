/*
 * Carries plug-in editor activity into the session and keeps the open editors' preset bars
 * current. apply_editor_edits() turns parameter edits into merged commands and stores plug-in
 * states, with editor_changes() deciding which states are ready to capture. service_editor_bars()
 * finishes picked preset files, opens requested editors, then refreshes the bars and runs what was
 * clicked in them. The caller keeps the lists of waiting states, windows and offers between calls.
 */
#include "davud/ui/plugins/editor_edits.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/guard_words/fill.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/editor_opening.h"

namespace davud_ui::app::plugins {

namespace {

bool contains(const std::vector<SlotKey>& list, const SlotKey& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// The pointer reaches into the session's own track list, so do not hold it across a command that
// changes the session.
const davud_model::track::Track* find_track(const davud_engine::Session& session, davud_model::TrackId id) {
  for (const auto& track : session.tracks) {
    if (track.id == id) return &track;
  }
  return nullptr;
}

}  // namespace

// editor_states carries the slots that still need a capture from one call to the next. A slot that
// changed in this call while its editor is open keeps waiting, so a long drag is not captured on
// each call. Changes in calls 1 and 2 and none in call 3 give a single capture, in call 3. A
// closed editor ends the wait at once.
std::vector<EditorHost::Captured> editor_changes(std::vector<SlotKey>& editor_states,
                                                 const std::vector<EditorHost::Edit>& edits,
                                                 const std::vector<SlotKey>& changed,
                                                 const std::function<bool(const SlotKey&)>& is_open,
                                                 const std::function<std::vector<EditorHost::Captured>(
                                                     const std::vector<SlotKey>&)>& capture) {
  std::vector<SlotKey> due;
  for (const auto& edit : edits) {
    if (edit.slot == preset_bar::kInstrumentSlot) due.push_back({edit.track, edit.slot});
  }
  due.insert(due.end(), changed.begin(), changed.end());
  for (const auto& key : due) {
    // The same slot can come from several edits and from changed as well; a second entry would
    // capture it twice.
    if (!contains(editor_states, key)) editor_states.push_back(key);
  }
  std::vector<SlotKey> waiting;
  std::vector<SlotKey> now;
  for (const auto& key : editor_states) {
    if (contains(due, key) && is_open(key)) {
      waiting.push_back(key);
    } else {
      now.push_back(key);
    }
  }
  editor_states = std::move(waiting);
  if (now.empty()) return {};
  return capture(now);
}

std::optional<std::string> failed_plugin_status(const davud_engine::Session& session, davud_model::TrackId track,
                                                std::size_t slot, davud_mix::SlotFailure failure) {
  const auto* found = find_track(session, track);
  if (found == nullptr) return std::nullopt;
  const auto insert = preset_bar::slot_insert(session.tracks, track, slot);
  if (!insert) return std::nullopt;
  // The names are filled in after translation, so the text looked up stays fixed and the names
  // themselves are not translated.
  const std::string_view text =
      failure == davud_mix::SlotFailure::Threw
          ? i18n::tr("%N on %T stopped with an error while processing audio, so it is bypassed until playback stops "
                     "or starts again.")
          : i18n::tr("%N on %T put out invalid audio, so it is bypassed until playback stops or starts again.");
  const std::string name = preset_bar::plugin_name(insert->plugin);
  return davud_guard_words::fill(text, {{"%N", name}, {"%T", found->name}});
}

// Track 3, slot 0 and parameter gain give "param:3:0:gain". Repeated edits of one parameter share
// a key, while another parameter or slot gets its own.
std::string param_merge_key(davud_model::TrackId track, std::size_t slot, std::string_view param) {
  return fmt::format("param:{}:{}:{}", track.value, slot, param);
}

void apply_editor_edits(davud_engine::Engine& engine, EditorHost* host, std::vector<SlotKey>& editor_states,
                        const std::function<void(const EditorHost::Edit&)>& touch,
                        const std::function<void(const std::vector<EditorHost::Captured>&)>& store) {
  // Nothing can be captured without a host, so the waiting slots are dropped here and not carried
  // over to a later one.
  if (host == nullptr) {
    editor_states.clear();
    return;
  }
  const auto edits = host->idle();
  const auto changed = host->changed_states();
  const auto captured = editor_changes(
      editor_states, edits, changed, [&](const SlotKey& key) { return host->editor_open(key.track, key.slot); },
      [&](const std::vector<SlotKey>& keys) { return host->capture_states_of(keys); });
  for (const auto& edit : edits) {
    // An instrument's edits reach the session only as its captured state.
    if (edit.slot != preset_bar::kInstrumentSlot) {
      nlohmann::ordered_json params{{"track", edit.track.value}, {"slot", edit.slot}, {"param", edit.param}};
      // JSON has no number for infinity or NaN, so such a value is sent as null.
      params["value"] = std::isfinite(edit.value) ? nlohmann::ordered_json(static_cast<double>(edit.value))
                                                  : nlohmann::ordered_json();
      (void)engine.execute_merged("mix.insert_param", params, param_merge_key(edit.track, edit.slot, edit.param));
    }
    // Instrument edits are reported here too, although they ran no command above.
    if (touch) touch(edit);
  }
  if (!captured.empty() && store) store(captured);
}

void service_editor_bars(preset_bar::BarContext& context, std::optional<SlotKey>& pending_request,
                         std::vector<WindowKey>& plugin_windows, std::vector<WindowKey>& apply_offers) {
  // Picked files are handled first, so the bars built further down already show the saved or
  // loaded preset.
  preset_bar::PresetBar(context).take_picked_files();
  const auto& session = context.engine.session();
  // Taking the request out of its holder means it is tried once, even when the slot is empty or
  // the editor refuses to open.
  if (const auto request = std::exchange(pending_request, std::nullopt)) {
    if (const auto insert = preset_bar::slot_insert(session.tracks, request->track, request->slot)) {
      bool opened = false;
      if (preset_bar::is_hosted(insert->plugin) && context.host != nullptr &&
          context.host->has_editor(request->track, request->slot)) {
        if (auto open = context.host->open_editor(request->track, request->slot)) {
          opened = true;
        } else {
          context.status = editor_opening::refused_text(preset_bar::plugin_name(insert->plugin), open.error());
        }
      }
      const WindowKey window{request->track.value, static_cast<std::uint64_t>(request->slot)};
      // The app's own plug-in window is the fallback when there is no host, no editor or a
      // refusal. A window already listed is not added again.
      if (!opened && std::find(plugin_windows.begin(), plugin_windows.end(), window) == plugin_windows.end()) {
        plugin_windows.push_back(window);
      }
    }
  }
  // An offer is a track and slot pair, so it outlives the insert it was made for; it goes once the
  // track, the slot or its insert is gone.
  std::erase_if(apply_offers, [&](const WindowKey& offer) {
    const auto* track = find_track(session, davud_model::TrackId{offer.first});
    return track == nullptr || offer.second >= track->mixer.inserts.size() || !track->mixer.inserts[offer.second];
  });
  context.apply_offers = apply_offers;
  auto* host = context.host;
  if (host == nullptr) return;
  // apply_snapshot() lists an editor here when it had to replace the running instance. Reloads
  // from picked files reopen in this same call, those from bar clicks in the next one.
  for (const auto& key : std::exchange(context.presets.reopen, {})) {
    if (host->has_editor(key.track, key.slot)) (void)host->open_editor(key.track, key.slot);
  }
  std::vector<SlotKey> open;
  for (const auto& track : session.tracks) {
    for (std::size_t slot = 0; slot < track.mixer.inserts.size(); ++slot) {
      const auto& insert = track.mixer.inserts[slot];
      if (insert && preset_bar::is_hosted(insert->plugin)) open.push_back({track.id, slot});
    }
    if (track.instrument && preset_bar::is_hosted(track.instrument->plugin)) {
      open.push_back({track.id, preset_bar::kInstrumentSlot});
    }
  }
  std::erase_if(open, [&](const SlotKey& key) { return !host->editor_open(key.track, key.slot); });
  preset_bar::PresetBar bar(context);
  // Clicks are gathered first and run after the loop, because an action can change the session
  // while bars are still being built from it.
  std::vector<std::pair<SlotKey, davud_dsp::BarAction>> clicked;
  for (const auto& key : open) {
    const auto content = bar.editor_bar(key.track, key.slot);
    if (!content) continue;
    host->editor_bar(key.track, key.slot, *content);
    for (auto& action : host->take_editor_bar_actions(key.track, key.slot)) clicked.emplace_back(key, action);
  }
  for (const auto& [key, action] : clicked) bar.bar_action(key.track, key.slot, action);
}

}  // namespace davud_ui::app::plugins
