// Fuzz entry for the docking JSON forms: whatever the text, reading a layout,
// a workspace or a docking command fails cleanly or gives a value; a layout or
// workspace that validates writes a text that reads back equal and writes
// again identically. The first byte chooses the form.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud/kit/docking/command.h"
#include "davud/kit/docking/reading.h"
#include "davud/kit/docking/workspace.h"

// g++ also traces floating-point comparisons, which libFuzzer has no hooks for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

namespace round_trip_fuzz {

using Panel = std::uint32_t;

template <class T>
void round_trip(const T& value) {
  const std::string text = davud_json::to_text(value);
  auto back = davud_json::from_text<T>(text, davud_kit::docking::max_nesting);
  if (!back || !(*back == value) || davud_json::to_text(*back) != text) std::abort();
}

bool finite(const std::optional<float>& value) { return !value || std::isfinite(*value); }

// Hidden locations are not validated; numbers that do not fit a 32-bit float
// are written as null and cannot come back, so such workspaces are left out.
bool locations_finite(const davud_kit::docking::workspace::Workspace<Panel>& workspace) {
  for (const auto& [panel, location] : workspace.hidden) {
    if (location.floating) {
      for (float v : *location.floating) {
        if (!std::isfinite(v)) return false;
      }
    }
    if (location.size && !std::isfinite(location.size->value)) return false;
    if (location.stack && !finite(location.stack->second)) return false;
    if (location.group) {
      if (!finite(location.group->height)) return false;
      if (location.group->column &&
          (!std::isfinite(location.group->column->width) || !finite(location.group->column->iconic_width))) {
        return false;
      }
    }
    using PL = davud_kit::docking::model::Placement<Panel>;
    if (const auto* group = location.placement.template as<typename PL::Group>(); group && !finite(group->height)) {
      return false;
    }
    if (const auto* sized = location.placement.template as<typename PL::SplitSized>();
        sized && (!std::isfinite(sized->size.value) || !std::isfinite(sized->outer.value))) {
      return false;
    }
  }
  return true;
}

}  // namespace round_trip_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rt = round_trip_fuzz;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto layout = davud_json::from_text<davud_kit::docking::model::Layout<rt::Panel>>(text, davud_kit::docking::max_nesting);
      if (layout && davud_kit::docking::model::validate(*layout)) rt::round_trip(*layout);
      break;
    }
    case 1: {
      auto workspace = davud_kit::docking::read_workspace_text<rt::Panel>(text);
      if (workspace && davud_kit::docking::workspace::validate(*workspace) && rt::locations_finite(*workspace)) {
        workspace->version = davud_kit::docking::workspace::current_version;
        rt::round_trip(*workspace);
      }
      break;
    }
    default: {
      const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
      if (!value.is_discarded()) (void)davud_kit::docking::command::read_command<rt::Panel>(value);
      break;
    }
  }
  return 0;
}
