/*
 * Builds the sentences that tell a user what plug-ins did to an export: failed slots, latency past
 * what can be compensated, plug-ins set aside, a file one of them closed, or memory running out.
 * The session supplies track names and positions, and the process guardian, which may be null,
 * supplies the record of misbehaviour. Two paths also change state: set_aside_notes and taken_note
 * have the guardian set misdeeds aside before their text is built. Except from out_of_memory_note,
 * an empty string or list means there is nothing to report.
 */
#include "davud/engine/io/bounce_notes.h"

#include <algorithm>

#include <fmt/format.h>

#include "davud/guard_words/set_aside.h"
#include "davud/mix/delay_line.h"
#include "davud/mix/instances.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/strip.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/own_descriptors.h"

namespace davud_engine::io {

namespace {

// 1048576 as 1,048,576.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes before a digit when the digits still to come, this one included, number a
    // multiple of three. For 1048576 that is at index 1 (6 left) and index 4 (3 left). The test
    // for at > 0 keeps 123456 from starting with a comma.
    if (at > 0 && (digits.size() - at) % 3 == 0) out.push_back(',');
    out.push_back(digits[at]);
  }
  return out;
}

std::string where(const davud_model::session::Session& session, const davud_mix::SlotTrouble& trouble) {
  // The lookup can give null for a track id the session doesn't hold, and the text then says "a
  // track" instead of failing.
  const auto* track = session.track(trouble.track);
  return fmt::format("{} on {}", trouble.plugin, track != nullptr ? track->name : std::string("a track"));
}

}  // namespace

// The caller's compensating text becomes the subject of the second clause, so it must read as a
// noun phrase, such as "the export". A latency of zero gives an empty string.
std::string latency_note(const davud_model::session::Session& session, const davud_mix::SlotTrouble& trouble,
                         std::string_view compensating) {
  if (trouble.latency == 0) return {};
  // A rate of zero or less falls back to 48 kHz, which keeps the division below finite.
  const double rate = session.sample_rate.hz > 0 ? static_cast<double>(session.sample_rate.hz) : 48'000.0;
  return fmt::format("{} reports a latency of {} samples: {} compensates at most {} samples ({:.1f} s).",
                     where(session, trouble), grouped(trouble.latency), compensating,
                     grouped(davud_mix::strip::kMaxDelay), static_cast<double>(davud_mix::strip::kMaxDelay) / rate);
}

std::vector<std::string> bounce_notes(const davud_model::session::Session& session,
                                      std::span<const davud_mix::SlotTrouble> troubles) {
  std::vector<std::string> notes;
  for (const auto& trouble : troubles) {
    const std::string plugin = where(session, trouble);
    const std::string at = session.format_position(trouble.failed_at, session.edit.main_counter);
    // Failure and latency are judged separately, so one slot can yield two notes, one, or none.
    // The failure comes first.
    switch (trouble.failure) {
      case davud_mix::SlotFailure::Threw:
        notes.push_back(fmt::format("{} stopped with an error while processing audio at {}: the export has it bypassed from there on.", plugin, at));
        break;
      case davud_mix::SlotFailure::InvalidOutput:
        notes.push_back(fmt::format("{} put out invalid audio at {}: the export has it bypassed from there on.", plugin, at));
        break;
      case davud_mix::SlotFailure::None:
        break;
    }
    // This guard matters because latency_note returns an empty string for zero, which would
    // otherwise land in the list as a blank note.
    if (trouble.latency > 0) notes.push_back(latency_note(session, trouble, "the export"));
  }
  return notes;
}

std::vector<std::string> set_aside_notes(const davud_model::session::Session& session, std::string_view rendering) {
  std::vector<std::string> notes;
  auto* guardian = davud_plugin_guard::process_guardian();
  if (guardian == nullptr) return notes;
  // One that misbehaved in this render (it took so much memory that the
  // process would run out) is set aside now, not at the watch's next look.
  guardian->set_misdeeds_aside();
  // Read after the call above, so that the list can include what that call has just set aside.
  const auto blocked = guardian->blocked();
  const auto note = [&](const std::string& track, const std::string& id) {
    // Ids that aren't third-party are never looked up, so they get no note even if the guardian
    // were to list one.
    if (!davud_mix::instances::is_third_party(id)) return;
    const auto found = std::ranges::find(blocked, id, &davud_plugin_guard::BlockedPlugin::id);
    if (found == blocked.end()) return;
    // Named as the Zavodu Redovavi knows it: nothing set aside is loaded to be named.
    notes.push_back(
        davud_guard_words::bypassed_note(found->name.empty() ? id : found->name, track, found->reason, rendering));
  };
  // Each use gets its own note, without merging duplicates: a blocked plug-in on two tracks is
  // reported twice. Inserts come before the instrument.
  for (const auto& track : session.tracks) {
    for (const auto& insert : track.mixer.inserts) {
      if (insert) note(track.name, insert->plugin);
    }
    if (track.instrument) note(track.name, track.instrument->plugin);
  }
  return notes;
}

