/*
 * Describes speaker layouts in constant tables and derives labels, channel counts, speaker order,
 * masks and names from them. A format's kind is an index into the layout table; a kind past its
 * end is handled as Ambisonics, whose channel count follows from the order alone. Lookups from
 * text go the other way and compare against the formats in ALL, by label for ids and by name for
 * JSON. The JSON codec writes a fixed layout as a plain string and Ambisonics as an object holding
 * the order, and on reading also takes some looser strings.
 */
#include "davud/model/channel_format.h"

#include <algorithm>
#include <utility>

#include "davud/json/record.h"

namespace davud_model::mixer {
namespace {

using S = Speaker;
using Kind = ChannelFormat::Kind;

// One row per Speaker, found by the enum's numeric value, so the rows must stay in the order of
// the enumerators.
struct SpeakerInfo {
  std::string_view name;
  std::string_view label;
  // Not unique: Ls and Lrs share 0x10, Lc and Lw share 0x40, Ltf and Ltm share 0x1000. A mask
  // therefore cannot be turned back into speakers without knowing the layout.
  std::uint32_t mask_bit;
};

constexpr std::array<SpeakerInfo, kSpeakerCount> kSpeakers = {{
    {"L", "L", 0x1},         {"R", "R", 0x2},         {"C", "C", 0x4},        {"Lfe", "LFE", 0x8},
    {"Ls", "Ls", 0x10},      {"Rs", "Rs", 0x20},      {"Lc", "Lc", 0x40},     {"Rc", "Rc", 0x80},
    {"Cs", "Cs", 0x100},     {"Lss", "Lss", 0x200},   {"Rss", "Rss", 0x400},  {"Lrs", "Lrs", 0x10},
    {"Rrs", "Rrs", 0x20},    {"Lw", "Lw", 0x40},      {"Rw", "Rw", 0x80},     {"Ltf", "Ltf", 0x1000},
    {"Rtf", "Rtf", 0x4000},  {"Ltm", "Ltm", 0x1000},  {"Rtm", "Rtm", 0x4000}, {"Ltr", "Ltr", 0x8000},
    {"Rtr", "Rtr", 0x20000},
}};

// Speakers in channel order, one list per fixed layout, in declared order.
constexpr S kMono[] = {S::C};
// A speaker's position in its list is its channel index, so reordering a list changes which
// channel feeds which speaker.
constexpr S kStereo[] = {S::L, S::R};
constexpr S kLcr[] = {S::L, S::R, S::C};
constexpr S kQuad[] = {S::L, S::R, S::Ls, S::Rs};
constexpr S kLcrs[] = {S::L, S::R, S::C, S::Cs};
constexpr S k50[] = {S::L, S::R, S::C, S::Ls, S::Rs};
constexpr S k51[] = {S::L, S::R, S::C, S::Lfe, S::Ls, S::Rs};
constexpr S k60[] = {S::L, S::R, S::C, S::Ls, S::Rs, S::Cs};
constexpr S k61[] = {S::L, S::R, S::C, S::Lfe, S::Ls, S::Rs, S::Cs};
constexpr S kFront70[] = {S::L, S::R, S::C, S::Ls, S::Rs, S::Lc, S::Rc};
constexpr S kFront71[] = {S::L, S::R, S::C, S::Lfe, S::Ls, S::Rs, S::Lc, S::Rc};
// Rears stand before sides, which keeps the mask bits rising with the channel index: 0x1, 0x2,
// 0x4, 0x10, 0x20, 0x200, 0x400.
constexpr S k70[] = {S::L, S::R, S::C, S::Lrs, S::Rrs, S::Lss, S::Rss};
constexpr S k71[] = {S::L, S::R, S::C, S::Lfe, S::Lrs, S::Rrs, S::Lss, S::Rss};
constexpr S k702[] = {S::L, S::R, S::C, S::Lrs, S::Rrs, S::Lss, S::Rss, S::Ltm, S::Rtm};
constexpr S k712[] = {S::L, S::R, S::C, S::Lfe, S::Lrs, S::Rrs, S::Lss, S::Rss, S::Ltm, S::Rtm};
constexpr S k502[] = {S::L, S::R, S::C, S::Ls, S::Rs, S::Ltm, S::Rtm};
constexpr S k512[] = {S::L, S::R, S::C, S::Lfe, S::Ls, S::Rs, S::Ltm, S::Rtm};
constexpr S k504[] = {S::L, S::R, S::C, S::Ls, S::Rs, S::Ltf, S::Rtf, S::Ltr, S::Rtr};
constexpr S k514[] = {S::L, S::R, S::C, S::Lfe, S::Ls, S::Rs, S::Ltf, S::Rtf, S::Ltr, S::Rtr};
constexpr S k704[] = {S::L, S::R, S::C, S::Lrs, S::Rrs, S::Lss, S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr};
constexpr S k714[] = {S::L, S::R, S::C, S::Lfe, S::Lrs, S::Rrs, S::Lss, S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr};
// The top middle pair comes last, after the top rears. It is the one place where mask bits do not
// rise, since the pair shares its bits with the top fronts.
constexpr S k706[] = {S::L,   S::R,   S::C,   S::Lrs, S::Rrs, S::Lss, S::Rss,
                      S::Ltf, S::Rtf, S::Ltr, S::Rtr, S::Ltm, S::Rtm};
constexpr S k716[] = {S::L,   S::R,   S::C,   S::Lfe, S::Lrs, S::Rrs, S::Lss,
                      S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr, S::Ltm, S::Rtm};
constexpr S k904[] = {S::L,   S::R,   S::C,   S::Lrs, S::Rrs, S::Lw,  S::Rw,
                      S::Lss, S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr};
constexpr S k914[] = {S::L,   S::R,   S::C,   S::Lfe, S::Lrs, S::Rrs, S::Lw,
                      S::Rw,  S::Lss, S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr};
constexpr S k906[] = {S::L,   S::R,   S::C,   S::Lrs, S::Rrs, S::Lw,  S::Rw,  S::Lss,
                      S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr, S::Ltm, S::Rtm};
constexpr S k916[] = {S::L,   S::R,   S::C,   S::Lfe, S::Lrs, S::Rrs, S::Lw,  S::Rw,
                      S::Lss, S::Rss, S::Ltf, S::Rtf, S::Ltr, S::Rtr, S::Ltm, S::Rtm};

// The name is the spelling used in JSON, such as "Surround51"; the label is the one from_id
// matches, such as "5.1".
struct Layout {
  std::string_view name;
  std::string_view label;
  // Views one of the constant arrays above, so a span handed out by ChannelFormat::speakers stays
  // valid for the whole run.
  std::span<const S> speakers;
};

// Rows follow the numeric order of ChannelFormat::Kind. A new fixed layout needs its row at the
// matching place, and Ambisonics must keep a value past the last row, because having no row is
// what marks it.
constexpr std::array<Layout, 27> kLayouts = {{
    {"Mono", "Mono", kMono},
    {"Stereo", "Stereo", kStereo},
    {"Lcr", "LCR", kLcr},
    {"Quad", "Quad", kQuad},
    {"Lcrs", "LCRS", kLcrs},
    {"Surround50", "5.0", k50},
    {"Surround51", "5.1", k51},
    {"Surround60", "6.0", k60},
    {"Surround61", "6.1", k61},
    {"Front70", "7.0 Front", kFront70},
    {"Front71", "7.1 Front", kFront71},
    {"Surround70", "7.0", k70},
    {"Surround71", "7.1", k71},
    {"Spatial702", "7.0.2", k702},
    {"Spatial712", "7.1.2", k712},
    {"Spatial502", "5.0.2", k502},
    {"Spatial512", "5.1.2", k512},
    {"Spatial504", "5.0.4", k504},
    {"Spatial514", "5.1.4", k514},
    {"Spatial704", "7.0.4", k704},
    {"Spatial714", "7.1.4", k714},
    {"Spatial706", "7.0.6", k706},
    {"Spatial716", "7.1.6", k716},
    {"Spatial904", "9.0.4", k904},
    {"Spatial914", "9.1.4", k914},
    {"Spatial906", "9.0.6", k906},
    {"Spatial916", "9.1.6", k916},
}};

// Indexed by order minus one.
constexpr std::array<std::string_view, 7> kAmbisonicsLabels = {
    "1st Order Ambisonics", "2nd Order Ambisonics", "3rd Order Ambisonics", "4th Order Ambisonics",
    "5th Order Ambisonics", "6th Order Ambisonics", "7th Order Ambisonics",
};
// Only the four channels of first order have letters; channel_label numbers the later ones.
constexpr std::array<std::string_view, 4> kAmbisonicsChannelLabels = {"W", "Y", "Z", "X"};

// A null result is how the methods below recognize Ambisonics, so it is an ordinary answer and not
// an error.
const Layout* layout_of(Kind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kLayouts.size() ? &kLayouts[index] : nullptr;
}

// The code point starting at `text[at]` and its length in bytes; malformed
// UTF-8 gives one byte that is never white space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  // Reads without a bounds check, so callers must pass a position inside the text.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The high bits of the lead byte give the length: 0xC2 starts two bytes, 0xE2 three. A stray
  // continuation byte such as 0x80 fits no pattern and gets 0.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Reporting a length of one, not zero, keeps the scanning loops moving past bad bytes.
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  // Drops the length bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four. For 0xC2 0xA0 this leaves 2, and the loop makes it (2 << 6) | 0x20 = 0xA0, a
  // no-break space.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    // Only the lead byte is given up, so a character starting right after a broken sequence is
    // still read.
    if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return {value, length};
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the argument, so it is valid only as long as the caller's text.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = code_point_at(text, begin);
    if (!is_white_space(c)) break;
    begin += length;
  }
  // The end of the text stripped of trailing white space: scan forward and
  // remember where the last non-blank character ends.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const auto [c, length] = code_point_at(text, at);
    at += length;
    if (!is_white_space(c)) end = at;
  }
  // For " 5.1 " begin is 1 and end is 4, giving "5.1". Text of blanks alone leaves both at its
  // size, which substr accepts and answers with an empty view.
  return text.substr(begin, end - begin);
}

