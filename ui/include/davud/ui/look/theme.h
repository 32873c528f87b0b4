#pragma once
// The interface's colours: the theme (light, dark or as the system says) and
// the track look (dark or vivid), the two fixed sets of colour tokens, and
// the colours computed from a track's colour for clips, inks and track rows.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "davud/json/codec.h"

struct ImGuiContext;
struct ImFont;

namespace davud_ui::theme {

enum class ThemeMode : std::uint8_t { System, Light, Dark };
inline constexpr std::array<std::string_view, 3> theme_mode_words{"system", "light", "dark"};

enum class TrackLook : std::uint8_t { Dark, Vivid };
inline constexpr std::array<std::string_view, 2> track_look_words{"dark", "vivid"};

// A name typed by a user or given to a command: trimmed of Unicode white
// space, ASCII case ignored.
std::optional<ThemeMode> parse_theme_mode(std::string_view text);
std::optional<TrackLook> parse_track_look(std::string_view text);

// The look in force, written once per frame by the UI thread only.
inline bool LIGHT_THEME = false;
inline bool VIVID_LOOK = true;

bool is_light();
bool is_vivid();
void set_track_look(TrackLook look);

// Holds a track look and puts it back into VIVID_LOOK when it ends, so code
// that draws part of its output in another look restores the user's look on
// every way out.
class LookHeld {
public:
  explicit LookHeld(bool vivid) : vivid_(vivid) {}
  ~LookHeld() { VIVID_LOOK = vivid_; }
  LookHeld(const LookHeld&) = delete;
  LookHeld& operator=(const LookHeld&) = delete;

private:
  bool vivid_;
};

// A toolkit colour: red in the low byte, alpha in the high one, colour
// channels premultiplied by alpha.
using Colour = std::uint32_t;

constexpr Colour rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
  auto pre = [a](std::uint32_t x) { return (x * a + 127) / 255; };
  return pre(r) | (pre(g) << 8) | (pre(b) << 16) | (a << 24);
}
constexpr std::uint8_t red(Colour c) { return c & 0xFF; }
constexpr std::uint8_t green(Colour c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t blue(Colour c) { return (c >> 16) & 0xFF; }
constexpr std::uint8_t alpha(Colour c) { return c >> 24; }

// A track's colour as the session keeps it.
struct TrackColour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const TrackColour&, const TrackColour&) = default;
};

// The positions of the named tokens; the others are addressed by position.
enum class Token : std::uint8_t {
  backdrop = 6,
  panel = 7,
  window = 8,
  toolbar = 9,
  divider = 11,
  border = 12,
  text = 14,
  text_dim = 15,
  toggle_ink = 16,
  panel_title = 17,
  readout = 18,
  readout_text = 19,
  readout_label = 20,
  accent = 21,
  white = 24,
  control = 26,
  control_hover = 27,
  lane = 38,
  lane_selected = 39,
  solo = 48,
  mute = 49,
  record = 50,
  monitor = 51,
  auto_read = 52,
  auto_write = 53,
  auto_touch = 54,
  auto_latch = 55,
  meter_green = 56,
  meter_yellow = 57,
  meter_red = 58,
  field = 62,
  menu_bar = 64,
  header_selected = 74,
  caption = 85,
  slot_empty = 87,
  slot_mark = 88,
};

inline constexpr std::size_t token_count = 89;

// One of the two fixed sets of colour tokens.
struct Tokens {
  std::array<Colour, token_count> colours{};

  Colour operator[](Token token) const { return colours[static_cast<std::size_t>(token)]; }
  Colour at(std::size_t position) const { return colours[position]; }

  static const Tokens& dark();
  static const Tokens& light();
  // A copy of the set of the theme in force.
  static Tokens current();
};

// The 16 standard track colours and their fixed vivid colours, in palette order.
struct PaletteEntry {
  TrackColour colour, vivid;
};
const std::array<PaletteEntry, 16>& palette();

struct ClipColors {
  Colour body = 0, accent = 0, wave = 0;
};

TrackColour vivid(TrackColour c);
Colour rgb(TrackColour c);
ClipColors clip_colors(TrackColour c);
Colour clip_body_out(TrackColour c);
Colour clip_ink(Colour body, std::uint8_t alpha);
Colour name_ink(Colour background);
float contrast(Colour a, Colour b);

struct TrackBackgrounds {
  Colour header = 0, lane = 0;
};
TrackBackgrounds track_backgrounds(TrackColour c, bool selected, float tint);

// A font by role: a family's toolkit font (null before the fonts are
// installed) and the size in points to draw it at.
struct FontId {
  ImFont* font = nullptr;
  float size = 0;
};
FontId bold(float size);
FontId hand(float size);

// Whether the light theme is wanted; "system" asks the toolkit, which on
// this platform reports no system theme, so it reads as dark.
bool wants_light(ImGuiContext& context, ThemeMode mode);

// Makes the light or the dark theme current: the flag first, then the
// toolkit's style.
void apply(ImGuiContext& context, bool light);

}  // namespace davud_ui::theme

template <>
struct davud_json::Codec<davud_ui::theme::ThemeMode> {
  static void write(Writer& writer, davud_ui::theme::ThemeMode mode);
  static Result<davud_ui::theme::ThemeMode> read(Reader& reader);
};

template <>
struct davud_json::Codec<davud_ui::theme::TrackLook> {
  static void write(Writer& writer, davud_ui::theme::TrackLook look);
  static Result<davud_ui::theme::TrackLook> read(Reader& reader);
};
