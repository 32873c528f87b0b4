// Any bytes that parse as JSON and read as a settings document must be
// written and read back to the same document.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "davud/ui/ui_state.h"

// g++ emits float and double comparison hooks that clang's libFuzzer runtime
// does not define; they carry no coverage worth having.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

namespace ui_state_fuzz {

bool finite(float value) { return std::isfinite(value); }
bool finite(const std::optional<float>& value) { return !value || std::isfinite(*value); }
bool finite(const std::optional<davud_ui::FloatPair>& pair) {
  return !pair || (std::isfinite((*pair)[0]) && std::isfinite((*pair)[1]));
}

// Numbers beyond the 32-bit range read as infinities, which are written as
// null and refused on the way back, as intended; such documents are skipped.
bool all_finite(const davud_ui::UiState& s) {
  return finite(s.ui_scale) && finite(s.track_tint) && finite(s.window_size[0]) && finite(s.window_size[1]) &&
         finite(s.loudness_target) && finite(s.mix_faders_h) && finite(s.transport_out) &&
         finite(s.preferences_window_pos);
}

}  // namespace ui_state_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = davud_ui::Json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  auto first = davud_ui::UiState::deserialize(value);
  if (!first || !ui_state_fuzz::all_finite(*first)) return 0;
  auto written = davud_ui::to_text(*first);
  if (!written) return 0;  // a path that is not UTF-8
  auto second = davud_ui::UiState::deserialize(davud_ui::Json::parse(*written));
  if (!second) std::abort();
  if (davud_ui::to_text(*second) != written) std::abort();
  auto as_value = davud_ui::to_value(*first);
  if (!as_value) std::abort();
  auto third = davud_ui::UiState::deserialize(*as_value);
  // The value form sorts the members of every object, kept layouts included,
  // so it is compared as a value.
  if (!third || davud_ui::to_value(*third) != as_value) std::abort();
  return 0;
}
