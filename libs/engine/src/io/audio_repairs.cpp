#include "davud/engine/io/audio_repairs.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/integrity.h"
#include "davud/model/session.h"
#include "../log.h"

namespace davud_engine::io::damaged {

namespace {

// Logged for the user who asks later, as the status line shows it.
void log_told(const std::string& text) {
  if (log_detail::enabled(spdlog::level::warn)) log_detail::write(spdlog::level::warn, log_detail::kEngine, text);
}

// Whether the damaged audio was read in place from a file its sources name
// (the project's own copy): that file, not a cache of the program's, is what
// changed, and the project on disk no longer holds the audio.
bool read_in_place_from_named(const Damaged& found) {
  const auto* integrity = found.audio ? found.audio->integrity() : nullptr;
  if (integrity == nullptr) return false;
  return std::ranges::any_of(found.named, [&](const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && st.st_ino == integrity->mapped_from().inode &&
           st.st_dev == integrity->mapped_from().device;
  });
}

// Whether `file` lies in a project's "Audio Files": the user's own copy of
// the audio, which the user or another program may write anew.
bool in_audio_files(const std::filesystem::path& file) { return file.parent_path().filename() == "Audio Files"; }

// Whether `found` is audio of a project's own file that is now a new version.
bool found_new_version(const Damaged& found) {
  return found.audio && std::ranges::any_of(found.named, [&](const std::filesystem::path& file) {
           return in_audio_files(file) && decoded_store::new_version_of(file, *found.audio);
         });
}

// The new version of the project's own file `file`, read as it is now.
std::expected<trusted_audio::Remade, std::string> read_new_version(const std::filesystem::path& file,
                                                                   std::uint32_t rate) {
  session::DecodeOutcome read = session::decode_again(file, rate);
  if (!read) return std::unexpected(read.error());
  if (!*read || (*read)->damaged()) return std::unexpected(file.filename().string() + " changed again as it was read");
  return trusted_audio::Remade{std::move(*read), trusted_audio::MadeFrom::NewVersion, file};
}

}  // namespace

std::optional<std::string> Repairs::put_in_place(Engine& engine, const Damaged& found,
                                                 const trusted_audio::Remade& remade) {
  // A new version is what the project's file holds: the project on disk names it already.
  const bool new_version = remade.from == trusted_audio::MadeFrom::NewVersion;
  if (!engine.replace_audio(found.audio.get(), remade.audio, new_version || remade.whole(),
                            new_version || !read_in_place_from_named(found))) {
    return std::nullopt;
  }
  return made_again_text(found, remade);
}

void Repairs::watch_new_versions(Engine& engine, std::vector<std::string>& texts) {
  const auto now = std::chrono::steady_clock::now();
  if (now - watched_ < std::chrono::seconds(1)) return;
  watched_ = now;
  const davud_model::session::Session& session = engine.session();
  std::vector<std::filesystem::path> files;
  for (const auto& source : session.sources) {
    const trusted_audio::SharedAudio audio = session.pool.get(source.id);
    if (source.path.empty() || !audio) continue;
    auto file = file_of(session, source.path);
    if (!file || !in_audio_files(*file)) continue;
    files.push_back(*file);
    if (audio->damaged() ||
        std::ranges::any_of(repairs_, [&](const Repair& one) { return one.found.audio == audio; })) {
      continue;
    }
    if (!decoded_store::new_version_of(*file, *audio)) continue;
    Damaged found{audio, source.name, file, files_naming(session, *audio)};
    const std::uint32_t rate = audio->sample_rate();
    auto outcome = std::async(std::launch::async, [path = *file, rate] { return read_new_version(path, rate); });
    repairs_.push_back(Repair{std::move(found), std::move(outcome), *file});
  }
  for (const std::filesystem::path& file : decoded_store::take_new_versions_named(files)) {
    std::string text = new_version_text(file);
    log_told(text);
    texts.push_back(std::move(text));
  }
}

Told Repairs::step(Engine& engine) {
  Told told;
  told.texts = std::exchange(told_, {});
  watch_new_versions(engine, told.texts);
  for (auto repair = repairs_.begin(); repair != repairs_.end();) {
    if (repair->outcome.valid()) {
      if (repair->outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ++repair;
        continue;
      }
      auto remade = repair->outcome.get();
      if (remade) {
        if (auto text = put_in_place(engine, repair->found, *remade)) {
          log_told(*text);
          told.texts.push_back(std::move(*text));
        }
        repair = repairs_.erase(repair);
        continue;
      }
      // The audio read before plays on, whole: only that the new version could not be read is said.
      const std::string text = repair->new_version ? new_version_unread_text(*repair->new_version, remade.error())
                                                   : lost_text(repair->found, remade.error());
      log_told(text);
      told.texts.push_back(text);
    }
    // Told once; forgotten when nothing else holds the audio any more.
    if (repair->found.audio.use_count() == 1) {
      repair = repairs_.erase(repair);
      continue;
    }
    ++repair;
  }
  // A few at a time: a folder of caches cut at once must not start a decode
  // for every track together. The rest are found again at a later step.
  constexpr std::size_t kAtOnce = 4;
  std::size_t running = static_cast<std::size_t>(
      std::ranges::count_if(repairs_, [](const Repair& one) { return one.outcome.valid(); }));
  for (Damaged& found : find(engine.session())) {
    if (running >= kAtOnce) break;
    const bool known = std::ranges::any_of(repairs_, [&](const Repair& one) { return one.found.audio == found.audio; });
    if (known) continue;
    ++running;
    // A new version is told once it is read, as what became of the file.
    if (!found_new_version(found)) {
      const std::string text = found_text(found);
      log_told(text);
      told.texts.push_back(text);
    }
    auto outcome = std::async(std::launch::async,
                              [found] { return trusted_audio::remake(*found.audio, found.named, found.originals); });
    repairs_.push_back(Repair{std::move(found), std::move(outcome)});
  }
  told.under_way = running > 0;
  return told;
}

void Repairs::made_again(Engine& engine, const Damaged& found, const trusted_audio::Remade& remade) {
  // The session may hold the audio made again already (the save's own): the
  // rest of what the engine keeps is mended, and the user told all the same.
  (void)put_in_place(engine, found, remade);
  std::string text = made_again_text(found, remade);
  log_told(text);
  told_.push_back(std::move(text));
}

void Repairs::tell(std::string text) {
  log_told(text);
  told_.push_back(std::move(text));
}

}  // namespace davud_engine::io::damaged
