/*
 * Starts a stem separation for a clip and brings its results into the session. start_stems copies
 * what the job needs into a Work and hands it to a thread, which shares only the update channel
 * and the cancel flag with this side and doesn't touch the session. poll_stems has to be called
 * repeatedly: it drains the channel, keeps the shown progress current and, on the final message,
 * imports the files through engine commands on the caller's own thread. One job is followed at a
 * time, in job_.
 */
#include "davud/ui/plugins/stems_job.h"

#include <cstdlib>
#include <pthread.h>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/render_name.h"
#include "davud/model/session.h"

namespace davud_ui::stems_ui {

namespace {

namespace fs = std::filesystem;

// The clip pointer is borrowed from the session's track, so it holds only while the tracks and
// their clips are left unchanged.
struct FoundClip {
  davud_model::TrackId track;
  const davud_model::clip::Clip* clip = nullptr;
};

std::optional<FoundClip> find_in_active_versions(const davud_engine::Session& session, davud_model::ClipId id) {
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (clip.id == id) return FoundClip{track.id, &clip};
    }
  }
  return std::nullopt;
}

// Renames a new stem track "*Tag", else "*Tag 2" ... "*Tag 49"; the imported name stays when none is taken.
void name_stem_track(JobContext& context, davud_model::TrackId track, const std::string& tag) {
  // A refused rename is taken to mean that the name is in use, and the next number is tried:
  // "*Bass", "*Bass 2", "*Bass 3".
  for (int n = 1; n <= 49; ++n) {
    const std::string name = n == 1 ? "*" + tag : fmt::format("*{} {}", tag, n);
    if (context.run("track.rename", {{"track", track.value}, {"name", name}})) return;
  }
}

void import_stems(JobContext& context, const StemsJob& job, const std::vector<fs::path>& files, bool& close_window) {
  std::size_t count = 0;
  for (const auto& file : files) {
    // The new track is recognised by comparing ids from before and after the import, so this list
    // has to be made anew for each file.
    std::vector<davud_model::TrackId> before;
    for (const auto& track : context.engine.session().tracks) before.push_back(track.id);
    const auto imported = context.run("file.import_audio", {{"path", file.string()}, {"at", job.at}, {"new_tracks", true}});
    // One failed file doesn't stop the others. Its message remains only if no file is imported,
    // because the summary below replaces it.
    if (!imported) {
      context.status = fmt::format("Stems: {}", imported.error());
      continue;
    }
    ++count;
    std::optional<davud_model::TrackId> fresh;
    for (const auto& track : context.engine.session().tracks) {
      if (std::find(before.begin(), before.end(), track.id) == before.end()) {
        fresh = track.id;
        break;
      }
    }
    if (const auto tag = stem_tag(file); fresh && tag) name_stem_track(context, *fresh, *tag);
  }
  // With nothing imported the original isn't muted and the window stays open, leaving the last
  // import error in the status.
  if (count == 0) return;
  std::string suffix;
  if (job.mute_original) {
    (void)context.run("mix.mute", {{"tracks", nlohmann::ordered_json::array({job.track.value})}, {"value", true}});
    suffix = " The original track is muted.";
  }
  context.status = fmt::format("Stems: \u201c{}\u201d is now on {} new tracks.{}", job.name, count, suffix);
  close_window = true;
}

}  // namespace

// The thread is detached, so nobody can join it; whatever body uses must be owned by body itself.
// Failure to create the thread comes back as an error instead of an exception.
std::expected<void, std::string> spawn_stems_thread(std::function<void()> body) {
  try {
    std::thread thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "stems");
      body();
    });
    thread.detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

