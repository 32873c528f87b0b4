/*
 * Draws a track's channel controls in a narrow and a wide layout, the master's output stage, and
 * the floating compressor windows. Nothing about a parameter is kept here: each draw reads its
 * values from the console state, passes them to knobs and keys, and turns a key press into a
 * change of the opposite state. Meter readings come from the frame's meter pass and are gated by
 * the matching switch before they reach lamps or the needle. The compressor windows are driven by
 * a list of track ids in the console state, which is rebuilt on every call from the windows that
 * stay open.
 */
#include "davud/ui/mix_window/kestra.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "davud/model/console.h"
#include "davud/model/session.h"
#include "davud/ui/console/controls.h"
#include "davud/ui/console/hardware.h"
#include "davud/ui/console/vu_meter.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::console {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;
using widgets::Rgba;

Rgba label_colour() { return widgets::themed({56, 58, 64, 255}, {128, 134, 150, 255}); }

// Switches are held as floats, so 0.5 and above counts as on. A parameter with no value counts as
// 0 and therefore as off, which lets callers skip a separate check.
bool shown_on(const mix_window::Host& host, davud_model::TrackId track, std::string_view param) {
  return shown_param(host.console, track, param).value_or(0.0F) >= 0.5F;
}
float stored(const mix_window::Host& host, davud_model::TrackId track, std::string_view param) {
  return stored_param(host.console, track, param).value_or(0.0F);
}

// The point given is the centre of the text, not its top left corner, so a caption lines up with
// its knob by sharing the knob's x.
void label(std::string_view text, float x, float y, widgets::Family family, float size, Rgba colour) {
  widgets::draw_text(*ImGui::GetWindowDrawList(), family, size, x, y, widgets::Anchor::Center, colour, text);
}

// A key's click (or keyboard activation).
bool pressed(const widgets::Response& response) { return response.clicked; }

// The second argument tells the meter pass whether the track is the master. In console_reduction,
// index 0 feeds the compressor's needle in comp_panels and index 1 feeds the limiter's lamps in
// output_stage.
const MeterDisplay& reading(const mix_window::Host& host, const davud_model::track::Track& track) {
  return host.passes().meters.of(track.id, track.kind == davud_model::track::TrackKind::Master);
}

// One knob of the equalizer row: the parameter it edits, its caption, and the colours used while
// the equalizer is in and out. Both channel layouts draw from the same table, so a change here
// shows in each of them.
struct EqKnob {
  std::string_view param;
  std::string_view text;
  Rgba lit;
  Rgba unlit;
};
constexpr std::array<EqKnob, 3> kEqKnobs{{{"low", "LO", {52, 110, 200, 255}, {65, 83, 112, 255}},
                                          {"mid", "MID", {52, 150, 84, 255}, {65, 94, 80, 255}},
                                          {"high", "HI", {196, 56, 48, 255}, {105, 68, 70, 255}}}};
constexpr Rgba kSqueezeLit{214, 160, 60, 255};
constexpr Rgba kSqueezeUnlit{110, 97, 73, 255};
constexpr Rgba kHissLit{150, 154, 162, 255};
constexpr Rgba kHissUnlit{92, 95, 102, 255};
constexpr Rgba kEqLamp{90, 230, 120, 255};
constexpr Rgba kAmberLamp{255, 170, 70, 255};
constexpr Rgba kRedLamp{255, 80, 60, 255};

void eq_key(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
            bool eq) {
  const auto id = ui::derive(widgets::region_id(), "channel-eq", track.value);
  // The key writes the opposite of the state it was drawn with, so the caller must pass the value
  // it read for this frame.
  if (pressed(word_key(kit, rect, id, "EQ", eq, kEqLamp, "Equalizer in"))) flip(host.console, track, "eq", !eq);
}

