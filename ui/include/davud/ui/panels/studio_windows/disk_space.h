#pragma once
// The Disk Space window: a card per mounted disk with a gauge of its used
// share, the disk of the open project marked, and what the project holds
// and how long one mono track can still be recorded there. The studio window
// set shows it while `show_disk_usage` is set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/panels/studio_windows/disks.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::studio_windows {

// "999 B", "1.5 KB", "100.0 GB", "120 MB": decimal units.
std::string size_text(std::uint64_t bytes);
// The row whose mount point holds `path` (the longest such mount), or none.
std::optional<Disk> disk_of(const std::vector<Disk>& rows, std::string_view path);
// "12 h" from ten hours on, else minutes: recording time of one mono track.
std::string record_time_text(std::uint64_t available, std::uint32_t sample_rate, std::uint32_t bytes_per_sample);

void disk_space(AppCore& core, widgets::Kit& kit, const std::optional<std::vector<Disk>>& rows);

}  // namespace davud_ui::panels::studio_windows
