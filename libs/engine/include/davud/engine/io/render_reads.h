#pragma once
// The cached audio a render reads, checked in the render's own pass: just
// before a part of the timeline is rendered, every stretch of cached audio
// the clips read there is brought in from its file in large requests (what
// the next part reads asked for already, so that the disk works while the
// render does) and checked against what its cache was written with, several
// stretches at once on the machine's threads. Audio found changed on disk,
// or whose cache lost pages, is named, so that it never reaches a result.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/mix/range_render.h"
#include "davud/mix/track_render.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_engine::io::render_reads {

using Found = std::vector<std::shared_ptr<const davud_model::source::SourceAudio>>;

// The reads of the clips of `session` (of `track` alone where one is named;
// inactive tracks and muted clips play nothing) and of its samplers'
// samples, followed part by part through one render.
struct ReadRange;

class Reads {
 public:
  // `session` outlives the reads.
  explicit Reads(const davud_model::session::Session& session, std::optional<davud_model::TrackId> track = {});
  ~Reads();
  Reads(const Reads&) = delete;
  Reads& operator=(const Reads&) = delete;

  // Brings in and checks what the timeline [from, to) reads, and has what it
  // reads up to `ahead` asked for from the disk by a thread of its own (the
  // kernel takes a request only as the disk keeps up), each part once; the
  // audio found damaged, none when every stretch read there is as written.
  // The samplers' samples, read whole, are checked at the first call. What
  // the part before read and this one does not is let go of (its pages
  // stay cached) by the same thread, as is the last part's as the reads end.
  // At the first call, before any of that, the project's own files the
  // render reads are looked at (identity, size and times): the audio of
  // those written anew since they were read is what is found, so that the
  // render holds each file as it is now.
  Found check(std::int64_t from, std::int64_t to, std::int64_t ahead);

 private:
  struct Asker;

  const davud_model::session::Session* session_;
  std::optional<davud_model::TrackId> track_;
  bool samples_checked_ = false;
  std::optional<std::int64_t> asked_;  // the timeline up to here is asked for
  std::vector<ReadRange> rendered_;     // the clips' reads of the last part checked
  std::unique_ptr<Asker> asker_;       // made at the first part asked for ahead
};

// For a render told each part it is about to render ([position, position +
// frames) of the timeline): that part brought in and checked by `reads`, the
// next runs asked for, and the audio found damaged put into `found`; nothing
// once something was found, since the render is then done again.
void check_part(Reads& reads, Found& found, std::int64_t position, std::size_t frames);

// A render done in one call: renders the session it is given, telling the
// hook each part just before it renders it.
using InMemory = std::function<davud_mix::offline::ChannelBuffers(const davud_model::session::Session& session,
                                                                  const davud_mix::offline::ReadHook& reads)>;

struct Rendered {
  davud_mix::offline::ChannelBuffers audio;
  // The session rendered where audio was found changed on disk: `session`
  // with that audio made again as `replaced` makes it.
  std::optional<davud_model::session::Session> made_again;
};

// `render` of `session` (of `track` alone where one is named), what it reads
// checked part by part in its own pass: where audio it read was found
// changed, what it rendered is dropped and it renders again from the audio
// made again, a few times at most; the text naming the file when that cannot be.
std::expected<Rendered, std::string> rendered_checked(const davud_model::session::Session& session,
                                                      std::optional<davud_model::TrackId> track,
                                                      const InMemory& render);

// What a render done in one call over the timeline [from, to) of `heard`
// (of `track` alone, where one is named) reads that is found damaged now,
// brought in and checked as Reads does.
Found damaged_reads(const davud_model::session::Session& heard, std::optional<davud_model::TrackId> track,
                    std::int64_t from, std::int64_t to);

// `session` with every audio of `found` in its pool made again from a copy
// known to hold it (trusted_audio::replacement; the first failure's text
// names the file otherwise).
std::expected<davud_model::session::Session, std::string> replaced(const davud_model::session::Session& session,
                                                                   const Found& found);

// For a render done in one call over the timeline [from, to) (of `track`
// alone, where one is named): none when every stretch it reads there is as
// written and `session` itself will do, else a copy of it with the audio
// found changed made again as `replaced` makes it; the text naming the file
// when that cannot be.
std::expected<std::optional<davud_model::session::Session>, std::string> made_whole(
    const davud_model::session::Session& session, std::optional<davud_model::TrackId> track, std::int64_t from,
    std::int64_t to);

}  // namespace davud_engine::io::render_reads
