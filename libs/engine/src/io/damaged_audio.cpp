#include "davud/engine/io/damaged_audio.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/engine/io/session_open.h"
#include "davud/model/integrity.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/time/format.h"

namespace davud_engine::io::damaged {

std::optional<std::filesystem::path> file_of(const davud_model::session::Session& session, const std::string& stored) {
  // A relative path names a file of the project's folder; any name in it serves as the link.
  const std::filesystem::path link =
      session.project_folder ? *session.project_folder / "project" : std::filesystem::path();
  auto resolved = stored_path(stored, link);
  std::error_code error;
  // Audio the program made has a name for its file to be, but no file yet.
  if (!resolved || !std::filesystem::is_regular_file(*resolved, error)) return std::nullopt;
  return *resolved;
}

namespace {

// The file the audio was imported from, gone or not; none for audio the program made.
std::filesystem::path imported_from(const Damaged& damaged) {
  const auto* integrity = damaged.audio ? damaged.audio->integrity() : nullptr;
  return integrity != nullptr ? integrity->source() : std::filesystem::path();
}

// The file the user knows the audio by (the one its source names, else the
// one it was imported from), or the source's name where it has none.
std::string shown_name(const Damaged& damaged) {
  if (damaged.file) return damaged.file->filename().string();
  if (const std::filesystem::path from = imported_from(damaged); !from.empty()) return from.filename().string();
  return damaged.name;
}

}  // namespace

std::vector<std::filesystem::path> files_naming(const davud_model::session::Session& session,
                                                const davud_model::source::SourceAudio& audio) {
  std::vector<std::filesystem::path> out;
  for (const auto& source : session.sources) {
    if (source.path.empty() || session.pool.get(source.id).get() != &audio) continue;
    auto file = file_of(session, source.path);
    if (file && std::ranges::find(out, *file) == out.end()) out.push_back(std::move(*file));
  }
  return out;
}

std::vector<davud_model::source::ImportedFrom> originals_of(const davud_model::session::Session& session,
                                                            const davud_model::source::SourceAudio& audio) {
  std::vector<davud_model::source::ImportedFrom> out;
  for (const auto& source : session.sources) {
    if (!source.imported_from || session.pool.get(source.id).get() != &audio) continue;
    if (std::ranges::find(out, *source.imported_from) == out.end()) out.push_back(*source.imported_from);
  }
  return out;
}

std::vector<davud_model::clip::Clip> clips_playing(const davud_model::session::Session& session,
                                                   const davud_model::source::SourceAudio& audio) {
  std::vector<davud_model::clip::Clip> out;
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      const auto source = clip.audio_source();
      if (source && session.pool.get(*source).get() == &audio) out.push_back(clip);
    }
  }
  return out;
}

std::vector<Damaged> find(const davud_model::session::Session& session) {
  std::vector<Damaged> out;
  for (const auto& source : session.sources) {
    trusted_audio::SharedAudio audio = session.pool.get(source.id);
    if (!audio || !audio->damaged()) continue;
    if (std::ranges::any_of(out, [&](const Damaged& one) { return one.audio == audio; })) continue;
    Damaged one{audio,          source.name, std::nullopt, files_naming(session, *audio), originals_of(session, *audio),
                clips_playing(session, *audio)};
    if (!source.path.empty()) one.file = file_of(session, source.path);
    out.push_back(std::move(one));
  }
  return out;
}

std::optional<EngineError> refusal(const davud_model::session::Session& session, std::string_view what) {
  const std::vector<Damaged> found = find(session);
  if (found.empty()) return std::nullopt;
  std::string names;
  for (const Damaged& one : found) names += (names.empty() ? "" : ", ") + shown_name(one);
  return EngineError::failed(std::string(what) + " was not written: the decoded audio of " + names +
                             " was damaged on disk (its cache file was cut short or could not be read) and is "
                             "being made again; try again once the status line says what became of it");
}

