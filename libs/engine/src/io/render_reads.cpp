#include "davud/engine/io/render_reads.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
#include <variant>

#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/mix/clip_render.h"
#include "davud/model/integrity.h"
#include "davud/model/residency.h"
#include "davud/model/source.h"
#include "davud/time/saturating.h"
#include "small_stack_thread.h"

namespace davud_engine::io::render_reads {

// Frames of one source's channels that a render reads. Out of the anonymous
// namespace, as Reads::Asker holds them.
struct ReadRange {
  davud_model::source::SharedAudio audio;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

namespace {

using davud_model::session::Session;
using davud_model::source::Integrity;
using davud_model::source::SharedAudio;

// A piece of a range checked on one thread: a few stretches of every channel.
constexpr std::uint64_t kPieceFrames = 16 * Integrity::kStretch;

bool played(const davud_model::track::Track& track, std::optional<davud_model::TrackId> only) {
  return !track.inactive && (!only || track.id == *only);
}

// What the clips of the played tracks read of mapped audio in [from, to),
// each source's frames in as few ranges as they make.
std::vector<ReadRange> ranges_of(const Session& session, std::optional<davud_model::TrackId> only,
                                 std::int64_t from, std::int64_t to) {
  std::vector<ReadRange> ranges;
  if (from >= to) return ranges;
  const auto& pool = session.pool.entries();
  for (const auto& track : session.tracks) {
    if (!played(track, only)) continue;
    for (const auto& clip : track.clips()) {
      const auto* content = std::get_if<davud_model::clip::AudioContent>(&clip.content);
      if (content == nullptr || clip.muted || clip.start >= to || clip.end() <= from) continue;
      const auto entry = pool.find(content->source);
      if (entry == pool.end() || !entry->second || !entry->second->mapped()) continue;
      const auto frames = davud_mix::clips::source_frames_of(clip, from, to);
      const std::uint64_t last = std::min(frames.last, entry->second->frames());
      if (frames.first < last) ranges.push_back({entry->second, frames.first, last});
    }
  }
  std::ranges::sort(ranges, [](const ReadRange& a, const ReadRange& b) {
    return std::tie(a.audio, a.first) < std::tie(b.audio, b.first);
  });
  std::vector<ReadRange> joined;
  for (ReadRange& range : ranges) {
    if (!joined.empty() && joined.back().audio == range.audio && range.first <= joined.back().last) {
      joined.back().last = std::max(joined.back().last, range.last);
    } else {
      joined.push_back(std::move(range));
    }
  }
  return joined;
}

// What the check of `range` reads: the whole stretches it lies in.
ReadRange as_checked(const ReadRange& range) {
  const std::uint64_t first = range.first / Integrity::kStretch * Integrity::kStretch;
  const std::uint64_t last = (range.last + Integrity::kStretch - 1) / Integrity::kStretch * Integrity::kStretch;
  return {range.audio, first, std::min(last, range.audio->frames())};
}

// What a part read (`rendered`, ranges_of it) that neither the next part
// (`coming`, ranges_of it) nor their checks read: the frames the render has
// done with.
std::vector<ReadRange> done_with(const std::vector<ReadRange>& rendered, const std::vector<ReadRange>& coming) {
  std::vector<ReadRange> done;
  auto next = coming.begin();
  for (const ReadRange& part : rendered) {
    const ReadRange range = as_checked(part);
    while (next != coming.end() && std::tie(next->audio, next->last) <= std::tie(range.audio, range.first)) ++next;
    std::uint64_t at = range.first;
    for (auto cut = next; cut != coming.end() && cut->audio == range.audio && cut->first < range.last; ++cut) {
      const ReadRange kept = as_checked(*cut);
      if (at < kept.first) done.push_back({range.audio, at, kept.first});
      at = std::max(at, kept.last);
    }
    if (at < range.last) done.push_back({range.audio, at, range.last});
  }
  return done;
}

// Lets go of the mapping of [first, last) of `audio` but for the stretches
// the player holds resident for the audio thread, which reads those without
// a fault.
void let_go_unplayed(const davud_model::source::SourceAudio& audio, std::uint64_t first, std::uint64_t last) {
  const davud_model::source::Residency* played = audio.residency();
  if (played == nullptr) {
    audio.let_go(first, last);
    return;
  }
  constexpr std::uint64_t kStretch = davud_model::source::Residency::kStretch;
  std::uint64_t from = first;
  for (std::uint64_t at = first; at < last;) {
    const std::uint64_t end = std::min(last, (at / kStretch + 1) * kStretch);
    if (played->covers(at, end)) {
      if (from < at) audio.let_go(from, at);
      from = end;
    }
    at = end;
  }
  if (from < last) audio.let_go(from, last);
}

// The samplers' samples of the played tracks, whole.
std::vector<ReadRange> samples_of(const Session& session, std::optional<davud_model::TrackId> only) {
  std::vector<ReadRange> ranges;
  for (const auto& track : session.tracks) {
    if (!played(track, only) || !track.instrument || !track.instrument->sample) continue;
    SharedAudio audio = session.pool.get(*track.instrument->sample);
    if (!audio || !audio->mapped()) continue;
    if (std::ranges::any_of(ranges, [&](const ReadRange& one) { return one.audio == audio; })) continue;
    const std::uint64_t frames = audio->frames();
    ranges.push_back({std::move(audio), 0, frames});
  }
  return ranges;
}

// The audio the played tracks read (their clips' and their samplers')
// whose project's own file was written anew since it was read: a render
// holds the file as it is now, even before the program's look at its files
// has found it. One look at each file's identity, size and times.
Found read_files_written_anew(const Session& session, std::optional<davud_model::TrackId> only) {
  std::vector<const davud_model::source::SourceAudio*> read;
  for (const auto& track : session.tracks) {
    if (!played(track, only)) continue;
    for (const auto& clip : track.clips()) {
      if (const auto source = clip.audio_source()) read.push_back(session.pool.get(*source).get());
    }
    if (track.instrument && track.instrument->sample) read.push_back(session.pool.get(*track.instrument->sample).get());
  }
  std::ranges::sort(read);
  const auto [end, last] = std::ranges::unique(read);
  read.erase(end, last);
  Found found;
  for (const auto& source : session.sources) {
    SharedAudio audio = session.pool.get(source.id);
    if (!audio || audio->integrity() == nullptr || source.path.empty()) continue;
    if (!std::ranges::binary_search(read, audio.get()) || std::ranges::find(found, audio) != found.end()) continue;
    const auto file = damaged::file_of(session, source.path);
    if (!file || file->parent_path().filename() != "Audio Files") continue;
    if (decoded_store::new_version_of(*file, *audio)) found.push_back(std::move(audio));
  }
  return found;
}

// Times a render starts again with audio made again before it gives up.
constexpr int kRendersAgain = 3;
// Runs of a render (kRunFrames) asked for from the disk ahead of the one rendered.
constexpr std::int64_t kRunsAhead = 2;

// Brings every range in and checks it, piece by piece on the machine's
// threads; the audio found damaged, each once.
Found checked(const std::vector<ReadRange>& ranges) {
  std::vector<ReadRange> pieces;
  for (const ReadRange& range : ranges) {
    for (std::uint64_t at = range.first / Integrity::kStretch * Integrity::kStretch; at < range.last;
         at += kPieceFrames) {
      pieces.push_back({range.audio, std::max(at, range.first), std::min(at + kPieceFrames, range.last)});
    }
  }
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
    // Asked for (a piece the render reads ahead of its reads ahead, its
    // first, say), then read by its check, which maps its pages a few at a
    // time: asking the kernel to map them all at once marks each as used
    // again, under a lock every thread waits on.
    const ReadRange& piece = pieces[i];
    piece.audio->will_need(piece.first, piece.last);
    if (const Integrity* integrity = piece.audio->integrity()) (void)integrity->verify(piece.first, piece.last);
  });
  Found found;
  for (const ReadRange& range : ranges) {
    // Lost pages read as silence, which a stretch checked before they went passes: they damage the audio anyway.
    if (range.audio->pages_lost()) {
      if (const Integrity* integrity = range.audio->integrity()) integrity->mark_damaged();
    }
    if (range.audio->damaged() && std::ranges::find(found, range.audio) == found.end()) found.push_back(range.audio);
  }
  return found;
}

}  // namespace

