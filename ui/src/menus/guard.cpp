/*
 * Carries the news of plug-ins set aside from the Guardian and the bundle scans to the status
 * line, and draws the panel that lists them. guardian_start and clap_guard_start report what
 * closed the program the last time; after that, watch_processing looks at most twice a second and
 * lets its helpers write core.status, where a later message replaces an earlier one. `host`
 * remembers what has been told, so a message is not repeated at each look. plugin_guard draws the
 * rows, whose buttons release a plug-in again.
 */
#include "davud/ui/menus/guard.h"

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/mix/instances.h"
#include "davud/mix/throw_reasons.h"
#include "davud/model/session.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/ui/app/player.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/form/form.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/menus/host.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/menus/vst3_window.h"
#include "davud/ui/window.h"

namespace davud_ui::menus {

namespace {

// The search goes on behind the inserted text, so a replacement that holds the mark itself is not
// replaced again and the loop ends. `mark` must not be empty, as an empty one would be found
// without end.
std::string replace_all(std::string text, std::string_view mark, std::string_view with) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
    text.replace(at, mark.size(), with);
  }
  return text;
}

ImU32 token(theme::Token which) { return theme::Tokens::current()[which]; }

void small_label(std::string_view text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushFont(nullptr, 10.5F);
  // The length is passed along because a string_view need not end in a null; the fixed format
  // keeps percent signs in the text from being read as format marks.
  ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
  ImGui::PopFont();
  ImGui::PopStyleColor();
}

// One line of the list. `kind` decides who is asked to release `key`: the Guardian takes a plug-in
// id, the two scans take a bundle path.
struct GuardRow {
  enum class Kind : std::uint8_t { Blocked, Vst3Bundle, ClapBundle };
  std::string name;
  std::string reason;
  std::string key;  // the plug-in id or the bundle path
  Kind kind = Kind::Blocked;  // the Guardian's; a bundle the VST3 scan guarded; a CLAP bundle set aside
};

void draw_row(AppCore& core, const Host& host, const GuardRow& row, std::size_t index) {
  // The index keeps the widgets of two rows with the same name apart.
  ImGui::PushID(static_cast<int>(index));
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, token(theme::Token::text));
  ImGui::TextUnformatted(row.name.c_str());
  ImGui::PopStyleColor();
  small_label(row.reason, token(theme::Token::text_dim));
  ImGui::EndGroup();
  const std::string button = std::string(i18n::tr("Allow Again"));
  const float width = ImGui::CalcTextSize(button.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F;
  // Right-aligns the button: the right edge less its width, held at 0 when the window is too
  // narrow.
  ImGui::SameLine(std::max((ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x) - width, 0.0F));
  // The accessible name says which plug-in the button is for.
  const std::string label = button + "##Allow Again: " + row.name;
  const bool pressed = ImGui::Button(label.c_str());
  note_button(host.menus, "Allow Again: " + row.name);
  if (pressed) {
    switch (row.kind) {
      case GuardRow::Kind::Blocked:
        if (host.guardian) host.guardian->release(row.key);
        // There may be no instance side; then only the Guardian's list changes.
        if (auto* side = host.instance_side()) side->remake_instances();
        break;
      case GuardRow::Kind::Vst3Bundle: scanner(host.menus).release_guarded(row.key); break;
      case GuardRow::Kind::ClapBundle: davud_clap_host::registry::release_guarded(row.key); break;
    }
    // Said of the plug-in released, in place of whatever the list's own scan said.
    core.status = replace_all(std::string(i18n::tr("%N is allowed again.")), "%N", row.name);
  }
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", row.kind == GuardRow::Kind::Blocked ? i18n::tr("It is loaded again the next time a project asks for it").data()
                                        : i18n::tr("The next scan looks into it again").data());
  }
  ImGui::PopID();
}

// The first track that holds plug-in `id`; empty for none.
std::string track_of(const davud_model::session::Session& session, std::string_view id) {
  // Tracks are looked through in session order, inserts before the instrument; insert slots may be
  // empty.
  for (const auto& track : session.tracks) {
    const bool inserted = std::ranges::any_of(track.mixer.inserts, [&](const auto& insert) {
      return insert && insert->plugin == id;
    });
    if (inserted || (track.instrument && track.instrument->plugin == id)) return track.name;
  }
  return {};
}

