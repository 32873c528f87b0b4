// One processor window per picture kind on a real window (GLFW + OpenGL
// under Xvfb in the tests), in the light and the dark theme, written with the
// view's rectangle and the points where its curve, bars or dots must show in
// the face's colour.
//
//   view_shots DIR   writes DIR/<kind>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/level_views.h"
#include "davud/ui/panels/processor_window/shape_views.h"
#include "davud/ui/panels/processor_window/time_views.h"
#include "davud/ui/panels/processor_window/wave_views.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "support/offscreen_shots.h"

namespace view_shots {

namespace plugins = davud_ui::panels::plugins;
using davud_ui::widgets::Rect;

// The window must hold the largest view with its margins: 480 wide ends at 20 + 480 + 40 = 540,
// and 200 high at 20 + 200 + 60 = 280. A larger kind has to stay within these limits or its
// picture is cut off.
constexpr int kWidth = 700;
constexpr int kHeight = 420;
// The same colour goes to the views and into geometry.json, so whoever compares the pixels reads
// it from there and needs no copy.
constexpr davud_ui::widgets::Rgba kAccent{230, 140, 60, 255};
// The slot and the meter entry both use this id. No track is created for it in the session.
constexpr davud_model::TrackId kTrack{1};

// Where a picture must show the accent: on a 2-point line (`weight` 1, the
// nearest pixel counts) or over a filled area at `weight` of its strength.
struct Probe {
  std::string what;
  // Measured from the window's corner like the view's rectangle, not from the rectangle itself.
  float x = 0.0F;
  float y = 0.0F;
  float weight = 1.0F;
  bool area = false;
};

// One picture to take. The name becomes the file name and the key in geometry.json, the plugin has
// to be a registered id, and the size is that of the view alone. The probes are worked out from
// the same rectangle and values the view is drawn with, so changing a parameter moves both.
struct Kind {
  std::string name;
  std::string plugin;
  plugins::ViewKind view;
  float width;
  float height;
  // Written over what a newly created insert holds; parameters not named here keep what they had.
  std::map<std::string, float> params;
  // May be null, as for the equaliser. Its picture is still written, with an empty list of probes.
  std::function<std::vector<Probe>(const Rect&, const plugins::ParamLookup&)> probes;
};

Probe on_line(std::string what, const std::array<float, 2>& p) { return {std::move(what), p[0], p[1], 1.0F, false}; }

std::vector<Kind> kinds() {
  using V = plugins::ViewKind;
  return {
      {"eq", "eq_7band", V::Eq, 480, 200, {{"mid_gain", 9.0F}}, nullptr},
      {"dynamics", "compressor", V::Dynamics, 256, 200, {{"threshold", -24.0F}, {"ratio", 4.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // The two curve probes are picked by index, so they depend on how many points
         // transfer_points makes and how it spreads them. The meter probe lies a quarter of the
         // way down the plot, in the middle of the half that is filled.
         const auto plot = plugins::dynamics_plot(r);
         const auto curve = plugins::transfer_points("compressor", v, plot);
         // 12 dB of reduction fills the upper half of the meter.
         return std::vector<Probe>{on_line("curve below the threshold", curve[30]),
                                   on_line("curve above the threshold", curve[110]),
                                   {"meter", r.right - 19.0F, plot.y0 + 0.25F * (plot.y1 - plot.y0), 1.0F, true}};
       }},
      {"band", "de_esser", V::Band, 480, 132, {{"freq", 6000.0F}, {"range", 30.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // Both probes are indices into the outline band_dip returns, one on the way into the dip
         // and one on its floor.
         const auto dip = plugins::band_dip(v("freq"), v("range"), r);
         return std::vector<Probe>{on_line("dip", dip[60]), on_line("dip floor", dip[150])};
       }},
      {"decay", "room_reverb", V::Decay, 264, 180, {{"pre_delay", 20.0F}, {"decay", 2.0F}, {"mix", 50.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // The axis is made first because the tail is laid out on it. A different pre-delay or
         // decay changes the scale as well as the curve.
         const auto axis = plugins::decay_axis(v("pre_delay"), v("decay"));
         const auto tail = plugins::decay_tail(axis, v("decay"), v("mix"), plugins::inner_plot(r));
         return std::vector<Probe>{on_line("tail start", tail[4]), on_line("tail", tail[40])};
       }},
      {"echo", "mod_delay", V::Echo, 480, 132, {{"time", 300.0F}, {"feedback", 50.0F}, {"mix", 100.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // Each of the first two repeats is probed halfway between its top and the base line,
         // which lies 14 points above the bottom edge, so the point falls well within the bar.
         const auto bars = plugins::echo_bars(v("time"), v("feedback"), v("mix"), r);
         std::vector<Probe> out;
         for (std::size_t k = 0; k < 2; ++k) {
           // A fainter repeat is expected in a fainter colour: a bar of weight 0.5 should show 0.5
           // * 0.65 + 0.35 = 0.675 of the accent, one of weight 1 all of it.
           out.push_back({"repeat " + std::to_string(k + 1), bars[k].x, (bars[k].top + r.bottom - 14.0F) / 2.0F,
                          bars[k].weight * 0.65F + 0.35F, true});
         }
         return out;
       }},
      {"sweep", "auto_pan", V::Sweep, 480, 104, {{"rate", 120.0F}, {"width", 80.0F}, {"waveform", 1.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // Passes through sweep_inputs first, which takes the plugin's name along with its values,
         // so sweep_points itself needs to know no plugin.
         const auto points = plugins::sweep_points(plugins::sweep_inputs("auto_pan", v), plugins::inner_plot(r));
         return std::vector<Probe>{on_line("triangle peak", points[40]), on_line("triangle slope", points[70])};
       }},
      {"shaper", "saturator", V::Shaper, 176, 176, {{"drive", 6.0F}, {"bias", 0.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         const auto points = plugins::shaper_points("saturator", v, plugins::inner_plot(r));
         return std::vector<Probe>{on_line("curve", points[60]), on_line("knee", points[130])};
       }},
      {"tape", "tape_machine", V::Tape, 268, 200, {{"speed", 2.0F}, {"drive", 100.0F}},
       [](const Rect& r, const plugins::ParamLookup&) {
         // The head's place follows from the rectangle alone, so the values are not looked at.
         return std::vector<Probe>{{"middle head", r.center_x(), r.bottom - 18.0F, 1.0F, true}};
       }},
      {"pitch", "pitch_shifter", V::Pitch, 480, 84, {{"semitones", -7.0F}, {"cents", -50.0F}},
       [](const Rect& r, const plugins::ParamLookup&) {
         // Semitones and cents add up: -7 and -50 hundredths put the dot at -7.5. The probe sits
         // 1.5 points above the scale's base line.
         const auto scale = plugins::pitch_scale(r);
         return std::vector<Probe>{{"dot", scale.x_of(-7.5F), scale.yb - 1.5F, 1.0F, true}};
       }},
      {"tone", "signal_generator", V::Tone, 480, 104, {{"waveform", 0.0F}, {"freq", 440.0F}, {"level", -12.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         const auto inner = plugins::inner_plot(r);
         const float a = plugins::tone_amplitude(v("level"), inner.height());
         const auto values = plugins::tone_values(0);
         // Maps index i of 360 to its place across the plot, so index 30 is a twelfth of the way
         // along. The value is subtracted because screen y grows downwards.
         const auto at = [&](std::size_t i) {
           return std::array<float, 2>{inner.left + static_cast<float>(i) / 360.0F * inner.width(),
                                       inner.center_y() - a * values[i]};
         };
         return std::vector<Probe>{on_line("sine crest", at(30)), on_line("sine", at(200))};
       }},
      {"level", "gain", V::Level, 250, 180, {{"gain", 6.0F}, {"invert", 1.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // For this 180-point view the band runs from 74 to 226, so half is 76 - 2 = 74. The
         // amplitude is negated because invert is on, which turns the crest downwards.
         const float top = r.top + 14.0F;
         const float bot = r.bottom - 14.0F;
         const float half = (bot - top) / 2.0F - 2.0F;
         const auto wave = plugins::level_wave(r.left + 38.0F, r.right - 12.0F, (top + bot) / 2.0F,
                                               -plugins::level_amplitude(v("gain")) * half);
         return std::vector<Probe>{on_line("flipped crest", wave[20]), on_line("wave", wave[70])};
       }},
      {"polarity", "invert", V::Polarity, 480, 112, {},
       [](const Rect& r, const plugins::ParamLookup&) {
         // The view is 112 points high, so half comes to 40 and the flipped wave swings by 20. The
         // amplitude is fixed since this kind sets no parameters.
         const float top = r.top + 14.0F;
         const float bot = r.bottom - 14.0F;
         const float half = (bot - top) / 2.0F - 2.0F;
         const auto wave = plugins::level_wave(r.left + 12.0F, r.right - 12.0F, (top + bot) / 2.0F, -0.5F * half);
         return std::vector<Probe>{on_line("flipped crest", wave[20])};
       }},
      {"low_cut", "dc_offset_removal", V::LowCut, 250, 180, {{"cutoff", 10.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // The dot is expected at the cutoff set above, 10, and about a tenth of the way down from
         // y0 to yb. The slope probe is taken from the curve by index.
         const auto plot = plugins::low_cut_plot(r);
         const auto curve = plugins::low_cut_points(v("cutoff"), plot);
         const float y3 = plot.y0 + 0.10034333F * (plot.yb - plot.y0);
         return std::vector<Probe>{{"-3 dB dot", plot.x_of(10.0F), y3, 1.0F, true}, on_line("slope", curve[30])};
       }},
      {"offset", "time_shift", V::Offset, 480, 132, {{"delay_ms", 10.0F}, {"delay_samples", 0.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // The delay is first brought to milliseconds, then placed on a scale chosen by full_scale
         // for that same delay. Using another scale here than in the view would shift the probes
         // off the burst.
         const auto geo = plugins::offset_geometry(r);
         const double ms = plugins::shift_ms(v("delay_ms"), v("delay_samples"), 48000.0);
         const auto moved = plugins::burst(geo, geo.delayed_x(ms, plugins::full_scale(ms)));
         return std::vector<Probe>{on_line("moved burst", moved[5]), on_line("moved burst", moved[15])};
       }},
      {"envelope", "subtractive_synth", V::Envelope, 176, 150,
       {{"amp_attack", 40.0F}, {"amp_decay", 200.0F}, {"amp_sustain", 50.0F}, {"amp_release", 300.0F}},
       [](const Rect& r, const plugins::ParamLookup& v) {
         // The corners are joined by straight lines, so the midpoint of two neighbours lies on the
         // curve. The level between corners 2 and 3 is flat, and one height serves for both.
         const auto c = plugins::envelope_corners(v("amp_attack"), v("amp_decay"), v("amp_sustain"), v("amp_release"), r);
         return std::vector<Probe>{on_line("sustain", {(c[2][0] + c[3][0]) / 2.0F, c[2][1]}),
                                   on_line("attack", {(c[0][0] + c[1][0]) / 2.0F, (c[0][1] + c[1][1]) / 2.0F})};
       }},
  };
}

// Returns 0 when everything was written, 1 when a picture could not be written and 2 when there is
// no window system to draw on.
int shots(const std::filesystem::path& dir) {
  // The window has to come first: theme::apply below dereferences the current toolkit context, and
  // nothing else in this program creates one.
  davud_test::offscreen::Window window("views", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Keeps the session at the rate that the offset probes assume when they convert samples to
  // milliseconds.
  app.engine.session_mut().sample_rate.hz = 48000;
  // The track's meter shows 12 dB of gain reduction.
  app.passes->meters.tracks[kTrack].reduction = 12.0F;
  auto& kit = davud_ui::docking::kit_context(app.core);
  nlohmann::json geometry = nlohmann::json::object();
  geometry["accent"] = {kAccent.r, kAccent.g, kAccent.b};
  // Every kind is drawn once per theme, and the theme is part of both the file name and the key in
  // geometry.json, so the second pass overwrites nothing.
  for (const bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const Kind& kind : kinds()) {
      // Dereferenced without a check, so a kind that names an unregistered plugin stops the
      // program here.
      const auto& info = *davud_dsp::plugin_info(kind.plugin);
      auto insert = davud_model::mixer::Insert::create(kind.plugin);
      for (const auto& [id, value] : kind.params) insert.params[id] = value;
      // The slot points at the local insert, which is in no track of the session. It has to stay
      // alive until the frames below are drawn.
      const plugins::PluginSlotRef slot{&insert, kTrack, 0, false};
      // The window starts at (20, 20) and is 40 wider and 60 higher than the view. That leaves 20
      // points at the left, right and bottom, and 40 above for the title bar.
      const Rect rect{40.0F, 60.0F, 40.0F + kind.width, 60.0F + kind.height};
      davud_test::offscreen::Picture picture;
      // Only the last of three frames is kept, which gives the toolkit time to settle a window
      // that has just appeared or changed its size.
      for (int i = 0; i < 3; ++i) {
        picture = window.frame([&] {
          ImGui::SetNextWindowPos(ImVec2(20.0F, 20.0F));
          ImGui::SetNextWindowSize(ImVec2(kind.width + 40.0F, kind.height + 60.0F));
          // The toolkit takes the window's identity from the part after "###". The title can
          // therefore change with each kind while the window stays the same one.
          const std::string title = "Bass · insert 1 · " + info.name + "###view";
          ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize);
          plugins::draw_view(davud_ui::frame::processor_host(app), kit, slot, info,
                             static_cast<std::uint8_t>(kind.view), rect, kAccent);
          ImGui::End();
        });
      }
      // Gives up at the first picture that cannot be written. geometry.json is not written by this
      // run then.
      if (!davud_test::offscreen::write_ppm(dir / (kind.name + (light ? "-light.ppm" : "-dark.ppm")), picture)) return 1;
      nlohmann::json& place = geometry[light ? "light" : "dark"][kind.name];
      place["rect"] = {rect.left, rect.top, rect.right, rect.bottom};
      // Set before the check, so a kind without probes still has an array and a reader needs no
      // special case.
      place["probes"] = nlohmann::json::array();
      if (kind.probes) {
        // Reads from the very insert that was drawn. It holds references to this pass's insert and
        // info and must not be kept beyond it.
        const plugins::ParamLookup value = [&](std::string_view id) { return plugins::param_value(insert, info, id); };
        for (const auto& p : kind.probes(rect, value)) {
          place["probes"].push_back({{"what", p.what}, {"x", p.x}, {"y", p.y}, {"weight", p.weight}, {"area", p.area}});
        }
      }
    }
  }
  // Written once at the end, after the last picture, so a run that gets this far describes
  // pictures that are already on disk.
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace view_shots

int main(int argc, char** argv) {
  // The folder is the one argument. Wrong usage shares exit code 2 with a missing window system;
  // the text on the error stream tells them apart.
  if (argc != 2) {
    std::cerr << "usage: view_shots DIR\n";
    return 2;
  }
  return view_shots::shots(argv[1]);
}