// Folds only A to Z and so does not depend on the locale. Sizes are compared first because
// std::equal would otherwise read past a shorter second text.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string_view speaker_name(Speaker speaker) noexcept {
  // The remainder keeps an out-of-range enum value inside the table; such a value wraps round to
  // some other speaker's row instead of failing.
  return kSpeakers[static_cast<std::size_t>(speaker) % kSpeakerCount].name;
}

std::string_view speaker_label(Speaker speaker) noexcept {
  return kSpeakers[static_cast<std::size_t>(speaker) % kSpeakerCount].label;
}

std::uint32_t speaker_mask_bit(Speaker speaker) noexcept {
  return kSpeakers[static_cast<std::size_t>(speaker) % kSpeakerCount].mask_bit;
}

std::string_view ChannelFormat::label() const noexcept {
  if (const Layout* layout = layout_of(kind)) return layout->label;
  // The lower bound matters as much as the upper one: order 0 would wrap round when one is
  // subtracted.
  if (order >= 1 && order <= kAmbisonicsLabels.size()) return kAmbisonicsLabels[order - 1];
  return "Ambisonics";
}

std::uint32_t ChannelFormat::channels() const noexcept {
  if (const Layout* layout = layout_of(kind)) return static_cast<std::uint32_t>(layout->speakers.size());
  // Full-sphere Ambisonics has (order + 1) squared channels: 4 for order 1, 16 for order 3, 64 for
  // order 7.
  const std::uint32_t side = std::uint32_t{order} + 1;
  return side * side;
}