// A lit lamp is a wide faint halo under a small bright core; an unlit one is the core alone at 22%
// of its colour. The halo's channels are scaled by the same 0.3 as its alpha: amber 255, 170, 70
// becomes 77, 51, 21 with alpha 77.
void lamp(ImDrawList& painter, float x, float y, Rgba c, bool lit) {
  auto times = [](std::uint8_t v, float k) { return static_cast<std::uint8_t>(std::floor(v * k + 0.5F)); };
  if (lit) {
    painter.AddCircleFilled(ImVec2(x, y), 3.6F, IM_COL32(times(c.r, 0.3F), times(c.g, 0.3F), times(c.b, 0.3F), 77));
    // Moves a channel a fifth of the way to white, so the core stands out from its halo: 80
    // becomes 80 + 175 * 0.2 = 115, and 255 stays 255.
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v + (255.0F - v) * 0.2F)); };
    painter.AddCircleFilled(ImVec2(x, y), 1.7F, IM_COL32(up(c.r), up(c.g), up(c.b), 255));
  } else {
    painter.AddCircleFilled(ImVec2(x, y), 1.7F,
                            IM_COL32(std::lround(c.r * 0.22F), std::lround(c.g * 0.22F), std::lround(c.b * 0.22F), 255));
  }
}

}  // namespace

// Splits the width into three columns and leaves 9.5 of each free beside the knob. A width of 75
// gives (25 - 9.5) / 2 = 7.75. The lower limit takes over below 61.5 and the upper one above 88.5,
// so in a very narrow strip the gaps shrink and the knobs do not.
float narrow_knob_radius(float inner_width) { return std::clamp((inner_width / 3.0F - 9.5F) / 2.0F, 5.5F, 10.0F); }

// Counts the thresholds that the reduction has reached, so the lamps fill from the left and the
// result is 0 to 6. With 2.5 dB the thresholds 0.3, 1 and 2 are met and three lamps light; exactly
// 3 dB lights a fourth. A reading that is not a number fails each comparison and lights none.
int limiter_lamps_lit(float reduction_db, bool limit_on) {
  if (!limit_on) return 0;
  // There must be as many thresholds as output_stage draws lamps, since it compares each lamp's
  // index with this count.
  constexpr std::array<float, 6> kThresholds{0.3F, 1.0F, 2.0F, 3.0F, 5.0F, 8.0F};
  return static_cast<int>(std::count_if(kThresholds.begin(), kThresholds.end(),
                                        [&](float threshold) { return reduction_db >= threshold; }));
}

// Turns a reduction in dB into the linear level given to the needle meter. No reduction rests at
// -18 dB, about 0.126, and 6 dB of reduction gives -24 dB, about 0.063, so the needle falls as the
// compressor works harder.
float reduction_level(float reduction_db, bool comp_on) {
  // With the compressor out, or with an infinite or undefined reading, the needle goes to its
  // resting level and such a value never reaches the power below.
  const float gr = comp_on && std::isfinite(reduction_db) ? reduction_db : 0.0F;
  return std::pow(10.0F, (-18.0F - gr) / 20.0F);
}

