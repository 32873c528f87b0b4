#include "davud/engine/io/gone_audio.h"

#include <sys/stat.h>

#include "davud/engine/io/import.h"
#include "davud/model/integrity.h"
#include "davud/model/source.h"

namespace davud_engine::io::gone_audio {

namespace {

// Whether the file at `path` has the size and modification time recorded when it was imported.
bool as_when_imported(const davud_model::source::ImportedFrom& from) {
  struct stat now {};
  if (::stat(from.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
  const std::int64_t mtime = now.st_mtim.tv_sec * 1'000'000'000LL + now.st_mtim.tv_nsec;
  return static_cast<std::uint64_t>(now.st_size) == from.size && mtime == from.mtime_ns;
}

// The check of `audio` as the project keeps it of what was imported: where
// one list of checks covers every channel, its sum; where each channel is
// checked on its own, the sum of its frames' checks kept beside. 0 for none.
std::uint64_t kept_check_of(const davud_model::source::SourceAudio& audio) {
  const davud_model::source::Integrity* integrity = audio.integrity();
  if (integrity == nullptr) return 0;
  const davud_model::source::MadeAs& made = integrity->made_as();
  return made.stretch_checks.size() == 1 ? davud_model::source::check_of(made.stretch_checks) : made.frames_check;
}

}  // namespace

SharedAudio read_from_original(const davud_model::source::Source& source, std::uint32_t sample_rate) {
  if (!source.imported_from || source.imported_from->check == 0 || source.imported_from->path.empty()) return nullptr;
  const davud_model::source::ImportedFrom& from = *source.imported_from;
  if (!as_when_imported(from)) return nullptr;
  // Read as the import read it, so that its checks are made the same way.
  auto read = import::decode_import(from.path, sample_rate);
  if (!read || !read->audio || read->audio->damaged()) return nullptr;
  if (kept_check_of(*read->audio) != from.check || read->audio->channel_count() != source.channels) return nullptr;
  // Changed while it was read: not the file the check was made of.
  if (!as_when_imported(from)) return nullptr;
  return read->audio;
}

std::string read_again_text(const std::string& stored, const std::filesystem::path& original) {
  return stored + " is gone and was read again from " + original.filename().string() +
         ", the file it was imported from: it is whole, and the next save writes it back into the project";
}

}  // namespace davud_engine::io::gone_audio
