/*
 * Writes laid-out parts as a MusicXML partwise document, built in one string and given up with an
 * error once it passes the size budget. musicxml writes the head and part list, then goes through
 * the parts measure by measure, with attributes for clef and meter and item_lines for notes and
 * rests. Text from the session goes through xml_escape before it is formatted in. The escaping,
 * the size estimate and the budget message are shared with the SVG writer.
 */
#include "davud/engine/score/musicxml.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "utf8_walk.h"

namespace davud_engine::score {

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
    "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
    "<score-partwise version=\"4.0\">\n";

// Appends straight to the output without a temporary string. Arguments go in as they are, so free
// text has to be escaped by the caller.
template <class... Args>
void put(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

struct NoteType {
  std::string_view name;
  bool dotted;
};

// Has to cover the values split_values produces; 1, and any number not listed, is named a
// sixteenth.
NoteType note_type(std::uint32_t duration) {
  switch (duration) {
    case 2: return {"eighth", false};
    case 3: return {"eighth", true};
    case 4: return {"quarter", false};
    case 6: return {"quarter", true};
    case 8: return {"half", false};
    case 12: return {"half", true};
    case 16: return {"whole", false};
    default: return {"16th", false};
  }
}

// The characters XML 1.0 permits. Others, such as NUL or a surrogate, would make the document
// ill-formed even as a character reference, so they have to be dropped.
bool allowed(char32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

void attributes(std::string& out, const Measure& measure, bool first, bool bass) {
  out += "      <attributes>";
  // Four divisions to the quarter make one division a sixteenth, so item durations are written
  // without conversion. The key has no sharps or flags, hence the accidental on each altered note.
  if (first) out += "<divisions>4</divisions><key><fifths>0</fifths></key>";
  put(out, "<time><beats>{}</beats><beat-type>{}</beat-type></time>", measure.beats, measure.beat_type);
  if (first) out += bass ? "<clef><sign>F</sign><line>4</line></clef>" : "<clef><sign>G</sign><line>2</line></clef>";
  out += "</attributes>\n";
}

// The order of the child elements is set by the MusicXML schema, so additions have to go in at
// their proper place.
void item_lines(std::string& out, const Item& item) {
  const NoteType type = note_type(item.duration);
  const std::string_view dot = type.dotted ? "<dot/>" : "";
  if (item.pitches.empty()) {
    put(out, "      <note><rest/><duration>{}</duration><voice>1</voice><type>{}</type>{}</note>\n",
                       item.duration, type.name, dot);
    return;
  }
  for (std::size_t i = 0; i < item.pitches.size(); ++i) {
    const Spelling spelling = spell(item.pitches[i]);
    out += "      <note>";
    // Marks a note as sounding with the one before it; without it the chord's notes would follow
    // one another in time.
    if (i > 0) out += "<chord/>";
    put(out, "<pitch><step>{}</step>", spelling.step);
    if (spelling.alter != 0) put(out, "<alter>{}</alter>", spelling.alter);
    put(out, "<octave>{}</octave></pitch><duration>{}</duration>", spelling.octave, item.duration);
    // The tie elements describe the sound, the tied ones under notations the drawn arc, so both
    // are written.
    if (item.tie_stop) out += "<tie type=\"stop\"/>";
    if (item.tie_start) out += "<tie type=\"start\"/>";
    put(out, "<voice>1</voice><type>{}</type>{}", type.name, dot);
    if (spelling.alter != 0) out += "<accidental>sharp</accidental>";
    if (item.tie_stop || item.tie_start) {
      out += "<notations>";
      if (item.tie_stop) out += "<tied type=\"stop\"/>";
      if (item.tie_start) out += "<tied type=\"start\"/>";
      out += "</notations>";
    }
    out += "</note>\n";
  }
}

}  // namespace

// A guess for reserve, not a limit. With 128 and 200, a measure holding a three-note chord and a
// rest adds 128 + 600 + 200 = 928. Stopping at the cap keeps a huge score from reserving far more
// than the budget lets it use.
std::size_t size_hint(std::span<const Part> parts, std::size_t per_measure, std::size_t per_head) {
  constexpr std::size_t kCap = kScoreBudget + (std::size_t{1} << 16);
  std::size_t total = 4096;
  for (const Part& part : parts) {
    for (const Measure& measure : part.measures) {
      total += per_measure;
      for (const Item& item : measure.items) total += per_head * std::max<std::size_t>(item.pitches.size(), 1);
      if (total >= kCap) return kCap;
    }
  }
  return total;
}

std::string over_budget_message() { return fmt::format("score too large: over {} bytes", kScoreBudget); }

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto step = utf8_walk::next(text, at);
    // Malformed bytes and forbidden characters are left out, and the text around them is kept.
    if (!step.malformed && allowed(step.code)) {
      switch (step.code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(text.substr(at, step.size));
      }
    }
    at += step.size;
  }
  return out;
}

// Uses the title and composer of the setup; names and bars per system do not affect this format.
// The size is checked after each measure, so the string can pass the budget by about one measure
// before it is discarded.
std::expected<std::string, std::string> musicxml(std::span<const Part> parts, const ScoreSetup& setup) {
  std::string out;
  out.reserve(size_hint(parts, 128, 200));
  const auto over = [&] { return out.size() > kScoreBudget; };
  out += kHeader;
  if (over()) return std::unexpected(over_budget_message());
  put(out, "  <work><work-title>{}</work-title></work>\n", xml_escape(setup.title));
  out += "  <identification>\n";
  if (!setup.composer.empty()) {
    put(out, "    <creator type=\"composer\">{}</creator>\n", xml_escape(setup.composer));
  }
  out += "    <encoding><software>DAVUD FREE</software></encoding>\n";
  out += "  </identification>\n";
  out += "  <part-list>\n";
  for (std::size_t p = 0; p < parts.size(); ++p) {
    put(out, "    <score-part id=\"P{}\"><part-name>{}</part-name></score-part>\n", p + 1,
                       xml_escape(parts[p].name));
  }
  out += "  </part-list>\n";
  if (over()) return std::unexpected(over_budget_message());
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    // The id has to match the one given to this part in the part list above.
    put(out, "  <part id=\"P{}\">\n", p + 1);
    for (std::size_t m = 0; m < part.measures.size(); ++m) {
      const Measure& measure = part.measures[m];
      put(out, "    <measure number=\"{}\">\n", m + 1);
      const bool first = m == 0;
      // Testing for the first measure comes first because it guards the index m - 1. Later
      // measures state the meter when it changes.
      if (first || measure.beats != part.measures[m - 1].beats ||
          measure.beat_type != part.measures[m - 1].beat_type) {
        attributes(out, measure, first, part.bass);
      }
      for (const Item& item : measure.items) item_lines(out, item);
      out += "    </measure>\n";
      if (over()) return std::unexpected(over_budget_message());
    }
    out += "  </part>\n";
  }
  out += "</score-partwise>\n";
  if (over()) return std::unexpected(over_budget_message());
  return out;
}

}  // namespace davud_engine::score