// Stacks three rows in a narrow strip: the equalizer knobs, the EQ and compressor keys, then
// squeeze with hiss beside it if asked for. Each row's y is worked out from the row above, so
// moving one moves all those below it. A track that is not in the session draws nothing.
void channel_controls(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track,
                      const widgets::Rect& rect, bool narrow, bool hiss) {
  if (host.core.engine.session().track(track) == nullptr) return;
  const float o = rect.width() - 8.0F;
  const float m = rect.left + 4.0F;
  const float r = narrow_knob_radius(o);
  // The stack takes about 4r + 84, and half of the spare height goes above it. With a height of
  // 160 and r = 10 the spare is 160 - 6 - 124 = 30, so the knobs sit at top + 15 + 18 + 10 + 5 =
  // top + 48. When there is no spare height the stack starts at the top instead of moving above
  // it.
  const float knob_row =
      rect.top + std::max(0.0F, (rect.height() - 6.0F - (4.0F * r + 84.0F)) / 2.0F) + 18.0F + r + 5.0F;
  const bool eq = shown_on(host, track, "eq");
  const bool comp = shown_on(host, track, "comp");
  const Rgba ink = label_colour();

  const std::array<float, 3> eq_x{m + o / 6.0F, m + o / 2.0F, m + 5.0F * o / 6.0F};
  for (std::size_t i = 0; i < kEqKnobs.size(); ++i) {
    const auto& knob = kEqKnobs[i];
    channel_knob(host.console, kit, track, eq_x[i], knob_row, r, knob.param, eq ? knob.lit : knob.unlit, eq);
    label(knob.text, eq_x[i], knob_row + 9.0F + r, widgets::Family::Proportional, narrow ? 7.0F : 8.0F, ink);
  }

  const float key_row = knob_row + r + 22.0F;
  // The keys share the width less a gap of 4, in parts of 0.41 and 0.59 that must add up to 1 for
  // the right edges to meet. The compressor key gets more because its caption is longer.
  const float eq_width = 0.41F * (o - 4.0F);
  eq_key(host, kit, track, {m, key_row, m + eq_width, key_row + 16.0F}, eq);
  const float comp_left = m + eq_width + 4.0F;
  comp_key(host.console, kit, track, {comp_left, key_row, comp_left + 0.59F * (o - 4.0F), key_row + 16.0F},
           narrow ? "CMP" : "COMP", comp);

  const float lower = key_row + 16.0F + 10.0F + r;
  // Squeeze stands in the middle when it is alone and moves to the first quarter when hiss takes
  // the third.
  const float squeeze_x = hiss ? m + o / 4.0F : m + o / 2.0F;
  const float small = narrow ? 5.5F : 6.5F;
  channel_knob(host.console, kit, track, squeeze_x, lower, r, "squeeze", comp ? kSqueezeLit : kSqueezeUnlit, comp);
  label("SQUEEZE", squeeze_x, lower + 9.0F + r, widgets::Family::Proportional, small, ink);
  if (hiss) {
    // Hiss has no key to switch it in, so any stored amount above zero lights its knob.
    const bool hissing = stored(host, track, "hiss") > 0.0F;
    channel_knob(host.console, kit, track, m + 3.0F * o / 4.0F, lower, r, "hiss", hissing ? kHissLit : kHissUnlit,
                 hissing);
    label("HISS", m + 3.0F * o / 4.0F, lower + 9.0F + r, widgets::Family::Proportional, small, ink);
  }
}

// The same controls in one row, without hiss, placed by fractions of the width. At a width of 400
// the equalizer knobs are at 36, 86 and 136, the keys span 182 to 248 and 252 to 318, and squeeze
// is at 364. Vertical offsets and the knob radius are fixed, so only the width adapts.
void channel_controls_wide(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track,
                           const widgets::Rect& rect) {
  if (host.core.engine.session().track(track) == nullptr) return;
  const float x0 = rect.left;
  const float y0 = rect.top;
  const float w = rect.width();
  const bool eq = shown_on(host, track, "eq");
  const bool comp = shown_on(host, track, "comp");
  const Rgba ink = label_colour();
  const std::array<float, 3> eq_x{x0 + 0.09F * w, x0 + 0.215F * w, x0 + 0.34F * w};
  for (std::size_t i = 0; i < kEqKnobs.size(); ++i) {
    const auto& knob = kEqKnobs[i];
    channel_knob(host.console, kit, track, eq_x[i], y0 + 30.0F, 11.0F, knob.param, eq ? knob.lit : knob.unlit, eq);
    label(knob.text, eq_x[i], y0 + 51.0F, widgets::Family::Proportional, 8.0F, ink);
  }
  channel_knob(host.console, kit, track, x0 + 0.91F * w, y0 + 30.0F, 11.0F, "squeeze",
               comp ? kSqueezeLit : kSqueezeUnlit, comp);
  label("SQUEEZE", x0 + 0.91F * w, y0 + 51.0F, widgets::Family::Proportional, 8.0F, ink);

  const float key_left = x0 + 0.455F * w;
  const float key_width = 0.165F * w;
  eq_key(host, kit, track, {key_left, y0 + 21.0F, key_left + key_width, y0 + 39.0F}, eq);
  const float comp_left = key_left + key_width + 4.0F;
  comp_key(host.console, kit, track, {comp_left, y0 + 21.0F, comp_left + key_width, y0 + 39.0F}, "COMP", comp);
}