// Asks the kernel for the parts a render reads next, on threads of their own:
// a request waits while the disk is busy with those before it, which the
// render need not. One thread alone cannot keep a fast disk busy: putting
// the pages it asks for into the page cache takes it about a microsecond a
// page, so a few threads share the asking, a piece of a range each at a
// time. Parts the render has reached meanwhile are left to it.
//
// Behind the render, the same threads let go of the mapping of what it has
// done with (what the player holds for the audio thread aside): the pages
// stay cached, and the kernel's work of dropping their entries is done
// beside the render (which waits for the disk, cold) instead of one entry
// at a time as the program ends.
//
// The asking threads neither allocate nor free (a thread's first does make
// it an arena of its own, which reserves far more address space than its
// stack): they take plain records, of audio the session keeps alive, and the
// render's thread lets go of those asked for.
struct Reads::Asker {
  // A piece of the timeline's reads: what one request brings in at most.
  struct Piece {
    std::int64_t until = 0;  // of the timeline: the render past it reads it itself
    const davud_model::source::SourceAudio* audio = nullptr;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  static constexpr std::size_t kThreads = 4;
  static constexpr std::uint64_t kPieceFrames = 16 * Integrity::kStretch;

  // std::system_error when not one thread can start.
  Asker() {
    for (std::size_t i = 0; i < kThreads; ++i) {
      try {
        threads.push_back(std::make_unique<SmallStackThread>("davud-render-in", [this] { run(); }));
      } catch (const std::system_error&) {
        if (threads.empty()) throw;
        break;
      }
    }
  }
  // What is still to be let go of is let go of first.
  ~Asker() {
    {
      const std::scoped_lock lock(mutex);
      ending = true;
    }
    wake.notify_all();
    threads.clear();
  }
  Asker(const Asker&) = delete;
  Asker& operator=(const Asker&) = delete;

