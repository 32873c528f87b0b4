/*
 * Holds the colour tables of the dark and light themes and derives track, clip and text colours
 * from them. Two shared switches steer the results: LIGHT_THEME, which is just read here, and
 * VIVID_LOOK, which set_track_look writes. A track colour passes through vivid first when the
 * vivid look is on, is then scaled, lightened or mixed channel by channel, and comes out as a
 * packed colour. Since the switches are read on each call, colours worked out before a switch stay
 * as they were until they are asked for again. The parsers and JSON codecs at the end share the
 * same word tables.
 */
#include "davud/ui/look/theme.h"

#include <algorithm>
#include <cmath>

#include "davud/ui/document/reading.h"

namespace davud_ui::theme {

namespace {

// An entry is found by its position, so the order is fixed: inserting or removing a line shifts
// the meaning of those after it. The number beside each entry is that position. Entries 13, 42 and
// 44 carry a fourth value, their alpha.
constexpr Tokens dark_tokens{{
    rgba(0x34, 0x38, 0x44),  // 0
    rgba(0x34, 0x38, 0x44),  // 1
    rgba(0x3A, 0x34, 0x2A),  // 2
    rgba(0x3A, 0x34, 0x2A),  // 3
    rgba(0x34, 0x80, 0xE8),  // 4
    rgba(0x28, 0x70, 0xD6),  // 5
    rgba(0x0E, 0x0F, 0x12),  // 6 backdrop
    rgba(0x14, 0x15, 0x19),  // 7 panel
    rgba(0x1A, 0x1C, 0x21),  // 8 window
    rgba(0x11, 0x12, 0x16),  // 9 toolbar
    rgba(0x19, 0x1B, 0x20),  // 10
    rgba(0x09, 0x0A, 0x0C),  // 11 divider
    rgba(0x30, 0x34, 0x3E),  // 12 border
    rgba(0x1A, 0x1C, 0x20, 0x1A),  // 13
    rgba(0xE4, 0xE7, 0xEE),  // 14 text
    rgba(0x8A, 0x90, 0x9E),  // 15 text_dim
    rgba(0x0C, 0x0D, 0x12),  // 16 toggle_ink
    rgba(0xD0, 0xD4, 0xDE),  // 17 panel_title
    rgba(0x0B, 0x0C, 0x0F),  // 18 readout
    rgba(0xE8, 0xEC, 0xF8),  // 19 readout_text
    rgba(0x84, 0x8A, 0x98),  // 20 readout_label
    rgba(0x78, 0x7E, 0xFF),  // 21 accent
    rgba(0x48, 0x4C, 0xAA),  // 22
    rgba(0x40, 0x34, 0xA0),  // 23
    rgba(0xFF, 0xFF, 0xFF),  // 24 white
    rgba(0xB0, 0xAA, 0xFF),  // 25
    rgba(0x28, 0x2B, 0x33),  // 26 control
    rgba(0x36, 0x3A, 0x45),  // 27 control_hover
    rgba(0x28, 0x2B, 0x33),  // 28
    rgba(0x20, 0x23, 0x2A),  // 29
    rgba(0x36, 0x39, 0x68),  // 30
    rgba(0x14, 0x15, 0x19),  // 31
    rgba(0x14, 0x15, 0x19),  // 32
    rgba(0xAA, 0xB0, 0xBE),  // 33
    rgba(0x4A, 0x50, 0x5E),  // 34
    rgba(0x18, 0x1A, 0x1F),  // 35
    rgba(0x16, 0x18, 0x1D),  // 36
    rgba(0x18, 0x1A, 0x1F),  // 37
    rgba(0x11, 0x12, 0x16),  // 38 lane
    rgba(0x15, 0x16, 0x1B),  // 39 lane_selected
    rgba(0x1C, 0x1E, 0x25),  // 40
    rgba(0x2A, 0x2D, 0x37),  // 41
    rgba(0x0E, 0x56, 0x32, 0x2E),  // 42
    rgba(0x34, 0xFF, 0x8C),  // 43
    rgba(0x12, 0x3A, 0x76, 0x2E),  // 44
    rgba(0x46, 0xA0, 0xFF),  // 45
    rgba(0xAA, 0xB2, 0xFF),  // 46
    rgba(0xF0, 0xF0, 0xF6),  // 47
    rgba(0xFA, 0xCE, 0x40),  // 48 solo
    rgba(0xFF, 0x96, 0x3C),  // 49 mute
    rgba(0xF0, 0x40, 0x40),  // 50 record
    rgba(0x40, 0xCE, 0x8C),  // 51 monitor
    rgba(0x60, 0xD6, 0x8C),  // 52 auto_read
    rgba(0xEC, 0x52, 0x48),  // 53 auto_write
    rgba(0xF4, 0xB6, 0x3C),  // 54 auto_touch
    rgba(0xAA, 0x82, 0xF0),  // 55 auto_latch
    rgba(0x34, 0xDE, 0x8C),  // 56 meter_green
    rgba(0xFA, 0xD0, 0x46),  // 57 meter_yellow
    rgba(0xFF, 0x40, 0x40),  // 58 meter_red
    rgba(0x06, 0x07, 0x09),  // 59
    rgba(0x18, 0x1A, 0x1F),  // 60
    rgba(0x12, 0x13, 0x17),  // 61
    rgba(0x0D, 0x0E, 0x11),  // 62 field
    rgba(0xB0, 0xB8, 0xFF),  // 63
    rgba(0x0C, 0x0D, 0x10),  // 64 menu_bar
    rgba(0x19, 0x1B, 0x20),  // 65
    rgba(0x1A, 0x18, 0x2C),  // 66
    rgba(0x24, 0x26, 0x34),  // 67
    rgba(0x1E, 0x20, 0x27),  // 68
    rgba(0x1E, 0x21, 0x28),  // 69
    rgba(0x38, 0x3C, 0x4A),  // 70
    rgba(0x2A, 0x2D, 0x54),  // 71
    rgba(0x78, 0x7E, 0xFF),  // 72
    rgba(0x08, 0x09, 0x0B),  // 73
    rgba(0x24, 0x26, 0x32),  // 74 header_selected
    rgba(0x1B, 0x1D, 0x2A),  // 75
    rgba(0xF0, 0xF2, 0xFA),  // 76
    rgba(0x0F, 0x10, 0x13),  // 77
    rgba(0x0A, 0x0B, 0x0D),  // 78
    rgba(0xAA, 0xB2, 0xFF),  // 79
    rgba(0x08, 0x09, 0x0B),  // 80
    rgba(0x34, 0x12, 0x14),  // 81
    rgba(0x22, 0x25, 0x2D),  // 82
    rgba(0x78, 0x80, 0x90),  // 83
    rgba(0xEC, 0xEF, 0xFF),  // 84
    rgba(0x80, 0x86, 0x96),  // 85 caption
    rgba(0x0F, 0x10, 0x14),  // 86
    rgba(0x16, 0x18, 0x1D),  // 87 slot_empty
    rgba(0x96, 0x9E, 0xB0),  // 88 slot_mark
}};

// Must list the same tokens at the same positions as the dark table, since one index is used for
// both. A new token therefore needs a line in each.
constexpr Tokens light_tokens{{
    rgba(0xF4, 0xF5, 0xF7),  // 0
    rgba(0xD6, 0xD8, 0xDC),  // 1
    rgba(0xBE, 0xD2, 0xF0),  // 2
    rgba(0xA0, 0xBA, 0xE4),  // 3
    rgba(0x34, 0x80, 0xE8),  // 4
    rgba(0x28, 0x70, 0xD6),  // 5
    rgba(0xB8, 0xBA, 0xBE),  // 6 backdrop
    rgba(0xCC, 0xCE, 0xD2),  // 7 panel
    rgba(0xD8, 0xDA, 0xDE),  // 8 window
    rgba(0xC2, 0xC4, 0xC8),  // 9 toolbar
    rgba(0xD0, 0xD2, 0xD6),  // 10
    rgba(0x64, 0x67, 0x6D),  // 11 divider
    rgba(0x96, 0x99, 0x9F),  // 12 border
    rgba(0x96, 0x96, 0x96, 0x96),  // 13
    rgba(0x18, 0x19, 0x1C),  // 14 text
    rgba(0x44, 0x46, 0x4C),  // 15 text_dim
    rgba(0x10, 0x11, 0x14),  // 16 toggle_ink
    rgba(0x1E, 0x20, 0x24),  // 17 panel_title
    rgba(0xE0, 0xE2, 0xE4),  // 18 readout
    rgba(0x12, 0x6C, 0x28),  // 19 readout_text
    rgba(0x36, 0x39, 0x3F),  // 20 readout_label
    rgba(0x3E, 0x74, 0xB4),  // 21 accent
    rgba(0x2B, 0x58, 0x91),  // 22
    rgba(0x4B, 0x9E, 0x58),  // 23
    rgba(0xFF, 0xFF, 0xFF),  // 24 white
    rgba(0x26, 0x6A, 0x34),  // 25
    rgba(0xD6, 0xD8, 0xDC),  // 26 control
    rgba(0xC8, 0xCB, 0xD0),  // 27 control_hover
    rgba(0x6C, 0x6F, 0x75),  // 28
    rgba(0xEC, 0xED, 0xEF),  // 29
    rgba(0xE0, 0xE8, 0xF4),  // 30
    rgba(0xC6, 0xC8, 0xCC),  // 31
    rgba(0xC6, 0xC8, 0xCC),  // 32
    rgba(0x30, 0x32, 0x38),  // 33
    rgba(0x6C, 0x6F, 0x76),  // 34
    rgba(0x5C, 0x9C, 0x70),  // 35
    rgba(0x50, 0x90, 0xAC),  // 36
    rgba(0xBA, 0xBD, 0xC2),  // 37
    rgba(0xD2, 0xD4, 0xD8),  // 38 lane
    rgba(0xCA, 0xCC, 0xD0),  // 39 lane_selected
    rgba(0xBC, 0xBF, 0xC4),  // 40
    rgba(0xA2, 0xA6, 0xAC),  // 41
    rgba(0x00, 0x46, 0x22, 0x54),  // 42
    rgba(0x00, 0x96, 0x54),  // 43
    rgba(0x00, 0x28, 0x68, 0x54),  // 44
    rgba(0x18, 0x6E, 0xE0),  // 45
    rgba(0xD2, 0x30, 0x2A),  // 46
    rgba(0x23, 0x24, 0x28),  // 47
    rgba(0xB2, 0x91, 0x14),  // 48 solo
    rgba(0xC2, 0x6A, 0x16),  // 49 mute
    rgba(0xBE, 0x2A, 0x26),  // 50 record
    rgba(0x2D, 0x7E, 0x40),  // 51 monitor
    rgba(0x34, 0x8E, 0x44),  // 52 auto_read
    rgba(0xBE, 0x32, 0x2D),  // 53 auto_write
    rgba(0xB4, 0x7A, 0x18),  // 54 auto_touch
    rgba(0x76, 0x50, 0xAA),  // 55 auto_latch
    rgba(0x24, 0xA0, 0x3A),  // 56 meter_green
    rgba(0xBE, 0xA2, 0x14),  // 57 meter_yellow
    rgba(0xC3, 0x2A, 0x23),  // 58 meter_red
    rgba(0x78, 0x7B, 0x81),  // 59
    rgba(0xC6, 0xC8, 0xCC),  // 60
    rgba(0xD2, 0xD4, 0xD8),  // 61
    rgba(0xC2, 0xC4, 0xC9),  // 62 field
    rgba(0x1E, 0x20, 0x26),  // 63
    rgba(0xCC, 0xCE, 0xD2),  // 64 menu_bar
    rgba(0x76, 0x79, 0x7F),  // 65
    rgba(0xCA, 0xD4, 0xCC),  // 66
    rgba(0xC0, 0xD4, 0xC6),  // 67
    rgba(0x76, 0x79, 0x7F),  // 68
    rgba(0xBC, 0xBF, 0xC4),  // 69
    rgba(0xAC, 0xAF, 0xB5),  // 70
    rgba(0xAE, 0xC4, 0xE2),  // 71
    rgba(0x56, 0x59, 0x60),  // 72
    rgba(0xE0, 0xE2, 0xE4),  // 73
    rgba(0xB8, 0xC8, 0xE0),  // 74 header_selected
    rgba(0xB8, 0xC8, 0xE0),  // 75
    rgba(0x18, 0x19, 0x1C),  // 76
    rgba(0xC8, 0xCA, 0xCE),  // 77
    rgba(0xC6, 0xC8, 0xCC),  // 78
    rgba(0x28, 0x2A, 0x30),  // 79
    rgba(0x34, 0x36, 0x3A),  // 80
    rgba(0x5C, 0x36, 0x36),  // 81
    rgba(0xE8, 0xE9, 0xEC),  // 82
    rgba(0x74, 0x78, 0x80),  // 83
    rgba(0x1E, 0x20, 0x26),  // 84
    rgba(0x38, 0x3A, 0x40),  // 85 caption
    rgba(0xD4, 0xD6, 0xDA),  // 86
    rgba(0xC6, 0xC8, 0xCD),  // 87 slot_empty
    rgba(0x5C, 0x5F, 0x66),  // 88 slot_mark
}};

// Takes 0xRRGGBB; each cast keeps the lowest eight bits. 0x6278D3 gives red 98, green 120 and blue
// 211.
constexpr TrackColour hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Pairs of a track colour and its vivid counterpart. vivid looks for an exact match on the first
// of the two, so changing a first colour by a single step sends the old value to the computed path
// instead.
constexpr std::array<PaletteEntry, 16> palette_entries{{
    {hex(0x6278D3), hex(0x527AFF)}, {hex(0x6A9BD3), hex(0x38B0FF)}, {hex(0x5ABCB9), hex(0x1ED6D0)},
    {hex(0x6BB973), hex(0x40D670)}, {hex(0x97C157), hex(0xA4E438)}, {hex(0xDAD955), hex(0xFAE034)},
    {hex(0xE1B44C), hex(0xFFB22C)}, {hex(0xDA8855), hex(0xFF803A)}, {hex(0xD35E64), hex(0xFF5460)},
    {hex(0xC26199), hex(0xFA5CB2)}, {hex(0xAB6DCC), hex(0xC668FF)}, {hex(0x8974D4), hex(0x8C70FF)},
    {hex(0x8995AC), hex(0x7AA0DC)}, {hex(0xB29B76), hex(0xE2B470)}, {hex(0x7FAB98), hex(0x68D8AA)},
    {hex(0xBE8191), hex(0xF4889C)},
}};

// Channel arithmetic: limited to 0..255, fraction cut off.
std::uint8_t cut(float x) { return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f)); }

