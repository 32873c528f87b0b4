#pragma once
// The Zavodu Redovavi: keeps a plug-in of another maker that crashed the
// program from crashing it again. Risky steps (loading an instance with its
// state, opening its editor) leave a watch file in the Guardian folder for as
// long as they run; a file left behind by a process that died marks the
// plug-in, which is then set aside until the user releases it.
//
// One Guardian serves the whole process: the application makes it at start
// and hands it to the instance factory and the editor windows. All members
// are safe to call from any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace davud_mix::guardian {

inline constexpr std::string_view kFolderName = "Guardian";
inline constexpr std::size_t kMaxIdBytes = 2048;
inline constexpr std::string_view kEditorReason = "DAVUD closed while this plug-in was opening its window";
inline constexpr std::string_view kLoadReason = "DAVUD closed while this plug-in was being loaded";

struct BlockedPlugin {
  std::string id;      // processor id, such as "vst3:" and 32 hex digits
  std::string reason;  // shown to the user

  friend bool operator==(const BlockedPlugin&, const BlockedPlugin&) = default;
};

// The Guardian folder inside a settings folder.
std::filesystem::path folder_in(const std::filesystem::path& settings_folder);

// The reason shown for a watch file of this kind ("editor" or "load").
std::string_view reason_for(std::string_view kind) noexcept;

// Guards one risky step: deletes its watch file when dropped. An empty Watch
// (no file was written) does nothing.
class Watch {
 public:
  Watch() = default;
  explicit Watch(std::filesystem::path file) : file_(std::move(file)) {}
  Watch(Watch&& other) noexcept : file_(std::exchange(other.file_, std::nullopt)) {}
  Watch& operator=(Watch&& other) noexcept;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch();

  const std::optional<std::filesystem::path>& file() const noexcept { return file_; }

 private:
  void finish() noexcept;
  std::optional<std::filesystem::path> file_;
};

class Guardian {
 public:
  Guardian() = default;
  ~Guardian();
  Guardian(const Guardian&) = delete;
  Guardian& operator=(const Guardian&) = delete;

  // Collects the leftovers of dead processes in `folder`, installs `saved`
  // plus the new leftovers as the blocked list, takes this process's lock and
  // returns every leftover found now (also those already in `saved`).
  std::vector<BlockedPlugin> start(const std::filesystem::path& folder, std::vector<BlockedPlugin> saved);

  // Starts guarding one step with plug-in `id`; `editor` marks an editor opening.
  Watch watch(bool editor, std::string_view id);

  std::vector<BlockedPlugin> blocked() const;
  // Removes every entry with this id.
  void release(std::string_view id);
  bool is_blocked(std::string_view id) const;
  // Changes with every start and every release that removed something.
  std::uint64_t revision() const noexcept { return revision_.load(); }

 private:
  mutable std::mutex mutex_;
  int lock_fd_ = -1;  // this process's lock file, held locked
  std::vector<BlockedPlugin> blocked_;
  std::optional<std::filesystem::path> folder_;  // set only while the lock is held
  std::atomic<std::uint64_t> next_watch_{0};
  std::atomic<std::uint64_t> revision_{0};
};

}  // namespace davud_mix::guardian
