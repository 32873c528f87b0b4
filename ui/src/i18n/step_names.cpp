#include "davud/ui/i18n/step_names.h"

#include <utility>

namespace davud_ui::i18n {

namespace {

// Labels that name a command only in their submenu, and the name that
// command has where it stands alone: the title of the dialog it opens, or
// its submenu's verb before its object.
constexpr std::pair<std::string_view, std::string_view> kAloneNames[] = {
    {"Audio...", "Import Audio"},  // File › Import, whose dialog is "Import Audio"
    {"MIDI...", "Import MIDI"},    // File › Import, whose dialog is "Import MIDI"
    {"Video...", "Import Video"},  // File › Import
    {"New...", "New Tracks"},      // Track, whose dialog is "New Tracks"
    {"Create...", "Fades"},        // Edit › Fades, whose dialog is "Fades"
};

}  // namespace

std::string_view step_name(std::string_view label) {
  for (const auto& [menu_label, alone] : kAloneNames) {
    if (label == menu_label) return alone;
  }
  return label;
}

}  // namespace davud_ui::i18n