Colour opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return rgba(r, g, b); }
Colour opaque(TrackColour c) { return rgba(c.r, c.g, c.b); }

// Darkens for k below 1: 98 * 0.34 = 33.32 is stored as 33.
Colour scaled(TrackColour c, float k) { return opaque(cut(c.r * k), cut(c.g * k), cut(c.b * k)); }
// Moves each channel by the share k of its distance to 255, so 0 changes nothing and 1 gives
// white. 98 with k = 0.35 becomes 98 + 157 * 0.35 = 152.95, stored as 152.
Colour lightened(TrackColour c, float k) {
  auto up = [k](std::uint8_t x) { return cut(x + (255.0f - x) * k); };
  return opaque(up(c.r), up(c.g), up(c.b));
}

// Mixes f into g by a, halves rounded up.
std::uint8_t mix(float f, float g, float a) {
  // a is the share of f: with f = 70, g = 26 and a = 0.85 the sum is 63.4, which gives 63.
  return static_cast<std::uint8_t>(std::clamp(std::floor(a * f + (1 - a) * g + 0.5f), 0.0f, 255.0f));
}

// Returns the length in bytes of the white space character that text begins with, or 0 if there is
// none, also for empty text. It works on UTF-8, where such a character takes one to three bytes.
std::size_t leading_space(std::string_view text) {
  constexpr std::array<std::string_view, 13> spaces{"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0",
                                                    "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                                    "\xE2\x80\xAF", "\xE3\x80\x80"};
  for (auto space : spaces)
    if (text.starts_with(space)) return space.size();
  // U+2000 to U+200A share their first two bytes and differ in the third, so a range check
  // replaces eleven entries in the list.
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80') {
    auto third = static_cast<unsigned char>(text[2]);
    if (third <= 0x8A) return 3;  // U+2000..U+200A
  }
  // U+205F, the one space in this block.
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x81' && text[2] == '\x9F') return 3;
  return 0;
}