// Two rows with a knob at each side and keys between them, for the master alone; any other track,
// or a missing one, draws nothing.
void output_stage(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track,
                  const widgets::Rect& rect) {
  const auto* found = host.core.engine.session().track(track);
  if (found == nullptr || found->kind != davud_model::track::TrackKind::Master) return;
  const float x0 = rect.left;
  const float x1 = rect.right;
  const float y0 = rect.top;
  const float w = rect.width();
  const float t = w / 3.0F;
  const float cx = rect.center_x();
  const Rgba ink = label_colour();
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  // Drive, the character keys and hiss.
  const float row1 = y0 + 44.0F;
  const bool driving = stored(host, track, "drive") > 0.0F;
  const bool hissing = stored(host, track, "hiss") > 0.0F;
  channel_knob(host.console, kit, track, x0 + t / 2.0F, row1, 15.0F, "drive", {214, 120, 40, 255}, driving);
  channel_knob(host.console, kit, track, x1 - t / 2.0F, row1, 15.0F, "hiss", kHissLit, hissing);
  label("DRIVE", x0 + t / 2.0F, row1 + 26.0F, widgets::Family::Bold, 8.5F, ink);
  label("HISS", x1 - t / 2.0F, row1 + 26.0F, widgets::Family::Bold, 8.5F, ink);
  // The width of the key block, which both rows share. The second term keeps 44 free at each side
  // for the knobs and takes over below a width of 183: at 180 the choice is between 94 and 92, so
  // the block is 92 wide.
  const float s = std::min(t + 34.0F, w - 88.0F);
  const float left = cx - s / 2.0F;
  // The character is stored as a number and rounded to a key index, so 1.4 lights AIR and a
  // missing value lights EVEN. A number that rounds outside 0 to 2 lights no key.
  const long character = std::lround(shown_param(host.console, track, "character").value_or(0.0F));
  constexpr std::array<std::string_view, 3> kCharacters{"EVEN", "AIR", "BODY"};
  constexpr std::array<std::string_view, 3> kCharacterTips{"Even: the drive's harmonics across the whole spectrum",
                                                           "Air: the drive's harmonics in the highs",
                                                           "Body: the drive's harmonics in the lows"};
  for (std::size_t i = 0; i < kCharacters.size(); ++i) {
    const float kx = left + static_cast<float>(i) * s / 3.0F;
    const auto id = ui::derive(widgets::region_id(), "character", track.value, static_cast<int>(i));
    const auto response = word_key(kit, {kx + 1.0F, row1 - 9.0F, kx + s / 3.0F - 1.0F, row1 + 9.0F}, id,
                                   kCharacters[i], character == static_cast<long>(i), kAmberLamp, kCharacterTips[i]);
    if (pressed(response)) {
      const float value = static_cast<float>(i);
      (void)host.core.run(
          "mix.channel",
          Json{{"tracks", Json::array({track.value})}, {"param", "character"}, {"value", static_cast<int>(i)}});
      // The touch pass gets the same choice as the command, but as a float and addressed through
      // the channel's slot.
      host.passes().touch.touch_plugin_param(host.core.engine, track, kChannelSlot, "character", value);
    }
  }
  label("CHARACTER", cx, row1 + 26.0F, widgets::Family::Bold, 8.5F, ink);

  painter.AddLine(ImVec2(x0 + 8.0F, y0 + 82.0F), ImVec2(x1 - 8.0F, y0 + 82.0F), IM_COL32(14, 14, 14, 14), 1.0F);

  // Width, the mono and limiter keys, the ceiling.
  const float row2 = y0 + 108.0F;
  const bool mono = shown_on(host, track, "mono");
  const bool limit = shown_on(host, track, "limit");
  // Width is lit only while mono is off, and ceiling only while the limiter is in, so each knob
  // shows whether its switch lets it count.
  channel_knob(host.console, kit, track, x0 + t / 2.0F, row2, 15.0F, "width", {120, 170, 220, 255}, !mono);
  channel_knob(host.console, kit, track, x1 - t / 2.0F, row2, 15.0F, "ceiling", {214, 70, 60, 255}, limit);
  label("WIDTH", x0 + t / 2.0F, row2 + 26.0F, widgets::Family::Bold, 8.5F, ink);
  label("CEILING", x1 - t / 2.0F, row2 + 26.0F, widgets::Family::Bold, 8.5F, ink);
  const auto mono_id = ui::derive(widgets::region_id(), "mono", track.value);
  if (pressed(word_key(kit, {left + 1.0F, row2 - 9.0F, left + s / 2.0F - 1.0F, row2 + 9.0F}, mono_id, "MONO", mono,
                       kAmberLamp, "Mono: the output folded to one channel, to check the mix"))) {
    flip(host.console, track, "mono", !mono);
  }
  const widgets::Rect limit_key{left + s / 2.0F + 1.0F, row2 - 9.0F, left + s - 1.0F, row2 + 9.0F};
  const auto limit_id = ui::derive(widgets::region_id(), "limit", track.value);
  if (pressed(word_key(kit, limit_key, limit_id, "LIMIT", limit, kRedLamp,
                       "Limiter in: nothing leaves above the ceiling"))) {
    flip(host.console, track, "limit", !limit);
  }

  // The limiter's lamps.
  const int lit = limiter_lamps_lit(reading(host, *found).console_reduction[1], limit);
  for (int i = 0; i < 6; ++i) {
    // Centres six lamps in equal cells under the limiter key, 4 in from its ends. A key 65 wide
    // has cells of 9.5, so the first lamp is 8.75 from its left edge. The last three lamps are red
    // and stand for 3 dB and more.
    const float lx = limit_key.left + 4.0F + (static_cast<float>(i) + 0.5F) * (limit_key.width() - 8.0F) / 6.0F;
    lamp(painter, lx, row2 + 18.0F, i < 3 ? kAmberLamp : Rgba{255, 70, 50, 255}, i < lit);
  }
}

