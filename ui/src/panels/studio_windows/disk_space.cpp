// The Disk Space window.

#include "davud/ui/panels/studio_windows/disk_space.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::studio_windows {

namespace {

using widgets::Rgba;
using widgets::themed;

// Cards sit 198 apart, which is this width plus a gap of 10. disk_space writes that 198 out as a
// literal, so a new width here needs the same change there, or the cards overlap or drift apart.
constexpr float kCardW = 188.0F;
constexpr float kCardH = 232.0F;

Rgba card() { return themed({204, 206, 210, 255}, {20, 21, 25, 255}); }
Rgba edge() { return themed({150, 153, 159, 255}, {48, 52, 62, 255}); }
Rgba deep_accent() { return themed({43, 88, 145, 255}, {72, 76, 170, 255}); }
Rgba text() { return themed({24, 25, 28, 255}, {228, 231, 238, 255}); }
Rgba weak() { return themed({68, 70, 76, 255}, {138, 144, 158, 255}); }
Rgba ring_back() { return themed({214, 216, 220, 255}, {40, 43, 51, 255}); }
Rgba dot_back() { return themed({200, 203, 208, 255}, {54, 58, 69, 255}); }
Rgba highlight() { return themed({38, 106, 52, 255}, {176, 170, 255, 255}); }

// Takes the used share of a disk, 0 to 1, and tests the higher limit first: 0.95 gets the first
// pair, 0.85 the second and 0.5 the last. With the tests swapped, 0.95 would stop at the lower
// limit.
Rgba level_colour(double level) {
  if (level > static_cast<double>(0.92F)) return themed({190, 42, 38, 255}, {240, 64, 64, 255});
  if (level > static_cast<double>(0.80F)) return themed({178, 145, 20, 255}, {250, 206, 64, 255});
  return themed({62, 116, 180, 255}, {120, 126, 255, 255});
}

// Any depth other than Int16 and Int24 counts as 4 bytes. disk_space uses the result for the size
// of the audio, for the recording time and, times 8, for the bit figure it shows.
std::uint32_t bytes_per_sample(davud_model::session::BitDepthSetting depth) {
  using davud_model::session::BitDepthSetting;
  return depth == BitDepthSetting::Int16 ? 2 : depth == BitDepthSetting::Int24 ? 3 : 4;
}

// Paints one card straight into the draw list and adds no ImGui item. The caller has already
// placed an invisible button of the same size at the same corner, which takes care of layout and
// hover.
void card_at(ImDrawList& p, const Disk& row, bool is_project, ImVec2 at) {
  using widgets::Anchor;
  using widgets::Family;
  const ImVec2 end(at.x + kCardW, at.y + kCardH);
  p.AddRectFilled(at, end, widgets::packed(card()), 12.0F);
  p.AddRect(ImVec2(at.x + 0.5F, at.y + 0.5F), ImVec2(end.x - 0.5F, end.y - 0.5F),
            widgets::packed(is_project ? deep_accent() : edge()), 12.0F, 1.0F);
  // The used figure is whatever is not available, not a count read from the system. The comparison
  // keeps the unsigned subtraction from wrapping to a huge number when available exceeds total.
  const std::uint64_t used = row.total > row.available ? row.total - row.available : 0;
  const double level = row.total == 0 ? 0.0 : static_cast<double>(used) / static_cast<double>(row.total);
  const Rgba colour = level_colour(level);
  const float cx = at.x + kCardW / 2.0F;
  const float cy = at.y + 78.0F;
  p.AddCircle(ImVec2(cx, cy), 52.0F, widgets::packed(ring_back()), 64, 13.0F);
  const float fraction = static_cast<float>(std::min(level, 1.0));
  // At zero the points of the arc would all coincide and the two round caps would still paint a
  // dot, so an empty disk shows just the back ring.
  if (fraction > 0.0F) {
    // The number of segments grows with the arc so that its curve looks equally smooth: a quarter
    // full gives 24 segments and 25 points, a full ring 96. The minimum of 3 keeps a tiny share
    // from becoming one straight stroke.
    const int steps = std::max(3, static_cast<int>(std::ceil(96.0F * fraction)));
    std::vector<ImVec2> points;
    for (int i = 0; i <= steps; ++i) {
      // Subtracting a quarter turn starts the arc at twelve o'clock. Screen y grows downwards, so
      // rising angles run clockwise; at half full the last point lies at the bottom of the ring.
      const float angle = static_cast<float>(i) * fraction / static_cast<float>(steps) * 2.0F * std::numbers::pi_v<float> -
                          std::numbers::pi_v<float> / 2.0F;
      points.emplace_back(cx + 52.0F * std::cos(angle), cy + 52.0F * std::sin(angle));
    }
    p.AddPolyline(points.data(), static_cast<int>(points.size()), widgets::packed(colour), 13.0F);
    // The caps have half the line's thickness of 13 as radius, which rounds both ends of the arc.
    // A change of thickness must change them too.
    p.AddCircleFilled(points.front(), 6.5F, widgets::packed(colour));
    p.AddCircleFilled(points.back(), 6.5F, widgets::packed(colour));
  }
  const std::string percent = fmt::format("{:.0f}%", static_cast<float>(level) * 100.0F);
  const float pw = widgets::text_size(Family::Bold, 22.0F, percent).first;
  widgets::draw_text(p, Family::Bold, 22.0F, cx - pw / 2.0F, cy - 5.0F, Anchor::LeftCenter, text(), percent);
  const std::string_view used_word = i18n::tr("used");
  const float uw = widgets::text_size(Family::Proportional, 10.5F, used_word).first;
  widgets::draw_text(p, Family::Proportional, 10.5F, cx - uw / 2.0F, cy + 15.0F, Anchor::LeftCenter, weak(), used_word);
  std::string name = row.name;
  if (widgets::text_size(Family::Bold, 13.0F, name).first > kCardW - 20.0F) {
    std::size_t cut = 0;
    // Cuts by characters, not bytes: after each lead byte the inner loop skips the UTF-8
    // continuation bytes (10xxxxxx), so a multi-byte letter is not split. At most 18 characters
    // stay.
    for (int chars = 0; chars < 18 && cut < name.size(); ++chars) {
      ++cut;
      while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    }
    name = name.substr(0, cut) + "…";
  }
  if (!name.empty()) {
    const float nw = widgets::text_size(Family::Bold, 13.0F, name).first;
    widgets::draw_text(p, Family::Bold, 13.0F, cx - nw / 2.0F, at.y + 146.0F, Anchor::LeftTop, text(), name);
  }
  // One row of the legend. The value is measured first because it is right-aligned to 16 from the
  // card's edge, while the dot and label hang from the left. The lambda captures by reference and
  // is used just within this call.
  const auto value_line = [&](float y, Rgba dot, std::string_view label, std::uint64_t bytes) {
    p.AddCircleFilled(ImVec2(at.x + 22.0F, y), 4.0F, widgets::packed(dot));
    widgets::draw_text(p, Family::Proportional, 11.5F, at.x + 34.0F, y, Anchor::LeftCenter, weak(), label);
    const std::string value = size_text(bytes);
    const float vw = widgets::text_size(Family::Proportional, 11.5F, value).first;
    widgets::draw_text(p, Family::Proportional, 11.5F, end.x - 16.0F - vw, y, Anchor::LeftCenter, text(), value);
  };
  value_line(at.y + 178.0F, colour, i18n::tr("Used"), used);
  value_line(at.y + 197.0F, dot_back(), i18n::tr("Available"), row.available);
  const std::string bottom = is_project ? std::string(i18n::tr("This project is here"))
                                        : fmt::format("{} {}", size_text(row.total), i18n::tr("in all"));
  const float bw = widgets::text_size(Family::Proportional, 10.0F, bottom).first;
  widgets::draw_text(p, Family::Proportional, 10.0F, cx - bw / 2.0F, at.y + 217.0F, Anchor::LeftCenter,
                     is_project ? highlight() : weak(), bottom);
}

void weak_label(std::string_view text_shown) {
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(weak()));
  ImGui::TextUnformatted(std::string(text_shown).c_str());
  ImGui::PopStyleColor();
}

}  // namespace

