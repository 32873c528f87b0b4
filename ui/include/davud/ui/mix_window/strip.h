#pragma once
// One channel strip of the console: its layout record handed to every
// section, the plan of its rack (which sections a track kind gets, in which
// order and how tall), the section boxes with their captions, and the strip
// itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/track.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/rack.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window {

// The strip layout handed to every section; built fresh for each strip and frame.
struct StripCtx {
  std::vector<std::string> views;  // the shown section keys
  const davud_model::track::Track* track = nullptr;
  davud_model::TrackId id;
  widgets::Rect rect;
  float width = 0.0F;
  float inner_left = 0.0F;
  float inner_width = 0.0F;
  bool narrow = false;
  bool selected = false;
  bool all = false;    // the views hold "all"
  bool loose = false;  // a loose fader window, not a console strip

  bool shows(std::string_view key) const;
};

// The console model of the session's master, which every strip wears.
enum class Desk : std::uint8_t { Kestra, Zenk6, Coriel };

// 98 points (64 narrow); the master three times as wide.
float strip_width(davud_model::track::TrackKind kind, bool narrow);
// The short caption of a narrow strip or a too-narrow box ("SENDS" "SND").
std::string_view short_label(std::string_view title);

// One placed section of a rack: its key, its box (y from the rack's first
// top, unstretched) and the column it sits in on a master strip.
struct RackItem {
  std::string key;      // "vu", "mic_preamps", ..., "inserts_ae", "eq_curve", "io", "output"
  float lead = 0.0F;    // space above the box
  float height = 0.0F;  // the box
  float gap = 0.0F;     // space below it
  enum class Column : std::uint8_t { Full, Left, Right } column = Column::Full;
  float extent() const { return lead + height + gap; }
};
struct RackQuery {
  davud_model::track::TrackKind kind = davud_model::track::TrackKind::Audio;
  Desk desk = Desk::Kestra;
  bool narrow = false;
  std::vector<std::string> views;
  bool all = false;
};
// The rack sections of a strip, top to bottom.
std::vector<RackItem> rack_plan(const RackQuery& query);
// Where the plan's boxes lie from `top` with every extent grown by
// 1 + stretch; the columns of a master run side by side and the routing
// band matches the module column. Returns the box tops and the rack's end.
struct PlacedRack {
  std::vector<float> tops;
  std::vector<float> heights;
  float end = 0.0F;
};
PlacedRack place_rack(const std::vector<RackItem>& plan, float top, float stretch);

// Caption of a section box: bold 10 points, centred 7 points below its top;
// a right click on its band opens the sections menu.
void section_label(widgets::Kit& kit, const widgets::Rect& box, std::string_view title, bool narrow);
// A dark rounded box of the rack with its highlight line.
void section_box(const widgets::Rect& box);

// Draws one strip at the layout cursor of the row; nothing for a track not in the session.
void strip(const Host& host, widgets::Kit& kit, davud_model::TrackId track, bool scroll_to, const Rack& rack, float top,
           float available_height);
// A strip scrolled out of view: it takes its room in the row, gives the rack
// its measures and moves its meters one frame, but draws nothing and
// announces no widgets.
void strip_out_of_view(const Host& host, widgets::Kit& kit, davud_model::TrackId track, const Rack& rack, float top,
                       float available_height);
// Where a strip's VU needle is kept between frames: side 0 for a channel's
// meter or a master's left one, 1 for a master's right one.
widgets::Id vu_needle_id(davud_model::TrackId track, int side);

}  // namespace davud_ui::mix_window
