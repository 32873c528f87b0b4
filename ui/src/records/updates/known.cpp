/*
 * Reads an update manifest into a release, keeps the saved update state, and decides whether a
 * release should be announced. Manifest text goes through read, which requires a valid version,
 * tidies the notes and accepts a link only from known hosts. The saved state takes a separate path
 * through the JSON mappings and forgives fields of the wrong kind. Known then compares the stored
 * release with the running version, and groups turns the chosen notes into headed lists for
 * display.
 */
#include "davud/ui/records/updates/known.h"

#include <algorithm>
#include <chrono>

#include "davud/json/patch.h"
#include "davud/ui/records/updates/text.h"

namespace davud_ui::updates {

using Json = nlohmann::ordered_json;

namespace {

// Gives an empty string for a non-object, a missing key and a value that is not text alike, so
// callers cannot tell these apart.
std::string string_in(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The manifest's version text trimmed and without one leading "v", when it is a version.
std::optional<std::string> version_in(const Json& object) {
  const auto it = object.find("version");
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const std::string& raw = it->get_ref<const std::string&>();
  // Checks the form before anything is cut. The text itself is returned, not the parsed numbers,
  // so "v1.02" stays "1.02".
  if (!numbers(raw)) return std::nullopt;
  std::string_view trimmed = text::trim(raw);
  if (trimmed.starts_with('v')) trimmed.remove_prefix(1);
  return std::string(trimmed);
}

bool link_character_allowed(char32_t c) {
  return !text::is_space(c) && !text::is_control(c) && c != U'"' && c != U'<' && c != U'>' && c != U'\\' && c != U'`';
}

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unaltered.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The word must be given in lower case and be followed directly by a colon: "New: Mixer" yields
// the title "Mixer", "News: Mixer" is no heading. "Fixed:" alone is one with an empty title. The
// title is written only on success.
bool heading(std::string_view line, std::string_view word, std::string& title) {
  if (line.size() <= word.size() || line[word.size()] != ':') return false;
  if (lower_ascii(line.substr(0, word.size())) != word) return false;
  title = std::string(text::trim(line.substr(word.size() + 1)));
  return true;
}

}  // namespace

}  // namespace davud_ui::updates

// The saved update state is forgiving, as a settings file must be: a field
// that is not of its kind is left at its default, and the rest is read.
namespace davud_ui::updates {
namespace {

// The last release seen: an object read as far as it is of its kind; anything
// else is none.
struct SavedRelease {
  static void write(davud_json::Writer& writer, const std::optional<Release>& release);
  static davud_json::Result<std::optional<Release>> read(davud_json::Reader& reader);
};

// The releases before it: an array, each element read as far as it is of its
// kind (one that is not an object is an empty one); anything else is none.
struct SavedHistory {
  static void write(davud_json::Writer& writer, const std::vector<Past>& history);
  static davud_json::Result<std::vector<Past>> read(davud_json::Reader& reader);
};

// What a release and each one before it both carry.
void map_release_text(auto& io, auto& release) {
  io.optional("version", release.version);
  io.optional("date", release.date);
  io.optional("notes", release.notes);
}

}  // namespace
}  // namespace davud_ui::updates

template <>
struct davud_json::Mapping<davud_ui::updates::Past> {
  static constexpr std::string_view expecting = "struct Past";
  static void map(auto& io, auto& past) { davud_ui::updates::map_release_text(io, past); }
};

template <>
struct davud_json::Mapping<davud_ui::updates::Release> {
  static constexpr std::string_view expecting = "struct Release";
  static void map(auto& io, auto& release) {
    davud_ui::updates::map_release_text(io, release);
    io.optional("link", release.link);
    // History goes through SavedHistory so that a value of the wrong kind becomes an empty list
    // and the other fields are still read.
    io.optional("history", release.history, as<davud_ui::updates::SavedHistory>);
  }
};

template <>
struct davud_json::Mapping<davud_ui::updates::Known> {
  static constexpr std::string_view expecting = "struct Known";
  static void map(auto& io, auto& known) {
    io.optional("automatic", known.automatic);
    io.optional("checked_at", known.checked_at);
    io.optional("release", known.release, as<davud_ui::updates::SavedRelease>);
    io.optional("dismissed", known.dismissed);
    io.optional("later_until", known.later_until);
  }
};

namespace davud_ui::updates {
namespace {

void SavedRelease::write(davud_json::Writer& writer, const std::optional<Release>& release) {
  if (release) {
    davud_json::write_mapped(writer, *release);
  } else {
    // Null stands for no release; read turns it back into none because it is not an object.
    writer.null();
  }
}

davud_json::Result<std::optional<Release>> SavedRelease::read(davud_json::Reader& reader) {
  // The whole value is read before its kind is looked at, so a wrong kind is not an error. Only a
  // failure to read the value itself is passed on.
  auto value = davud_json::read_value(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_object()) return std::nullopt;
  Release release;
  davud_json::patch_mapped(*value, release);
  return release;
}

void SavedHistory::write(davud_json::Writer& writer, const std::vector<Past>& history) {
  writer.begin_array();
  for (const Past& past : history) davud_json::write_mapped(writer, past);
  writer.end_array();
}

davud_json::Result<std::vector<Past>> SavedHistory::read(davud_json::Reader& reader) {
  auto value = davud_json::read_value(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  std::vector<Past> history;
  // Anything but an array counts as an empty history, not as a failure.
  if (!value->is_array()) return history;
  for (const Json& element : *value) {
    Past past;
    davud_json::patch_mapped(element, past);
    history.push_back(std::move(past));
  }
  return history;
}

}  // namespace
}  // namespace davud_ui::updates

namespace davud_ui::updates {

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch gives a negative count, which would become a huge number when
  // made unsigned; it is reported as 0.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::optional<Version> numbers(std::string_view raw) {
  std::string_view s = text::trim(raw);
  if (s.starts_with('v')) s.remove_prefix(1);
  if (s.empty() || s.size() > 32) return std::nullopt;
  Version out{};
  std::size_t place = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view piece = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The place test keeps a fifth number from being written past the end. An empty piece catches
    // "1..2" and a trailing dot. Six digits at most keep the value below 1000000, so the sum below
    // cannot overflow.
    if (place >= 4 || piece.empty() || piece.size() > 6) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    out[place++] = value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

std::optional<Release> Known::newer(std::string_view running) const {
  if (!release) return std::nullopt;
  const auto theirs = numbers(release->version);
  const auto ours = numbers(running);
  // If either version cannot be read there is no ordering, and the release is not offered.
  if (!theirs || !ours || !(*theirs > *ours)) return std::nullopt;
  return release;
}

std::optional<Release> Known::announces(std::uint64_t now, std::string_view running) const {
  auto candidate = newer(running);
  if (!candidate) return std::nullopt;
  // Compares the text, not the numbers: a dismissal of "1.2" does not silence "1.2.0".
  if (candidate->version == dismissed) return std::nullopt;
  // At the very second stored in later_until the release is announced again. The time must use the
  // same unit as the now passed in, as now_seconds does.
  if (later_until && now < *later_until) return std::nullopt;
  return candidate;
}

Json to_json(const Known& known) {
  Json out;
  davud_json::ValueWriter writer(out);
  davud_json::write_mapped(writer, known);
  return out;
}

Known known_from_json(const Json& saved) {
  // Starts from the defaults, so a field the patch does not set keeps its default.
  Known known;
  davud_json::patch_mapped(saved, known, davud_json::ReadForm{.array_form = true});
  return known;
}

bool link_acceptable(std::string_view link) {
  // The lower bound of 8 is the length of the scheme prefix, which also makes the substr(8) below
  // valid.
  if (link.size() < 8 || link.size() > 300 || !link.starts_with("https://")) return false;
  for (std::size_t at = 0; at < link.size();) {
    std::size_t length = 1;
    if (!link_character_allowed(text::decode(link, at, length))) return false;
    at += length;
  }
  const std::string_view rest = link.substr(8);
  // The host ends at the first slash, question mark or hash. With no such character find_first_of
  // returns npos and the whole rest is the host.
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // Refuses a port or a user part, so what is compared below is the bare host name.
  if (host.empty() || host.find_first_of(":@") != std::string_view::npos) return false;
  const std::string lower = lower_ascii(host);
  // Not "." + string: GCC 12 warns falsely (-Wrestrict) there.
  const std::string suffix = std::string(".").append(kMakerDomain);
  // The suffix begins with a dot, so subdomains match but a longer name that merely ends in the
  // same letters does not. The code host must match exactly.
  return lower == kMakerDomain || lower.ends_with(suffix) || lower == kCodeHost;
}

// Keeps at most 4000 characters, counted as decoded characters and not bytes, so a multi-byte one
// is never cut in half. Newline is the one control character kept, because groups splits on it;
// "\r\n" therefore becomes "\n". Dropped characters do not count towards the limit.
std::string tidy(std::string_view raw) {
  std::string kept;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < raw.size() && characters < 4000;) {
    std::size_t length = 1;
    const char32_t c = text::decode(raw, at, length);
    if (c == U'\n' || !text::is_control(c)) {
      kept.append(raw.substr(at, length));
      ++characters;
    }
    at += length;
  }
  return std::string(text::trim(kept));
}

// Keeps the first ten digits and hyphens and skips everything else, so a time following a full
// date is cut off. It does not check that the result is a real date.
std::string date_in(const Json& object) {
  const std::string raw = string_in(object, "date");
  std::string date;
  for (const char c : raw) {
    if (date.size() == 10) break;
    if ((c >= '0' && c <= '9') || c == '-') date.push_back(c);
  }
  return date;
}

Notes notes_in(const Json& object) {
  Notes notes;
  const auto it = object.find("notes");
  if (it == object.end()) return notes;
  if (it->is_string()) {
    // Plain text without a language is filed as English, the language notes_from falls back to.
    notes["en"] = tidy(it->get_ref<const std::string&>());
  } else if (it->is_object()) {
    std::vector<std::pair<std::string, const Json*>> entries;
    for (const auto& [key, value] : it->items()) entries.emplace_back(key, &value);
    // Sorted before the cut so that which 16 entries survive does not depend on their order in the
    // manifest. The entries point into the object, which must outlive them.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (entries.size() > 16) entries.resize(16);
    for (const auto& [key, value] : entries) {
      const bool key_ok = !key.empty() && key.size() <= 8 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      });
      // Keys differing only in case meet here and the later one wins: "PT" sorts before "pt", so
      // the text under "pt" is kept.
      if (key_ok && value->is_string()) notes[lower_ascii(key)] = tidy(value->get_ref<const std::string&>());
    }
  }
  // An empty text must not count as present, or notes_from would return it instead of falling back
  // to English.
  std::erase_if(notes, [](const auto& entry) { return entry.second.empty(); });
  return notes;
}

