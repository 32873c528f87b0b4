/*
 * Draws laid-out parts as a single tall SVG page. svg works out the grid first, since the page
 * height belongs in the opening tag, then goes through systems, parts and measures, handing each
 * item to chord or rest with its x position. Vertical places come from Staff, which turns the
 * steps of staff_step into coordinates. Output goes into one string that is checked against the
 * size budget along the way, and passing it ends in an error.
 */
#include "davud/engine/score/svg.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "davud/engine/score/musicxml.h"

namespace davud_engine::score {

namespace {

constexpr double kPageWidth = 794;
constexpr double kStaffRight = 746;
constexpr double kStaffSpacing = 70;  // from one part's top line to the next
constexpr double kLineGap = 7;
// Half of the line gap, as lines and spaces alternate; the two have to change together. Stem
// lengths and rest positions below are plain numbers fitted to this spacing.
constexpr double kStepHeight = 3.5;
constexpr double kTitleBlock = 110;
constexpr double kBottomMargin = 48;

// A coordinate written with one decimal, exact ties to even (fmt prints the
// exact binary value); never "-0.0".
struct One {
  double value;
};

}  // namespace
}  // namespace davud_engine::score

// Specialised outside the engine's namespace because fmt's template can't be specialised from
// within it, and placed ahead of the first call that formats such a value.
template <>
struct fmt::formatter<davud_engine::score::One> : fmt::formatter<double> {
  template <class Context>
  auto format(davud_engine::score::One one, Context& context) const {
    return fmt::format_to(context.out(), "{:.1f}", one.value + 0.0);
  }
};