// Empty for Ambisonics, whose channels are not tied to speakers; has_height then answers false and
// channel_mask 0.
std::span<const Speaker> ChannelFormat::speakers() const noexcept {
  if (const Layout* layout = layout_of(kind)) return layout->speakers;
  return {};
}

bool ChannelFormat::has_height() const noexcept {
  const auto list = speakers();
  return std::any_of(list.begin(), list.end(), is_height);
}

// The mask can hold fewer bits than there are channels. For 7.1.6 it is 0x2D63F, 12 bits for 14
// channels, the same as for 7.1.4, so a channel count must come from channels() and not from the
// mask.
std::uint32_t ChannelFormat::channel_mask() const noexcept {
  const auto list = speakers();
  const bool has_top_front = std::find(list.begin(), list.end(), Speaker::Ltf) != list.end();
  std::uint32_t mask = 0;
  for (Speaker speaker : list) {
    const bool top_middle = speaker == Speaker::Ltm || speaker == Speaker::Rtm;
    // Beside top fronts the middle pair has no bit of its own; in 7.1.2, without top fronts, it
    // supplies 0x1000 and 0x4000.
    if (top_middle && has_top_front) continue;
    mask |= speaker_mask_bit(speaker);
  }
  return mask;
}

// An index past the known labels gives a number counted from one instead of failing: channel 4 of
// an Ambisonics format is "5", and so is channel 4 of a stereo one.
std::string ChannelFormat::channel_label(std::size_t index) const {
  const auto list = speakers();
  if (index < list.size()) return std::string(speaker_label(list[index]));
  if (kind == Kind::Ambisonics && index < kAmbisonicsChannelLabels.size()) {
    return std::string(kAmbisonicsChannelLabels[index]);
  }
  return std::to_string(static_cast<std::uint64_t>(index) + 1);
}