// Returns a view into the caller's text, not a copy, so that text must outlive the result. Text
// made up of white space alone comes back empty.
std::string_view trimmed(std::string_view text) {
  while (auto n = leading_space(text)) text.remove_prefix(n);
  for (bool more = true; more;) {
    more = false;
    // Tries the last one, two and three bytes. The match must fill the whole tail: for " a" the
    // last two bytes do begin with a space, but its length is 1 and not 2, so nothing is cut.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length)
      if (leading_space(text.substr(text.size() - length)) == length) {
        text.remove_suffix(length);
        more = true;
        break;
      }
  }
  return text;
}

// Folds just A to Z; other bytes, including those of accented letters, must match exactly. The
// sizes are compared first because std::equal reads as many characters from b as a has.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The position of the matching word becomes the enum value, so the word table must follow the
// order of the enumerators. Text that matches no word gives nullopt.
template <class E, std::size_t N>
std::optional<E> parse_word(std::string_view text, const std::array<std::string_view, N>& words) {
  text = trimmed(text);
  for (std::size_t i = 0; i < N; ++i)
    if (same_ignoring_ascii_case(text, words[i])) return static_cast<E>(i);
  return std::nullopt;
}

// Undoes the sRGB curve so that channels can be summed as light. Channels 0 to 10 fall in the
// straight part, as 10 / 255 is about 0.039; from 11 on the power applies.
float linear(std::uint8_t channel) {
  const float c = channel / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
float luminance(Colour c) {
  return 0.2126f * linear(red(c)) + 0.7152f * linear(green(c)) + 0.0722f * linear(blue(c));
}

}  // namespace

