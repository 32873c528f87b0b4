/*
 * Picks the device system to use: the one the audio settings name, else the one marked as default,
 * else the first.
 */
#include "davud/ui/app/device_choice.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace davud_ui::app::devices {

namespace {

// Folds only the letters A to Z; other bytes must match exactly. The size check comes first
// because `std::equal` reads as many characters of `b` as `a` has.
bool same_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::optional<std::string> system_named(const nlohmann::ordered_json& audio) {
  if (!audio.is_object()) return std::nullopt;
  auto found = audio.find("system");
  if (found == audio.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

// The result points into `list` and lasts no longer than its elements; it is null only for an
// empty list. A name that matches nothing falls through to the default.
const DeviceSystem* current_system(const std::vector<DeviceSystem>& list, const nlohmann::ordered_json& audio) {
  if (list.empty()) return nullptr;
  if (auto wanted = system_named(audio)) {
    for (const auto& system : list)
      if (same_ascii_case(system.name, *wanted)) return &system;
  }
  for (const auto& system : list)
    if (system.is_default) return &system;
  return &list.front();
}

}  // namespace davud_ui::app::devices
