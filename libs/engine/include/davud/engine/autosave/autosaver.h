#pragma once
// The autosave writer: a copy of the open document kept on disk, from which
// it can be rebuilt after a crash, written on one background thread
// ("davud-autosave"). The UI thread only hands over shared immutable
// snapshots; the newest write wins and writes start at most once a second.
//
// One folder per document under the autosave root, named
// "<sanitized session name> <ms since 1970>-<pid>", holding "lock" (locked
// with flock while a writer owns the folder), "origin" (the document's own
// file path), "session.kelx", "recording.json" during a recording pass, and
// "Audio Files" with the audio that exists only in memory (32-bit float WAV).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/engine/engine.h"
#include "davud/engine/error.h"
#include "davud/engine/io/record.h"
#include "davud/model/ids.h"

namespace davud_engine::autosave {

// The newest failure not yet shown, shared by the UI and the writer thread.
struct FailureSlot {
  std::mutex mutex;
  std::optional<std::string> text;
};

// Logs "autosave failed: <message>" as a warning and keeps the message in the slot.
void report(FailureSlot& slot, std::string message);

struct WriteJob {
  Snapshot session;
  std::optional<std::string> path;  // the document's own file
  std::optional<io::record::Recording> recording;
};
struct CloseJob {
  bool keep = true;  // leave the folder on disk (after writing what is pending) or delete it
};
struct FlushJob {
  // Success (none) or the last failure's message.
  std::shared_ptr<std::promise<std::optional<std::string>>> reply;
};
struct StopJob {};  // the sending side is gone
using Job = std::variant<WriteJob, CloseJob, FlushJob, StopJob>;

// One autosave folder, owned (and locked) by the writer.
class Autosave {
 public:
  // Makes a new folder under `root` (created with its parents) and locks it.
  static std::expected<Autosave, EngineError> create(const std::filesystem::path& root, std::string_view session_name);

  Autosave(Autosave&& other) noexcept = default;
  Autosave& operator=(Autosave&& other) noexcept = default;
  Autosave(const Autosave&) = delete;
  Autosave& operator=(const Autosave&) = delete;
  ~Autosave() = default;  // releases the lock; the folder stays

  // Writes one state of the document into the folder.
  std::expected<void, EngineError> write(const Session& session, const std::optional<std::string>& path,
                                         const std::optional<io::record::Recording>& recording);
  // Releases the lock; deletes the folder unless `keep`.
  void close(bool keep);

  const std::filesystem::path& dir() const { return dir_; }

 private:
  Autosave(davud_anchored::Descriptor lock, davud_anchored::Folder root, std::string name, davud_anchored::Folder run,
           std::filesystem::path dir)
      : lock_(std::move(lock)), root_(std::move(root)), name_(std::move(name)), run_(std::move(run)), dir_(std::move(dir)) {}

  struct Written {
    std::weak_ptr<const davud_model::source::SourceAudio> audio;  // tells identity, keeps nothing alive
    std::string name;
  };

  davud_anchored::Descriptor lock_;  // the run's lock file, held locked
  // The autosaves' folder as it was opened, and the run's name in it: the
  // run's folder is removed through them.
  std::optional<davud_anchored::Folder> root_;
  std::string name_;
  // The run's folder as it was made: every file of the run is written
  // through it, never through what `dir_` names later.
  std::optional<davud_anchored::Folder> run_;
  std::filesystem::path dir_;
  std::map<davud_model::SourceId, Written> written_;
  std::uint64_t next_number_ = 1;
  bool has_recording_ = false;
};

// The writer thread's state and loop.
class Writer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMinInterval{1000};

  Writer(std::filesystem::path root, std::shared_ptr<FailureSlot> slot)
      : root_(std::move(root)), slot_(std::move(slot)) {}

  // Takes one job; false when the loop should end.
  bool handle(Job job);
  // Writes the pending job, if any, with failures caught.
  void write_pending();
  // When the pending job is due (none without one).
  std::optional<Clock::time_point> deadline() const;

  bool has_pending() const { return pending_.has_value(); }
  const std::optional<std::string>& last_error() const { return last_error_; }
  const std::optional<Autosave>& folder() const { return folder_; }

 private:
  std::optional<Autosave> folder_;
  std::optional<WriteJob> pending_;
  std::filesystem::path root_;
  std::optional<std::string> last_error_;
  std::optional<Clock::time_point> last_write_;
  std::shared_ptr<FailureSlot> slot_;
};

// Owned by the application: sends jobs to the writer thread.
class Autosaver {
 public:
  // Starts the thread; when it cannot start, reports "the autosave thread
  // stopped: <system text>" and every later send fails.
  explicit Autosaver(std::filesystem::path root);
  // Closes the channel (the pending write is written) and joins the thread.
  ~Autosaver();
  Autosaver(const Autosaver&) = delete;
  Autosaver& operator=(const Autosaver&) = delete;

  void send(Job job);
  void write(Snapshot session, std::optional<std::string> path, std::optional<io::record::Recording> recording);
  void close(bool keep);
  // Waits until the writer has written what is pending; the last failure, if any.
  std::expected<void, EngineError> flush();
  // Takes the newest failure not yet shown.
  std::optional<std::string> failure();

  // The job queue shared with the thread (opaque).
  struct Channel;

 private:
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<FailureSlot> slot_;
  std::thread thread_;
};

}  // namespace davud_engine::autosave