  void ask(std::int64_t until, const std::vector<ReadRange>& ranges, std::int64_t reached) {
    {
      const std::scoped_lock lock(mutex);
      this->reached = reached;
      pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(next));
      next = 0;
      for (const ReadRange& range : ranges) {
        for (std::uint64_t at = range.first; at < range.last; at += kPieceFrames) {
          pieces.push_back({until, range.audio.get(), at, std::min(at + kPieceFrames, range.last)});
        }
      }
    }
    wake.notify_all();
  }

  // Has the mapping of `ranges` let go of, after what is asked for.
  void let_go(const std::vector<ReadRange>& ranges) {
    if (ranges.empty()) return;
    {
      const std::scoped_lock lock(mutex);
      done.erase(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(next_done));
      next_done = 0;
      for (const ReadRange& range : ranges) done.push_back({0, range.audio.get(), range.first, range.last});
    }
    wake.notify_all();
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return ending || next < pieces.size() || next_done < done.size(); });
      if (!ending && next < pieces.size()) {
        const Piece piece = pieces[next++];
        if (piece.until <= reached) continue;
        lock.unlock();
        piece.audio->will_need(piece.first, piece.last);
        lock.lock();
      } else if (next_done < done.size()) {
        const Piece piece = done[next_done++];
        lock.unlock();
        let_go_unplayed(*piece.audio, piece.first, piece.last);
        lock.lock();
      } else {
        return;
      }
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Piece> pieces;  // those before `next` are taken
  std::size_t next = 0;
  std::int64_t reached = INT64_MIN;  // the render's reads up to here are its own
  std::vector<Piece> done;  // to let go of; those before `next_done` are taken
  std::size_t next_done = 0;
  bool ending = false;
  // Last: they start once everything above is made, and end first.
  std::vector<std::unique_ptr<SmallStackThread>> threads;
};

Reads::Reads(const davud_model::session::Session& session, std::optional<davud_model::TrackId> track)
    : session_(&session), track_(track) {}

Reads::~Reads() {
  if (asker_) asker_->let_go(done_with(rendered_, {}));
}