// Declared early because note_tracks needs it, while its body needs blocked_name, defined further
// down.
std::string listed_name(const Host& host, std::string_view id);

// Notes the track each hosted plug-in of the session is on, and tells the
// Guardian the name of one it set aside before it knew it (it failed as it
// was made), once a scan lists it, so that what it says later names it.
void note_tracks(AppCore& core, const Host& host) {
  for (const auto& track : core.engine.session().tracks) {
    const auto note = [&](const std::string& id) {
      if (!davud_mix::instances::is_third_party(id)) return;
      // Outlasts the project: tell_stuck takes the track from here when the session no longer
      // holds the plug-in. A plug-in on several tracks ends up with the last one.
      auto& seen = host.guard_seen_on[id];
      if (seen != track.name) seen = track.name;
      if (!host.guardian->is_blocked(id)) return;
      // listed_name falls back to the id itself, so a name equal to the id means that nothing
      // knows a better one yet.
      if (const std::string name = listed_name(host, id); name != id) (void)host.guardian->process_name(id, nullptr, name);
    };
    for (const auto& insert : track.mixer.inserts) {
      if (insert) note(insert->plugin);
    }
    if (track.instrument) note(track.instrument->plugin);
  }
}

}  // namespace

// Returns the first name found among the built-in plug-ins, the VST3 scanner's classes, the cached
// CLAP list and the recorded name, and else the id. Callers rely on that last step: a result equal
// to the id tells them that the plug-in is still unnamed.
std::string blocked_name(Vst3Scanner& registry, std::string_view id, std::string_view recorded) {
  if (const auto* info = davud_dsp::plugin_info(id)) return info->name;
  if (auto name = registry.class_name(id)) return *name;
  // The CLAP plug-ins the launch listed, as listed: nothing is opened again.
  if (id.starts_with("clap:")) {
    if (const auto listed = davud_clap_host::registry::cached()) {
      for (const auto& plugin : *listed) {
        if (plugin.id == id && !plugin.name.empty()) return plugin.name;
      }
    }
  }
  // As the start that set it aside knew it (no scan lists it now).
  if (!recorded.empty()) return std::string(recorded);
  // A hosted plug-in of another kind is named by its id: asking its host for a
  // description would load the very plug-in that was set aside.
  return std::string(id);
}

std::string bundle_name(const std::filesystem::path& bundle) {
  const std::string file = bundle.filename().string();
  // Only the last extension is cut: "Verb.2.clap" gives "Verb.2", while ".clap" and "Verb" stay
  // whole.
  const auto dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return file;
  return file.substr(0, dot);
}

// Words the start's report for one plug-in with a track, one without, or several. With three
// found, %N is the first and %K is 2; the track is left out then.
std::string found_text(std::string_view first_name, std::size_t count, std::string_view track) {
  if (count == 0) return {};
  if (count == 1 && !track.empty()) {
    std::string text(i18n::tr("Zavodu Redovavi: %N on %T closed DAVUD the last time and is set aside. Your projects "
                              "open without it."));
    return replace_all(replace_all(std::move(text), "%T", track), "%N", first_name);
  }
  if (count == 1) {
    return replace_all(std::string(i18n::tr("Zavodu Redovavi: %N closed DAVUD the last time and is set aside. Your "
                                            "projects open without it.")),
                       "%N", first_name);
  }
  std::string text(i18n::tr("Zavodu Redovavi: %N and %K more closed DAVUD the last time and are set aside. Your "
                            "projects open without them."));
  text = replace_all(std::move(text), "%N", first_name);
  return replace_all(std::move(text), "%K", std::to_string(count - 1));
}

// Hands the saved list to the Guardian, then rebuilds it from what the Guardian holds, since the
// start may have added plug-ins. start_guardian has to leave host.guardian set, as it is used
// unchecked right after.
void guardian_start(AppCore& core, const Host& host, const std::filesystem::path& folder) {
  std::vector<davud_plugin_guard::BlockedPlugin> saved;
  for (const auto& [id, reason] : core.state.guardian_blocked) saved.push_back({id, reason});
  const auto found = host.start_guardian(folder, std::move(saved));
  core.state.guardian_blocked.clear();
  for (auto& blocked : host.guardian->blocked()) {
    core.state.guardian_blocked.emplace_back(std::move(blocked.id), std::move(blocked.reason));
  }
  // Taken together with the list, so the saved revision belongs to the saved entries.
  core.state.guardian_revision = host.guardian->revision();
  std::vector<std::pair<std::string, std::string>> report;
  for (const auto& plugin : found) report.emplace_back(plugin.id, plugin.reason);
  guardian_found(core, host, report);
}

