/*
 * Applies a JSON request to the surface preferences and answers with the resulting preferences,
 * also when parts of the request were ignored. One request may carry several edits, which run in
 * the fixed order of the code, so an index refers to the list as the earlier edits left it.
 */
#include "davud/ui/surface/command.h"

#include <algorithm>
#include <limits>

#include "davud/json/value_codec.h"

namespace davud_ui::surface {

namespace {

using Json = nlohmann::ordered_json;

// A non-negative whole number (a float like 2.0 is not one).
std::optional<std::uint64_t> index_of(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // JSON built from a plain C++ int is stored as signed even when it is positive, so the unsigned
  // test alone would miss it.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// The pointer leads into params and is valid only as long as that object is left unchanged.
const Json* member(const Json& params, const char* key) {
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

}  // namespace

nlohmann::ordered_json command(Prefs& prefs, Live& live, const nlohmann::ordered_json& params) {
  if (params.is_object()) {
    if (const auto* add = member(params, "add")) prefs.devices.push_back(device_from(*add, Device{}));
    // Runs after add: with two devices present, a request holding add and a set with index 2 edits
    // the new one.
    if (const auto* set = member(params, "set"); set && set->is_object()) {
      if (const auto* at = member(*set, "index")) {
        if (auto index = index_of(*at); index && *index < prefs.devices.size()) {
          prefs.devices[*index] = device_from(*set, prefs.devices[*index]);
        }
      }
    }
    if (const auto* remove = member(params, "remove")) {
      if (auto index = index_of(*remove); index && *index < prefs.devices.size()) {
        prefs.devices.erase(prefs.devices.begin() + static_cast<std::ptrdiff_t>(*index));
      }
    }
    if (const auto* learned = member(params, "learn")) {
      if (auto binding = davud_json::from_value<learn::Binding>(*learned)) prefs.bindings.push_back(std::move(*binding));
    }
    if (const auto* unlearn = member(params, "unlearn")) {
      if (auto index = index_of(*unlearn); index && *index < prefs.bindings.size()) {
        prefs.bindings.erase(prefs.bindings.begin() + static_cast<std::ptrdiff_t>(*index));
        // Kept state is stored by binding position. After erasing binding 1, the old binding 2
        // would otherwise pick up the state of its former neighbour.
        live.kept.clear();
        live.answers.clear();
      }
    }
    if (const auto* mmc = member(params, "mmc"); mmc && mmc->is_boolean()) prefs.mmc = mmc->get<bool>();
    if (const auto* meters = member(params, "meters"); meters && meters->is_boolean()) prefs.meters = meters->get<bool>();
    if (const auto* hold = member(params, "hold_ms")) {
      // Clamped in 64 bits before narrowing, so a huge number becomes 5000 instead of wrapping.
      if (auto ms = index_of(*hold)) prefs.hold_ms = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*ms, 100, 5000));
    }
  }
  return to_json(prefs);
}

}  // namespace davud_ui::surface