std::optional<ThemeMode> parse_theme_mode(std::string_view text) {
  // Compared in the order dark, light, system.
  if (auto mode = parse_word<ThemeMode>(text, theme_mode_words)) return mode;
  return std::nullopt;
}

// Surrounding white space and ASCII case are ignored. An unknown word gives nullopt, which leaves
// the default to the caller.
std::optional<TrackLook> parse_track_look(std::string_view text) {
  return parse_word<TrackLook>(text, track_look_words);
}

bool is_light() { return LIGHT_THEME; }
bool is_vivid() { return VIVID_LOOK; }
// Any look other than Vivid turns the switch off. The next calls to rgb, clip_colors, clip_ink and
// the other track colour functions already follow the new value.
void set_track_look(TrackLook look) { VIVID_LOOK = look == TrackLook::Vivid; }

const Tokens& Tokens::dark() { return dark_tokens; }
const Tokens& Tokens::light() { return light_tokens; }
// Returns a copy of the whole table, which does not follow a later theme change. dark and light
// return references to the constant tables instead.
Tokens Tokens::current() { return LIGHT_THEME ? light() : dark(); }

const std::array<PaletteEntry, 16>& palette() { return palette_entries; }

// Raises saturation and brightness while keeping the hue. Palette colours use their fixed
// counterpart, others are computed: (200, 100, 100) has s = 0.5 and v = 0.784, gets s2 = 0.8 and
// v2 = 0.925, and so becomes (236, 47, 47).
TrackColour vivid(TrackColour c) {
  for (const auto& entry : palette())
    if (entry.colour == c) return entry.vivid;
  const float max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
  const float d = max - min;
  // Near-greys stay as they are, since boosting them would bring out a tint that is barely there.
  // The check also keeps d and max away from 0 in the divisions below.
  if (d < 10) return c;
  const float s = d / max, v = max / 255;
  // Saturation rises to 1.4 * s + 0.1 but stops at 0.84. A colour already above that keeps its own
  // value, so the result is never paler than the input.
  const float s2 = std::min(std::max(s, 1.4f * s + 0.1f), std::max(s, 0.84f));
  // Lifts the brightness into the range 0.65 to 1; dark colours gain the most.
  const float v2 = std::max(0.35f * v + 0.65f, v);
  const float new_max = 255 * v2, new_min = new_max * (1 - s2);
  auto channel = [&](std::uint8_t x) {
    // Stretches the old range min..max onto new_min..new_max. Each channel keeps its relative
    // place between the two, which is what preserves the hue.
    return static_cast<std::uint8_t>(std::clamp(std::round(new_min + (x - min) * (new_max - new_min) / d), 0.0f, 255.0f));
  };
  return {channel(c.r), channel(c.g), channel(c.b)};
}

