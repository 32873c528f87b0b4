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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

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

// The holds on the autosave's audio, shared by the UI and the writer thread:
// while one is taken the writer writes no audio file (a save is writing the
// same audio into the project).
struct AudioHolds {
  std::atomic<int> count{0};
  std::mutex lock;
  std::condition_variable idle;
  bool writing = false;  // a write is running (under `lock`)

  bool held() const { return count.load(std::memory_order_acquire) > 0; }
};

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
  // Releases the lock (the folder stays) and offers no spare file any more.
  ~Autosave();

  // Writes one state of the document into the folder. `stop`, asked
  // before each block of audio, ends the write there as a failure: the
  // folder keeps its last whole state, and the audio files finished on the
  // way are taken up by the next write instead of being written again.
  std::expected<void, EngineError> write(const Session& session, const std::optional<std::string>& path,
                                         const std::optional<io::record::Recording>& recording,
                                         const std::function<bool()>& stop = {});
  // Releases the lock; deletes the folder unless `keep`.
  void close(bool keep);

  const std::filesystem::path& dir() const { return dir_; }
  // The recording pass the last write left in "recording.json".
  const std::optional<io::record::Recording>& recording() const { return recording_; }

 private:
  Autosave(davud_anchored::Descriptor lock, davud_anchored::Folder root, std::string name, davud_anchored::Folder run,
           std::filesystem::path dir)
      : lock_(std::move(lock)), root_(std::move(root)), name_(std::move(name)), run_(std::move(run)), dir_(std::move(dir)) {}

  struct Written {
    std::weak_ptr<const davud_model::source::SourceAudio> audio;  // tells identity, keeps nothing alive
    std::string name;
  };
  // The name of a spare file of `audio`, no longer offered, when it is still there.
  std::optional<std::string> take_spare(const std::shared_ptr<const davud_model::source::SourceAudio>& audio);
  // Whether the audio file `name` is (still) in the folder.
  bool still_there(const std::string& name) const;
  // Removes the spare files no save took, but those named in `kept`.
  void drop_spares(const std::set<std::string>& kept);

  // The steps of `write`, in its order.
  struct WritePlan;
  WritePlan plan_write(const Session& session, const std::optional<std::string>& path);
  void keep_finished(const WritePlan& plan);
  void keep_meanwhile(const WritePlan& plan);
  std::expected<void, EngineError> open_audio_folder(WritePlan& plan);
  std::expected<void, EngineError> write_audio(WritePlan& plan, const std::function<bool()>& stop);
  std::expected<void, EngineError> write_session_files(const WritePlan& plan, const std::string& text);
  void keep_named_audio(WritePlan& plan);
  std::expected<void, EngineError> keep_recording(const std::optional<io::record::Recording>& recording);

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
  // Audio files whole on disk that no written session names yet (a write
  // that stopped or failed after them), offered to a save of their audio.
  std::vector<Written> spare_;
  // The run's audio folder as last opened: where the spare files and those
  // the session names are, as offered.
  std::optional<davud_anchored::Folder> spare_folder_;
  std::uint64_t next_number_ = 1;
  std::optional<io::record::Recording> recording_;
};

// The writer thread's state and loop.
class Writer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMinInterval{1000};

  Writer(std::filesystem::path root, std::shared_ptr<FailureSlot> slot,
         std::shared_ptr<AudioHolds> holds = std::make_shared<AudioHolds>())
      : root_(std::move(root)), slot_(std::move(slot)), holds_(std::move(holds)) {}

  // Takes one job; false when the loop should end.
  bool handle(Job job);
  // Writes the pending job, if any, with failures caught. While the audio
  // is held the job stays pending, unless `despite_hold` (a flush someone
  // waits for, the last write before a close or the end); a write the hold
  // stops midway becomes the pending job again, unless a newer one came.
  void write_pending(bool despite_hold = false);
  // When the pending job is due (none without one, or while the audio is
  // held): a second after the last write began, at once for the first write
  // and for a recording pass the folder does not hold yet.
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
  std::shared_ptr<AudioHolds> holds_;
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

  // Held while a save writes the document's audio into its project: the
  // writer stops writing audio of its own (a write caught midway stops at
  // the next block and waits), so the same audio is not written twice at
  // once: taking one waits (a little) for a running write to stop, so the
  // files it finished are there for the save to take. When the last hold
  // ends, the waiting write is written, unless a close dropped it meanwhile
  // (the save left nothing to recover).
  class AudioHold {
   public:
    AudioHold(AudioHold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    AudioHold& operator=(AudioHold&&) = delete;
    AudioHold(const AudioHold&) = delete;
    AudioHold& operator=(const AudioHold&) = delete;
    ~AudioHold();

   private:
    friend class Autosaver;
    explicit AudioHold(Autosaver* owner) : owner_(owner) {}
    Autosaver* owner_;
  };
  AudioHold hold_audio();

  // The job queue shared with the thread (opaque).
  struct Channel;

 private:
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<FailureSlot> slot_;
  std::shared_ptr<AudioHolds> holds_;
  std::thread thread_;
};

}  // namespace davud_engine::autosave
