// Share codes from anywhere: any text is unpacked without harm, any inflated
// body stays within its limit, and every ticket found in it packs back to a
// code that unpacks to the same ticket.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "davud/ui/share/code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace code = davud_ui::share::code;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto bytes = code::expand({data, size}); bytes && bytes->size() > code::kExpandLimit) std::abort();
  (void)code::unweb64(text);
  (void)code::ticket_in(text);
  if (const auto ticket = code::ticket_from_code(text)) {
    if (const auto link = code::short_code(*ticket); link && code::ticket_from_code(*link) != *ticket) std::abort();
  }
  return 0;
}