std::string_view ChannelFormat::kind_name() const noexcept {
  if (const Layout* layout = layout_of(kind)) return layout->name;
  return "Ambisonics";
}

// Unlike kind_name, this tells the orders apart, as in "Ambisonics(3)".
std::string ChannelFormat::name() const {
  if (kind != Kind::Ambisonics) return std::string(kind_name());
  return "Ambisonics(" + std::to_string(order) + ")";
}

// Several layouts can share a count, and this settles on one: 4 gives Quad and not LCRS, 7 gives
// 7.0 and not 7.0 Front. A count of 2 reaches the default, and so does anything above 8, so the
// result may have fewer channels than were asked for.
ChannelFormat ChannelFormat::for_channels(std::uint64_t count) noexcept {
  switch (count) {
    case 0:
    case 1: return mono();
    case 3: return {Kind::Lcr, 0};
    case 4: return {Kind::Quad, 0};
    case 5: return {Kind::Surround50, 0};
    case 6: return {Kind::Surround51, 0};
    case 7: return {Kind::Surround70, 0};
    case 8: return {Kind::Surround71, 0};
    default: return stereo();
  }
}

// Looks at labels only, ignoring ASCII case and surrounding white space: " lcr " finds LCR, but
// the JSON name "Spatial714" does not find 7.1.4.
std::optional<ChannelFormat> ChannelFormat::from_id(std::string_view text) {
  const std::string_view wanted = trim_white_space(text);
  for (const ChannelFormat& format : ALL) {
    if (equal_ascii_nocase(format.label(), wanted)) return format;
  }
  return std::nullopt;
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::ChannelFormat;

namespace {

constexpr std::string_view kNoFormatShape = "data did not match any variant of untagged enum Written";

// True for empty text, so callers check the length first.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "Surround51" gives "Surround"; text made of digits alone gives an empty view.
std::string_view digit_stem(std::string_view text) {
  while (!text.empty() && text.back() >= '0' && text.back() <= '9') text.remove_suffix(1);
  return text;
}

// A format named by text: an exact name, else older and looser spellings
// that end in the digits of a layout.
Result<ChannelFormat> format_from_text(Reader& in, std::string_view text) {
  for (const ChannelFormat& f : ChannelFormat::ALL) {
    if (f.name() == text) return f;
  }
  // Whatever stands before the three digits is ignored, so "Wide714" is read as Spatial714. Digits
  // that fit no such layout fall through to the two-digit rule.
  if (text.size() >= 3 && all_digits(text.substr(text.size() - 3))) {
    const std::string_view digits = text.substr(text.size() - 3);
    for (const ChannelFormat& f : ChannelFormat::ALL) {
      const std::string name = f.name();
      if (name.starts_with("Spatial") && name.ends_with(digits)) return f;
    }
  }
  // Building the error is wrapped in a lambda so that in.fail runs only on the paths that really
  // refuse the text.
  const auto unknown = [&] { return in.fail(custom("unknown channel format `" + std::string(text) + "`")); };
  if (text.size() >= 2 && all_digits(text.substr(text.size() - 2))) {
    const std::string_view stem = digit_stem(text);
    // A known stem with unknown digits is refused, not guessed at: "Surround99" fails here, while
    // "Wide71" has a stem no format uses and goes on to Front71.
    for (const ChannelFormat& f : ChannelFormat::ALL) {
      // name() returns a temporary that lives until the comparison ends; keeping the stem in a
      // variable would leave a dangling view.
      if (digit_stem(f.name()) == stem) return std::unexpected(unknown());
    }
    const std::string_view digits = text.substr(text.size() - 2);
    for (const ChannelFormat& f : ChannelFormat::ALL) {
      const std::string name = f.name();
      if (name.starts_with("Front") && name.ends_with(digits)) return f;
    }
  }
  return std::unexpected(unknown());
}

// {"Ambisonics": order}: the member must be there once, an integer 0..255;
// other members are ignored.
Result<ChannelFormat> format_from_object(Reader& in) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  // A bad member only clears this flag, so the object is read to its end and a syntax error
  // further on is reported as itself.
  bool usable = true;
  std::optional<std::uint64_t> order;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    // Two levels of result: the outer one is a read error, an empty inner one is the end of the
    // object.
    if (!*key) break;
    // The value is left unread here and in the branch for a wrong kind below, which relies on
    // next_key to move past it.
    if (**key != "Ambisonics") continue;
    auto kind = in.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    // Kind here is the JSON value's kind, not ChannelFormat::Kind. A second "Ambisonics" member
    // spoils the object even if both hold the same order.
    if (order || *kind != Kind::Number) {
      usable = false;
      continue;
    }
    auto number = in.read_number();
    if (!number) return std::unexpected(std::move(number.error()));
    // Decides which message the reader gets: -1, 1.5 and 256 fail as a wrong shape, while 0 and 8
    // pass here and fail below as an unknown order.
    if (number->form != Number::Form::Unsigned || number->unsigned_value > 255) {
      usable = false;
      continue;
    }
    order = number->unsigned_value;
  }
  if (!usable || !order) return std::unexpected(in.fail(custom(kNoFormatShape)));
  // Orders 1 to 7 are the ones with labels, and the check also makes the cast to eight bits
  // lossless.
  if (*order < 1 || *order > 7) {
    return std::unexpected(in.fail(custom("unknown Ambisonics order " + std::to_string(*order))));
  }
  return ChannelFormat::ambisonics(static_cast<std::uint8_t>(*order));
}

}  // namespace

// Order 3 becomes {"Ambisonics": 3}, and a fixed layout a string such as "Surround51".
void Codec<ChannelFormat>::write(Writer& out, const ChannelFormat& format) {
  if (format.kind == ChannelFormat::Kind::Ambisonics) {
    write_variant(out, "Ambisonics", [&](Writer& w) { w.integer(format.order); });
  } else {
    out.string(format.kind_name());
  }
}

Result<ChannelFormat> Codec<ChannelFormat>::read(Reader& in) {
  // Peeking leaves the value in place, so the branch chosen can read it from its start.
  auto kind = in.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::String) {
    auto text = in.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    return format_from_text(in, *text);
  }
  if (*kind == Kind::Object) return format_from_object(in);
  // Reading past the unwanted value first lets malformed JSON report its own error before the
  // shape is blamed.
  if (auto skipped = in.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
  return std::unexpected(in.fail(custom(kNoFormatShape)));
}

}  // namespace davud_json