std::optional<Release> read(std::string_view manifest) {
  if (manifest.size() > kManifestLimit) return std::nullopt;
  // The last argument turns exceptions off: malformed text gives a discarded value, tested on the
  // next line.
  const Json top = Json::parse(manifest, nullptr, false);
  if (top.is_discarded() || !top.is_object() || top.empty()) return std::nullopt;
  const Json* entry = &top;
  // The release may stand at the top level or under its own key. The key is looked up only when
  // the top level has no version.
  if (!top.contains("version")) {
    const auto it = top.find("davud-free");
    if (it == top.end() || !it->is_object()) return std::nullopt;
    entry = &*it;
  }
  const auto version = version_in(*entry);
  if (!version) return std::nullopt;
  Release release;
  release.version = *version;
  release.date = date_in(*entry);
  release.notes = notes_in(*entry);
  if (const auto history = entry->find("history"); history != entry->end() && history->is_array()) {
    // The limit counts elements, not accepted releases: a faulty one among the first 12 is skipped
    // without a later one taking its place.
    const std::size_t count = std::min<std::size_t>(history->size(), 12);
    for (std::size_t i = 0; i < count; ++i) {
      const Json& element = (*history)[i];
      if (!element.is_object()) continue;
      const auto past_version = version_in(element);
      if (!past_version) continue;
      release.history.push_back(Past{*past_version, date_in(element), notes_in(element)});
    }
  }
  // The home page stands unless one of the keys below holds an acceptable link. The first
  // acceptable one wins, so a refused "win" still leaves "url" and "page" to be tried.
  release.link = std::string(kHomePage);
  for (const char* key : {"win", "url", "page"}) {
    const auto it = entry->find(key);
    if (it != entry->end() && it->is_string() && link_acceptable(it->get_ref<const std::string&>())) {
      release.link = it->get<std::string>();
      break;
    }
  }
  return release;
}

