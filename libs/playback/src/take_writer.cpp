/*
 * Records takes to disk as float WAV files while the transport runs. `write_takes` drains the
 * shared ring on its own thread and hands each pass to every `TakeWriter`, which picks out its
 * channels, appends them to its file and updates the live peaks. When recording ends, files with
 * frames get their final name and empty ones are removed. `finish_writer` clears the recording
 * flag, joins the thread and adds any loss to the result, while `live_take_of` reads peaks under
 * the mutex that `write` takes.
 */
#include "davud/playback/take_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/anchored/kept_file.h"
#include "davud/anchored/own_folder.h"
#include "davud/audio-io/wav.h"

namespace davud_playback::record {

namespace {

std::string os_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The bytes of a file being written, as the writer takes them.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Stays at the maximum instead of wrapping, so a huge offset skips everything rather than a small
// remainder.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

}  // namespace

// Returns a writer only once the file exists and holds a header for zero frames; if that header
// fails, the new file is discarded again.
std::expected<TakeWriter, std::string> TakeWriter::create(davud_model::TrackId track,
                                                          std::vector<std::uint64_t> channels,
                                                          std::filesystem::path path, std::uint32_t rate) {
  const std::string shown = path.string();
  // The take is made new inside its folder, the takes' own (made where it is
  // missing), opened once without following a link: the links above it are
  // followed only when the user or the system made them, and in a place
  // users share it must be the user's.
  auto folder = davud_anchored::own_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), 1,
                                           davud_anchored::Missing::Make, davud_anchored::Owner::UserWhereShared);
  if (!folder) return std::unexpected(shown + ": " + folder.error());
  // Written under a hidden name of its own until it is complete: nothing
  // under the take's name is ever a torn file, and what a kill leaves is
  // the recovery's to bring back. The name it is to take must be free now;
  // a file put there meanwhile stays, and the take is read back through its
  // descriptor instead.
  const std::string name = path.filename().string();
  struct stat named {};
  // Not following links means that even a dangling link counts as a taken name.
  if (::fstatat(folder->fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
    return std::unexpected(shown + ": " + os_text(EEXIST));
  }
  auto fd = davud_anchored::create_kept(*folder, name);
  if (!fd) return std::unexpected(std::move(fd.error()));
  TakeWriter writer;
  writer.fd_ = std::move(*fd);
  writer.track_ = track;
  writer.path_ = std::move(path);
  writer.folder_ = std::move(*folder);
  writer.rate_ = rate;
  writer.live_ = std::make_shared<PeakLists>();
  writer.live_->channels.resize(channels.size());
  writer.channels_ = std::move(channels);
  writer.write_header();
  if (writer.error_) {
    std::string error = *writer.error_;
    // Must come before `close`, since discarding the file needs its open descriptor.
    writer.remove();
    writer.close();
    return std::unexpected(std::move(error));
  }
  return writer;
}

TakeWriter::TakeWriter(TakeWriter&& other) noexcept { *this = std::move(other); }