namespace {

// Pages lost read as silence; a failed check found the audio changed in place.
bool silenced(const Damaged& damaged) { return !damaged.audio || damaged.audio->pages_lost(); }

// How the damage was found, after "The decoded audio of <name>".
std::string damage(const Damaged& damaged) {
  return silenced(damaged) ? " was damaged on disk" : " changed on disk since it was made";
}

// A copy's name as the user knows it: the project's "Audio Files/x.wav".
std::string copy_name(const std::filesystem::path& file) {
  return (file.parent_path().filename() / file.filename()).string();
}

std::string seconds(std::uint64_t frames, std::uint32_t rate) {
  const double length = rate == 0 ? 0.0 : static_cast<double>(frames) / rate;
  if (frames == 0 || length >= 0.05) return fmt::format("{:.1f} s", length);
  // Shorter than tenths show: to two figures (0.021 s, 0.000021 s), never "0.0 s" for a silence there is.
  const int places = 1 - static_cast<int>(std::floor(std::log10(length)));
  return fmt::format("{:.{}f} s", length, places);
}

// A stretch of the timeline or of a file: [from, to) in frames.
struct SilentSpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// Where `clips` play the frames of `runs` of their audio on the timeline,
// each stretch of the timeline once, in order.
std::vector<SilentSpan> heard_on_timeline(std::span<const davud_model::clip::Clip> clips,
                                          std::span<const decoded_store::FrameRun> runs) {
  std::vector<SilentSpan> heard;
  for (const davud_model::clip::Clip& clip : clips) {
    const std::int64_t played_from = clip.audio_at(clip.start);
    const std::int64_t played_to = clip.audio_at(clip.end());
    for (const decoded_store::FrameRun& run : runs) {
      const std::int64_t from = std::max(static_cast<std::int64_t>(run.first), played_from);
      const std::int64_t to = std::min(static_cast<std::int64_t>(run.first + run.frames), played_to);
      if (from >= to) continue;
      const std::int64_t at = std::max(clip.start, clip.pos_of_audio(from));
      const std::int64_t until = std::min(clip.end(), clip.pos_of_audio(to));
      if (at < until) heard.push_back({at, until});
    }
  }
  std::ranges::sort(heard, [](const SilentSpan& a, const SilentSpan& b) { return a.from < b.from; });
  std::vector<SilentSpan> joined;
  for (const SilentSpan& one : heard) {
    if (!joined.empty() && one.from <= joined.back().to) {
      joined.back().to = std::max(joined.back().to, one.to);
    } else {
      joined.push_back(one);
    }
  }
  return joined;
}

// A position as the timeline's time shows it: 1:05.250.
std::string position_said(std::int64_t frames, std::uint32_t rate) {
  return davud_time::format::format_position(frames, davud_time::format::TimeFormat::MinSecs, rate,
                                             davud_time::tempo::TempoMap{}, davud_time::timecode::FrameRate{}, 0, 0);
}

// "from 0:12.300 to 0:24.000", a few such stretches one after another, or
// past those how many there are and where the first starts and the last ends.
std::string spans_said(const std::vector<SilentSpan>& spans, std::uint32_t rate) {
  constexpr std::size_t kListed = 3;
  if (spans.size() > kListed) {
    return fmt::format("in {} stretches from {} to {}", spans.size(), position_said(spans.front().from, rate),
                       position_said(spans.back().to, rate));
  }
  std::string out;
  for (const SilentSpan& span : spans) {
    out += (out.empty() ? "from " : ", from ") + position_said(span.from, rate) + " to " + position_said(span.to, rate);
  }
  return out;
}

// How long of the audio plays as silence and where: on the timeline where
// `clips` play it, else where it lies in the file, which no clip plays.
std::string silence_said(std::uint64_t frames, std::span<const decoded_store::FrameRun> runs, std::uint32_t rate,
                         std::span<const davud_model::clip::Clip> clips) {
  const std::string length = seconds(frames, rate);
  if (runs.empty() || rate == 0) return length;
  const std::vector<SilentSpan> heard = heard_on_timeline(clips, runs);
  if (!heard.empty()) return length + " (on the timeline " + spans_said(heard, rate) + ")";
  std::vector<SilentSpan> in_file;
  for (const decoded_store::FrameRun& run : runs) {
    in_file.push_back({static_cast<std::int64_t>(run.first), static_cast<std::int64_t>(run.first + run.frames)});
  }
  return length + " (of the file " + spans_said(in_file, rate) + ", which no clip on the timeline plays)";
}

}  // namespace