// Checks the clip and its audio and finds the worker program before anything is started, so each
// of those errors leaves a job already being followed untouched.
std::expected<void, std::string> StemsJobs::start_stems(JobContext& context, const StemsRequest& request) {
  namespace fs = std::filesystem;
  if (!request.clip) return std::unexpected(std::string("pick a clip first"));
  const auto& session = context.engine.session();
  // Points into the session and is read until job_ is filled at the end, so nothing in between may
  // change the tracks.
  const auto found = find_in_active_versions(session, *request.clip);
  if (!found) return std::unexpected(std::string("that clip is no longer in the project"));
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&found->clip->content);
  if (audio == nullptr) return std::unexpected(std::string("Stems works on audio clips"));
  auto decoded = session.pool.get(audio->source);
  if (!decoded) return std::unexpected(std::string("the clip's audio is not loaded"));
  const std::string name = davud_engine::io::render::sanitize_name(found->clip->name);

  fs::path job_folder;
  // A saved project gets its stems beside its file, an unsaved one in a folder under the autosave
  // folder if there is one, and otherwise in the temporary folder.
  if (const auto& path = context.engine.path()) {
    job_folder = fs::path(*path).parent_path();
  } else if (context.autosave_folder) {
    job_folder = *context.autosave_folder / davud_engine::io::render::sanitize_name(session.name);
  } else {
    std::error_code error;
    job_folder = fs::temp_directory_path(error);
    if (error) job_folder = "/tmp";
  }
  const auto files = engine_files();
  auto program = context.program ? context.program() : worker_program();
  if (!program) return std::unexpected(program.error());

  Work work;
  work.folder = job_folder / "Audio Files" / "Stems";
  work.name = name;
  work.runtime = files.runtime;
  work.model = files.model;
  work.program = *program;
  work.audio = std::move(decoded);
  // Negative values are raised to 0 before the cast, since -1 would turn into the largest 64-bit
  // number.
  work.offset = static_cast<std::uint64_t>(std::max<std::int64_t>(audio->offset, 0));
  work.length = static_cast<std::uint64_t>(std::max<std::int64_t>(found->clip->length, 0));
  work.wanted = request.stems;
  work.rate = session.sample_rate.hz;
  work.drum_pieces = request.drum_pieces;

  // The channel and the flag are owned jointly by the thread and job_, so either side may end
  // first.
  auto channel = std::make_shared<UpdateChannel>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const Separate separate = context.separate ? context.separate : Separate(davud_stems::worker::run);
  // Stems beside a project are written under the authority of the request
  // that started the job, on the job's own thread; those of a project never
  // saved go to the program's own folder, which no request names.
  std::optional<davud_engine::file_access::Scope> scope;
  if (context.engine.path()) scope = davud_engine::file_access::current();
  // Mutable because the body moves its captures out when it runs, which makes it good for a single
  // call.
  auto body = [work = std::move(work), channel, cancel, separate, scope = std::move(scope)]() mutable {
    // Declared outside the if so that the scope stays bound until run_job has returned.
    std::optional<davud_engine::file_access::ScopeGuard> bound;
    if (scope) bound.emplace(std::move(*scope));
    run_job(std::move(work), *channel, *cancel, separate);
  };
  const auto spawn = context.spawn ? context.spawn : spawn_stems_thread;
  if (auto started = spawn(std::move(body)); !started) return std::unexpected(started.error());
  // Replaced only after the new thread has started, so a failed start keeps the old job. Dropping
  // the old receiver also cuts off that job's remaining updates.
  job_.reset();
  // Position and track are stored by value because the import comes later, when the clip may have
  // been moved or deleted.
  job_.emplace(StemsJob{UpdateReceiver(channel), name, "Starting", cancel, found->clip->start, found->track, 0.0F,
                        request.mute_original});
  return {};
}

// Returns true only when stems were imported and the window can close; a failure sets the status
// and returns false.
bool StemsJobs::poll_stems(JobContext& context) {
  if (!job_) return false;
  std::optional<Update> final_message;
  // Empties the queue in one go, so of several Progress updates since the last poll only the
  // newest is kept.
  while (auto update = job_->updates.try_receive()) {
    if (const auto* step = std::get_if<Progress>(&*update)) {
      job_->progress = step->fraction;
      job_->stage = step->stage;
    } else {
      final_message = std::move(update);
    }
  }
  if (!final_message) return false;
  // The job is moved out and job_ cleared before the import runs its commands, so the job already
  // counts as over while the session changes.
  const StemsJob job = std::move(*job_);
  job_.reset();
  bool close_window = false;
  if (const auto* done = std::get_if<Done>(&*final_message)) {
    import_stems(context, job, done->files, close_window);
  } else if (const auto* failed = std::get_if<Failed>(&*final_message)) {
    context.status = fmt::format("Stems: {}.", failed->text);
  }
  return close_window;
}

}  // namespace davud_ui::stems_ui
