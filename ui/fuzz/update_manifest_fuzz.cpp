// Update manifests from the network: any text is read without harm, and a
// release read from one keeps the promised limits and a checked link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "davud/ui/records/updates/known.h"

// g++ traces floating-point comparisons (the JSON parser's) through hooks
// that clang's libFuzzer runtime does not define; they carry no guidance here.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace updates = davud_ui::updates;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)updates::numbers(text);
  (void)updates::groups(text);
  const auto release = updates::read(text);
  if (!release) return 0;
  if (!updates::numbers(release->version) || release->date.size() > 10 || release->notes.size() > 16 ||
      release->history.size() > 12)
    std::abort();
  if (release->link != updates::kHomePage && !updates::link_acceptable(release->link)) std::abort();
  for (const auto& [language, notes] : release->notes)
    if (notes.empty() || language.size() > 8) std::abort();
  const auto known = updates::known_from_json(updates::to_json(updates::Known{.release = release}));
  if (known.release != release) std::abort();
  return 0;
}
