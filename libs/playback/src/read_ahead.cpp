#include "davud/playback/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <pthread.h>
#include <system_error>
#include <utility>
#include <variant>

#include "davud/mix/clip_render.h"
#include "davud/model/residency.h"
#include "davud/model/session.h"
#include "log.h"

namespace davud_playback::read_ahead {

namespace {

using davud_model::source::Residency;

constexpr std::int64_t kAheadReach = std::int64_t{1} << 62;

std::int64_t ahead_frames(std::uint64_t frames) noexcept {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(frames, kAheadReach));
}

// The bytes of channel `channel`'s frames [first, last), cut to its frames,
// from the start of the page its frame `first` lies on (a mapped page);
// both 0 when none. Of interleaved audio's first channel, the bytes of
// every channel of those frames.
std::pair<std::uintptr_t, std::uintptr_t> channel_bytes_of(const davud_model::source::SourceAudio& audio,
                                                           std::size_t channel, std::uint64_t first,
                                                           std::uint64_t last, std::uintptr_t page) {
  const davud_audio_io::ChannelView view = audio.view(channel);
  const std::uint64_t end = std::min<std::uint64_t>(last, view.size());
  if (first >= end) return {0, 0};
  const auto lo = reinterpret_cast<std::uintptr_t>(view.data + first * view.stride) / page * page;
  return {lo, reinterpret_cast<std::uintptr_t>(view.data + end * view.stride)};
}

// Reads the pages of [first, last) of every channel, after asking the
// kernel for all of them at once, in requests any device reads whole: when
// this returns, they were in memory.
void touch_pages(const davud_model::source::SourceAudio& audio, std::uint64_t first, std::uint64_t last) {
  static_assert(sizeof(float) == 4);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  audio.will_need(first, last);
  // Interleaved channels share their frames' pages: the first channel's touch them all.
  const std::size_t channels = audio.planar() ? audio.channel_count() : std::min<std::size_t>(audio.channel_count(), 1);
  for (std::size_t c = 0; c < channels; ++c) {
    const auto [lo, hi] = channel_bytes_of(audio, c, first, last, page);
    for (std::uintptr_t at = lo; at < hi; at += page) {
      (void)*reinterpret_cast<const volatile unsigned char*>(at);
    }
  }
}

// The stretches the session's clips read inside the window, by source.
struct WantedStretches {
  std::shared_ptr<const davud_model::source::SourceAudio> audio;
  std::vector<std::uint64_t> bits;  // one a stretch
};
using Wanted = std::map<const davud_model::source::SourceAudio*, WantedStretches>;

// The pages holding every channel's frames of the wanted stretches.
PageRanges pages_of(const WantedStretches& wanted) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const davud_model::source::SourceAudio& audio = *wanted.audio;
  const std::uint64_t stretches = wanted.bits.size() * 64;
  PageRanges pages;
  for (std::uint64_t s = 0; s < stretches;) {
    if ((wanted.bits[s / 64] >> (s % 64) & 1U) == 0) {
      ++s;
      continue;
    }
    std::uint64_t end = s;
    while (end < stretches && (wanted.bits[end / 64] >> (end % 64) & 1U) != 0) ++end;
    const std::size_t channels = audio.planar() ? audio.channel_count() : std::min<std::size_t>(audio.channel_count(), 1);
    for (std::size_t c = 0; c < channels; ++c) {
      const auto [lo, hi] = channel_bytes_of(audio, c, s * Residency::kStretch, end * Residency::kStretch, page);
      if (lo < hi) pages.push_back({lo, (hi + page - 1) / page * page});
    }
    s = end;
  }
  return joined(std::move(pages));
}

void want_stretches(Wanted& wanted, const std::shared_ptr<const davud_model::source::SourceAudio>& shared,
                    Residency& residency, davud_mix::clips::SourceFrames frames, bool refresh) {
  const davud_model::source::SourceAudio& audio = *shared;
  const std::uint64_t last = std::min(frames.last, residency.frames());
  if (frames.first >= last) return;
  // Whole stretches are made resident, so that a stretch marked resident is so in every frame.
  const std::uint64_t first_stretch = frames.first / Residency::kStretch;
  const std::uint64_t last_stretch = (last - 1) / Residency::kStretch;
  WantedStretches& entry = wanted[&audio];
  entry.audio = shared;
  auto& bits = entry.bits;
  bits.resize(residency.words(), 0);
  // From the first stretch not yet resident to the last, in one go: the
  // kernel reads what it lacks of that range at once.
  std::uint64_t lo = last_stretch + 1;
  std::uint64_t hi = first_stretch;
  for (std::uint64_t s = first_stretch; s <= last_stretch; ++s) {
    const std::uint64_t from = s * Residency::kStretch;
    if (refresh || !residency.covers(from, from + Residency::kStretch)) {
      lo = std::min(lo, s);
      hi = s + 1;
    }
    bits[s / 64] |= std::uint64_t{1} << (s % 64);
  }
  if (lo < hi) {
    touch_pages(audio, lo * Residency::kStretch, hi * Residency::kStretch);
    // The stretches now made resident are checked against what their cache
    // was written with, each time they are brought in (a cache may change at
    // any moment); a failed check marks the audio damaged and tells the user.
    if (const auto* integrity = audio.integrity()) {
      (void)integrity->verify(lo * Residency::kStretch, hi * Residency::kStretch);
    }
  }
}

}  // namespace

