#pragma once
// What a track's lane shows, named and chosen: the texts of view ids, the
// menu of the header's view selector (the clip views, the volume, pan and
// mute curves, the console channel's parameters and the parameters of the
// track's modules) and which entries it holds for a track.

#include <string>
#include <string_view>
#include <vector>

#include "davud/model/track.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::tracks {

// The text of a view id: an automation parameter's label, "versions" for
// "clipsets", "clip level" for "clip_level", any other id as it is.
std::string view_label(std::string_view view);
// As view_label, but a parameter of the instrument or an insert slot holding
// a known processor is named after it: "<processor> <parameter name>".
std::string view_label_of(const davud_model::track::Track& track, std::string_view view);

// The plain views a kind offers, in menu order.
std::vector<std::string_view> kind_views(davud_model::track::TrackKind kind);

// One view of a submenu: its text and id.
struct ViewEntry {
  std::string label;
  std::string view;
  friend bool operator==(const ViewEntry&, const ViewEntry&) = default;
};
// The "Channel" entries: the console parameters of the track's console
// (master-only ones on the Master alone); none for kinds without the submenu.
std::vector<ViewEntry> channel_views(const davud_model::track::Track& track);
// The "Modules" submenus: per described processor (instrument first, then
// the inserts in slot order), its name and its parameters' views.
struct ModuleViews {
  std::string name;
  std::vector<ViewEntry> params;
};
std::vector<ModuleViews> module_views(const davud_model::track::Track& track);

// The menu's contents inside an open popup.
void view_menu(AppCore& core, const davud_model::track::Track& track);

}  // namespace davud_ui::edit_window::tracks