Colour rgb(TrackColour c) { return opaque(VIVID_LOOK ? vivid(c) : c); }

// The vivid look is checked first and gives the same colours in both themes. Otherwise the theme
// decides which end is dark: a channel of 98 gives 33, 88 and 152 in the dark theme, and 168, 88
// and 31 in the light one.
ClipColors clip_colors(TrackColour c) {
  if (VIVID_LOOK) {
    const TrackColour v = vivid(c);
    return {scaled(v, 0.94f), lightened(v, 0.3f), scaled(v, 0.17f)};
  }
  if (!LIGHT_THEME) return {scaled(c, 0.34f), scaled(c, 0.9f), lightened(c, 0.35f)};
  return {lightened(c, 0.45f), scaled(c, 0.9f), scaled(c, 0.32f)};
}

// Differs from the normal body just in the vivid look, where the colour is lightened instead of
// slightly darkened.
Colour clip_body_out(TrackColour c) {
  if (VIVID_LOOK) return lightened(vivid(c), 0.26f);
  return clip_colors(c).body;
}

Colour clip_ink(Colour body, std::uint8_t alpha_value) {
  // Weighs the stored channel values directly, on a scale of 0 to 255. This is not the linear
  // luminance that contrast uses, so the limit of 140 does not carry over.
  const float luma = 0.299f * red(body) + 0.587f * green(body) + 0.114f * blue(body);
  // Dark ink appears just on bright bodies in the vivid look; the plain look stays with white even
  // in the light theme. Dark ink is made 40 more opaque and capped at 255: 200 becomes 240, and
  // 230 becomes 255.
  if (VIVID_LOOK && luma > 140) return rgba(12, 12, 16, std::min(255, alpha_value + 40));
  return rgba(255, 255, 255, alpha_value);
}