std::vector<TimeSpan> window_of(std::uint64_t position, std::uint64_t ahead, const cmd::Loop& loop) {
  const std::int64_t at = ahead_frames(position);
  const std::int64_t length = ahead_frames(ahead);
  const bool looping = loop.enabled && loop.end > loop.start && position < loop.end;
  if (!looping) return {{at, at + length}};
  const std::int64_t start = ahead_frames(loop.start);
  const std::int64_t end = ahead_frames(loop.end);
  std::vector<TimeSpan> window;
  std::int64_t left = length;
  std::int64_t from = at;
  while (left > 0) {
    const std::int64_t to = std::min(end, from + left);
    window.push_back({from, to});
    left -= to - from;
    // Once the whole loop is in the window, more turns add nothing.
    if (from == start) break;
    from = start;
  }
  return window;
}

void make_resident(const davud_model::session::Session& session, const std::vector<TimeSpan>& window, bool refresh,
                   PageLocks* locks) {
  Wanted wanted;
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      const auto* content = std::get_if<davud_model::clip::AudioContent>(&clip.content);
      if (content == nullptr || clip.muted) continue;
      const auto audio = session.pool.get(content->source);
      if (!audio || audio->residency() == nullptr) continue;
      for (const TimeSpan& span : window) {
        want_stretches(wanted, audio, *audio->residency(), davud_mix::clips::source_frames_of(clip, span.from, span.to),
                       refresh);
      }
    }
  }
  if (locks != nullptr) {
    std::map<std::shared_ptr<const davud_model::source::SourceAudio>, PageRanges> pages;
    for (const auto& [raw, entry] : wanted) pages.emplace(entry.audio, pages_of(entry));
    locks->keep(pages);
  }
  for (const auto& [id, audio] : session.pool.entries()) {
    if (!audio || audio->residency() == nullptr) continue;
    const auto found = wanted.find(audio.get());
    audio->residency()->publish(found == wanted.end() ? std::span<const std::uint64_t>{}
                                                      : std::span<const std::uint64_t>(found->second.bits));
  }
}

ReadAhead::ReadAhead(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "davud-read-ahead");
      run();
    });
  } catch (const std::system_error& error) {
    log_detail::warn(log_detail::kPlayback, std::string("read-ahead thread failed: ") + error.what());
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ReadAhead::set_session(SessionRef session) {
  {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    ++asked_;
  }
  wake_.notify_all();
}

bool ReadAhead::aim(std::uint64_t position, const cmd::Loop& loop, std::uint64_t move,
                    std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  aim_ = {position, move, loop};
  const std::uint64_t pass = ++asked_;
  wake_.notify_all();
  return done_.wait_for(lock, limit, [&] { return passed_ >= pass || !thread_.joinable(); }) && passed_ >= pass;
}

std::vector<TimeSpan> ReadAhead::next_window(const Aim& aim, std::uint32_t rate) const {
  // Until the audio side has taken the move, it is about to play from the asked position.
  const bool taken = shared_->moved.load(std::memory_order_acquire) >= aim.move;
  const std::uint64_t position = taken ? shared_->position.load(std::memory_order_relaxed) : aim.position;
  const double speed = std::max(1.0, shared_->speed.load(std::memory_order_relaxed) / 1000.0);
  const auto ahead = static_cast<std::uint64_t>(kAheadSeconds * speed * rate);
  // A little behind the published position stays: the block being rendered may start there.
  const std::uint64_t behind = rate / 8;
  const std::uint64_t from = position > behind ? position - behind : 0;
  return window_of(from, ahead + (position - from), aim.loop);
}

void ReadAhead::run() {
  std::unique_lock lock(mutex_);
  for (std::uint64_t round = 0; !ending_; ++round) {
    const std::uint64_t pass = asked_;
    const SessionRef session = session_;
    const Aim aim = aim_;
    lock.unlock();
    if (session) {
      make_resident(*session, next_window(aim, session->sample_rate.hz), round % kRefreshRounds == 0, &locks_);
    }
    lock.lock();
    passed_ = pass;
    done_.notify_all();
    wake_.wait_for(lock, kPeriod, [&] { return ending_ || asked_ != pass; });
  }
}

}  // namespace davud_playback::read_ahead
