#pragma once
// The files behind the Welcome screen: the demo song and the user guide
// shipped beside the program, the demo's copy in the user's Music folder,
// the link that opens the guide, and the date text of a recent project.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace davud_ui::welcome {

// The folder holding the demo's "Sample.kelx": "DAVUD_DEMO" when set, else
// beside the program (../Resources/Demo/Sample, Demo/Sample).
std::optional<std::filesystem::path> demo();
std::optional<std::filesystem::path> demo_in(const std::filesystem::path& exe_dir);
// "DAVUD_GUIDE" when set, else DAVUD-User-Guide.pdf beside the program.
std::optional<std::filesystem::path> guide();
std::optional<std::filesystem::path> guide_in(const std::filesystem::path& exe_dir);

// <home>/Music/DAVUD/Sample.
std::filesystem::path demo_copy();
// The copy's "Sample.kelx", copying the demo's tree first unless it is
// there already (existing files are never overwritten).
std::expected<std::filesystem::path, std::string> copy_demo(const std::filesystem::path& source,
                                                                const std::filesystem::path& target);
// At most two levels of folders below `source`; hidden entries and
// symbolic links are left out. `target` is the program's own folder, made
// with the user's permissions and used only when it is the user's; the
// error is a text for the user.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source, const std::filesystem::path& target,
                                               int depth = 0);

// The "file://" address of a local file, its path percent-encoded so that
// spaces, "#", "%" and any byte outside the unreserved set survive.
std::string file_url(const std::filesystem::path& path);

// "Mar 5" in the current year, "Mar 5, 2023" otherwise (month names
// translated); empty when the file's time cannot be read.
std::string day_of(const std::filesystem::path& path);
// The same for a modification time in Unix seconds and the current time.
std::string day_text(std::int64_t modified, std::int64_t now);

}  // namespace davud_ui::welcome