// Draws one compressor window's content at the cursor. The only way it reports back is by clearing
// open when the cross is clicked; the caller then drops the window from its list.
void comp_panels(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track, bool& open,
                 widgets::Rgba ink) {
  // Held to the end, because the key and the knobs can change the session while found is still in
  // use.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto* found = held->track(track);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The space is reserved before the track is checked, so the window keeps its size even when
  // there is nothing to draw in it.
  ImGui::Dummy(ImVec2(kCompressorWidth, kCompressorHeight));
  if (found == nullptr) return;
  const float x0 = origin.x;
  const float y0 = origin.y;
  const float x1 = x0 + kCompressorWidth;
  const float y1 = y0 + kCompressorHeight;
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  plate(kit, painter, {x0, y0, x1, y1}, track.value ^ 0xC0U, false);
  theme::TrackColour colour{found->color[0], found->color[1], found->color[2]};
  if (theme::is_vivid()) colour = theme::vivid(colour);
  painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 18.0F),
                        widgets::packed(widgets::rgb_times({colour.r, colour.g, colour.b, 255}, 0.7F)), 8.0F,
                        ImDrawFlags_RoundCornersTop);
  widgets::draw_text(painter, widgets::Family::Bold, 9.0F, x0 + 10.0F, y0 + 9.0F, widgets::Anchor::LeftCenter,
                     {210, 210, 210, 210}, "COMPRESSOR");

  const float cx = x1 - 12.0F;
  const float cy = y0 + 9.0F;
  const widgets::Rect close{cx - 7.0F, cy - 7.0F, cx + 7.0F, cy + 7.0F};
  const auto close_id = ui::derive(widgets::region_id(), "close");
  const auto closing = widgets::sense(kit, close, close_id, ui::Sense::clicks());
  widgets::announce(kit, close_id, ui::Role::Button,
                    std::string(i18n::tr("Close the compressor of ")) + found->name, close);
  const ImU32 cross = closing.hovered ? IM_COL32(255, 255, 255, 255) : IM_COL32(170, 170, 170, 170);
  painter.AddLine(ImVec2(cx - 3.0F, cy - 3.0F), ImVec2(cx + 3.0F, cy + 3.0F), cross, 1.3F);
  painter.AddLine(ImVec2(cx - 3.0F, cy + 3.0F), ImVec2(cx + 3.0F, cy - 3.0F), cross, 1.3F);
  if (closing.clicked) open = false;

  // The gain-reduction meter, the name and the in key.
  const bool comp = shown_on(host, track, "comp");
  well(painter, {x0 + 10.0F, y0 + 28.0F, x0 + 138.0F, y1 - 10.0F});
  // The raw reading is taken as it is; reduction_level sets it to rest when the compressor is out.
  const float gr = reading(host, *found).console_reduction[0];
  (void)vu_meter(kit, painter, {x0 + 16.0F, y0 + 34.0F, x0 + 132.0F, y0 + 112.0F},
                 ui::derive(widgets::region_id(), "reduction"), reduction_level(gr, comp), "GR");
  (void)tape(painter, {x0 + 18.0F, y0 + 122.0F, x0 + 130.0F, y0 + 144.0F}, found->name, 13.0F, track.value);
  const auto in_id = ui::derive(widgets::region_id(), "in");
  if (pressed(word_key(kit, {x0 + 44.0F, y0 + 156.0F, x0 + 104.0F, y0 + 174.0F}, in_id, "COMP", comp, kRedLamp,
                       "Compressor in"))) {
    flip(host.console, track, "comp", !comp);
  }

  // Six knobs in three columns and two rows.
  const widgets::Rect right{x0 + 148.0F, y0 + 28.0F, x1 - 10.0F, y1 - 10.0F};
  well(painter, right);
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKnobs{{{"squeeze", "SQUEEZE"},
                                                                                 {"ratio", "RATIO"},
                                                                                 {"attack", "ATTACK"},
                                                                                 {"release", "RELEASE"},
                                                                                 {"output", "OUTPUT"},
                                                                                 {"blend", "BLEND"}}};
  for (std::size_t i = 0; i < kKnobs.size(); ++i) {
    const auto& [param, text] = kKnobs[i];
    // The index runs along the first row and then the second: i = 4 is column 1 of row 1, which is
    // OUTPUT.
    const float kx = right.left + (static_cast<float>(i % 3) + 0.5F) * right.width() / 3.0F;
    const float ky = y0 + 57.0F + static_cast<float>(i / 3) * (right.height() / 2.0F);
    channel_knob(host.console, kit, track, kx, ky, 15.0F, param, {214, 160, 60, 255}, comp);
    label(text, kx, ky + 27.0F, widgets::Family::Bold, 8.5F, ink);
    const auto* row = davud_model::console::Channel::info(param);
    const auto value = shown_param(host.console, track, param);
    // The readout needs both a description of the parameter, which formats the number, and a
    // value; without either, the knob stands without one.
    if (row != nullptr && value) {
      label(row->text(*value), kx, ky + 39.0F, widgets::Family::Monospace, 9.5F, {236, 226, 196, 255});
    }
  }
}