// Several bundles may be recovered, but just the first is named and the rest are counted; no track
// is given for a bundle.
void clap_guard_start(AppCore& core, const std::filesystem::path& folder) {
  const auto found = davud_clap_host::registry::recover(folder);
  if (found.empty()) return;
  core.status = found_text(bundle_name(found.front()), found.size());
  core.state.show_vst3_scan = true;
}

// `kept` is compared by bundle path alone, so a bundle already in it stays untold even if its
// reason has changed. The first one not in it is told, and the loop ends there.
void tell_set_aside_while_listed(AppCore& core, const std::vector<std::pair<std::filesystem::path, std::string>>& kept) {
  for (const auto& [bundle, reason] : davud_clap_host::registry::guarded()) {
    if (std::ranges::any_of(kept, [&](const auto& entry) { return entry.first == bundle; })) continue;
    core.status = hang_text(bundle_name(bundle), {}, reason);
    core.state.show_vst3_scan = true;
    return;
  }
}

namespace {

// What the set-aside list recorded for `id`; empty texts when none.
davud_plugin_guard::BlockedPlugin recorded(const Host& host, std::string_view id) {
  // Without a Guardian, or with the id not in its list, the record is empty, and so are the name
  // and track taken from it.
  if (!host.guardian) return {};
  for (auto& blocked : host.guardian->blocked()) {
    if (blocked.id == id) return blocked;
  }
  return {};
}

std::string recorded_name(const Host& host, std::string_view id) { return recorded(host, id).name; }

std::string listed_name(const Host& host, std::string_view id) {
  return blocked_name(scanner(host.menus), id, recorded_name(host, id));
}

// `found` must not be empty, as its first entry is read unchecked; guardian_found and
// name_found_again make sure of that.
std::string found_report(const Host& host, const std::vector<std::pair<std::string, std::string>>& found) {
  const std::string& id = found.front().first;
  std::string text = found_text(listed_name(host, id), found.size(), recorded(host, id).track);
  // The step it was in, so the user knows what it did.
  if (found.size() == 1) text.append(" ").append(i18n::tr(found.front().second)).append(".");
  return text;
}

// Names the plug-in of the start's report once the scan lists it, where the
// status still begins with that report.
void name_found_again(AppCore& core, const Host& host) {
  if (host.guard_found_unnamed.empty()) return;
  const std::string& id = host.guard_found_unnamed.front().first;
  // Still unnamed: nothing is cleared, so the next look tries again.
  if (listed_name(host, id) == id) return;
  // Both notes are cleared before the status is checked, so the exchange is tried once and a
  // status that has moved on is left alone.
  const std::string said = std::exchange(host.guard_found_said, {});
  const auto found = std::exchange(host.guard_found_unnamed, {});
  if (!core.status.starts_with(said)) return;
  // Only the report in front is exchanged; text added behind it stays.
  core.status = found_report(host, found) + core.status.substr(said.size());
}

}  // namespace

void guardian_found(AppCore& core, const Host& host, const std::vector<std::pair<std::string, std::string>>& found) {
  if (found.empty()) return;
  core.status = found_report(host, found);
  const std::string& id = found.front().first;
  // No source names the plug-in yet, so the report and its wording are kept for name_found_again.
  if (listed_name(host, id) == id) {
    host.guard_found_unnamed = found;
    host.guard_found_said = core.status;
  }
  core.state.show_vst3_scan = true;
}

