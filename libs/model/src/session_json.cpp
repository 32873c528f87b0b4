// The session's stored form: one pretty-printed JSON object. Reading reads
// the whole session, checks its format version (a text that does not read is
// explained by a small head record: its syntax error, a missing or too new
// version), repairs it and validates it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

#include "davud/json/mapping.h"
#include "davud/midi/sequence_json.h"
#include "davud/model/session.h"
#include "davud/time/json.h"
#include "json_support.h"

namespace davud_model::session {
namespace {

using davud_json::Reader;
using davud_json::Result;
using davud_json::TextReader;
using davud_json::Writer;

constexpr std::string_view kMissingVersion = "missing format_version";

// Tempo events whose bpm JSON cannot hold are written at the default tempo.
struct TempoForm {
  static void write(Writer& out, const davud_time::tempo::TempoMap& tempo) {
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
  static Result<davud_time::tempo::TempoMap> read(Reader& in) { return davud_json::read_json<davud_time::tempo::TempoMap>(in); }
};

// What the clips refer to, which decides the naming schemes and originals
// that are written: found at the first key asked about, once a write.
class ClipReferences {
public:
  explicit ClipReferences(const Session& session) : session_(session) {}

  bool names(std::uint64_t scheme) {
    find();
    return named_.contains(scheme);
  }
  bool holds(std::uint64_t clip) {
    find();
    return clip_ids_.contains(clip);
  }

private:
  void find() {
    if (found_) return;
    found_ = true;
    for (const clip::Clip& c : session_.all_clips()) {
      clip_ids_.insert(c.id.value);
      if (c.auto_name) named_.insert(*c.auto_name);
    }
  }

  const Session& session_;
  bool found_ = false;
  std::unordered_set<std::uint64_t> named_;
  std::unordered_set<std::uint64_t> clip_ids_;
};

// An object whose keys are unsigned 64-bit numbers in decimal. Only the
// entries the clips refer to are written, since opening drops the others and
// the file should read back as it was saved; reading keeps the later value
// of a repeated key.
template <class T>
class KeptKeys {
public:
  using Map = std::map<std::uint64_t, T>;
  using Kept = bool (ClipReferences::*)(std::uint64_t);

  KeptKeys(ClipReferences& clips, Kept kept) : clips_(&clips), kept_(kept) {}

  void write(Writer& out, const Map& map) const {
    out.begin_object();
    for (const auto& [key, value] : map) {
      if (!(clips_->*kept_)(key)) continue;
      out.key(std::to_string(key));
      davud_json::write_json(out, value);
    }
    out.end_object();
  }

  static Result<Map> read(Reader& in) {
    Map out;
    if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
    for (;;) {
      auto key = in.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return out;
      const auto number = parse_plain_decimal(**key);
      if (!number) {
        return std::unexpected(in.fail(davud_json::custom("invalid value: expected key to be a number in quotes")));
      }
      auto value = davud_json::read_json<T>(in);
      if (!value) return std::unexpected(std::move(value.error()));
      out.insert_or_assign(*number, std::move(*value));
    }
  }

private:
  ClipReferences* clips_;
  Kept kept_;
};

// The session's own texts by name; a repeated name keeps the later text.
struct InfoForm {
  using Info = std::map<std::string, std::string>;
  static void write(Writer& out, const Info& info) {
    out.begin_object();
    for (const auto& [key, value] : info) {
      out.key(key);
      out.string(value);
    }
    out.end_object();
  }
  static Result<Info> read(Reader& in) {
    Info out;
    if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
    for (;;) {
      auto key = in.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return out;
      std::string name(**key);
      auto value = in.read_string();
      if (!value) return std::unexpected(std::move(value.error()));
      out.insert_or_assign(std::move(name), std::move(*value));
    }
  }
};

// What the head read says about the version: none when it is not a plain
// unsigned integer (absent, null, negative, fraction or exponent).
struct Head {
  std::optional<std::uint64_t> version;
};

// Any number (or null) where the version belongs; only a plain unsigned
// integer is a version.
struct VersionProbe {
  static Result<std::optional<std::uint64_t>> read(Reader& r) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == davud_json::Kind::Null) {
      if (auto null = r.read_null("a number"); !null) return std::unexpected(std::move(null.error()));
      return std::nullopt;
    }
    auto number = r.read_number();
    if (!number) return std::unexpected(std::move(number.error()));
    if (number->form != davud_json::Number::Form::Unsigned) return std::nullopt;
    return number->unsigned_value;
  }
};

}  // namespace
}  // namespace davud_model::session

template <>
struct davud_json::Mapping<davud_model::session::Head> {
  static constexpr std::string_view expecting = "struct Head";
  static constexpr bool array_form = false;
  static void map(auto& io, auto& head) {
    io.optional("format_version", head.version, as<davud_model::session::VersionProbe>);
  }
};

template <>
struct davud_json::Mapping<davud_model::session::Session> {
  static constexpr std::string_view expecting = "struct Session";
  static constexpr bool array_form = false;
  static void map(auto& io, auto& s) {
    using namespace davud_model::session;
    using davud_model::detail::PairList;
    ClipReferences clips(s);
    io.required("format_version", s.format_version);
    io.required("name", s.name);
    io.required("sample_rate", s.sample_rate);
    io.required("bit_depth", s.bit_depth);
    io.required("frame_rate", s.frame_rate);
    io.required("timecode_start", s.timecode_start);
    io.required("tempo", s.tempo, as<TempoForm>);
    io.optional("key_signatures", s.key_signatures, as<PairList<std::int64_t, std::string>>);
    io.required("tracks", s.tracks);
    io.required("sources", s.sources);
    io.optional("videos", s.videos);
    io.required("busses", s.busses);
    io.required("outputs", s.outputs);
    io.required("markers", s.markers);
    io.required("groups", s.groups);
    io.optional("auto_names", s.auto_names, with(KeptKeys<AutoName>(clips, &ClipReferences::names)));
    io.required("edit", s.edit);
    io.required("next_id", s.next_id);
    io.optional("comments", s.comments);
    io.optional("midi_originals", s.midi_originals,
                with(KeptKeys<davud_model::Cow<davud_midi::sequence::Sequence>>(clips, &ClipReferences::holds)));
    io.omissible("band", s.band);  // left out while unused
    io.omissible("mix_snapshots", s.mix_snapshots);
    io.omissible("info", s.info, as<InfoForm>);
  }
};

namespace davud_model::session {
namespace {

Result<Head> read_head(std::string_view text) {
  TextReader in(text);
  Head head;
  if (auto done = davud_json::read_mapped_into(in, head); !done) return std::unexpected(in.fail(std::move(done.error())));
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
  if (auto done = davud_json::read_mapped_into(in, s); !done) return std::unexpected(in.fail(std::move(done.error())));
  if (auto end = in.finish(); !end) return std::unexpected(std::move(end.error()));
  return s;
}

}  // namespace

void Session::write_json(Writer& out) const { davud_json::write_mapped(out, *this); }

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
