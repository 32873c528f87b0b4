#include "davud/engine/autosave/autosaver.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <concurrentqueue/blockingconcurrentqueue.h>
#include <functional>
#include <set>
#include <vector>

#include "davud/engine/autosave/files.h"
#include "davud/engine/io/float_copies.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/session_size.h"
#include "davud/engine/io/taken_files.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/panic.h"
#include "davud/model/session.h"
#include "../log.h"

namespace davud_engine::autosave {

namespace {

constexpr std::string_view kThreadStopped = "the autosave thread stopped";

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::int64_t millis_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The source's file: its path when absolute, else inside the project folder.
std::optional<std::filesystem::path> file_of(const std::string& stored,
                                             const std::optional<std::filesystem::path>& project) {
  const std::filesystem::path path(stored);
  if (path.is_absolute()) return path;
  if (project) return *project / path;
  return std::nullopt;
}

bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::is_regular_file(status);
}

bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// Whether the file `file`, where a source's stored path leads, holds that
// source's audio as the pool has it, so that a session may name it while the
// autosave's own copy is still being written: the file the audio was decoded
// from (even one gone since: its cache holds it), or, for audio held in
// memory without a cache, a file that is there. Audio the program made (a
// render, an edit, audio made again after damage) was decoded from nothing:
// its stored name is one a save would give it, which no file holds yet (or
// another file of the project does).
bool holds_audio_of(const std::filesystem::path& file, const davud_model::source::SourceAudio& audio) {
  if (const auto* integrity = audio.integrity()) {
    return !integrity->source().empty() && same_file_name(integrity->source(), file);
  }
  return regular_file(file);
}

}  // namespace

void report(FailureSlot& slot, std::string message) {
  if (log_detail::enabled(spdlog::level::warn)) {
    log_detail::write(spdlog::level::warn, log_detail::kAutosave, "autosave failed: " + message);
  }
  std::lock_guard lock(slot.mutex);
  slot.text = std::move(message);
}

// ---- one folder ----

std::expected<Autosave, EngineError> Autosave::create(const std::filesystem::path& root,
                                                      std::string_view session_name) {
  auto made = create_folder(root);
  if (!made) return std::unexpected(std::move(made.error()));
  const std::string base = io::render::sanitize_name(session_name) + " " +
                           std::to_string(millis_since_epoch()) + "-" + std::to_string(::getpid());
  // The run's folder is made new inside the opened autosave folder, and its
  // lock inside the run's folder, opened without following a link.
  std::string name = base;
  for (std::uint64_t suffix = 2; ::mkdirat(made->fd(), name.c_str(), 0755) != 0; ++suffix) {
    if (errno != EEXIST) {
      return std::unexpected(EngineError::io((root / name).string() + ": " + system_text(errno)));
    }
    name = base + "-" + std::to_string(suffix);
  }
  std::filesystem::path dir = root / name;
  auto run = made->sub(name, davud_anchored::Missing::Refuse, davud_anchored::Owner::User);
  if (!run) return std::unexpected(EngineError::io(std::move(run.error())));
  davud_anchored::Descriptor lock(::openat(run->fd(), "lock", O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!lock) return std::unexpected(EngineError::io(dir.string() + ": " + system_text(errno)));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    const bool would_block = errno == EWOULDBLOCK;
    return std::unexpected(EngineError::io(dir.string() + (would_block
                                                               ? ": lock acquisition failed because the operation would block"
                                                               : ": lock acquisition failed due to I/O error")));
  }
  return Autosave(std::move(lock), std::move(*made), std::move(name), std::move(*run), std::move(dir));
}

Autosave::~Autosave() {
  if (spare_folder_) {
    for (const Written& entry : spare_) (void)io::float_copies::withdraw(*spare_folder_, entry.name);
    for (const auto& [id, entry] : written_) (void)io::float_copies::withdraw(*spare_folder_, entry.name);
  }
}