namespace davud_engine::score {
namespace {

One one(double value) { return One{value}; }

template <class... Args>
void put_svg(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

struct Staff {
  double top;     // M: the top line
  double bottom;  // B: the bottom line
  bool bass;
  // Step 0 is the bottom line and step 8 the top one: with the bottom at 138, step 8 gives 138 -
  // 28 = 110. y grows downwards, hence the minus.
  double y(std::int32_t step) const { return bottom - kStepHeight * step; }
};

void line(std::string& out, double x1, double y1, double x2, double y2, std::string_view width) {
  put_svg(out, "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"black\" stroke-width=\"{}\"/>\n", one(x1),
                     one(y1), one(x2), one(y2), width);
}

void circle(std::string& out, double cx, double cy, std::string_view r) {
  put_svg(out, "<circle cx=\"{}\" cy=\"{}\" r=\"{}\"/>\n", one(cx), one(cy), r);
}

bool dotted(std::uint32_t duration) { return duration == 3 || duration == 6 || duration == 12; }

// Needs at least one pitch, since the stem and tie code read the steps without checking; svg sends
// items without pitches to rest.
void chord(std::string& out, const Item& item, const Staff& staff, double x) {
  std::vector<std::int32_t> steps;
  for (const std::uint8_t pitch : item.pitches) steps.push_back(staff_step(pitch, staff.bass));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::int32_t step = steps[i];
    const double y = staff.y(step);
    // Ledger lines lie on even steps from 10 up and from -2 down. Step 11 sits above a single line
    // at 10, and middle C in the treble clef, step -2, gets one line through its head.
    if (step >= 10) {
      for (std::int32_t s = 10; s <= step; s += 2) line(out, x - 7, staff.y(s), x + 7, staff.y(s), "0.8");
    } else if (step <= -2) {
      for (std::int32_t s = -2; s >= step; s -= 2) line(out, x - 7, staff.y(s), x + 7, staff.y(s), "0.8");
    }
    put_svg(out, 
        "<ellipse cx=\"{0}\" cy=\"{1}\" rx=\"4.6\" ry=\"3.3\" transform=\"rotate(-20 {0} {1})\" fill=\"{2}\" "
        "stroke=\"black\" stroke-width=\"1.1\"/>\n",
        one(x), one(y), item.duration >= 8 ? "white" : "black");
    if (spell(item.pitches[i]).alter != 0) {
      put_svg(out, "<text x=\"{}\" y=\"{}\" font-size=\"12\">\u266F</text>\n", one(x - 14), one(y + 4));
    }
    if (dotted(item.duration)) circle(out, x + 8, y - 1.5, "1.3");
  }
  // Whole notes have no stem.
  if (item.duration < 16) {
    const auto [lo_it, hi_it] = std::minmax_element(steps.begin(), steps.end());
    const std::int32_t lo = *lo_it;
    const std::int32_t hi = *hi_it;
    // The middle line is step 4, so a sum below 8 puts the chord's centre under it and the stem
    // goes up. Steps 0 and 5 sum to 5, up; a centred chord points down.
    const bool up = lo + hi < 8;
    const double stem_x = up ? x + 4.3 : x - 4.3;
    const double y1 = up ? staff.y(lo) : staff.y(hi);
    // Runs 24.5 past the far head, seven steps or one octave.
    const double y2 = up ? staff.y(hi) - 24.5 : staff.y(lo) + 24.5;
    line(out, stem_x, y1, stem_x, y2, "1");
    // Two flags for a sixteenth, one for a plain or dotted eighth. They are stacked from the
    // stem's tip back towards the heads.
    const int flags = item.duration == 1 ? 2 : (item.duration == 2 || item.duration == 3) ? 1 : 0;
    for (int n = 0; n < flags; ++n) {
      put_svg(out, "<path d=\"M{} {} q 7 {} 5 {}\" fill=\"none\" stroke=\"black\" stroke-width=\"1.4\"/>\n",
                         one(stem_x), one(up ? y2 + 5 * n : y2 - 5 * n), up ? "4.5" : "-4.5", up ? "9.0" : "-9.0");
    }
  }
  // One short arc stands for the whole chord, below its first pitch, which is the lowest because
  // chords_of sorts them.
  if (item.tie_start) {
    put_svg(out, "<path d=\"M{} {} q 8 5 16 0\" fill=\"none\" stroke=\"black\" stroke-width=\"0.9\"/>\n",
                       one(x + 3), one(staff.y(steps.front()) + 6));
  }
}

void rest(std::string& out, const Item& item, const Staff& staff, double x) {
  // Two line gaps below the top, the middle line. The half rest sits on it, while the whole rest
  // hangs from the line above.
  const double middle = staff.top + 14;
  switch (item.duration) {
    case 4:
    case 6:
      put_svg(out, 
          "<path d=\"M{} {} l 4 5 l -4 4 l 4 5 q -6 -2 -2 5\" fill=\"none\" stroke=\"black\" stroke-width=\"1.8\"/>\n",
          one(x - 2), one(middle - 9));
      break;
    case 8:
    case 12:
      put_svg(out, "<rect x=\"{}\" y=\"{}\" width=\"9\" height=\"{}\"/>\n", one(x - 4.5), one(middle - 3.5),
                         one(3.5));
      break;
    case 16:
      put_svg(out, "<rect x=\"{}\" y=\"{}\" width=\"9\" height=\"{}\"/>\n", one(x - 4.5), one(staff.top + 7),
                         one(3.5));
      break;
    // Eighths and sixteenths share one shape; the sixteenth gets a second dot.
    default:
      circle(out, x - 2, middle - 3, "2");
      line(out, x + 2.5, middle - 4, x - 1, middle + 7, "1.2");
      if (item.duration == 1) circle(out, x - 3.5, middle + 2, "2");
  }
  if (dotted(item.duration)) circle(out, x + 7, staff.top + 10.5, "1.3");
}

}  // namespace

std::expected<std::string, std::string> svg(std::span<const Part> parts, const ScoreSetup& setup) {
  const double left = setup.show_track_names ? 152 : 82;
  // Clamped again here because the setup may not have come through from_session, and the value is
  // a divisor below.
  const std::size_t per_system = clamp_bars_per_system(setup.bars_per_system);
  std::size_t measure_count = 0;
  for (const Part& part : parts) measure_count = std::max(measure_count, part.measures.size());
  // Rounds up: 9 measures at 4 to a system give (9 + 3) / 4 = 3. An empty score still gets one
  // system.
  const std::size_t systems = std::max<std::size_t>((measure_count + per_system - 1) / per_system, 1);
  const std::size_t staves = std::max<std::size_t>(parts.size(), 1);
  const double system_height = static_cast<double>(staves) * kStaffSpacing + 40;
  // Two parts make a system 2 * 70 + 40 = 180 high, so three systems need 540 + 110 + 48 = 698.
  const double page_height = static_cast<double>(systems) * system_height + kTitleBlock + kBottomMargin;
  const double measure_width = (kStaffRight - left) / static_cast<double>(per_system);

  std::string out;
  out.reserve(size_hint(parts, 160, 300));
  const auto over = [&] { return out.size() > kScoreBudget; };
  put_svg(out, 
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1:.0f}\" viewBox=\"0 0 {0} {1:.0f}\" "
      "font-family=\"serif\">\n",
      kPageWidth, page_height);
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  put_svg(out, "<text x=\"{}\" y=\"56\" font-size=\"24\" text-anchor=\"middle\">{}</text>\n", kPageWidth / 2,
                     xml_escape(setup.title));
  if (!setup.composer.empty()) {
    put_svg(out, "<text x=\"{}\" y=\"84\" font-size=\"13\" text-anchor=\"end\">{}</text>\n", kStaffRight,
                       xml_escape(setup.composer));
  }
  if (over()) return std::unexpected(over_budget_message());