TakeWriter& TakeWriter::operator=(TakeWriter&& other) noexcept {
  if (this != &other) {
    // Lets go of the file this writer held before taking over the other's.
    close();
    channels_ = std::move(other.channels_);
    path_ = std::move(other.path_);
    folder_ = std::move(other.folder_);
    error_ = std::move(other.error_);
    live_ = std::move(other.live_);
    track_ = other.track_;
    fd_ = std::move(other.fd_);
    frames_ = other.frames_;
    offsets_ = std::move(other.offsets_);
    index_ = other.index_;
    skip_ = other.skip_;
    rate_ = other.rate_;
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

// Only closes the descriptor. The file is neither named nor removed, so `name` or `remove` has to
// be called before.
TakeWriter::~TakeWriter() { close(); }

void TakeWriter::close() { fd_.reset(); }

// The duplicate stays open after `close`, which lets a take be read back even if its name was
// never gained. It shares its file offset with `fd_`, so seeking on one moves the other. Returns
// null when there is no file or the descriptor cannot be duplicated.
std::shared_ptr<const davud_anchored::Descriptor> TakeWriter::reader() const {
  if (!fd_) return nullptr;
  const int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  return std::make_shared<const davud_anchored::Descriptor>(copy);
}

void TakeWriter::remove() {
  // Inside the folder it was made in, never through what its path names now.
  if (folder_ && fd_) davud_anchored::discard_kept(*folder_, path_.filename().string(), fd_.get());
}

void TakeWriter::name() {
  if (!folder_ || !fd_) return;
  auto named = davud_anchored::name_kept(*folder_, path_.filename().string(), fd_.get());
  if (!named && !error_) error_ = std::move(named.error());
}

// Keeps the first error, as later ones tend to follow from it. Once it is set, `write` ignores
// further samples.
void TakeWriter::fail(const std::string& text) {
  if (!error_) error_ = path_.string() + ": " + text;
}

// Rewrites the start of the file with the current `frames_`, then returns to the end so that the
// next `write` appends. It does not look at `error_`, so a take that failed midway still gets a
// header for the frames it holds.
void TakeWriter::write_header() {
  auto header = davud_audio_io::wav_float_header(channels_.size(), rate_, frames_);
  if (!header) {
    fail(header.error().display());
    return;
  }
  if (!fd_) {
    fail(os_text(EBADF));
    return;
  }
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) {
    fail(os_text(errno));
    return;
  }
  if (auto error = davud_anchored::write_all(fd_.get(), as_text(*header))) {
    fail(davud_anchored::write_failure_text(error));
    ::lseek(fd_.get(), 0, SEEK_END);
    return;
  }
  if (::lseek(fd_.get(), 0, SEEK_END) < 0) fail(os_text(errno));
}

// `samples` is interleaved with `c` channels, and `c` must not be zero. Only whole frames are
// used.
void TakeWriter::write(std::span<const float> samples, std::uint64_t c) {
  if (error_) return;
  const std::uint64_t whole = samples.size() - samples.size() % c;
  if (whole > 0 && offsets_) {
    auto offsets = std::move(offsets_);
    // Offsets are in frames and `skip_` in samples, hence the factor `c`. The value is loaded only
    // when the first samples are there; an index beyond the list skips nothing.
    skip_ = index_ < offsets->values.size() ? saturating_mul(offsets->values[index_].load(), c) : 0;
  }
  // The skip may span several passes. With an offset of 100 frames and `c` = 2, `skip_` starts at
  // 200: a pass of 128 samples is dropped whole, leaving 72, and the next 128 lose 72 and write 28
  // frames.
  const std::uint64_t d = std::min(skip_, whole);
  skip_ -= d;
  const std::uint64_t f = (whole - d) / c;
  const float* base = samples.data() + d;
  // A channel the input does not have is recorded as silence, so the file keeps the channel count
  // its header states.
  auto sample = [&](std::uint64_t frame, std::uint64_t channel) {
    return channel < c ? base[frame * c + channel] : 0.0F;
  };

  bytes_.resize(f * channels_.size() * 4);
  std::size_t at = 0;
  for (std::uint64_t t = 0; t < f; ++t) {
    for (auto channel : channels_) {
      // Stores each float with its lowest byte first, as WAV needs, whatever the machine's byte
      // order: 1.0 is 0x3F800000 and becomes 00 00 80 3F.
      const auto bits = std::bit_cast<std::uint32_t>(sample(t, channel));
      bytes_[at++] = static_cast<std::uint8_t>(bits);
      bytes_[at++] = static_cast<std::uint8_t>(bits >> 8);
      bytes_[at++] = static_cast<std::uint8_t>(bits >> 16);
      bytes_[at++] = static_cast<std::uint8_t>(bits >> 24);
    }
  }
  // On failure `frames_` is left as it was, so the header never counts a block that was not fully
  // written.
  if (auto error = davud_anchored::write_all(fd_.get(), as_text(bytes_))) {
    fail(davud_anchored::write_failure_text(error));
    return;
  }
  {
    // Taken after the disk write, so whoever reads the peaks does not wait for the disk.
    std::lock_guard lock(live_->mutex);
    auto& lists = live_->channels;
    const std::size_t count = std::min(channels_.size(), lists.size());
    for (std::uint64_t t = 0; t < f; ++t) {
      const std::uint64_t n = frames_ + t;
      // Frames 0 to `kFramesPerPair` - 1 share pair 0. The first frame of a pair adds it to the
      // list and later ones widen its minimum and maximum. From `kMaxFrames` on no new pair is
      // added, though the file goes on growing.
      const std::uint64_t p = n / PeakLists::kFramesPerPair;
      for (std::size_t j = 0; j < count; ++j) {
        const float v = sample(t, channels_[j]);
        auto& list = lists[j];
        if (p < list.size()) {
          if (!std::isnan(v)) list[p] = {std::min(list[p].first, v), std::max(list[p].second, v)};
        } else if (n < PeakLists::kMaxFrames) {
          list.emplace_back(v, v);
        }
      }
    }
  }
  frames_ += f;
}

// Passes repeat about every 10 ms until the flag is cleared. An exception ends the loop but not
// the function, so the takes recorded so far are still finished and returned.
TakesResult write_takes(Shared& shared, std::vector<TakeWriter> writers, std::uint64_t channels,
                        const PassHook& after_pass) {
  using Clock = std::chrono::steady_clock;
  const std::uint64_t c = std::max<std::uint64_t>(channels, 1);
  std::optional<std::string> loop_failure;
  try {
    std::vector<float> carry;
    auto last = Clock::now();
    bool published = false;
    for (;;) {
      // Read before the ring is drained, so a cleared flag is still followed by one full drain. In
      // the other order, samples pushed between the two steps would be left behind.
      const bool flag = shared.recording.load(std::memory_order_acquire);
      shared.ring.pop_all(carry);
      // An incomplete frame stays in `carry` for the next pass: of 7 samples with `c` = 2, 6 are
      // written and 1 waits. Without this the channels would swap places from then on.
      const std::uint64_t whole = carry.size() - carry.size() % c;
      for (auto& writer : writers) writer.write(std::span<const float>(carry.data(), whole), c);
      carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(whole));
      // Only the first error found is published, and only once, so the message is not set again on
      // each pass.
      if (!writers.empty() && !published) {
        for (const auto& writer : writers) {
          if (!writer.error()) continue;
          std::lock_guard lock(shared.message_mutex);
          shared.message = *writer.error();
          published = true;
          break;
        }
      }
      if (after_pass) after_pass();
      if (!flag) break;
      // Refreshing the header about once a second lets a file left by a kill state nearly all of
      // its frames.
      if (Clock::now() - last >= std::chrono::seconds(1)) {
        for (auto& writer : writers) writer.write_header();
        last = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } catch (const std::exception& error) {
    loop_failure = std::string("the take writer failed: ") + error.what();
  } catch (...) {
    loop_failure = std::string("the take writer failed");
  }
  if (loop_failure) {
    // The UI learns of it while the transport still runs, as of a disk error.
    std::lock_guard lock(shared.message_mutex);
    shared.message = *loop_failure;
  }

  TakesResult result;
  for (auto& writer : writers) {
    // The order matters: the final header goes in before the file gets its name, and `reader`
    // needs the descriptor that `close` gives up. A take that failed partway is still returned if
    // it has frames.
    writer.write_header();
    if (writer.frames() > 0) {
      writer.name();
      result.takes.push_back(Take{writer.track(), writer.path(), writer.reader()});
    } else {
      writer.remove();
    }
    // Read after the header and naming steps, as both can set an error. The first writer with one
    // decides the result, and a loop failure counts only if no writer has any.
    if (!result.error && writer.error()) result.error = writer.error();
    writer.close();
  }
  if (!result.error && loop_failure) result.error = loop_failure;
  return result;
}

// `lost` counts samples: 96000 over 2 channels are 48000 frames, or 1000 ms at a rate of 48000.
// Zero channels or a zero rate count as one, to avoid dividing by zero.
std::uint64_t lost_millis(std::uint64_t lost, std::uint64_t channels, std::uint32_t rate) {
  const std::uint64_t frames = lost / std::max<std::uint64_t>(channels, 1);
  std::uint64_t millis = 0;
  if (__builtin_mul_overflow(frames, std::uint64_t{1000}, &millis)) millis = UINT64_MAX;
  return millis / std::max<std::uint32_t>(rate, 1);
}

TakesResult finish_writer(Shared& shared, std::optional<WriterRun>& run, std::uint64_t channels, std::uint32_t rate,
                          std::string_view what) {
  TakesResult out;
  // Must be cleared before the join, as the thread's loop ends only when it sees this flag false.
  shared.recording.store(false, std::memory_order_release);
  if (run) {
    WriterRun running = std::move(*run);
    run.reset();
    if (running.thread.joinable()) running.thread.join();
    if (running.result) out = std::move(*running.result);
  }
  // Taken after the join, when the writer no longer drains the ring. A loss of less than one frame
  // is not reported, and an error from the writer itself takes precedence.
  const std::uint64_t lost = shared.ring.take_lost();
  if (lost >= channels && !out.error) {
    out.error = std::to_string(lost_millis(lost, channels, rate)) + " ms of " + std::string(what) +
                " lost: the disk was too slow";
  }
  return out;
}

// The result carries the locked mutex, and the writer thread blocks on it in `write`, so it should
// be held only briefly. The peaks pointer must not be used once that lock is released. Empty when
// nothing is recording or the track has no take.
std::optional<LiveTake> live_take_of(std::optional<WriterRun>& run, davud_model::TrackId track) {
  if (!run) return std::nullopt;
  for (auto& [id, peaks] : run->live) {
    if (id == track) return LiveTake{std::unique_lock(peaks->mutex), &peaks->channels};
  }
  return std::nullopt;
}

}  // namespace davud_playback::record