// Tries the language's own notes, then English. A language outside the list is treated as English,
// and notes without a match give none.
std::optional<std::string> notes_from(const Notes& notes, std::string_view language) {
  static constexpr std::array<std::string_view, 8> known_codes{"en", "pt", "es", "de", "zh", "ja", "fr", "ru"};
  const std::string_view code =
      std::find(known_codes.begin(), known_codes.end(), language) != known_codes.end() ? language : "en";
  const std::string_view base = code.substr(0, code.find_first_of("_-"));
  for (const std::string_view key : {code, base, std::string_view("en")}) {
    const auto it = notes.find(std::string(key));
    if (it != notes.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<std::string> notes_of(const Release& release, std::string_view language) {
  return notes_from(release.notes, language);
}

std::vector<Group> groups(std::string_view notes) {
  std::vector<Group> out;
  std::size_t start = 0;
  // The bound includes the size because start becomes size + 1 after the last line. That ends the
  // loop even when the last line leaves through the continue for an empty item.
  while (start <= notes.size()) {
    std::size_t end = notes.find('\n', start);
    if (end == std::string_view::npos) end = notes.size();
    std::string_view line = notes.substr(start, end - start);
    start = end + 1;
    line = text::trim(line);
    if (line.empty()) {
      if (end == notes.size()) break;
      continue;
    }
    std::string title;
    // Headings are tested before list marks are stripped, so "- New: Mixer" is an item and not a
    // heading.
    if (heading(line, "new", title)) {
      out.push_back({title, {}, GroupKind::New});
    } else if (heading(line, "improved", title)) {
      out.push_back({title, {}, GroupKind::Improved});
    } else if (heading(line, "fixed", title)) {
      out.push_back({title, {}, GroupKind::Fixed});
    } else {
      std::string_view item = line;
      // Removes a run of marks with nothing between them, so "-- Faster start" gives "Faster
      // start". A space ends the run.
      while (!item.empty()) {
        if (item.front() == '*' || item.front() == '-') {
          item.remove_prefix(1);
        } else if (item.starts_with("\xE2\x80\xA2")) {
          item.remove_prefix(3);
        } else {
          break;
        }
      }
      item = text::trim(item);
      if (item.empty()) continue;
      // Lines before the first heading collect in an untitled group, which also guarantees that
      // back() below has an element.
      if (out.empty()) out.push_back({"", {}, GroupKind::Plain});
      out.back().items.emplace_back(item);
    }
    if (end == notes.size()) break;
  }
  return out;
}

}  // namespace davud_ui::updates