void compressor_windows(const mix_window::Host& host, widgets::Kit& kit) {
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  std::vector<davud_model::TrackId> kept;
  // A copy, so the loop does not depend on the stored list while the windows' controls run.
  const auto list = host.console.compressor_windows;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto* track = held->track(list[i]);
    if (track == nullptr) continue;
    bool open = true;
    // Each window is offered a place 24 further right and down than the one before, so the third
    // is 48 from the first and no title is covered.
    const float step = 24.0F * static_cast<float>(i);
    const floating::Size place{centre.x - kCompressorWidth / 2.0F + step, centre.y - kCompressorHeight / 2.0F + step};
    const std::string title = std::string(i18n::tr("Compressor of ")) + track->name;
    // The key is made from the track's id and not from its place in the list, so closing one
    // window does not give its identity to the next.
    const bool closed = floating::show_fader(kit, "compressor-" + std::to_string(list[i].value), title,
                                             kCompressorWidth, place, false, [&](bool native) {
                                               if (native) host.handle_away(kit);
                                               ImGui::PushID("compressor");
                                               ImGui::PushID(static_cast<int>(list[i].value));
                                               comp_panels(host, kit, list[i], open, label_colour());
                                               ImGui::PopID();
                                               ImGui::PopID();
                                             });
    // A window can end in two ways, through the floating layer or through its own cross, and stays
    // listed only if neither happened. A track that is gone was passed over above and drops out
    // too.
    if (!closed && open) kept.push_back(list[i]);
  }
  host.console.compressor_windows = std::move(kept);
}

}  // namespace davud_ui::console