// Works in decimal units, steps of 1000: 999 gives "999 B", 1500 gives "1.5 KB" and 250000000
// gives "250 MB".
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  static constexpr std::array<const char*, 4> kUnits = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // Stops at the last unit, so sizes past a thousand terabytes stay in TB with a larger number
  // instead of reading beyond the array.
  while (value >= 1000.0 && unit + 1 < kUnits.size()) {
    value /= 1000.0;
    ++unit;
  }
  return value < 100.0 ? fmt::format("{:.1f} {}", value, kUnits[unit]) : fmt::format("{:.0f} {}", value, kUnits[unit]);
}

// Finds the disk that holds a path by comparing path components rather than text, so "/mnt/aud"
// does not claim "/mnt/audio/song". Returns none when no mount point fits, as with an empty path.
std::optional<Disk> disk_of(const std::vector<Disk>& rows, std::string_view path) {
  const std::filesystem::path file{std::string(path)};
  std::optional<Disk> best;
  for (const Disk& row : rows) {
    const std::filesystem::path mount{row.mount};
    auto [m, f] = std::mismatch(mount.begin(), mount.end(), file.begin(), file.end());
    // Every component of the mount point must start the path ("/" holds everything).
    if (m != mount.end() && !(m->empty() && std::next(m) == mount.end())) continue;
    // Several mounts can contain the same file; the longest is the nearest. For "/mnt/audio/song"
    // both "/" and "/mnt/audio" match and the second wins.
    if (!best || row.mount.size() > best->mount.size()) best = row;
  }
  return best;
}

