// The session's stored form: one pretty-printed JSON object. Reading reads
// the whole session, checks its format version (a text that does not read is
// explained by a small head record: its syntax error, a missing or too new
// version), repairs it and validates it.

#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "davud/midi/sequence_json.h"
#include "davud/model/session.h"
#include "davud/time/json.h"
#include "json_support.h"

namespace davud_model::session {
namespace {

using davud_json::Field;
using davud_json::Reader;
using davud_json::Result;
using davud_json::TextReader;
using davud_json::Writer;

enum SessionKey : std::size_t {
  kFormatVersionKey, kNameKey, kSampleRateKey, kBitDepthKey, kFrameRateKey, kTimecodeStartKey, kTempoKey,
  kKeySignaturesKey, kTracksKey, kSourcesKey, kVideosKey, kBussesKey, kOutputsKey, kMarkersKey, kGroupsKey,
  kAutoNamesKey, kEditKey, kNextIdKey, kCommentsKey, kMidiOriginalsKey, kBandKey, kMixSnapshotsKey, kInfoKey,
};

constexpr std::array<Field, 23> kSessionFields = {{
    {"format_version"}, {"name"}, {"sample_rate"}, {"bit_depth"}, {"frame_rate"}, {"timecode_start"},
    {"tempo"}, {"key_signatures", false}, {"tracks"}, {"sources"}, {"videos", false}, {"busses"},
    {"outputs"}, {"markers"}, {"groups"}, {"auto_names", false}, {"edit"}, {"next_id"},
    {"comments", false}, {"midi_originals", false}, {"band", false}, {"mix_snapshots", false},
    {"info", false},
}};

constexpr std::array<Field, 1> kHeadFields = {{{"format_version", false}}};

constexpr std::string_view kMissingVersion = "missing format_version";

// Tempo events whose bpm JSON cannot hold are written at the default tempo.
void write_tempo(Writer& out, const davud_time::tempo::TempoMap& tempo) {
  const bool finite = std::all_of(tempo.tempos.begin(), tempo.tempos.end(),
                                  [](const davud_time::tempo::TempoEvent& e) { return std::isfinite(e.bpm); });
  if (finite) {
    davud_json::write_json(out, tempo);
    return;
  }
  davud_time::tempo::TempoMapData data = tempo.data();
  for (auto& event : data.tempos) event.bpm = detail::finite_or(event.bpm, davud_time::tempo::kDefaultBpm);
  davud_json::write_json(out, data);
}

template <class T, class Kept>
void write_keyed_map(Writer& out, const std::map<std::uint64_t, T>& map, const Kept& kept) {
  out.begin_object();
  for (const auto& [key, value] : map) {
    if (!kept(key)) continue;
    out.key(std::to_string(key));
    davud_json::write_json(out, value);
  }
  out.end_object();
}

// An object whose keys are unsigned 64-bit numbers in decimal; a repeated key
// keeps the later value.
template <class T>
Result<void> read_keyed_map(Reader& in, std::map<std::uint64_t, T>& out) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return {};
    const auto number = parse_plain_decimal(**key);
    if (!number) {
      return std::unexpected(in.fail(davud_json::custom("invalid value: expected key to be a number in quotes")));
    }
    auto value = davud_json::read_json<T>(in);
    if (!value) return std::unexpected(std::move(value.error()));
    out.insert_or_assign(*number, std::move(*value));
  }
}

Result<void> read_info(Reader& in, std::map<std::string, std::string>& out) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return {};
    std::string name(**key);
    auto value = in.read_string();
    if (!value) return std::unexpected(std::move(value.error()));
    out.insert_or_assign(std::move(name), std::move(*value));
  }
}

// What the head read says about the version: none when it is not a plain
// unsigned integer (absent, null, negative, fraction or exponent).
struct Head {
  std::optional<std::uint64_t> version;
};

Result<Head> read_head(std::string_view text) {
  TextReader in(text);
  Head head;
  const davud_json::Record record{.expecting = "struct Head", .fields = kHeadFields, .array_form = false};
  auto done = davud_json::read_record(in, record, [&](std::size_t, Reader& r) -> Result<void> {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == davud_json::Kind::Null) return r.read_null("a number");
    auto number = r.read_number();
    if (!number) return std::unexpected(std::move(number.error()));
    if (number->form == davud_json::Number::Form::Unsigned) head.version = number->unsigned_value;
    return {};
  });
  if (!done) return std::unexpected(in.fail(std::move(done.error())));
  if (auto end = in.finish(); !end) return std::unexpected(std::move(end.error()));
  return head;
}

// A text that did not read as a session head: the syntax error, or
// "missing format_version" for well-formed JSON of another shape.
SessionError classify_non_session(std::string_view text) {
  TextReader in(text);
  if (auto skipped = in.skip_value(); !skipped) return SessionError::not_a_session(skipped.error().text());
  if (auto end = in.finish(); !end) return SessionError::not_a_session(end.error().text());
  return SessionError::not_a_session(std::string(kMissingVersion));
}

