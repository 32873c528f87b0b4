#include "davud/ui/guard/watch.h"

#include <algorithm>
#include <utility>

#include "davud/clap_host/registry.h"
#include "davud/guard_words/playing.h"
#include "davud/guard_words/set_aside.h"
#include "davud/mix/instances.h"
#include "davud/model/session.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/ui/app/player.h"
#include "davud/ui/app_core.h"
#include "davud/ui/guard/host.h"
#include "davud/ui/guard/names.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/window.h"

namespace davud_ui::guard {

namespace {

namespace words = davud_guard_words;

// Plug-ins set aside this close together are told as one report: the
// Guardian sets them aside twice a second, and the window looks as often.
constexpr double kToldTogetherSeconds = 1.0;

// The first track that holds plug-in `id`; empty for none.
std::string track_of(const davud_model::session::Session& session, std::string_view id) {
  for (const auto& track : session.tracks) {
    const bool inserted = std::ranges::any_of(track.mixer.inserts, [&](const auto& insert) {
      return insert && insert->plugin == id;
    });
    if (inserted || (track.instrument && track.instrument->plugin == id)) return track.name;
  }
  return {};
}

// What the set-aside list recorded for `id`; empty texts when none.
davud_plugin_guard::BlockedPlugin recorded(const Host& host, std::string_view id) {
  if (!host.guardian) return {};
  for (auto& blocked : host.guardian->blocked()) {
    if (blocked.id == id) return blocked;
  }
  return {};
}

std::string watched_name(const Host& host, std::string_view id) {
  return listed_name(host.guardian.get(), host.vst3_names, id);
}

// Notes the track each hosted plug-in of the session is on, and tells the
// Guardian the name of one it set aside before it knew it (it failed as it
// was made), once a scan lists it, so that what it says later names it.
void note_tracks(AppCore& core, const Host& host) {
  for (const auto& track : core.engine.session().tracks) {
    const auto note = [&](const std::string& id) {
      if (!davud_mix::instances::is_third_party(id)) return;
      auto& seen = host.seen_on[id];
      if (seen != track.name) seen = track.name;
      if (!host.guardian->is_blocked(id)) return;
      if (const std::string name = watched_name(host, id); name != id) (void)host.guardian->process_name(id, nullptr, name);
    };
    for (const auto& insert : track.mixer.inserts) {
      if (insert) note(insert->plugin);
    }
    if (track.instrument) note(track.instrument->plugin);
  }
}

std::string found_report(const Host& host, const std::vector<std::pair<std::string, std::string>>& found) {
  const std::string& id = found.front().first;
  std::string text = words::found_text(watched_name(host, id), found.size(), recorded(host, id).track, i18n::tr);
  // The step it was in, so the user knows what it did.
  if (found.size() == 1) text.append(" ").append(i18n::tr(found.front().second)).append(".");
  return text;
}

// Names the plug-in of the start's report once the scan lists it, where the
// status still begins with that report.
void name_found_again(AppCore& core, const Host& host) {
  if (host.found_unnamed.empty()) return;
  const std::string& id = host.found_unnamed.front().first;
  if (watched_name(host, id) == id) return;
  const std::string said = std::exchange(host.found_said, {});
  const auto found = std::exchange(host.found_unnamed, {});
  if (!core.status.starts_with(said)) return;
  core.status = found_report(host, found) + core.status.substr(said.size());
}

// As a project opens, a hosted insert or instrument of it that is set aside
// is silent: the first one is told with its track and the reason, once for
// each project opened.
void tell_set_aside_at_open(AppCore& core, const Host& host) {
  const auto& path = core.engine.path();
  if (path == host.told_open) return;
  host.told_open = path;
  if (!path) return;
  for (const auto& track : core.engine.session().tracks) {
    const auto told = [&](const std::string& id) {
      if (!davud_mix::instances::is_third_party(id) || !host.guardian->is_blocked(id)) return false;
      const auto blocked = recorded(host, id);
      core.status = words::set_aside_text(blocked_name(host.vst3_names, id, blocked.name), track.name, blocked.reason,
                                          i18n::tr);
      return true;
    };
    for (const auto& insert : track.mixer.inserts) {
      if (insert && told(insert->plugin)) return;
    }
    if (track.instrument && told(track.instrument->plugin)) return;
  }
}

// While playing, a plug-in whose processing takes longer than the audio it
// makes holds up every cycle (playback drops out): the first one is named,
// with its track and how far over it is, once while the playback runs.
void tell_overrun(AppCore& core, const Host& host) {
  auto* side = host.instance_side();
  if (side == nullptr || !core.engine.transport().playing) {
    host.told_overrun.clear();
    return;
  }
  const auto over = side->overrun_troubles();
  if (over.empty()) return;
  const auto& first = over.front();
  const auto* track = core.engine.session().track(first.track);
  const std::string track_name = track != nullptr ? track->name : std::string();
  const std::string key = first.plugin + "\n" + track_name;
  if (key == host.told_overrun) return;
  host.told_overrun = key;
  core.status = words::overrun_text(first.plugin, track_name, first.load, i18n::tr);
}

// While playing, the program's memory growing fast with plug-ins running
// runs it out of memory within minutes: the plug-in that played through the
// growth is named with its track and the rate, or every one that did when
// several played (the growth is the whole program's, so which of them grows
// it is not known), once while the playback runs.
void tell_memory_growth(AppCore& core, const Host& host) {
  auto* side = host.instance_side();
  if (side == nullptr || !core.engine.transport().playing) {
    host.told_growth.clear();
    return;
  }
  const auto growing = side->growth_troubles();
  if (growing.empty()) return;
  std::vector<std::string> named;
  for (const auto& trouble : growing) {
    const auto* track = core.engine.session().track(trouble.track);
    named.push_back(words::on_track(trouble.plugin, track != nullptr ? track->name : std::string(), i18n::tr));
  }
  std::string key;
  for (const auto& one : named) key += one + "\n";
  if (key == host.told_growth) return;
  host.told_growth = key;
  core.status = words::memory_growth_text(named, growing.front().growth, i18n::tr);
}

}  // namespace

void guardian_start(AppCore& core, const Host& host, const std::filesystem::path& folder) {
  std::vector<davud_plugin_guard::BlockedPlugin> saved;
  for (const auto& [id, reason] : core.state.guardian_blocked) saved.push_back({id, reason});
  for (auto* side : {host.player.get(), host.held_instances.get()}) {
    if (side != nullptr) side->set_guardian(nullptr);
  }
  host.guardian = std::make_unique<davud_plugin_guard::Guardian>();
  const auto found = host.guardian->start(folder, std::move(saved));
  for (auto* side : {host.player.get(), host.held_instances.get()}) {
    if (side != nullptr) side->set_guardian(host.guardian.get());
  }
  // The engine's probes and offline renders make instances too.
  davud_plugin_guard::set_process_guardian(host.guardian.get());
  // A process call that has not come back in three seconds never will.
  host.guardian->watch_for_hangs(3.0);
  core.state.guardian_blocked.clear();
  for (auto& blocked : host.guardian->blocked()) {
    core.state.guardian_blocked.emplace_back(std::move(blocked.id), std::move(blocked.reason));
  }
  core.state.guardian_revision = host.guardian->revision();
  std::vector<std::pair<std::string, std::string>> report;
  for (const auto& plugin : found) report.emplace_back(plugin.id, plugin.reason);
  guardian_found(core, host, report);
}

void clap_guard_start(AppCore& core, const std::filesystem::path& folder) {
  const auto found = davud_clap_host::registry::recover(folder);
  if (found.empty()) return;
  core.status = words::found_text(bundle_name(found.front()), found.size(), {}, i18n::tr);
  core.state.show_vst3_scan = true;
}

void tell_set_aside_while_listed(AppCore& core, const std::vector<std::pair<std::filesystem::path, std::string>>& kept) {
  // Each bundle the listing set aside, in turn.
  std::string told;
  for (const auto& [bundle, reason] : davud_clap_host::registry::guarded()) {
    if (std::ranges::any_of(kept, [&](const auto& entry) { return entry.first == bundle; })) continue;
    if (!told.empty()) told += ' ';
    told += words::hang_text(bundle_name(bundle), {}, reason, i18n::tr);
  }
  if (told.empty()) return;
  core.status = std::move(told);
  core.state.show_vst3_scan = true;
}

void guardian_found(AppCore& core, const Host& host, const std::vector<std::pair<std::string, std::string>>& found) {
  if (found.empty()) return;
  core.status = found_report(host, found);
  const std::string& id = found.front().first;
  if (watched_name(host, id) == id) {
    host.found_unnamed = found;
    host.found_said = core.status;
  }
  core.state.show_vst3_scan = true;
}

void tell_stuck(AppCore& core, const Host& host, double now) {
  if (!host.guardian) return;
  // Set aside already, by the Guardian's thread or by the call that waited.
  const auto stuck = host.guardian->take_stuck();
  if (stuck.empty()) return;
  // Each plug-in in turn, its own sentence after the one before: several set
  // aside at once (two that overran their buffers in the same cycle) are all
  // named. Those the Guardian hands over at the next look, while the line
  // still says what was just told, are told after it.
  std::string told;
  if (core.status == host.told_stuck && now - host.told_stuck_at <= kToldTogetherSeconds) told = core.status;
  for (const auto& one : stuck) {
    std::string track = track_of(core.engine.session(), one.id);
    if (const auto seen = host.seen_on.find(one.id); track.empty() && seen != host.seen_on.end()) {
      track = seen->second;  // its project was closed as it stopped answering
    }
    if (track.empty()) track = one.track;  // the track it was being put on
    if (!told.empty()) told += ' ';
    told += words::hang_text(blocked_name(host.vst3_names, one.id, one.name), track, one.reason, i18n::tr);
  }
  core.status = told;
  host.told_stuck = std::move(told);
  host.told_stuck_at = now;
  core.state.show_vst3_scan = true;
}

void set_aside_stuck_at_quit(AppCore& core, const Host& host) {
  if (!host.guardian || host.guardian->stuck_at_end().empty()) return;
  core.state.guardian_blocked.clear();
  for (auto& blocked : host.guardian->blocked()) {
    core.state.guardian_blocked.emplace_back(std::move(blocked.id), std::move(blocked.reason));
  }
  core.state.guardian_revision = host.guardian->revision();
}

void watch_processing(AppCore& core, const Host& host, Window& window) {
  if (!host.guardian) return;
  if (core.player && core.engine.transport().playing) window.request_repaint_after(0.5);
  const double now = window.input_time();
  if (now < host.next_look) return;
  host.next_look = now + 0.5;
  name_found_again(core, host);
  tell_set_aside_at_open(core, host);
  // What was just told of the project's plug-in says more than its reason;
  // told after, it stands.
  tell_stuck(core, host, now);
  tell_overrun(core, host);
  tell_memory_growth(core, host);
  note_tracks(core, host);
}

}  // namespace davud_ui::guard
