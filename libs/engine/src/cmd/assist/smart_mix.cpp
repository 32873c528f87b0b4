/*
 * Sets up a rough mix track by track: a low cut and, for some roles, a compressor, then a fader
 * level worked out from a loudness measurement. smart_mix resolves the tracks and runs
 * smart_mix_in on the engine's session; that stages the tracks first, then takes each one's role
 * from its name, places the inserts, measures and sets the fader. The inserts have to be in place
 * before the measurement, since they change the level that the fader corrects. The session is
 * edited in place, so an error return does not undo edits already made.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/assist/role.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

// Answers nullopt for a plug-in the registry does not know. Keys the plug-in lacks are ignored.
std::optional<davud_model::mixer::Insert> make_insert(std::string_view plugin, ParamValues values) {
  const davud_dsp::PluginInfo* info = davud_dsp::plugin_info(plugin);
  if (info == nullptr) return std::nullopt;
  auto insert = davud_model::mixer::Insert::create(std::string(plugin));
  // Every parameter starts at its default, so `values` need only name those that differ.
  for (const auto& param : info->params) insert.params[param.id] = param.default_value;
  for (const auto& [key, value] : values) {
    const auto* param = info->param(key);
    if (param == nullptr) continue;
    // NaN would pass through std::clamp, as its comparisons are all false, so a value that is not
    // finite falls back to the default.
    insert.params[param->id] = std::isfinite(value) ? std::clamp(value, param->min, param->max) : param->default_value;
  }
  return insert;
}

// False means that nothing was placed: an unknown plug-in, no slots, or every slot taken by other
// plug-ins. An existing insert of the same plug-in is replaced whole, along with any settings made
// on it.
bool put_insert(std::vector<std::optional<davud_model::mixer::Insert>>& slots, std::string_view plugin,
                ParamValues values) {
  auto insert = make_insert(plugin, values);
  if (!insert || slots.empty()) return false;
  // All slots are searched for the same plug-in before a free one is used. With a free slot ahead
  // of an existing compressor, a single pass would add a second compressor on a repeated run.
  for (auto& slot : slots) {
    if (slot && slot->plugin == plugin) {
      slot = std::move(*insert);
      return true;
    }
  }
  for (auto& slot : slots) {
    if (!slot) {
      slot = std::move(*insert);
      return true;
    }
  }
  return false;
}

namespace {

struct Compression {
  float threshold, ratio, attack, release, makeup;
};

struct RoleSettings {
  float low_cut_hz;
  // The loudness in LUFS that the track should reach after its fader.
  float fader_target;
  std::optional<Compression> compression;
};

// Indexed by Role.
constexpr std::array<RoleSettings, Role::kCount> kSettings{{
    {90, -19, Compression{-22, 3, 8, 120, 3}},
    {120, -26, Compression{-24, 3, 10, 140, 2}},
    {28, -21, Compression{-16, 3, 20, 90, 1}},
    {80, -23, Compression{-18, 3, 10, 110, 1}},
    {300, -29, std::nullopt},
    {40, -22, std::nullopt},
    {28, -22, Compression{-20, 4, 15, 150, 2}},
    {90, -25, std::nullopt},
    {70, -25, std::nullopt},
    {120, -28, std::nullopt},
    {100, -24, std::nullopt},
    {80, -30, std::nullopt},
    {50, -25, std::nullopt},
}};

constexpr float kCompressorKnee = 6.0F;

// Mute is not tested here, unlike in default_tracks(), so a muted track that is passed in is still
// mixed.
bool mixable(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  return (track.kind == TrackKind::Audio || track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument) &&
         !track.inactive;
}

}  // namespace

Report smart_mix_in(davud_model::session::Session& session, std::span<const davud_model::TrackId> tracks,
                    Progress& progress) {
  // Plans two steps per track, as staging is handed the same progress. Tracks skipped below do not
  // advance it; finish() makes up the difference.
  progress.begin(2 * static_cast<std::uint64_t>(tracks.size()));
  auto staged = stage(session, tracks, kDefaultStageLufs, progress);
  if (!staged) return std::unexpected(std::move(staged.error()));
  Json entries = Json::array();
  for (const auto id : tracks) {
    const auto index = session.track_index(id);
    if (!index || !mixable(session.tracks[*index])) continue;
    const std::string name = session.tracks[*index].name;
    const Role role = Role::of(name);
    const auto& settings = kSettings[role.index()];
    Json chain = Json::array();
    auto& slots = session.tracks.mut(*index).mixer.inserts;
    const std::pair<std::string_view, float> low_cut[] = {
        {"hpf_on", 1.0F}, {"hpf_freq", settings.low_cut_hz}, {"hpf_slope", 1.0F}};
    // The report's chain names only what was really placed, so a track with full slots does not
    // claim a low cut.
    if (put_insert(slots, "eq_7band", low_cut)) chain.push_back(fmt::format("low cut {:.0f} Hz", settings.low_cut_hz));
    if (settings.compression) {
      const auto& c = *settings.compression;
      const std::pair<std::string_view, float> values[] = {{"threshold", c.threshold}, {"ratio", c.ratio},
                                                           {"attack", c.attack},       {"release", c.release},
                                                           {"makeup", c.makeup},       {"knee", kCompressorKnee}};
      if (put_insert(slots, "compressor", values)) chain.push_back(fmt::format("compressor {:.0f}:1", c.ratio));
    }
    const auto span = clip_span(session.tracks[*index]);
    // Without an unmuted clip there is nothing to measure: the inserts stay, but the fader is
    // untouched and the track is not reported.
    if (!span) continue;
    const Span w = window(session, *span, kTrackWindowSeconds);
    if (!progress.start(name)) return std::unexpected(std::string(kCancelled));
    const Measurement m = measure(session, id, true, w.start, w.end);
    progress.advance();
    // A silent track would otherwise be pushed to the top of the fader range, since a reading of
    // minus infinity makes the difference plus infinity.
    if (!std::isfinite(m.lufs) || m.lufs <= kSilentLufs) continue;
    auto& strip = session.tracks.mut(*index).mixer;
    // Overwrites the old fader value rather than adding to it, which is why the measurement asks
    // for unity. A lead vocal read at -27.5 LUFS gets -19 + 27.5 = +8.5 dB; at -35 the 16 dB
    // needed is held to 10.
    strip.volume_db = std::clamp(settings.fader_target - m.lufs, -40.0F, 10.0F);
    Json entry = Json::object();
    entry["chain"] = std::move(chain);
    entry["fader_db"] = round1(strip.volume_db);
    entry["role"] = std::string(role.name());
    entry["track"] = name;
    entries.push_back(std::move(entry));
  }
  progress.finish();
  // An empty result is an error, so a successful report lists at least one track.
  if (entries.empty()) return std::unexpected(std::string("no track has audio to mix"));
  Json report = Json::object();
  report["tracks"] = std::move(entries);
  return report;
}

CommandResult smart_mix(Engine& engine, const Json& params) {
  auto tracks = working_set(engine, "assist.mix", params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  Progress progress;
  auto report = smart_mix_in(engine.session_mut(), *tracks, progress);
  if (!report) return std::unexpected(bad("assist.mix", std::move(report.error())));
  // Counts the tracks reported, which may be fewer than those asked for, and reads them before the
  // report is moved out.
  engine.message(fmt::format("DAVUD Assist: Smart Mix balanced {} tracks", (*report)["tracks"].size()));
  return std::move(*report);
}

}  // namespace davud_engine::cmd::assist