// The WCAG contrast ratio, from 1 for equal luminance to 1.05 / 0.05 = 21 for black and white. The
// order of the arguments does not matter, and the 0.05 keeps the divisor above 0.
float contrast(Colour a, Colour b) {
  const float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Colour name_ink(Colour background) {
  constexpr Colour light_ink = rgba(0xCE, 0xD1, 0xDA), dark_ink = rgba(0x23, 0x24, 0x28);
  if (!LIGHT_THEME) return light_ink;
  // The factor favours light ink in close cases: contrasts of 4 for light and 4.5 for dark still
  // choose light, as 1.15 * 4 = 4.6.
  return 1.15f * contrast(light_ink, background) >= contrast(dark_ink, background) ? light_ink : dark_ink;
}

// Mixes the track colour into the header and lane backgrounds, more strongly as tint goes from 0
// to 1.
TrackBackgrounds track_backgrounds(TrackColour c, bool selected, float tint) {
  const float t = std::clamp(tint, 0.0f, 1.0f);
  const Tokens& tokens = LIGHT_THEME ? Tokens::light() : Tokens::dark();
  const Colour fixed_header = tokens[selected ? Token::header_selected : Token::window];
  const Colour fixed_lane = tokens[selected ? Token::lane_selected : Token::lane];
  // Without tint the token colours are returned exactly. With any tint, a selected header is no
  // longer based on header_selected but on the ground below, lightened at the end.
  if (t == 0) return {fixed_header, fixed_lane};

  const TrackColour v = VIVID_LOOK ? vivid(c) : c;
  const float dim = VIVID_LOOK ? 0.5f : 0.47f;
  // The header reaches its full tint early, at t = 0.5 in the vivid look and about 0.59 otherwise.
  // Beyond that just the lane goes on changing.
  const float a = std::min(1.0f, (VIVID_LOOK ? 2.0f : 1.7f) * t);
  // The same values as the window token of each theme, such as 0x1A, 0x1C, 0x21 for dark. If that
  // token changes, these must follow, or a faint tint would jump away from the untinted header.
  const float ground[3] = {LIGHT_THEME ? 216.0f : 26.0f, LIGHT_THEME ? 218.0f : 28.0f, LIGHT_THEME ? 222.0f : 33.0f};
  const std::uint8_t v_channels[3] = {v.r, v.g, v.b};
  std::uint8_t header[3];
  for (int i = 0; i < 3; ++i) {
    // In the plain dark theme a red of 150 at t = 0.5 is dimmed to 70 and mixed with 26 at a =
    // 0.85, giving 63. If selected, it becomes 0.9 * 63 + 25.5, rounded to 82, a tenth of the way
    // to white.
    header[i] = mix(cut(v_channels[i] * dim), ground[i], a);
    if (selected)
      header[i] = static_cast<std::uint8_t>(std::clamp(std::floor(0.9f * header[i] + 25.5f + 0.5f), 0.0f, 255.0f));
  }
  const float a2 = (VIVID_LOOK ? 0.3f : 0.2f) * t;
  const std::uint8_t lane_ground[3] = {red(fixed_lane), green(fixed_lane), blue(fixed_lane)};
  std::uint8_t lane[3];
  // The lane takes the undimmed colour but far less of it: the same red of 150 at a2 = 0.1 over
  // the lane's 17 gives 30. Selection already shows through the ground chosen above.
  for (int i = 0; i < 3; ++i) lane[i] = mix(v_channels[i], lane_ground[i], a2);
  return {rgba(header[0], header[1], header[2]), rgba(lane[0], lane[1], lane[2])};
}

}  // namespace davud_ui::theme

namespace davud_json {

using davud_ui::theme::ThemeMode;
using davud_ui::theme::TrackLook;

// Writes the word from the table that parse_theme_mode also uses, so renaming a word changes both
// the stored form and the accepted text.
void Codec<ThemeMode>::write(Writer& writer, ThemeMode mode) {
  write_unit_variant(writer, davud_ui::settings::word_of(mode, davud_ui::theme::theme_mode_words));
}
Result<ThemeMode> Codec<ThemeMode>::read(Reader& reader) {
  return davud_ui::settings::read_word<ThemeMode>(reader, davud_ui::theme::theme_mode_words);
}
void Codec<TrackLook>::write(Writer& writer, TrackLook look) {
  write_unit_variant(writer, davud_ui::settings::word_of(look, davud_ui::theme::track_look_words));
}
Result<TrackLook> Codec<TrackLook>::read(Reader& reader) {
  return davud_ui::settings::read_word<TrackLook>(reader, davud_ui::theme::track_look_words);
}

}  // namespace davud_json