namespace {

// What the user is told for a call that stopped answering, by what it was
// doing: without a track, and on a track.
struct HangTexts {
  std::string_view reason;
  std::string_view alone;
  std::string_view on_track;
};

std::span<const HangTexts> hang_texts() {
  using namespace davud_plugin_guard;
  // Looked up by reason; the row of kHangReason has to stay last, because hang_text falls back to
  // the last row.
  static const HangTexts texts[] = {
      {kSaveHangReason,
       "%N stopped answering while it was saving its state and is set aside: the project keeps the state stored "
       "before. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was saving its state and is set aside: the project keeps the state "
       "stored before. Save your work and restart DAVUD."},
      {kStartHangReason,
       "%N stopped answering while it was starting to process audio and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was starting to process audio and is set aside. Save your work and "
       "restart DAVUD."},
      {kTeardownHangReason,
       "%N stopped answering while it was shutting down and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was shutting down and is set aside. Save your work and restart DAVUD."},
      {kOverrunReason,
       "%N wrote past the end of its audio buffers and is set aside: it is bypassed from now on. Save your work and "
       "restart DAVUD.",
       "%N on %T wrote past the end of its audio buffers and is set aside: it is bypassed from now on. Save your work "
       "and restart DAVUD."},
      {kDescriptorsReason,
       "%N tried to close DAVUD's own files and connections and is set aside: DAVUD kept them open, and the plug-in "
       "is bypassed from now on.",
       "%N on %T tried to close DAVUD's own files and connections and is set aside: DAVUD kept them open, and the "
       "plug-in is bypassed from now on."},
      {kEndReason,
       "%N tried to end DAVUD from a thread of its own and is set aside: DAVUD went on, and the plug-in is bypassed "
       "from now on.",
       "%N on %T tried to end DAVUD from a thread of its own and is set aside: DAVUD went on, and the plug-in is "
       "bypassed from now on."},
      {kLimitsReason,
       "%N tried to lower DAVUD's resource limits and is set aside: DAVUD kept its own, and the plug-in is bypassed "
       "from now on.",
       "%N on %T tried to lower DAVUD's resource limits and is set aside: DAVUD kept its own, and the plug-in is "
       "bypassed from now on."},
      {kMemoryReason,
       "%N made DAVUD's memory grow until it would run out and is set aside: it is bypassed from now on. Save your "
       "work and restart DAVUD.",
       "%N on %T made DAVUD's memory grow until it would run out and is set aside: it is bypassed from now on. Save "
       "your work and restart DAVUD."},
      {kLoadHangReason,
       "%N stopped answering while it was being loaded and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was being loaded and is set aside. Save your work and restart DAVUD."},
      {kStateLoadHangReason,
       "%N stopped answering while it was loading its state and is set aside: the project keeps its stored state. "
       "Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was loading its state and is set aside: the project keeps its stored "
       "state. Save your work and restart DAVUD."},
      {kEditorHangReason,
       "%N stopped answering while it was opening its window and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was opening its window and is set aside. Save your work and restart "
       "DAVUD."},
      {kHangReason,
       "%N stopped answering while it was processing audio and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was processing audio and is set aside. Save your work and restart "
       "DAVUD."},
  };
  return texts;
}

}  // namespace

std::string set_aside_text(std::string_view name, std::string_view track, std::string_view reason) {
  // %R is filled before %T and %N, and the name last, so marks in a name are not replaced. An
  // empty track picks the wording without %T, where that replacement finds nothing.
  std::string text(i18n::tr(track.empty() ? "%N is set aside and bypassed, its stored settings kept. %R."
                                          : "%N on %T is set aside and bypassed, its stored settings kept. %R."));
  text = replace_all(std::move(text), "%R", i18n::tr(reason));
  return replace_all(replace_all(std::move(text), "%T", track), "%N", name);
}

std::string hang_text(std::string_view name, std::string_view track, std::string_view reason) {
  // These reasons are checked first and go through set_aside_text, so the message carries the
  // reason's own words instead of a row of the table.
  if (davud_mix::throw_reasons::is_threw_reason(reason) || davud_plugin_guard::is_end_in_call_reason(reason)) {
    return set_aside_text(name, track, reason);
  }
  const auto texts = hang_texts();
  // Any other reason is told as the audio code's.
  const auto found = std::ranges::find_if(texts, [&](const auto& t) { return t.reason == reason; });
  const auto& chosen = found != texts.end() ? *found : texts.back();
  std::string text(i18n::tr(track.empty() ? chosen.alone : chosen.on_track));
  return replace_all(replace_all(std::move(text), "%T", track), "%N", name);
}