  for (std::size_t i = 0; i < systems; ++i) {
    const double system_top = static_cast<double>(i) * system_height + kTitleBlock;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const Part& part = parts[k];
      const double top = system_top + static_cast<double>(k) * kStaffSpacing;
      const Staff staff{top, top + 4 * kLineGap, part.bass};
      // Names appear beside the first system, though all systems keep the same left edge.
      if (i == 0 && setup.show_track_names) {
        put_svg(out, "<text x=\"48\" y=\"{}\" font-size=\"11\">{}</text>\n", one(top + 18),
                           xml_escape(part.name));
      }
      for (int l = 0; l < 5; ++l) line(out, left - 30, top + kLineGap * l, kStaffRight, top + kLineGap * l, "0.8");
      if (part.bass) {
        put_svg(out, "<text x=\"{}\" y=\"{}\" font-size=\"26\">\U0001D122</text>\n", one(left - 29),
                           one(staff.bottom - 7));
      } else {
        put_svg(out, "<text x=\"{}\" y=\"{}\" font-size=\"36\">\U0001D11E</text>\n", one(left - 29),
                           one(staff.bottom + 4.2));
      }
      for (std::size_t j = 0; j < per_system; ++j) {
        const double slot = left + static_cast<double>(j) * measure_width;
        // Drawn before the check for a missing measure, so a last system with few measures still
        // shows its full row of bar lines.
        line(out, slot + measure_width, top, slot + measure_width, staff.bottom, "1");
        const std::size_t index = i * per_system + j;
        if (index >= part.measures.size()) continue;
        // Measure numbers stand above the top part alone.
        if (k == 0) {
          put_svg(out, "<text x=\"{}\" y=\"{}\" font-size=\"9\">{}</text>\n", one(slot + 2), one(top - 8),
                             index + 1);
        }
        const Measure& measure = part.measures[index];
        std::uint64_t total = 0;
        for (const Item& item : measure.items) total += item.duration;
        // At least 1, so that a measure without items cannot lead to a division by zero.
        const double whole = static_cast<double>(std::max<std::uint64_t>(total, 1));
        std::uint64_t before = 0;
        for (const Item& item : measure.items) {
          // Places items in proportion to the time before them. In a slot 148.5 wide, the third
          // quarter of a 4/4 bar has 8 of 16 sixteenths before it: 8 * 132.5 / 16 + 10 = 76.25
          // from the slot's left edge.
          const double x = static_cast<double>(before) * (measure_width - 16) / whole + slot + 10;
          if (item.pitches.empty()) {
            rest(out, item, staff, x);
          } else {
            chord(out, item, staff, x);
          }
          before += item.duration;
        }
        if (over()) return std::unexpected(over_budget_message());
      }
      if (over()) return std::unexpected(over_budget_message());
    }
    // The 28 is the height of one staff, four line gaps, so the line joining the staves ends at
    // the lowest staff's bottom line.
    const double system_line_end = system_top + static_cast<double>(staves - 1) * kStaffSpacing + 28;
    line(out, left - 30, system_top, left - 30, system_line_end, "1.5");
    if (over()) return std::unexpected(over_budget_message());
  }
  out += "</svg>\n";
  if (over()) return std::unexpected(over_budget_message());
  return out;
}

}  // namespace davud_engine::score