// Time for a single channel at the given rate and sample size. At 48000 Hz and 3 bytes, 144000
// bytes go by each second, so 1 GB (1000000000 bytes) gives "116 min" and 500 GB gives "965 h".
std::string record_time_text(std::uint64_t available, std::uint32_t sample_rate, std::uint32_t bytes_per_sample) {
  const double per_second = static_cast<double>(sample_rate) * bytes_per_sample;
  // A rate or sample size of zero would divide by zero, so the divisor becomes 1 in that case.
  const double hours = static_cast<double>(available) / (per_second == 0.0 ? 1.0 : per_second) / 3600.0;
  return hours >= 10.0 ? fmt::format("{:.0f} h", hours) : fmt::format("{:.0f} min", hours * 60.0);
}

// Has three states to show: no value in rows means the first reading is not in yet, an empty list
// means nothing could be read, and otherwise the cards are laid out. The project's own figures
// follow in each case.
void disk_space(AppCore& core, widgets::Kit& /*kit*/, const std::optional<std::vector<Disk>>& rows) {
  const auto& session = core.engine.session();
  const std::string path = core.engine.path().value_or("");
  std::optional<Disk> project;
  // An unsaved project has no path, so the room to record is worked out for the first disk. That
  // guess is not marked on a card: is_project below also asks for a path.
  if (rows && !rows->empty()) project = path.empty() ? std::optional(rows->front()) : disk_of(*rows, path);
  if (rows && !rows->empty()) {
    // Three or more disks wrap at three per row; fewer keep a two-column width, so a single card
    // is centred in it.
    const std::size_t k = rows->size() >= 3 ? 3 : 2;
    const float width = static_cast<float>(k) * 198.0F - 10.0F;
    ImDrawList& p = *ImGui::GetWindowDrawList();
    for (std::size_t first = 0; first < rows->size(); first += k) {
      const std::size_t n = std::min(k, rows->size() - first);
      // Centres a short last row. With four disks the width is 584 and the fourth card alone is
      // 188 wide, so it is moved in by 198 and lands under the middle one. The result is rounded
      // to 1/32 of a unit.
      const float indent = std::round((width - (static_cast<float>(n) * 198.0F - 10.0F)) / 2.0F * 32.0F) / 32.0F;
      const ImVec2 at = ImGui::GetCursorScreenPos();
      for (std::size_t i = 0; i < n; ++i) {
        const Disk& row = (*rows)[first + i];
        const ImVec2 card_at_pos(at.x + indent + static_cast<float>(i) * 198.0F, at.y);
        ImGui::SetCursorScreenPos(card_at_pos);
        // The buttons share one label, so the index in the whole list gives each its own ImGui id.
        ImGui::PushID(static_cast<int>(first + i));
        ImGui::InvisibleButton("disk_card", ImVec2(kCardW, kCardH));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.mount.c_str());
        ImGui::PopID();
        const bool is_project = !path.empty() && project && project->mount == row.mount;
        card_at(p, row, is_project, card_at_pos);
      }
      // The buttons moved the cursor about, so it goes back to the left edge below the row. The
      // Dummy that follows makes ImGui count the full width and starts the next row from there.
      ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kCardH));
      ImGui::Dummy(ImVec2(width, 4.0F));
    }
  } else {
    ImGui::Dummy(ImVec2(376.0F, 30.0F));
    weak_label(rows ? i18n::tr("No disk could be read.") : i18n::tr("Reading the disks…"));
    ImGui::Dummy(ImVec2(376.0F, 30.0F));
  }
  // This project: its audio and the room left on its disk.
  const std::uint32_t sample_bytes = bytes_per_sample(session.bit_depth);
  std::uint64_t audio = 0;
  // Sizes the sources as if stored uncompressed at the session's current bit depth: a stereo
  // source of 48000 frames at 3 bytes adds 288000. It is a computed figure, not the size of files
  // on disk.
  for (const auto& source : session.sources) audio += source.frames * source.channels * sample_bytes;
  ImGui::TextUnformatted(std::string(i18n::tr("This project")).c_str());
  ImGui::TextUnformatted(size_text(audio).c_str());
  ImGui::SameLine();
  weak_label(fmt::format("· {} {}", session.sources.size(), i18n::tr("audio files")));
  // Left out while no disk is known and also when the project's path lies on none of the listed
  // disks.
  if (project) {
    const double khz = session.sample_rate.hz / 1000.0;
    weak_label(fmt::format("{} {} {} · {} kHz, {}-bit", i18n::tr("Room to record:"),
                           record_time_text(project->available, session.sample_rate.hz, sample_bytes),
                           i18n::tr("per mono track"), khz, sample_bytes * 8));
  }
}

}  // namespace davud_ui::panels::studio_windows
