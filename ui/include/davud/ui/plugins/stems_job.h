#pragma once
// Separating one audio clip into stems: the job thread that cuts the clip
// out, drives the separation worker and writes one 24-bit WAV file per stem,
// the channel its messages travel on, and the UI side that starts a job and
// follows it each frame, importing the stems as new tracks when it ends.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"
#include "davud/model/source.h"
#include "davud/stems/worker/runner.h"
#include "davud/ui/stems_files.h"

namespace davud_ui::stems_ui {

// ---- messages of the job thread ----
struct Progress {
  float fraction = 0.0F;
  std::string stage;
  friend bool operator==(const Progress&, const Progress&) = default;
};
struct Done {
  std::vector<std::filesystem::path> files;  // in the order written
  friend bool operator==(const Done&, const Done&) = default;
};
struct Failed {
  std::string text;
  friend bool operator==(const Failed&, const Failed&) = default;
};
using Update = std::variant<Progress, Done, Failed>;

// An unbounded channel: sending never blocks; what is sent after the
// receiving end is gone is dropped.
class UpdateChannel {
 public:
  void send(Update update);
  std::optional<Update> try_receive();
  void close_receiver();

 private:
  std::mutex mutex_;
  std::deque<Update> queue_;
  bool receiver_gone_ = false;
};

// The receiving end; dropping it lets the job thread's messages fall away.
class UpdateReceiver {
 public:
  explicit UpdateReceiver(std::shared_ptr<UpdateChannel> channel) : channel_(std::move(channel)) {}
  UpdateReceiver(UpdateReceiver&&) = default;
  UpdateReceiver& operator=(UpdateReceiver&&) = default;
  ~UpdateReceiver();
  std::optional<Update> try_receive() { return channel_ ? channel_->try_receive() : std::nullopt; }

 private:
  std::shared_ptr<UpdateChannel> channel_;
};

// What the job thread is given.
struct Work {
  std::filesystem::path folder;  // where the stem files go
  std::string name;              // the clip's name, safe for file names
  std::filesystem::path runtime;
  std::filesystem::path model;
  std::filesystem::path program;  // the worker program
  davud_model::source::SharedAudio audio;
  std::uint64_t offset = 0;  // samples into the source
  std::uint64_t length = 0;  // samples
  std::array<bool, 4> wanted{true, true, true, true};  // drums, bass, other, vocals
  std::uint32_t rate = 48000;  // the session's rate, also the source's
  bool drum_pieces = false;
};

// The separation as the worker runs it (davud_stems::worker::run in the program).
using Separate = std::function<std::expected<davud_stems::worker::Separated, std::string>(
    const davud_stems::worker::Request&, const davud_stems::worker::Stereo&, const std::atomic<bool>&,
    const davud_stems::worker::ProgressFn&)>;

// The highest number tried after a taken stem file name.
inline constexpr std::uint32_t kMaxStemNumber = 9999;

// The first free stem file path: "<base>.wav", then "<base> 1.wav" up to
// "<base> 9999.wav"; none when all of them exist (nothing is overwritten).
std::optional<std::filesystem::path> stem_file_path(const std::filesystem::path& folder, std::string_view base);
// The stem file name numbered n: "<base>.wav" for 0, else "<base> <n>.wav".
std::filesystem::path unique(const std::filesystem::path& folder, std::string_view base, std::uint32_t n);
// The stem's tag of a file name: the text after the last "(" of the name
// without its extension, up to the next ")" or the end, trimmed; none
// without a "(" or with an empty tag.
std::optional<std::string> stem_tag(const std::filesystem::path& path);

// The job thread's body, from the first progress message to exactly one final message.
void run_job(Work work, UpdateChannel& updates, const std::atomic<bool>& cancel, const Separate& separate);

// ---- the UI side ----

struct StemsRequest {
  std::optional<davud_model::ClipId> clip;
  std::array<bool, 4> stems{true, true, true, true};  // drums, bass, other, vocals
  bool drum_pieces = false;
  bool mute_original = true;
};

struct StemsJob {
  UpdateReceiver updates;
  std::string name;
  std::string stage = "Starting";
  std::shared_ptr<std::atomic<bool>> cancel;
  std::int64_t at = 0;
  davud_model::TrackId track;
  float progress = 0.0F;
  bool mute_original = true;
};

// What a job needs of the application, lent for one call.
struct JobContext {
  davud_engine::Engine& engine;
  std::string& status;
  std::optional<std::filesystem::path> autosave_folder;
  // Runs a command the way the application runs every command.
  std::function<std::expected<nlohmann::ordered_json, std::string>(std::string_view, const nlohmann::ordered_json&)>
      run;
  // Starts the job thread; an error text when it cannot be started.
  std::function<std::expected<void, std::string>(std::function<void()>)> spawn;
  Separate separate;
  std::function<std::expected<std::filesystem::path, std::string>()> program = worker_program;
};

// At most one job at a time.
class StemsJobs {
 public:
  // Checks the request, chooses the folder and starts the job thread.
  std::expected<void, std::string> start_stems(JobContext& context, const StemsRequest& request);
  // Takes the job's messages without waiting; when it ended, imports the
  // stems as new tracks. Answers true when the stems window may close.
  bool poll_stems(JobContext& context);

  const std::optional<StemsJob>& job() const { return job_; }
  void cancel() {
    if (job_) job_->cancel->store(true);
  }

 private:
  std::optional<StemsJob> job_;
};

// Starts a thread named "stems" running `body`, detached.
std::expected<void, std::string> spawn_stems_thread(std::function<void()> body);

}  // namespace davud_ui::stems_ui
