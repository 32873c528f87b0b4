/*
 * Turns one text line from the worker process into a Line that the runner can act on. The first
 * letter picks the kind: progress, done or failed. A line that fits none of them comes back as a
 * default-constructed Line, so a stray line raises no error.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "davud/stems/worker/job_files.h"

namespace davud_stems::worker {

Line Line::read(std::string_view text) {
  // At most three parts split at single spaces; the third keeps its spaces.
  const auto first_space = text.find(' ');
  const std::string_view kind = text.substr(0, first_space);
  std::optional<std::string_view> second;
  std::optional<std::string_view> third;
  // "P 0.25 separate" gives kind "P", second "0.25" and third "separate"; a bare "D" leaves second
  // and third unset.
  if (first_space != std::string_view::npos) {
    const std::string_view rest = text.substr(first_space + 1);
    const auto space = rest.find(' ');
    second = rest.substr(0, space);
    if (space != std::string_view::npos) third = rest.substr(space + 1);
  }
  Line line;
  if (kind.size() != 1) return line;
  switch (kind[0]) {
    case 'P': {
      const auto stage = third ? stage_of(*third) : std::nullopt;
      // Without a stage that stage_of knows, the line is dropped even when its fraction is good.
      if (!stage) return line;
      double fraction = 0.0;
      if (second) {
        const auto* begin = second->data();
        if (!second->empty() && (*second)[0] == '+') ++begin;
        const auto* end = begin + second->size();
        const auto parsed = std::from_chars(begin, end, fraction);
        // NaN has to go here, since std::clamp below would pass it through unchanged; infinities
        // it does bring into range.
        if (parsed.ec != std::errc() || parsed.ptr != end || std::isnan(fraction)) fraction = 0.0;
      }
      line.kind = Kind::Progress;
      line.fraction = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
      line.stage = *stage;
      return line;
    }
    case 'D':
      line.kind = Kind::Done;
      return line;
    case 'E':
      line.kind = Kind::Failed;
      // A failure always says something: with nothing after "E " but
      // blanks the worker gave no reason.
      line.message = text.size() <= 2 || text.find_first_not_of(' ', 2) == std::string_view::npos
                         ? std::string("unknown error")
                         : std::string(text.substr(2));
      return line;
    default:
      return line;
  }
}

}  // namespace davud_stems::worker