Found Reads::check(std::int64_t from, std::int64_t to, std::int64_t ahead) {
  std::vector<ReadRange> ranges = ranges_of(*session_, track_, from, to);
  if (asker_) asker_->let_go(done_with(rendered_, ranges));
  rendered_ = ranges;
  Found anew;
  if (!samples_checked_) {
    samples_checked_ = true;
    for (ReadRange& sample : samples_of(*session_, track_)) ranges.push_back(std::move(sample));
    // Before anything is rendered: a file written anew is read as it is now, and the render begins again.
    anew = read_files_written_anew(*session_, track_);
  }
  const std::int64_t next = asked_ ? std::max(*asked_, to) : to;
  if (next < ahead) {
    std::vector<ReadRange> coming = ranges_of(*session_, track_, next, ahead);
    if (!asker_) {
      try {
        asker_ = std::make_unique<Asker>();
      } catch (const std::system_error&) {
        // Without a thread, asked for here.
      }
    }
    if (asker_) {
      asker_->ask(ahead, coming, to);
    } else {
      for (const ReadRange& one : coming) one.audio->will_need(one.first, one.last);
    }
    asked_ = ahead;
  }
  if (!anew.empty()) return anew;
  return checked(ranges);
}

std::expected<davud_model::session::Session, std::string> replaced(const davud_model::session::Session& session,
                                                                   const Found& found) {
  davud_model::session::Session copy = session;
  for (const auto& damaged : found) {
    const std::vector<std::filesystem::path> named = damaged::files_naming(session, *damaged);
    // A project's file written anew is read anew here, its index then the new one's: the session's
    // audio, still the old, is noted as superseded, so that the session takes the new version too.
    for (const std::filesystem::path& file : named) {
      if (file.parent_path().filename() == "Audio Files" && decoded_store::new_version_of(file, *damaged)) {
        decoded_store::note_superseded(damaged, file);
      }
    }
    auto fresh = trusted_audio::replacement(*damaged, named, damaged::originals_of(session, *damaged));
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    if (!*fresh) continue;
    for (const auto& [id, audio] : session.pool.entries()) {
      if (audio == damaged) copy.pool.insert(id, *fresh);
    }
  }
  return copy;
}

void check_part(Reads& reads, Found& found, std::int64_t position, std::size_t frames) {
  if (!found.empty()) return;
  const auto run = static_cast<std::int64_t>(std::max(frames, davud_mix::offline::kRunFrames));
  const std::int64_t to = davud_time::sat_add(position, static_cast<std::int64_t>(frames));
  found = reads.check(position, to, davud_time::sat_add(to, kRunsAhead * run));
}

std::expected<Rendered, std::string> rendered_checked(const davud_model::session::Session& session,
                                                      std::optional<davud_model::TrackId> track,
                                                      const InMemory& render) {
  std::optional<Session> again;
  for (int rendered = 0;; ++rendered) {
    const Session& heard = again ? *again : session;
    Found found;
    davud_mix::offline::ChannelBuffers audio;
    {
      Reads reads(heard, track);
      audio = render(heard, [&](std::int64_t position, std::size_t frames) {
        check_part(reads, found, position, frames);
      });
    }
    if (found.empty()) return Rendered{std::move(audio), std::move(again)};
    if (rendered + 1 >= kRendersAgain) {
      return std::unexpected(std::string("the decoded audio it reads changed on disk each time it was read"));
    }
    auto whole = replaced(heard, found);
    if (!whole) return std::unexpected(std::move(whole.error()));
    again = std::move(*whole);
  }
}

Found damaged_reads(const davud_model::session::Session& heard, std::optional<davud_model::TrackId> track,
                    std::int64_t from, std::int64_t to) {
  Reads reads(heard, track);
  return reads.check(from, to, to);
}

std::expected<std::optional<davud_model::session::Session>, std::string> made_whole(
    const davud_model::session::Session& session, std::optional<davud_model::TrackId> track, std::int64_t from,
    std::int64_t to) {
  const Found found = damaged_reads(session, track, from, to);
  if (found.empty()) return std::nullopt;
  auto copy = replaced(session, found);
  if (!copy) return std::unexpected(std::move(copy.error()));
  return std::optional<davud_model::session::Session>(std::move(*copy));
}

}  // namespace davud_engine::io::render_reads
