// The texts of the Project Info window, computed from the session alone.

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/about.h"

namespace davud_ui::panels::about {

namespace {

// The last event at or before tick 0 scanning from the first; the first
// event when it lies after 0; none without events.
template <class Event>
const Event* at_start(const std::vector<Event>& events) {
  // The result points into the caller's vector, so it is valid only while that vector is
  // unchanged. Callers must handle null.
  if (events.empty()) return nullptr;
  const Event* found = &events.front();
  for (const Event& e : events) {
    // There is no early exit: with ticks 0, 0 and 960 the second event wins. If the only event is
    // at 480, none passes the test and the first one stays.
    if (e.tick <= 0) found = &e;
  }
  return found;
}

// Adds without signed overflow, which would be undefined. Overflow can only go the way of the
// length's sign: a start 5 below the maximum plus a length of 10 gives the maximum.
std::int64_t saturating_end(std::int64_t start, std::int64_t length) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(start, length, &out)) {
    return length > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace

// A map without tempo events counts as 120 BPM.
double tempo_at_start(const davud_time::tempo::TempoMap& map) {
  const auto* e = at_start(map.tempos);
  return e != nullptr ? e->bpm : 120.0;
}

// A map without meter events counts as 4/4. The pair is numerator first, and callers unpack it in
// that order.
std::pair<std::uint32_t, std::uint32_t> meter_at_start(const davud_time::tempo::TempoMap& map) {
  const auto* e = at_start(map.meters);
  return e != nullptr ? std::pair{e->numerator, e->denominator} : std::pair{4U, 4U};
}

std::string song_tempo_line(const davud_time::tempo::TempoMap& map) {
  // Two decimals are always printed, then trailing zeros and a bare dot are removed: 97.50 becomes
  // "97.5" and 120.00 becomes "120". The dot stops the first loop, so the zero of 120 itself
  // survives.
  std::string number = fmt::format("{:.2f}", tempo_at_start(map));
  while (!number.empty() && number.back() == '0') number.pop_back();
  while (!number.empty() && number.back() == '.') number.pop_back();
  std::string line = number + " BPM";
  // The number is only the starting tempo, so a second tempo event is enough to add the note.
  if (map.tempos.size() > 1) line += std::string("  ·  ") + std::string(i18n::tr("with tempo changes"));
  return line;
}

// The furthest clip end over all tracks, not a sum: clips ending at 960 and 1480 give 1480. Tracks
// whose active() is null are skipped, and a session without clips has length 0.
std::int64_t session_length(const davud_model::session::Session& session) {
  std::int64_t length = 0;
  for (const auto& track : session.tracks) {
    const auto* active = track.active();
    if (active == nullptr) continue;
    for (const auto& clip : active->clips) {
      length = std::max(length, saturating_end(clip.start, clip.length));
    }
  }
  return length;
}

// The order is the display order, since info_overview picks entries by index. Labels stay
// untranslated here and are translated when drawn.
std::array<Figure, 10> overview_figures(const davud_model::session::Session& session) {
  using davud_model::session::BitDepthSetting;
  using davud_model::track::TrackKind;
  std::size_t audio = 0, instrument = 0, clips = 0;
  for (const auto& track : session.tracks) {
    // Tracks of another kind count only in the "Tracks" total, so the two numbers need not add up
    // to it.
    if (track.kind == TrackKind::Audio) ++audio;
    if (track.kind == TrackKind::Instrument) ++instrument;
    if (const auto* active = track.active()) clips += active->clips.size();
  }
  // Any setting other than the two integer depths is shown as 32-bit float.
  const std::string_view depth = session.bit_depth == BitDepthSetting::Int16   ? "16-bit"
                                 : session.bit_depth == BitDepthSetting::Int24 ? "24-bit"
                                                                               : "32-bit float";
  const auto [num, den] = meter_at_start(session.tempo);
  return {{{"Sample rate", fmt::format("{} Hz", session.sample_rate.hz)},
           {"Bit depth", std::string(depth)},
           {"Length", session.format_position(session_length(session), davud_time::format::TimeFormat::MinSecs)},
           {"BPM", fmt::format("{:.2f}", tempo_at_start(session.tempo))},
           {"Meter", fmt::format("{}/{}", num, den)},
           {"Markers", std::to_string(session.markers.size())},
           {"Tracks", std::to_string(session.tracks.size())},
           {"Audio · Instrument", fmt::format("{} · {}", audio, instrument)},
           {"Clips", std::to_string(clips)},
           {"Audio files", std::to_string(session.sources.size())}}};
}

// Builds a line such as "audio · 2 clips · muted". The state words are independent and keep this
// order, so a track can show several.
std::string track_summary(const davud_model::track::Track& track) {
  std::string kind(davud_model::track::name(track.kind));
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(kind, kind.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto* active = track.active();
  const std::size_t clips = active != nullptr ? active->clips.size() : 0;
  // Only exactly one clip takes the singular; a track without active clips reads "0 clips".
  std::string out = kind + " · " + (clips == 1 ? std::string("1 clip") : std::to_string(clips) + " clips");
  if (track.inactive) out += " · inactive";
  if (track.mixer.mute) out += " · muted";
  if (track.mixer.solo) out += " · solo";
  return out;
}

// Right-aligned to two characters: 7 becomes " 7", 12 stays as it is, and 123 is not cut.
std::string marker_number_text(std::uint32_t number) { return fmt::format("{:>2}", number); }

// A "title" entry in the info map takes precedence over the session's name.
std::string title_text(const davud_model::session::Session& session) {
  const auto found = session.info.find("title");
  return found != session.info.end() ? found->second : session.name;
}

// Puts the artist, when there is an entry, before the file path; a session without a path shows
// the translated "Not saved yet" instead.
std::string subtitle_text(const davud_model::session::Session& session, const std::optional<std::string>& path) {
  std::string out;
  if (const auto artist = session.info.find("artist"); artist != session.info.end()) out = artist->second + "  ·  ";
  out += path ? *path : std::string(i18n::tr("Not saved yet"));
  return out;
}

// Returns untranslated text that lives in static storage, so the view stays valid. A key not in
// the table, such as "notes", gives an empty view. The array size has to follow the number of
// entries.
std::string_view info_hint(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> hints{{
      {"songwriters", "Names, separated by commas"},
      {"copyright", "℗ 2026 Label Name"},
      {"key", "C minor"},
      {"recorded", "YYYY-MM-DD"},
      {"isrc", "CC-XXX-YY-NNNNN"},
      {"upc", "12 or 13 digits"},
      {"iswc", "T-123.456.789-0"},
      {"release_date", "YYYY-MM-DD"},
      {"explicit", "Yes / No"},
      {"producer_email", "producer@example.com"},
      {"website", "https://"},
      {"archive", "Drive, folder or server where the masters are kept"},
      {"backup", "Second copy: cloud, disk, tape"},
      {"delivery", "Formats delivered and to whom"},
  }};
  for (const auto& [k, hint] : hints) {
    if (k == key) return hint;
  }
  return {};
}

// Takes the first key signature in the list, else the general example "C minor".
std::string key_hint(const davud_model::session::Session& session) {
  if (!session.key_signatures.empty()) return session.key_signatures.front().second;
  return std::string(info_hint("key"));
}

}  // namespace davud_ui::panels::about
