/*
 * Brings the whole mix to a target loudness with a fixed chain on the master track. `master_in`
 * settles the target from a name or explicit numbers, builds the chain with `master_chain`,
 * measures the result and then rebuilds the chain with more or less limiter drive until the
 * loudness is close enough or the passes run out. `master` does this on the live session. The
 * chain and any new master track are written before the first measurement, so a later failure or
 * cancel leaves them in the session passed in.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

namespace {

struct Named {
  std::string_view name;
  MasterTarget target;
};

// The figures are the loudness in LUFS and the true peak ceiling in dB.
constexpr MasterTarget kSpotify{"Spotify", -14, -1};
constexpr MasterTarget kYouTube{"YouTube", -14, -1};
constexpr MasterTarget kApple{"Apple Music", -16, -1};
constexpr MasterTarget kAmazon{"Amazon Music", -14, -2};
constexpr MasterTarget kTidal{"Tidal / Deezer", -14, -1};
constexpr MasterTarget kCd{"CD / loud", -9, -0.3F};
constexpr MasterTarget kClub{"club", -8, -0.3F};
constexpr MasterTarget kBroadcast{"broadcast (EBU R128)", -23, -1};
constexpr MasterTarget kPodcast{"podcast", -16, -1};

// Keys are compared with folded, trimmed text, so they must be in that form already. The array
// size has to follow the number of rows.
constexpr std::array<Named, 22> kNames{{
    {"spotify", kSpotify},     {"youtube", kYouTube},      {"yt", kYouTube},       {"apple", kApple},
    {"itunes", kApple},        {"apple music", kApple},    {"amazon", kAmazon},    {"amazon music", kAmazon},
    {"tidal", kTidal},         {"deezer", kTidal},         {"cd", kCd},            {"loud", kCd},
    {"alto", kCd},             {"club", kClub},            {"dj", kClub},          {"festa", kClub},
    {"balada", kClub},         {"broadcast", kBroadcast},  {"tv", kBroadcast},     {"radio", kBroadcast},
    {"ebu", kBroadcast},       {"podcast", kPodcast},
}};

constexpr MasterTarget kStreaming{"streaming", -14, -1};
// Together with the first measurement this makes at most five renders, the total given to
// `progress.begin`; change both together.
constexpr int kLimiterPasses = 4;
constexpr float kTolerance = 0.3F;

// These are the plugins `master_chain` inserts. A plugin added there but not here would pile up,
// one more copy with each rebuild.
bool is_processor(std::string_view plugin) {
  return plugin == "eq_7band" || plugin == "maximizer" || plugin == "compressor" || plugin == "tape_machine";
}

std::optional<double> finite_master_number(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Text made only of blanks gives an empty view; otherwise the view points into `text`.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::optional<MasterTarget> master_target(std::string_view name) {
  const std::string folded = fold(name);
  // A view into `folded`, which must stay alive for the search. " Apple Music " is found as "apple
  // music"; a partial name is not.
  const std::string_view key = trim(folded);
  if (key.empty()) return std::nullopt;
  for (const auto& entry : kNames)
    if (entry.name == key) return entry.target;
  return std::nullopt;
}

void master_chain(davud_model::session::Session& session, davud_model::TrackId master, float ceiling, float drive) {
  const auto index = session.track_index(master);
  if (!index) return;
  auto& strip = session.tracks.mut(*index).mixer;
  // The fader goes to 0 dB so that an earlier setting does not shift the level the chain produces.
  strip.volume_db = 0.0F;
  // Slots are emptied in place, so other plugins keep their positions. This is what lets the chain
  // be rebuilt on every pass.
  for (auto& slot : strip.inserts)
    if (slot && is_processor(slot->plugin)) slot.reset();
  // Both helpers use free slots only; when there is none, the insert is dropped and the strip
  // stays as it is.
  auto place_last = [&](std::optional<davud_model::mixer::Insert> insert) {
    for (auto slot = strip.inserts.rbegin(); slot != strip.inserts.rend(); ++slot) {
      if (!*slot) {
        *slot = std::move(insert);
        return;
      }
    }
  };
  auto place_first = [&](std::optional<davud_model::mixer::Insert> insert) {
    for (auto& slot : strip.inserts) {
      if (!slot) {
        slot = std::move(insert);
        return;
      }
    }
  };
  // More drive means a lower threshold: 6 gives -6.
  const float limit = std::clamp(drive, 0.0F, 30.0F);
  const std::pair<std::string_view, float> limiter[] = {{"threshold", -limit}, {"ceiling", ceiling}, {"release", 60}};
  const std::pair<std::string_view, float> eq[] = {
      {"hpf_on", 1}, {"hpf_freq", 25}, {"high_shelf_freq", 12000}, {"high_shelf_gain", 1}};
  const std::pair<std::string_view, float> glue[] = {{"threshold", -18}, {"ratio", 1.6F}, {"attack", 30},
                                                     {"release", 200},   {"knee", 10},    {"makeup", 0}};
  const std::pair<std::string_view, float> tape[] = {{"speed", 2}, {"drive", 15}, {"bump", 1}};
  // The limiter is placed first, into the last free slot, so it is the one that gets in when space
  // is short and the other three end up ahead of it. Five empty slots become equaliser,
  // compressor, tape, empty, limiter.
  place_last(make_insert("maximizer", limiter));
  place_first(make_insert("eq_7band", eq));
  place_first(make_insert("compressor", glue));
  place_first(make_insert("tape_machine", tape));
}

Report master_in(davud_model::session::Session& session, const Json& params, Progress& progress) {
  using davud_model::track::TrackKind;
  MasterTarget target = kStreaming;
  if (params.is_object()) {
    const auto found = params.find("target");
    if (found != params.end() && found->is_string()) {
      const auto name = found->get<std::string>();
      const auto known = master_target(name);
      // An unknown name is refused rather than replaced by the streaming default, which applies
      // only when no text is given.
      if (!known) return std::unexpected(fmt::format("unknown target `{}`", name));
      target = *known;
    }
  }
  // Explicit numbers override the named target's figures but not its label: "spotify" with -9 aims
  // at -9 and is still reported as Spotify.
  if (const auto lufs = finite_master_number(params, "lufs"))
    target.lufs = static_cast<float>(std::clamp(*lufs, -24.0, -6.0));
  if (const auto ceiling = finite_master_number(params, "ceiling"))
    target.ceiling = static_cast<float>(std::clamp(*ceiling, -3.0, 0.0));
  const auto span = mix_span(session);
  if (!span) return std::unexpected(std::string("the project has no clips to master"));
  // Refused at once rather than after rendering minutes of silence.
  if (cannot_sound(session)) return std::unexpected(std::string("the mix is silent"));
  const Span w = window(session, *span, kMixWindowSeconds);
  progress.begin(5);
  std::optional<davud_model::TrackId> master;
  for (const auto& track : session.tracks) {
    if (track.kind == TrackKind::Master) {
      master = track.id;
      break;
    }
  }
  if (!master) master = session.add_track(TrackKind::Master, davud_model::mixer::ChannelFormat::stereo(), "Master");
  // The chain is in place at zero drive before the first measurement, so its own effect on the
  // level is already included in the difference to make up.
  master_chain(session, *master, target.ceiling, 0.0F);
  if (!progress.start("the mix")) return std::unexpected(std::string(kCancelled));
  Measurement m = measure(session, std::nullopt, false, w.start, w.end);
  progress.advance();
  if (!std::isfinite(m.lufs) || m.lufs <= kSilentLufs) return std::unexpected(std::string("the mix is silent"));
  float drive = 0.0F;
  for (int pass = 0; pass < kLimiterPasses; ++pass) {
    if (std::fabs(target.lufs - m.lufs) < kTolerance) break;
    // Drive accumulates because limiting gives back less than is put in. At target -14, a reading
    // of -20 gives drive 6; if that measures -15, drive becomes 7; a reading of -14.2 is within
    // `kTolerance` and ends the loop. It stays between 0 and 30, so it never goes negative for a
    // mix that is too loud.
    drive = std::clamp(drive + target.lufs - m.lufs, 0.0F, 30.0F);
    master_chain(session, *master, target.ceiling, drive);
    if (!progress.start("the limiter")) return std::unexpected(std::string(kCancelled));
    // The same window is used for each pass, so the readings can be compared.
    m = measure(session, std::nullopt, false, w.start, w.end);
    progress.advance();
  }
  progress.finish();
  Json report = Json::object();
  report["ceiling_dbtp"] = static_cast<double>(target.ceiling);
  report["limiter_drive_db"] = round1(drive);
  report["lufs"] = round1(m.lufs);
  // Looser than the loop's tolerance, because passes or drive may run out first; 0.8 off still
  // counts as reached.
  report["reached"] = std::fabs(m.lufs - target.lufs) <= 1.0F;
  report["target"] = std::string(target.label);
  report["target_lufs"] = static_cast<double>(target.lufs);
  report["true_peak_db"] = round1(m.true_peak_db);
  return report;
}

CommandResult master(Engine& engine, const Json& params) {
  Progress progress;
  auto report = master_in(engine.session_mut(), params, progress);
  if (!report) return std::unexpected(bad("assist.master", std::move(report.error())));
  // A reference into the report, so the message has to be built before the report is moved out.
  const auto& label = (*report)["target"];
  engine.message(fmt::format("DAVUD Assist: mastered for {}: {} LUFS, {} dBTP",
                             label.is_string() ? label.get<std::string>() : std::string("streaming"),
                             (*report)["lufs"].dump(), (*report)["true_peak_db"].dump()));
  return std::move(*report);
}

}  // namespace davud_engine::cmd::assist