std::optional<std::string> Autosave::take_spare(const std::shared_ptr<const davud_model::source::SourceAudio>& audio) {
  const auto found = std::find_if(spare_.begin(), spare_.end(), [&](const Written& file) { return file.audio.lock() == audio; });
  if (found == spare_.end() || !spare_folder_) return std::nullopt;
  std::string name = found->name;
  spare_.erase(found);
  // Gone when a save took it into its project: written again then.
  if (!io::float_copies::withdraw(*spare_folder_, name) &&
      ::faccessat(spare_folder_->fd(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return name;
}

bool Autosave::still_there(const std::string& name) const {
  // A save that took the file into its project removed it here.
  const std::string below = "Audio Files/" + name;
  return run_ && ::faccessat(run_->fd(), below.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

void Autosave::drop_spares(const std::set<std::string>& kept) {
  if (spare_folder_) {
    for (const Written& entry : spare_) {
      // One a save took is gone already.
      if (io::float_copies::withdraw(*spare_folder_, entry.name) && !kept.contains(entry.name)) {
        ::unlinkat(spare_folder_->fd(), entry.name.c_str(), 0);
      }
    }
  }
  spare_.clear();
}

void Autosave::close(bool keep) {
  // The run's folder goes while its lock is held, through the handles it was
  // made by: whatever its path leads to now (a link put in place of the
  // autosaves' folder or one above it) is never followed. One moved from or
  // closed already holds no lock and removes nothing.
  if (!keep && lock_ && root_ && run_) root_->remove_folder(name_, *run_);
  lock_.reset();
}

// ---- one write of the document, step by step ----

// What one write works on, filled in step by step: the copy of the session
// with the paths this folder can be rebuilt from, the audio files it names
// and which of them are still to be written, and how far the write got.
struct Autosave::WritePlan {
  using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

  Session copy;
  std::optional<std::string> path;  // the document's own file, as "origin" holds it
  std::map<davud_model::SourceId, Written> written;
  std::vector<std::pair<std::string, SharedAudio>> to_write;
  std::vector<std::pair<std::string, SharedAudio>> reused;  // spare files named again
  // Until a new audio file is written, where its source's audio can be read
  // again from: the file it was read from (even one gone since: its cache
  // holds it), else the file an earlier write made of it.
  std::map<std::size_t, std::string> until_written;
  // New files of sources that no file holds meanwhile (audio the program
  // made): written before any session names them.
  std::set<std::string> written_first;
  bool readable_meanwhile = false;
  std::uint64_t next_number = 0;
  // How many of `to_write` are whole on disk, and where.
  std::size_t finished = 0;
  std::optional<davud_anchored::Folder> audio_dir;
};

namespace {

// The project folder of the document's own file, where it has one.
std::optional<std::filesystem::path> project_folder_of(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  const std::filesystem::path parent = std::filesystem::path(*path).parent_path();
  if (parent.empty()) return std::nullopt;
  return std::filesystem::absolute(parent);
}

}  // namespace

// The copy of the session names each source's audio by a file the folder
// keeps of it: the file it was read from where that is there and saved,
// else a file of "Audio Files" (the one an earlier write made of the same
// audio, a spare one a write that did not end finished, or a new one).
Autosave::WritePlan Autosave::plan_write(const Session& session, const std::optional<std::string>& path) {
  const std::optional<std::filesystem::path> project = project_folder_of(path);
  const std::filesystem::path audio_folder = dir_ / "Audio Files";
  WritePlan plan{.copy = session, .path = path, .next_number = next_number_};
  Session& copy = plan.copy;
  std::map<const davud_model::source::SourceAudio*, std::string> named_now;  // sharing audio shares a file
  for (std::size_t index = 0; index < copy.sources.size(); ++index) {
    auto& source = copy.sources[index];
    const auto file = file_of(source.path, project);
    const WritePlan::SharedAudio audio = copy.pool.get(source.id);
    if (!audio) {
      if (file) source.path = file->string();
      continue;
    }
    if (file && !source.unsaved && regular_file(*file)) {
      source.path = file->string();
      continue;
    }
    std::string name;
    if (auto old = written_.find(source.id);
        old != written_.end() && old->second.audio.lock() == audio && still_there(old->second.name)) {
      name = old->second.name;
    } else if (auto shared = named_now.find(audio.get()); shared != named_now.end()) {
      name = shared->second;
    } else if (auto spare = take_spare(audio)) {
      name = std::move(*spare);  // finished by a write that did not end
      plan.reused.emplace_back(name, audio);
    } else {
      name = io::render::sanitize_name(source.name) + " " + std::to_string(plan.next_number++) + ".wav";
      plan.to_write.emplace_back(name, audio);
    }
    if (std::any_of(plan.to_write.begin(), plan.to_write.end(), [&](const auto& entry) { return entry.first == name; })) {
      if (file && holds_audio_of(*file, *audio)) {
        plan.until_written.emplace(index, file->string());
        plan.readable_meanwhile = true;
      } else if (auto old = written_.find(source.id); old != written_.end() && still_there(old->second.name)) {
        plan.until_written.emplace(index, (audio_folder / old->second.name).string());
      } else {
        plan.written_first.insert(name);
      }
    }
    named_now.emplace(audio.get(), name);
    source.path = (audio_folder / name).string();
    source.unsaved = true;
    plan.written.insert_or_assign(source.id, Written{audio, name});
  }
  return plan;
}

// Files finished before a write ends early (and spare ones it named again)
// stay for the next write to name, offered meanwhile to a save.
void Autosave::keep_finished(const WritePlan& plan) {
  if (plan.audio_dir) spare_folder_ = plan.audio_dir;
  std::vector<std::pair<std::string, WritePlan::SharedAudio>> spares = plan.reused;
  spares.insert(spares.end(), plan.to_write.begin(), plan.to_write.begin() + static_cast<std::ptrdiff_t>(plan.finished));
  for (const auto& [name, audio] : spares) {
    spare_.push_back(Written{audio, name});
    // Not audio found damaged on the way, whose file was decoded again.
    if (spare_folder_ && !audio->damaged()) io::float_copies::offer(audio, *spare_folder_, name, false);
  }
}

// The state the write is for, kept before its audio is written (which may
// take minutes of imported audio): each new source named by where its audio
// can be read again meanwhile, so that a crash on the way loses no source
// the document holds now, whatever the last whole write held.
void Autosave::keep_meanwhile(const WritePlan& plan) {
  Session meanwhile = plan.copy;
  for (const auto& [index, path] : plan.until_written) meanwhile.sources[index].path = path;
  auto early = meanwhile.to_json();
  if (early && io::session_size("session.kelx", early->size(), true)) {
    (void)io::write_whole_file(*run_, "origin", std::string_view(plan.path ? *plan.path : std::string()));
    (void)io::write_whole_file(*run_, "session.kelx", std::string_view(*early));
  }
}

// The audio folder opened inside the run's own folder, each time (a link
// under its name is followed only when the user made it), and made when
// there is audio to write; a failure only then.
std::expected<void, EngineError> Autosave::open_audio_folder(WritePlan& plan) {
  if (plan.to_write.empty() && written_.empty() && plan.reused.empty()) return {};
  const davud_anchored::Missing missing =
      plan.to_write.empty() ? davud_anchored::Missing::Refuse : davud_anchored::Missing::Make;
  auto opened = run_->sub("Audio Files", missing, davud_anchored::Owner::User);
  if (opened) {
    plan.audio_dir.emplace(std::move(*opened));
    io::taken_files::watched(plan.audio_dir->fd());
  } else if (!plan.to_write.empty()) {
    return std::unexpected(EngineError::io((dir_ / "Audio Files").string() + ": " + opened.error()));
  }
  return {};
}

// The new audio files, whole one by one. Audio no file holds (a render)
// comes first, and the state kept meanwhile only once its files are whole:
// until then the last whole write stands, which holds what it was made from.
std::expected<void, EngineError> Autosave::write_audio(WritePlan& plan, const std::function<bool()>& stop) {
  const auto first_end = std::stable_partition(plan.to_write.begin(), plan.to_write.end(), [&](const auto& entry) {
    return plan.written_first.contains(entry.first);
  });
  const auto written_before_meanwhile = static_cast<std::size_t>(first_end - plan.to_write.begin());
  for (; plan.finished < plan.to_write.size(); ++plan.finished) {
    if (plan.readable_meanwhile && plan.finished == written_before_meanwhile) keep_meanwhile(plan);
    const auto& [name, audio] = plan.to_write[plan.finished];
    // Audio read in place from the program's own float copy takes that very file.
    if (!audio->damaged() && io::float_copies::link_read_in_place(*audio, *plan.audio_dir, name)) continue;
    if (auto stored = io::write_audio_file(*plan.audio_dir, name, *audio, stop); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }
  return {};
}

// "origin" and then "session.kelx", the text that names the audio now whole.
std::expected<void, EngineError> Autosave::write_session_files(const WritePlan& plan, const std::string& text) {
  if (auto origin = io::write_whole_file(*run_, "origin", std::string_view(plan.path ? *plan.path : std::string()));
      !origin) {
    return std::unexpected(origin.error());
  }
  if (auto stored = io::write_whole_file(*run_, "session.kelx", std::string_view(text)); !stored) {
    return std::unexpected(stored.error());
  }
  return {};
}

// The audio files the session no longer names go, spare ones included;
// what it names now is there for a save of the same audio to take (the
// audio found damaged on the way was written from its file).
void Autosave::keep_named_audio(WritePlan& plan) {
  std::set<std::string> kept;
  for (const auto& [id, entry] : plan.written) kept.insert(entry.name);
  for (const auto& [id, entry] : written_) {
    if (!kept.contains(entry.name) && plan.audio_dir) {
      (void)io::float_copies::withdraw(*plan.audio_dir, entry.name);
      ::unlinkat(plan.audio_dir->fd(), entry.name.c_str(), 0);
    }
  }
  drop_spares(kept);
  written_ = std::move(plan.written);
  if (!plan.audio_dir) return;
  spare_folder_ = plan.audio_dir;
  // A save that takes them in saves the document as its project file: the
  // folder's "origin" says so from then on.
  const io::float_copies::SavedInto saved_into = [run = *run_](const std::filesystem::path& project) {
    (void)io::write_whole_file(run, "origin", std::string_view(project.string()));
  };
  for (const auto& [id, entry] : written_) {
    if (const auto audio = entry.audio.lock(); audio && !audio->damaged()) {
      io::float_copies::offer(audio, *plan.audio_dir, entry.name, true, saved_into);
    }
  }
}

// "recording.json" holds the running recording pass, and goes with it.
std::expected<void, EngineError> Autosave::keep_recording(const std::optional<io::record::Recording>& recording) {
  if (recording) {
    if (auto stored = io::write_whole_file(*run_, "recording.json", std::string_view(recording->to_json())); !stored) {
      return std::unexpected(stored.error());
    }
  } else if (recording_) {
    ::unlinkat(run_->fd(), "recording.json", 0);
  }
  recording_ = recording;
  return {};
}

// One write, in its order: the sources named, the text measured, the audio
// written (the state kept meanwhile on the way), the session files, the
// files no longer named gone, the recording pass. Whatever fails keeps the
// audio files finished for the next write.
std::expected<void, EngineError> Autosave::write(const Session& session, const std::optional<std::string>& path,
                                                 const std::optional<io::record::Recording>& recording,
                                                 const std::function<bool()>& stop) {
  WritePlan plan = plan_write(session, path);
  const auto failed = [&](EngineError error) -> std::unexpected<EngineError> {
    keep_finished(plan);
    return std::unexpected(std::move(error));
  };
  auto text = plan.copy.to_json();
  if (!text) return failed(EngineError::io(text.error().message()));
  if (auto fits = io::session_size("session.kelx", text->size(), true); !fits) {
    return failed(EngineError::io(fits.error().display()));
  }
  next_number_ = plan.next_number;
  if (!run_) return failed(EngineError::io(dir_.string() + ": " + system_text(EBADF)));
  if (auto opened = open_audio_folder(plan); !opened) return failed(std::move(opened.error()));
  if (auto written = write_audio(plan, stop); !written) return failed(std::move(written.error()));
  if (auto stored = write_session_files(plan, *text); !stored) return failed(std::move(stored.error()));
  keep_named_audio(plan);
  return keep_recording(recording);
}

// ---- the writer thread's state ----

std::optional<Writer::Clock::time_point> Writer::deadline() const {
  if (!pending_ || holds_->held()) return std::nullopt;
  if (!last_write_) return Clock::now();
  // Until a recording pass is on disk, a kill leaves takes that nothing
  // names for the recovery: it does not wait for the interval (unless the
  // last write failed, which is tried again no sooner than any other).
  if (pending_->recording && !last_error_ && !(folder_ && folder_->recording() == pending_->recording)) {
    return Clock::now();
  }
  return *last_write_ + kMinInterval;
}

void Writer::write_pending(bool despite_hold) {
  if (!pending_) return;
  const auto held = [holds = holds_] { return holds->held(); };
  if (!despite_hold && held()) return;
  WriteJob job = std::move(*pending_);
  pending_.reset();
  last_write_ = Clock::now();
  const std::function<bool()> stop = despite_hold ? std::function<bool()>() : std::function<bool()>(held);
  // Whoever takes a hold waits for this write to stop.
  {
    const std::scoped_lock lock(holds_->lock);
    holds_->writing = true;
  }
  struct Ended {
    AudioHolds& holds;
    ~Ended() {
      {
        const std::scoped_lock lock(holds.lock);
        holds.writing = false;
      }
      holds.idle.notify_all();
    }
  } ended{*holds_};
  std::expected<void, EngineError> outcome;
  try {
    if (!folder_) {
      auto made = Autosave::create(root_, job.session->name);
      if (!made) {
        outcome = std::unexpected(made.error());
      } else {
        folder_.emplace(std::move(*made));
      }
    }
    if (outcome && folder_) {
      // A descriptor of the write's that a plug-in's call took names the
      // plug-in, whether the write failed for it or went through (into
      // another file, maybe): such an autosave is no copy to recover from.
      const io::taken_files::Watch watch;
      outcome = folder_->write(*job.session, job.path, job.recording, stop);
      if (std::string note = watch.note("written"); !note.empty()) {
        if (outcome) {
          outcome = std::unexpected(EngineError::io(folder_->dir().string() + ": the autosave may not have been written whole" + note));
        } else {
          outcome.error().message += note;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (...) {
    log_failure(log_detail::kAutosave, panic_message(std::current_exception()));
    outcome = std::unexpected(EngineError::io("internal error (see the log)"));
  }
  if (outcome) {
    last_error_.reset();
    return;
  }
  if (stop && stop()) {
    // Stopped by a hold (or failed while one is taken): written when it ends.
    if (!pending_) pending_ = std::move(job);
    return;
  }
  last_error_ = outcome.error().display();
  report(*slot_, *last_error_);
}

bool Writer::handle(Job job) {
  if (auto* write = std::get_if<WriteJob>(&job)) {
    pending_ = std::move(*write);  // the newest job wins
    return true;
  }
  if (auto* close = std::get_if<CloseJob>(&job)) {
    if (close->keep) write_pending(true);
    pending_.reset();
    last_error_.reset();
    if (folder_) {
      folder_->close(close->keep);
      folder_.reset();
    }
    return true;
  }
  if (auto* flush = std::get_if<FlushJob>(&job)) {
    write_pending(flush->reply != nullptr);
    if (flush->reply) flush->reply->set_value(last_error_);
    return true;
  }
  write_pending(true);
  return false;
}

// ---- the sending side ----

struct Autosaver::Channel {
  moodycamel::BlockingConcurrentQueue<Job> queue;
  std::atomic<bool> open{false};  // a running thread takes the jobs
};

namespace {

void run(const std::shared_ptr<Autosaver::Channel>& channel, Writer writer) {
  ::pthread_setname_np(::pthread_self(), "davud-autosave");
  auto& queue = channel->queue;
  for (;;) {
    Job job;
    bool got = false;
    const auto deadline = writer.deadline();
    if (!deadline) {
      queue.wait_dequeue(job);
      got = true;
    } else {
      const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Writer::Clock::now());
      got = wait.count() <= 0 ? queue.try_dequeue(job) : queue.wait_dequeue_timed(job, wait.count());
    }
    if (!got) {
      writer.write_pending();
      continue;
    }
    if (!writer.handle(std::move(job))) break;
  }
  channel->open = false;
  // Jobs sent after the end are dropped; a waiting flush sees its reply go.
  Job left;
  while (queue.try_dequeue(left)) {
  }
}

}  // namespace

Autosaver::Autosaver(std::filesystem::path root)
    : channel_(std::make_shared<Channel>()), slot_(std::make_shared<FailureSlot>()),
      holds_(std::make_shared<AudioHolds>()) {
  try {
    channel_->open = true;
    thread_ = std::thread(run, channel_, Writer(std::move(root), slot_, holds_));
  } catch (const std::system_error& error) {
    channel_->open = false;
    report(*slot_, std::string(kThreadStopped) + ": " + error.code().message());
  }
}

Autosaver::~Autosaver() {
  if (thread_.joinable()) {
    channel_->queue.enqueue(Job(StopJob{}));
    thread_.join();
  }
}

void Autosaver::send(Job job) {
  if (!channel_->open || !channel_->queue.enqueue(std::move(job))) {
    report(*slot_, std::string(kThreadStopped));
  }
}

void Autosaver::write(Snapshot session, std::optional<std::string> path,
                      std::optional<io::record::Recording> recording) {
  send(Job(WriteJob{std::move(session), std::move(path), std::move(recording)}));
}

void Autosaver::close(bool keep) { send(Job(CloseJob{keep})); }

std::expected<void, EngineError> Autosaver::flush() {
  auto reply = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> answer = reply->get_future();
  std::optional<std::string> message;
  if (!channel_->open) {
    message = std::string(kThreadStopped);
  } else {
    channel_->queue.enqueue(Job(FlushJob{std::move(reply)}));
    try {
      message = answer.get();
    } catch (const std::future_error&) {
      message = std::string(kThreadStopped);
    }
  }
  if (!message) return {};
  {
    std::lock_guard lock(slot_->mutex);
    slot_->text.reset();  // the caller receives the error itself
  }
  return std::unexpected(EngineError::io(std::move(*message)));
}

Autosaver::AudioHold Autosaver::hold_audio() {
  holds_->count.fetch_add(1, std::memory_order_acq_rel);
  // A running write stops at its next block of audio; one that takes long
  // without reaching one (decoding a damaged source again) is not waited for.
  constexpr std::chrono::seconds kLongestWait{5};
  std::unique_lock lock(holds_->lock);
  holds_->idle.wait_for(lock, kLongestWait, [&] { return !holds_->writing; });
  return AudioHold(this);
}

Autosaver::AudioHold::~AudioHold() {
  if (owner_ == nullptr) return;
  // The last hold wakes the writer for what waits; a stopped thread has nothing to wake.
  if (owner_->holds_->count.fetch_sub(1, std::memory_order_acq_rel) == 1 && owner_->channel_->open) {
    owner_->channel_->queue.enqueue(Job(FlushJob{nullptr}));
  }
}

std::optional<std::string> Autosaver::failure() {
  std::lock_guard lock(slot_->mutex);
  return std::exchange(slot_->text, std::nullopt);
}

}  // namespace davud_engine::autosave