void tell_stuck(AppCore& core, const Host& host) {
  if (!host.guardian) return;
  // Set aside already, by the Guardian's thread or by the call that waited.
  const auto stuck = host.guardian->take_stuck();
  if (stuck.empty()) return;
  const auto& first = stuck.front();
  // The track is sought in three places, in this order: the open session, the last track noted by
  // note_tracks, and the track recorded with the plug-in itself. The first that is not empty wins.
  std::string track = track_of(core.engine.session(), first.id);
  if (const auto seen = host.guard_seen_on.find(first.id); track.empty() && seen != host.guard_seen_on.end()) {
    track = seen->second;  // its project was closed as it stopped answering
  }
  if (track.empty()) track = first.track;  // the track it was being put on
  core.status = hang_text(blocked_name(scanner(host.menus), first.id, first.name), track, first.reason);
  core.state.show_vst3_scan = true;
}

// Writes the Guardian's list back into the state at quit, so that a plug-in which got stuck only
// at the end is in guardian_blocked, the list guardian_start hands over. With nothing stuck the
// state is left as it is.
void set_aside_stuck_at_quit(AppCore& core, const Host& host) {
  if (!host.guardian || host.guardian->stuck_at_end().empty()) return;
  core.state.guardian_blocked.clear();
  for (auto& blocked : host.guardian->blocked()) {
    core.state.guardian_blocked.emplace_back(std::move(blocked.id), std::move(blocked.reason));
  }
  core.state.guardian_revision = host.guardian->revision();
}

