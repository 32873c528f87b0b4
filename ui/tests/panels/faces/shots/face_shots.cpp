// Every built-in processor's window on a real window (GLFW + OpenGL under
// Xvfb in the tests), drawn by the processor windows' own pass one at a
// time, and the small EQ in its small window; written as pictures in the
// light and the dark theme with the places of the window, the face, its
// sections and views, and the controls it announced.
//
//   face_shots DIR   writes DIR/<face>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/kit/imgui/windows.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/faces/sections.h"
#include "davud/ui/panels/faces/window_content.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/panels/processor_window/param_columns.h"
#include "davud/ui/panels/processor_window/window_frame.h"
#include "davud/ui/sound_app.h"
#include "support/offscreen_shots.h"

namespace face_shots {

namespace faces = davud_ui::panels::faces;
namespace plugins = davud_ui::panels::plugins;
using nlohmann::json;

// Builds one session holding a track for each built-in processor, then draws each processor in
// both themes and saves a picture each time. shots() fills a list of Shot entries first, and the
// drawing loop takes its track, slot and parameter info from there. After the frames of a shot,
// the window summaries and the kit's announced nodes are read back into one JSON tree, with
// placed_parts() adding the sections and views. The reading has to follow the drawing, because
// both describe what was last drawn. The JSON is written only after the last picture has
// succeeded.
constexpr int kWidth = 1500;
constexpr int kHeight = 900;

// Corners, not a size: left, top, right, bottom. The "window" entry below differs, holding
// position and then width and height.
json rect(const davud_ui::widgets::Rect& r) { return json::array({r.left, r.top, r.right, r.bottom}); }

// The sections and views of a face placed from its top-left corner, as the face lays them out.
void placed_parts(const davud_dsp::PluginInfo& info, const faces::Face& face, const davud_ui::widgets::Rect& area,
                  const plugins::PluginSlotRef& slot, davud_ui::SoundApp& app, json& out) {
  // "off" turns true only for a section whose switch parameter exists and shows a value under 0.5;
  // a section without a switch counts as on.
  const auto section = [&](const faces::Sec& sec, const davud_ui::widgets::Rect& r) {
    json one{{"title", sec.title}, {"rect", rect(r)}, {"header", faces::header_height(sec)}, {"off", false}};
    if (sec.switch_param) {
      if (const auto* param = info.param(*sec.switch_param))
        one["off"] = plugins::shown_value(davud_ui::frame::processor_host(app), slot, *param) < 0.5F;
    }
    // push_back turns the missing entry into an array, so a face without sections has no
    // "sections" key at all. "views" and "controls" behave the same way.
    out["sections"].push_back(one);
  };
  // Rows stack downwards with a gap after each: rows 100 and 80 high put the third at area.top +
  // 180 + 2 * kGap.
  float top = area.top;
  for (const auto& row : face.rows) {
    const float h = faces::row_size(info, row).second;
    const davud_ui::widgets::Rect band{area.left, top, area.right, top + h};
    // A row that holds no blocks is a single view across the full width.
    if (!std::holds_alternative<faces::BlockRow>(row)) {
      out["views"].push_back(rect(band));
    } else {
      const auto& blocks = std::get<faces::BlockRow>(row);
      const auto rects = faces::block_rects(info, blocks, band);
      for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
        if (const auto* sec = std::get_if<faces::Sec>(&blocks.blocks[b])) section(*sec, rects[b]);
        if (std::holds_alternative<faces::ViewBlock>(blocks.blocks[b])) out["views"].push_back(rect(rects[b]));
        // A stack shares one block's rectangle among several sections, so each part is recorded as
        // a section of its own.
        if (const auto* stack = std::get_if<faces::Stack>(&blocks.blocks[b])) {
          const auto parts = faces::stack_rects(info, *stack, rects[b]);
          for (std::size_t s = 0; s < parts.size(); ++s) section(stack->secs[s], parts[s]);
        }
      }
    }
    top += h + faces::kGap;
  }
}

struct Shot {
  std::string name;
  davud_model::TrackId track;
  std::uint64_t slot = 0;
  // Borrowed from the built-in list, not owned.
  const davud_dsp::PluginInfo* info = nullptr;
  bool small = false;
};

