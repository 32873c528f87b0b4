#pragma once
// The extra windows the application drives each frame: the Spatial Renderer
// window (a read-only picture of the loudspeakers of the main output, lit by
// the master's levels, with the tracks routed as spatial objects), the timed
// update of the current saved layout, and the interface scale handed to the
// toolkit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "davud/model/channel_format.h"
#include "davud/ui/app_core.h"
#include "davud/ui/state/ui_requests.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui::app {
struct FramePasses;
}

namespace davud_ui::panels::extra_windows {

// What was last handed to the toolkit.
struct Applied {
  double last_auto_update = 0.0;
  std::optional<float> ui_scale;
  std::uint8_t reduce_effects = 2;  // 0 off, 1 on, 2 nothing applied yet
};

struct SpatialObject {
  std::string name;
  float x = 0.0F, y = 1.0F, z = 0.0F;
  friend bool operator==(const SpatialObject&, const SpatialObject&) = default;
};

// The main output's format as the renderer draws it: 2 to 16 channels, else stereo.
davud_model::mixer::ChannelFormat renderer_format(const davud_model::session::Session& session);
// The tracks routed as objects ("object.<id>" set), master excepted, in session order.
std::vector<SpatialObject> object_tracks(const davud_model::session::Session& session);
// "5.1", "7.1.4", "2nd Order Ambisonics".
std::string format_display_name(const davud_model::mixer::ChannelFormat& format);

// A speaker's place on the canvas; none for Lfe (it sits below the centre).
struct SpeakerPlace {
  float angle_degrees = 0.0F;
  bool inner = false;
};
std::optional<SpeakerPlace> speaker_place(davud_model::mixer::Speaker speaker);

// The interface scale within 0.75..1.5.
float limited_scale(float scale);
// Whether the toolkit must be told anything this frame, and what: the scale
// (none: leave the zoom) and the reduced-effects state.
struct CustomizationStep {
  bool apply = false;
  std::optional<float> zoom;
  bool reduce = false;
};
CustomizationStep customization_step(const Applied& applied, float ui_scale, bool reduce, bool button_held);

// The window's content.
void renderer(widgets::Kit& kit, const davud_model::mixer::ChannelFormat& format, const std::vector<float>& levels,
              const std::vector<SpatialObject>& objects);

// What the extra windows use of the application besides its core.
struct Host {
  AppCore& core;
  Applied& applied;
  // The timed layout update and the Spatial Renderer window are asked for here.
  ui_commands::Requests& requests;
  const float& ui_scale;
  // The master's levels the renderer is lit by.
  const app::FramePasses& passes;
  // Stores the screen's layout into the current saved one (window.config_update).
  std::function<void()> update_layout;
};

// Once per frame: the layout timer, the Spatial Renderer window, the scale.
void show(const Host& host, widgets::Kit& kit, double now);

}  // namespace davud_ui::panels::extra_windows