namespace {

// As a project opens, a hosted insert or instrument of it that is set aside
// is silent: the first one is told with its track and the reason, once for
// each project opened.
void tell_set_aside_at_open(AppCore& core, const Host& host) {
  const auto& path = core.engine.path();
  if (path == host.guard_told_open) return;
  // The path is remembered before the check for none, so closing a project resets it and opening
  // the same one again is told anew.
  host.guard_told_open = path;
  if (!path) return;
  for (const auto& track : core.engine.session().tracks) {
    // Returns true once it has told one, which ends the whole search: a project with three silent
    // plug-ins reports the first in track order.
    const auto told = [&](const std::string& id) {
      if (!davud_mix::instances::is_third_party(id) || !host.guardian->is_blocked(id)) return false;
      const auto blocked = recorded(host, id);
      core.status = set_aside_text(blocked_name(scanner(host.menus), id, blocked.name), track.name, blocked.reason);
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
    // Stopping clears the note, so the same plug-in is told again in the next playback.
    host.guard_told_overrun.clear();
    return;
  }
  const auto over = side->overrun_troubles();
  if (over.empty()) return;
  const auto& first = over.front();
  const auto* track = core.engine.session().track(first.track);
  // Plug-in and track together are the key: another plug-in, or the same one on another track, is
  // told even in the same playback. A track the session does not hold gives an empty name.
  const std::string key = first.plugin + "\n" + (track != nullptr ? track->name : std::string());
  if (key == host.guard_told_overrun) return;
  host.guard_told_overrun = key;
  std::string text(i18n::tr("%N on %T needs %X times its share of each audio cycle, so playback cannot keep up. "
                            "Bypass it or raise the buffer size."));
  // One decimal: a load of 1.84 reads as 1.8 times.
  text = replace_all(std::move(text), "%X", fmt::format("{:.1f}", first.load));
  core.status = replace_all(replace_all(std::move(text), "%T", track != nullptr ? track->name : std::string()), "%N",
                            first.plugin);
}

// While playing, the program's memory growing fast with plug-ins running
// runs it out of memory within minutes: the plug-in that played through the
// growth is named with its track and the rate, or every one that did when
// several played (the growth is the whole program's, so which of them grows
// it is not known), once while the playback runs.
void tell_memory_growth(AppCore& core, const Host& host) {
  auto* side = host.instance_side();
  if (side == nullptr || !core.engine.transport().playing) {
    host.guard_told_growth.clear();
    return;
  }
  const auto growing = side->growth_troubles();
  if (growing.empty()) return;
  std::vector<std::string> named;
  for (const auto& trouble : growing) {
    const auto* track = core.engine.session().track(trouble.track);
    std::string text(i18n::tr("%N on %T"));
    named.push_back(replace_all(replace_all(std::move(text), "%T", track != nullptr ? track->name : std::string()),
                                "%N", trouble.plugin));
  }
  // Each entry reads like "Verb on Bass"; joined with newlines they make the key, so a change in
  // which plug-ins are listed brings a new message.
  std::string key;
  for (const auto& one : named) key += one + "\n";
  if (key == host.guard_told_growth) return;
  host.guard_told_growth = key;
  // The first entry's growth stands for all of them; 25,400,000 reads as 25 MB.
  const std::string rate = fmt::format("{:.0f}", growing.front().growth / 1.0e6);
  if (named.size() == 1) {
    std::string text(i18n::tr("%P makes DAVUD's memory grow by %X MB a second. Bypass it or remove it before the "
                              "memory runs out."));
    core.status = replace_all(replace_all(std::move(text), "%X", rate), "%P", named.front());
    return;
  }
  std::string list;
  for (const auto& one : named) list += (list.empty() ? "" : ", ") + one;
  std::string text(i18n::tr("DAVUD's memory grows by %X MB a second while these plug-ins play: %L. Bypass them one at "
                            "a time to find the one that takes it."));
  core.status = replace_all(replace_all(std::move(text), "%X", rate), "%L", list);
}

}  // namespace

void watch_processing(AppCore& core, const Host& host, Window& window) {
  // Several helpers below use the Guardian unchecked, so they must not run without it.
  if (!host.guardian) return;
  // Asks for a frame even without input, or the looks would stop while the user only listens. It
  // comes before the time check, so every frame drawn while playing asks for the next.
  if (core.player && core.engine.transport().playing) window.request_repaint_after(0.5);
  const double now = window.input_time();
  if (now < host.guard_next_look) return;
  // After a look at 10.0 s the next comes at 10.5 s or later, however many frames are drawn
  // between.
  host.guard_next_look = now + 0.5;
  // Goes before the others, as it exchanges its report only while the status still begins with it,
  // and they may overwrite it.
  name_found_again(core, host);
  tell_set_aside_at_open(core, host);
  // What was just told of the project's plug-in says more than its reason;
  // told after, it stands.
  tell_stuck(core, host);
  tell_overrun(core, host);
  tell_memory_growth(core, host);
  note_tracks(core, host);
}

void plugin_guard(AppCore& core, const Host& host) {
  auto& kit = docking::kit_context(core);
  // Copies, like the rows built from them below: a button pressed in draw_row can change the
  // source lists while the rows are still being drawn.
  const auto guarded = core.state.vst3_guarded;
  const auto blocked = core.state.guardian_blocked;
  const auto clap_guarded = davud_clap_host::registry::guarded();
  // Anything but an array counts as no guarded bundle.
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
  // The text is measured in the current font but drawn at 10.5, so its width is scaled: 60 wide at
  // size 14 becomes 45.
  ImGui::SameLine(std::max(right - ImGui::CalcTextSize(count.c_str()).x * 10.5F / ImGui::GetFontSize(), 0.0F));
  ImGui::PushStyleColor(ImGuiCol_Text, count_colour);
  ImGui::PushFont(nullptr, 10.5F);
  ImGui::TextUnformatted(count.c_str());
  ImGui::PopFont();
  ImGui::PopStyleColor();

  std::vector<GuardRow> rows;
  for (const auto& [id, reason] : blocked) {
    // The reason is stored untranslated and put into the user's language as the row is made.
    rows.push_back({listed_name(host, id), std::string(i18n::tr(reason)), id, GuardRow::Kind::Blocked});
  }
  if (guarded.is_array()) {
    for (const auto& entry : guarded) {
      // An entry has to be a pair of texts, path and reason; others are passed over.
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) continue;
      const std::string path = entry[0].get<std::string>();
      rows.push_back({bundle_name(path), entry[1].get<std::string>(), path, GuardRow::Kind::Vst3Bundle});
    }
  }
  for (const auto& [path, reason] : clap_guarded) {
    rows.push_back({bundle_name(path), std::string(i18n::tr(reason)), path.string(), GuardRow::Kind::ClapBundle});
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
      const float wanted = static_cast<float>(rows.size()) * 40.0F;
      // Each row counts 40 high, up to 132 in all: three rows ask for 120 and get it, four would
      // want 160 and are held at 132.
      if (ImGui::BeginChild("guarded-rows", ImVec2(0.0F, std::min(wanted, 132.0F)))) {
        for (std::size_t index = 0; index < rows.size(); ++index) draw_row(core, host, rows[index], index);
      }
      // Dear ImGui wants EndChild even when BeginChild returned false, so it stands outside the
      // if.
      ImGui::EndChild();
    }
    ImGui::Dummy(ImVec2(0.0F, 5.0F));
  });
}

}  // namespace davud_ui::menus