std::string taken_file_note(std::span<const int> fds, std::uint64_t since) {
  for (const int fd : fds) {
    // The first descriptor that yields a note ends the search. The order of fds therefore decides
    // which plug-in is named, and taken_note's effects on the guardian don't happen for the
    // descriptors after it.
    if (std::string note = taken_note(davud_plugin_guard::taken_by(fd, since), "written"); !note.empty()) return note;
  }
  return {};
}

std::string taken_note(std::uint32_t taker, std::string_view doing) {
  auto* guardian = davud_plugin_guard::process_guardian();
  // A taker of 0 stands for nobody, and it leaves before the guardian is asked or told anything.
  if (guardian == nullptr || taker == 0) return {};
  const auto plugin = guardian->named(taker);
  if (!plugin) return {};
  // The misdeed has to be recorded before the next call, which acts on the misdeeds known so far.
  guardian->note_misdeed(taker, davud_plugin_guard::Misdeed::Descriptors);
  guardian->set_misdeeds_aside();
  const std::string shown = plugin->name.empty() ? plugin->id : plugin->name;
  return davud_guard_words::closed_file_clause(shown, plugin->track, doing);
}

}  // namespace davud_engine::io

namespace davud_engine::io {

// Picks the most specific message it can: the plug-in that the guardian names as the memory grower
// if the session uses it, else every third-party plug-in in the session, else a plain statement. A
// null engine or guardian only makes the text less precise.
std::string out_of_memory_note(const davud_model::session::Session& session, const davud_mix::MixEngine* engine) {
  const auto* guardian = davud_plugin_guard::process_guardian();
  const std::string grower = guardian != nullptr ? guardian->memory_grower() : std::string();
  // A plug-in's own name, as the render's instance gives it; its id else.
  const auto name_of = [&](davud_model::TrackId track, const std::string& id) {
    if (engine != nullptr) {
      const auto found = engine->strips().find(track);
      if (found != engine->strips().end()) {
        const auto& s = found->second;
        const auto named = [&](const std::optional<davud_mix::strip::PluginSlot>& slot) {
          // An empty slot, a slot without an instance, and an instance with an empty name are all
          // passed over, so the search goes on and may end with the id.
          return slot && slot->instance && slot->id == id && !slot->instance->info().name.empty();
        };
        if (named(s.instrument)) return s.instrument->instance->info().name;
        for (const auto& slot : s.slots) {
          if (named(slot)) return slot->instance->info().name;
        }
      }
    }
    return id;
  };
  std::vector<std::string> all;
  std::string told;
  for (const auto& track : session.tracks) {
    const auto note = [&](const std::string& id) {
      if (!davud_mix::instances::is_third_party(id)) return;
      std::string where = fmt::format("{} on {}", name_of(track.id, id), track.name);
      // Only the first use of the grower is kept, so with the same plug-in on several tracks the
      // message names the earliest one in session order.
      if (id == grower && told.empty()) told = where;
      // Compared as finished text: the same plug-in twice on one track is listed once, while on
      // two differently named tracks it appears twice.
      if (std::ranges::find(all, where) == all.end()) all.push_back(std::move(where));
    };
    if (track.instrument) note(track.instrument->plugin);
    for (const auto& insert : track.mixer.inserts) {
      if (insert) note(insert->plugin);
    }
  }
  if (!told.empty()) {
    return fmt::format("The export stopped: memory ran out after {} made it grow fast. Nothing was written; bypass "
                       "or remove it and export again.", told);
  }
  if (all.empty()) return "The export stopped: memory ran out. Nothing was written.";
  std::string list;
  for (const auto& one : all) list += (list.empty() ? "" : ", ") + one;
  return fmt::format("The export stopped: memory ran out with these plug-ins in the mix: {}. Nothing was written; "
                     "bypass them one at a time to find the one that takes it.", list);
}

}  // namespace davud_engine::io