Result<Session> read_session(std::string_view text) {
  TextReader in(text);
  Session s;
  const davud_json::Record record{.expecting = "struct Session", .fields = kSessionFields, .array_form = false};
  auto done = davud_json::read_record(in, record, [&](std::size_t field, Reader& r) -> Result<void> {
    using davud_json::read_into;
    switch (field) {
      case kFormatVersionKey: return read_into(r, s.format_version);
      case kNameKey: return read_into(r, s.name);
      case kSampleRateKey: return read_into(r, s.sample_rate);
      case kBitDepthKey: return read_into(r, s.bit_depth);
      case kFrameRateKey: return read_into(r, s.frame_rate);
      case kTimecodeStartKey: return read_into(r, s.timecode_start);
      case kTempoKey: return read_into(r, s.tempo);
      case kKeySignaturesKey: {
        auto keys = detail::read_pairs<std::int64_t, std::string>(r);
        if (!keys) return std::unexpected(std::move(keys.error()));
        s.key_signatures = std::move(*keys);
        return {};
      }
      case kTracksKey: return read_into(r, s.tracks);
      case kSourcesKey: return read_into(r, s.sources);
      case kVideosKey: return read_into(r, s.videos);
      case kBussesKey: return read_into(r, s.busses);
      case kOutputsKey: return read_into(r, s.outputs);
      case kMarkersKey: return read_into(r, s.markers);
      case kGroupsKey: return read_into(r, s.groups);
      case kAutoNamesKey: return read_keyed_map(r, s.auto_names);
      case kEditKey: return read_into(r, s.edit);
      case kNextIdKey: return read_into(r, s.next_id);
      case kCommentsKey: return read_into(r, s.comments);
      case kMidiOriginalsKey: return read_keyed_map(r, s.midi_originals);
      case kBandKey: return read_into(r, s.band);
      case kMixSnapshotsKey: return read_into(r, s.mix_snapshots);
      default: return read_info(r, s.info);
    }
  });
  if (!done) return std::unexpected(in.fail(std::move(done.error())));
  if (auto end = in.finish(); !end) return std::unexpected(std::move(end.error()));
  return s;
}

}  // namespace

void Session::write_json(Writer& out) const {
  using davud_json::write_field;
  out.begin_object();
  write_field(out, "format_version", format_version);
  write_field(out, "name", name);
  write_field(out, "sample_rate", sample_rate);
  write_field(out, "bit_depth", bit_depth);
  write_field(out, "frame_rate", frame_rate);
  write_field(out, "timecode_start", timecode_start);
  out.key("tempo");
  write_tempo(out, tempo);
  out.key("key_signatures");
  detail::write_pairs(out, key_signatures);
  write_field(out, "tracks", tracks);
  write_field(out, "sources", sources);
  write_field(out, "videos", videos);
  write_field(out, "busses", busses);
  write_field(out, "outputs", outputs);
  write_field(out, "markers", markers);
  write_field(out, "groups", groups);
  // What opening drops is not written, so the file reads back as it was
  // saved: naming schemes no clip refers to, originals of clips gone.
  std::unordered_set<std::uint64_t> named;
  std::unordered_set<std::uint64_t> clip_ids;
  if (!auto_names.empty() || !midi_originals.empty()) {
    for (const clip::Clip& c : all_clips()) {
      clip_ids.insert(c.id.value);
      if (c.auto_name) named.insert(*c.auto_name);
    }
  }
  out.key("auto_names");
  write_keyed_map(out, auto_names, [&](std::uint64_t key) { return named.contains(key); });
  write_field(out, "edit", edit);
  write_field(out, "next_id", next_id);
  write_field(out, "comments", comments);
  out.key("midi_originals");
  write_keyed_map(out, midi_originals, [&](std::uint64_t key) { return clip_ids.contains(key); });
  if (!band.is_unused()) write_field(out, "band", band);
  if (!mix_snapshots.empty()) write_field(out, "mix_snapshots", mix_snapshots);
  if (!info.empty()) {
    out.key("info");
    out.begin_object();
    for (const auto& [key, value] : info) {
      out.key(key);
      out.string(value);
    }
    out.end_object();
  }
  out.end_object();
}

std::expected<std::string, SessionError> Session::to_json() const {
  // Counting first lets the text be built in one exact allocation: growing
  // it would copy a large session several times over.
  davud_json::CountSink counter;
  {
    davud_json::TextWriter writer(counter, davud_json::Layout::Pretty);
    write_json(writer);
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(counter.count()));
  davud_json::StringSink sink(text);
  {
    davud_json::TextWriter writer(sink, davud_json::Layout::Pretty);
    write_json(writer);
  }
  return text;
}

std::expected<Session, SessionError> Session::from_json(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '{') return std::unexpected(classify_non_session(text));

  // A text that reads whole as a session carries its version in the same
  // field the head read looks at, so the head read (a second pass over the
  // whole text) is needed only to explain a text that did not read.
  auto session = read_session(text);
  if (!session) {
    auto head = read_head(text);
    if (!head) {
      if (head.error().message.starts_with("duplicate field")) {
        return std::unexpected(SessionError::not_a_session(head.error().text()));
      }
      return std::unexpected(classify_non_session(text));
    }
    if (!head->version) return std::unexpected(SessionError::not_a_session(std::string(kMissingVersion)));
    if (*head->version > kFormatVersion) {
      const std::uint64_t shown = std::min<std::uint64_t>(*head->version, std::numeric_limits<std::uint32_t>::max());
      return std::unexpected(SessionError::too_new(static_cast<std::uint32_t>(shown)));
    }
    return std::unexpected(SessionError::not_a_session(session.error().text()));
  }
  if (session->format_version > kFormatVersion) return std::unexpected(SessionError::too_new(session->format_version));
  session->sanitize();
  if (auto valid = session->validate(); !valid) return std::unexpected(std::move(valid.error()));
  return std::move(*session);
}

}  // namespace davud_model::session