int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("processor faces", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  auto& kit = davud_ui::docking::kit_context(app.core);
  std::vector<Shot> list;
  for (const auto* info : davud_dsp::builtin_infos()) {
    // A track for each processor keeps insert slot 0 free for it, and the track's name is the
    // processor's id.
    const auto made = app.run("track.new", {{"name", info->id}, {"kind", info->is_instrument ? "instrument" : "audio"},
                                            {"format", "stereo"}});
    if (!made) return 1;
    // The id is taken from the last track in the session, so nothing may add a track between the
    // command and this line.
    const auto track = app.engine.session().tracks.back().id;
    const auto put = info->is_instrument ? app.run("mix.instrument", {{"track", track.value}, {"plugin", info->id}})
                                         : app.run("mix.insert", {{"track", track.value}, {"slot", 0}, {"plugin", info->id}});
    if (!put) {
      std::cerr << info->id << ": " << put.error() << "\n";
      return 1;
    }
    list.push_back({info->id, track, info->is_instrument ? davud_ui::panels::kInstrumentSlot : 0, info, false});
  }
  // One switched-on section for the pictures of both states: the channel strip's compressor.
  for (const auto& s : list) {
    if (s.name == "channel_strip") {
      (void)app.run("mix.insert_param", {{"track", s.track.value}, {"slot", 0}, {"param", "comp_on"}, {"value", 1}});
    }
  }
  // Iterates over a copy, since push_back on the list being walked could invalidate the loop's
  // iterators.
  for (const auto& s : std::vector<Shot>(list)) {
    if (s.name == "eq_7band") list.push_back({"eq_7band-small", s.track, 0, s.info, true});
  }

  json geometry = json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const Shot& shot : list) {
      // Replaces the whole set of open windows, so that the previous shot's window is not drawn
      // along with this one.
      app.state.plugin_windows = {{shot.track.value, shot.slot}};
      const auto draw = [&] {
        // The pointer is nowhere: no control is hovered and no tooltip covers the face.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        if (!shot.small) {
          plugins::processor_windows(davud_ui::frame::processor_host(app), kit);
          return;
        }
        // No pass draws small windows yet: the small content goes into a bare window of its own.
        const auto& t = *app.engine.session().track(shot.track);
        const plugins::PluginSlotRef slot{&*t.mixer.inserts[0], shot.track, 0, false};
        // The bare window is made 16 points larger than the content each way: content of 300 by
        // 200 gets a window of 316 by 216.
        const auto [w, h] = faces::window_size(*shot.info, &faces::small_eq(), true, false);
        ImGui::SetNextWindowPos(ImVec2(120.0F, 90.0F));
        ImGui::SetNextWindowSize(ImVec2(w + 16.0F, h + 16.0F));
        bool open = true;
        // ImGui takes the window's identity from the part after ###, so the visible title can
        // change freely.
        ImGui::Begin("Small EQ###small_eq", nullptr, ImGuiWindowFlags_NoDecoration);
        faces::window_content(davud_ui::frame::processor_host(app), kit, slot, *shot.info, &faces::small_eq(), true, "",
                              open);
        ImGui::End();
      };
      davud_test::offscreen::Picture picture;
      // Only the sixth picture is kept; ImGui layout can depend on sizes measured in an earlier
      // frame, so the first ones may not have settled.
      for (int i = 0; i < 6; ++i) picture = window.frame(draw);
      json& place = geometry[light ? "light" : "dark"][shot.name];
      // The small shot's name is not a processor id, so its face is chosen by the flag and the
      // others by id.
      const auto* face = shot.small ? &faces::small_eq() : faces::face(shot.info->id);
      place["accent"] = json::array({face->accent.r, face->accent.g, face->accent.b});
      for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
        // Leaves out child windows and ImGui's own fallback window. Should several windows pass,
        // the last one listed wins.
        if (w.active && !w.hidden && !w.has_parent && std::string_view(w.name) != "Debug##Default") {
          place["window"] = {w.pos.x, w.pos.y, w.size.x, w.size.y};
        }
      }
      const auto& t = *app.engine.session().track(shot.track);
      const auto* insert = shot.slot == davud_ui::panels::kInstrumentSlot ? &*t.instrument : &*t.mixer.inserts[0];
      const plugins::PluginSlotRef slot{insert, shot.track, shot.slot, shot.slot == davud_ui::panels::kInstrumentSlot};
      for (const auto& node : kit.access().nodes()) {
        // The face's node gives the origin for placing its parts and is not listed among the
        // controls.
        if (node.role == davud_kit::ui::Role::Other && node.label == "Face") {
          place["face"] = rect(node.rect);
          placed_parts(*shot.info, *face, node.rect, slot, app, place);
          continue;
        }
        json one{{"label", node.label}, {"role", static_cast<int>(node.role)}, {"rect", rect(node.rect)},
                 {"selected", node.selected}, {"checked", node.checked}, {"value", node.value}};
        for (const auto& p : shot.info->params) {
          // Sliders are matched to parameters by label, so only a slider labelled exactly like a
          // parameter gets "n" and "from".
          if (node.role != davud_kit::ui::Role::Slider || p.name != node.label) continue;
          // Where the knob's arc runs: from the travel's start, or from the value 0 of a bipolar knob.
          one["n"] = p.to_normalized(plugins::shown_value(davud_ui::frame::processor_host(app), slot, p));
          // For a bipolar knob with a linear range of -12 to 12 the arc starts at 0.5; for other
          // knobs it starts at 0.
          one["from"] = plugins::knob_zero_angle(p) ? p.to_normalized(0.0F) : 0.0F;
        }
        place["controls"].push_back(one);
      }
      if (!davud_test::offscreen::write_ppm(dir / (shot.name + (light ? "-light.ppm" : "-dark.ppm")), picture)) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(1);
  return 0;
}

}  // namespace face_shots

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage or no window system, 1 a failed command or picture, 0 success.
  if (argc != 2) {
    std::cerr << "usage: face_shots DIR\n";
    return 2;
  }
  return face_shots::shots(argv[1]);
}
