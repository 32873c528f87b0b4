/*
 * Builds the sentences about plug-ins that disturb playback: numbers are formatted first, the
 * English form is translated with its marks still in it, and the values are filled in last.
 */
#include "davud/guard_words/playing.h"

#include <fmt/format.h>

namespace davud_guard_words {

std::string overrun_text(std::string_view name, std::string_view track, double load, Translate tr) {
  const std::string times = fmt::format("{:.1f}", load);
  return fill(tr("%N on %T needs %X times its share of each audio cycle, so playback cannot keep up. "
                 "Bypass it or raise the buffer size."),
              {{"%X", times}, {"%T", track}, {"%N", name}});
}

std::string on_track(std::string_view name, std::string_view track, Translate tr) {
  return fill(tr("%N on %T"), {{"%T", track}, {"%N", name}});
}

std::string memory_growth_text(std::span<const std::string> named, double bytes_per_second, Translate tr) {
  // Decimal megabytes, rounded to a whole number: 40.0e6 bytes a second is shown as 40.
  const std::string rate = fmt::format("{:.0f}", bytes_per_second / 1.0e6);
  if (named.size() == 1) {
    return fill(tr("%P makes DAVUD's memory grow by %X MB a second. Bypass it or remove it before the "
                   "memory runs out."),
                {{"%X", rate}, {"%P", named.front()}});
  }
  std::string list;
  // The separator goes in only once the list holds text, so two entries give "A on B, C on D" with
  // no comma in front.
  for (const auto& one : named) list += (list.empty() ? "" : ", ") + one;
  return fill(tr("DAVUD's memory grows by %X MB a second while these plug-ins play: %L. Bypass them one at "
                 "a time to find the one that takes it."),
              {{"%X", rate}, {"%L", list}});
}

}  // namespace davud_guard_words