std::string found_text(const Damaged& damaged) {
  // Said before anything is known of a copy: what the next words will tell, and what holds meanwhile.
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) +
           " changed on disk since it was made: a copy that holds it is looked for, and until the status line says "
           "what became of it nothing is saved or bounced from what changed";
  }
  return "The decoded audio of " + shown_name(damaged) +
         " was damaged on disk (its cache file was cut short or could not be read): the lost part plays as "
         "silence while a copy that holds it is looked for";
}

std::string new_version_text(const std::filesystem::path& file) {
  return copy_name(file) + " changed on disk and is used as it is now";
}

std::string new_version_unread_text(const std::filesystem::path& file, const std::string& why) {
  return copy_name(file) + " changed on disk and could not be read as it is now (" + why +
         "): the audio read before plays on and is bounced, and a save keeps the file as it is on disk";
}

std::string kept_on_disk_text(const std::filesystem::path& file, std::uint64_t silent_frames,
                              std::span<const decoded_store::FrameRun> silent_runs, std::uint32_t rate,
                              std::span<const davud_model::clip::Clip> clips) {
  return copy_name(file) + " is damaged on disk and no copy that holds its audio is left: the project goes on "
         "naming the file as it is on disk, and " + silence_said(silent_frames, silent_runs, rate, clips) +
         " of it play as silence in one channel or more in the mix and in a bounce";
}

std::string made_again_text(const Damaged& damaged, const trusted_audio::Remade& remade) {
  using trusted_audio::MadeFrom;
  const std::string told = "The decoded audio of " + shown_name(damaged) + damage(damaged);
  switch (remade.from) {
    case MadeFrom::Source:
      return told + " and was read again from " + remade.file.filename().string() +
             ", the file it was imported from: it is whole";
    case MadeFrom::NamedCopy:
      return told + " and was read again from the project's copy " + copy_name(remade.file) +
             ": it is whole";
    case MadeFrom::AutosaveCopy:
      return told + " and was read again from the autosave's copy of it: it is whole";
    case MadeFrom::NewVersion: return new_version_text(remade.file);
    case MadeFrom::WhatWasWhole: break;
  }
  // The status line shows this in place of the folder's own warning: it says where the audio went.
  const std::string kept = remade.in_memory ? " (kept in memory: the cache folder cannot take it)" : "";
  if (remade.whole()) return told + " and was made again from what its cache still held: it is whole" + kept;
  const std::uint32_t rate = remade.audio ? remade.audio->sample_rate() : 0;
  const std::string back = damaged.file || !imported_from(damaged).empty()
                               ? "import the original " + shown_name(damaged) + " again, from a backup if need be"
                               : "make it again";
  // A project's own file is the user's: a save keeps it as it is, and only the mix and a bounce hold the silence.
  const std::string saved = remade.kept_on_disk
                                ? " in the mix and in a bounce, and a save keeps " + copy_name(remade.file) +
                                      " as it is on disk"
                                : ", and a save keeps the silence";
  return told + " and no copy that holds it is left (" + remade.no_copy +
         "): " + silence_said(remade.silent_frames, remade.silent_runs, rate, damaged.clips) +
         " of it play as silence in one channel or more" + saved + kept + ". To get that part back, " + back;
}

std::string lost_text(const Damaged& damaged, const std::string& why) {
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) + " changed on disk since it was made and could not be "
           "made again (" + why + "): it plays as it was found, and saving or bouncing it is refused";
  }
  return "The decoded audio of " + shown_name(damaged) +
         " was damaged on disk and could not be made again (" + why +
         "): the lost part plays as silence, and saving or bouncing it is refused";
}

}  // namespace davud_engine::io::damaged
