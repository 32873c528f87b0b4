// The mixdown writer: render, meter, encode and replace the target.

#include "davud/engine/io/bounce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "davud/audio-io/error.h"
#include "davud/dsp/offline/channel_peak.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/bounce_notes.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_reads.h"
#include "davud/engine/io/target_folder.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/own_descriptors.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::io {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;

// The longest range in samples at the session's rate: for the 4 hours that make() names in its
// refusal, 48000 Hz gives 691200000.
std::int64_t limit_samples(const Session& session) {
  return std::llround(static_cast<double>(session.sample_rate.hz) * static_cast<double>(kBounceLimitSeconds));
}

// "mix.wav" is first written as "mix.wav.part"; a target without a file name gives "bounce.part".
std::string part_name_of(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  return (name.empty() ? std::string("bounce") : name) + ".part";
}

std::expected<void, EngineError> may_write(const std::filesystem::path& path) {
  if (auto ok = file_access::check_write(path); !ok) return std::unexpected(EngineError::io(ok.error().message));
  return {};
}

// The file's channel count and the layout its channel mask states, before fold-down.
struct Layout {
  std::size_t channels = 2;
  ChannelFormat format = ChannelFormat::stereo();
};

Layout layout_of(const Session& session, const BounceSource& source) {
  Layout layout;
  layout.channels = davud_mix::offline::source_channels(session, source.bus);
  // A bus states its own format. Without one, the first output's format counts only from three
  // channels up; otherwise the stereo default stays.
  if (source.bus) {
    if (const auto* bus = session.bus(*source.bus)) layout.format = bus->format;
  } else if (layout.channels >= 3 && !session.outputs.empty()) {
    layout.format = session.outputs.front().format;
  }
  return layout;
}

// The size of what was written to the part file.
std::expected<std::uint64_t, std::error_code> size_of(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

float bounce_db(float linear) noexcept {
  // Silence and NaN get the floor of -144 dB, to which max() below also holds very small values.
  // Infinity becomes the largest float, so the result is always finite. 0.5 gives about -6.02.
  if (std::isnan(linear) || linear == 0.0F) return -144.0F;
  if (std::isinf(linear)) return FLT_MAX;
  return std::max(20.0F * std::log10(std::fabs(linear)), -144.0F);
}

// Copies one rendered block into `channels`, folded to stereo where asked and multiplied by
// `gain`. `channels` takes the block's shape anew each time; a source channel shorter than
// `frames` gives only the samples it has.
void fill(std::vector<std::vector<float>>& channels, std::span<const std::vector<float>> block, std::size_t frames,
          std::optional<davud_model::mixer::ChannelFormat> fold_from, float gain) {
  // Declared outside the branch because `block` may come to view it and is read until the end of
  // the function.
  davud_mix::offline::ChannelBuffers folded;
  if (fold_from && block.size() >= 3) {
    davud_mix::offline::ChannelBuffers whole;
    whole.reserve(block.size());
    for (const auto& channel : block) {
      whole.emplace_back(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(std::min(frames, channel.size())));
    }
    folded = davud_mix::offline::fold_down_stereo(*fold_from, whole);
    if (!folded.empty()) block = folded;
  }
  channels.resize(block.size());
  for (std::size_t c = 0; c < block.size(); ++c) {
    const auto& from = block[c];
    const std::size_t n = std::min(frames, from.size());
    auto& to = channels[c];
    to.resize(n);
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i] * gain;
  }
}

namespace {

// Whether `failure` is a thread the render needed that could not start for
// want of memory for its stack: the watch thread of a plug-in's calls
// (std::thread) or a worker of the thread pool, whose library reports it
// with this text and no error code.
bool no_room_for_a_thread(const std::exception& failure) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
    // Other system errors aren't a matter of memory; the callers throw them on.
    return system->code() == std::errc::resource_unavailable_try_again;
  }
  return std::string_view(failure.what()).starts_with("pthread_create has failed");
}

}  // namespace

// What the render reads, followed through one pass, and the audio found damaged there.
struct Bounce::CheckedReads {
  explicit CheckedReads(const davud_model::session::Session& session) : reads(session) {}
  render_reads::Reads reads;
  render_reads::Found found;
};

namespace {

// Times a job starts again with audio made again before it gives up.
constexpr int kReadsAgain = 3;

}  // namespace

Bounce::Bounce(Snapshot session, BounceSource source, davud_mix::offline::RangeRender render)
    : source_(source), render_(std::move(render)), session_(std::move(session)) {}

void Bounce::begin_render() {
  // The hook holds the shared pointer and not `this`, because a Bounce is moved while its render
  // lives on, and a captured `this` would point at the old object. Each new render_ needs this
  // call again: the hook belongs to the render, and the findings must start empty.
  reads_ = std::make_shared<CheckedReads>(*session_);
  render_.set_read_hook([reads = reads_](std::int64_t position, std::size_t frames) {
    render_reads::check_part(reads->reads, reads->found, position, frames);
  });
}

std::expected<void, EngineError> Bounce::start_again() {
  // With a limit of 3, damaged audio may restart the job three times; the fourth finding fails it.
  if (read_again_ >= kReadsAgain) {
    return std::unexpected(
        EngineError::failed("Nothing is bounced: the decoded audio it reads changed on disk "
                            "each time it was read"));
  }
  // The snapshot is const, so the mended audio comes in a new session, which the next job then
  // owns.
  auto whole = render_reads::replaced(*session_, reads_->found);
  if (!whole) return std::unexpected(EngineError::failed("Nothing is bounced: " + whole.error()));
  // The part written so far goes before another takes its name.
  encoder_.reset();
  part_.reset();
  // The same arguments start the whole job anew, so a normalized bounce measures its peak again
  // with the mended audio.
  auto again = make(std::make_shared<const davud_model::session::Session>(std::move(*whole)), path_, start_, end_,
                    format_, source_, normalize_, fold_down_);
  if (!again) return std::unexpected(std::move(again.error()));
  // The count has to be carried into the new job, or the limit above would never be reached.
  again->read_again_ = read_again_ + 1;
  *this = std::move(*again);
  return {};
}

Bounce::Bounce(Bounce&&) noexcept = default;
Bounce& Bounce::operator=(Bounce&&) noexcept = default;
Bounce::~Bounce() = default;

// Prepares a job up to its first block: checks the length and the permissions, opens the part file
// beside the target, and sets up the encoder, render and meter. No audio is written here; step()
// does that, and finish() puts the file in place.
std::expected<Bounce, EngineError> Bounce::make(Snapshot session, const std::filesystem::path& target,
                                                std::int64_t start, std::int64_t end, const BounceFormat& format,
                                                BounceSource source, bool normalize, bool fold_down) {
  // Running out of memory here (the session's copy, the render's engine and
  // its instances) fails the export instead of the program.
  const Snapshot named = session;
  // A render takes memory faster than playing does: the plug-ins' share of
  // what is left is made fresh before it starts, so that one that would run
  // the memory out is bypassed before it does.
  if (auto* guardian = davud_plugin_guard::process_guardian()) guardian->look_at_memory();
  // The lambda lets the work return early from inside the try, while the caught failures fall
  // through to one answer below. `named` keeps the session for that answer, since `session` itself
  // is moved into the job.
  try {
    return [&]() -> std::expected<Bounce, EngineError> {
      const Session& s = *session;
      // An end before the start counts as length 0, and the saturating difference can't overflow
      // at extreme positions.
      const std::int64_t length = std::max<std::int64_t>(davud_time::sat_sub(end, start), 0);
      if (length > limit_samples(s)) return std::unexpected(cmd::bad("file.bounce_mix", "bounces are limited to 4 hours"));

      Layout layout = layout_of(s, source);
      std::optional<ChannelFormat> fold_from;
      // The layout before folding is kept for fill(); the encoder and the meter are then set up
      // for two channels.
      if (fold_down && layout.channels >= 3) {
        fold_from = layout.format;
        layout.channels = 2;
        layout.format = ChannelFormat::stereo();
      }

      const std::string part_name = part_name_of(target);
      // Both names need permission, as the part file is written beside the target before it takes
      // the target's name. Asking here means a refusal comes before any file is opened.
      if (auto ok = may_write(target); !ok) return std::unexpected(ok.error());
      if (auto ok = may_write(target.parent_path() / part_name); !ok) return std::unexpected(ok.error());
      auto folder = folder_of(target, davud_anchored::Missing::Refuse);
      if (!folder) return std::unexpected(std::move(folder.error()));

      const auto audio_error = [&](const davud_audio_io::AudioError& error) {
        return EngineError::io(target.string() + ": " + error.display());
      };
      davud_anchored::WriteNote noted({&*folder});
      // Noted before the part's descriptors are opened, so that finish() can ask whether a
      // plug-in's call took one of them at any time since.
      const std::uint64_t takings_before = davud_plugin_guard::takings_in_calls();
      auto guard = folder->part(part_name, leaf_of(target));
      if (!guard) return std::unexpected(folder_error(std::move(guard.error())));
      // The encoder gets a descriptor of its own to close, while the part keeps the first one for
      // reading the size at the end. The close-on-exec flag keeps the copy out of programs started
      // meanwhile.
      const int copy = ::fcntl(guard->fd(), F_DUPFD_CLOEXEC, 0);
      if (copy < 0) {
        return std::unexpected(audio_error(davud_audio_io::AudioError::io_error({errno, std::generic_category()})));
      }
      auto sink = davud_audio_io::Out::adopt_file(copy);
      if (!sink) return std::unexpected(audio_error(davud_audio_io::AudioError::io_error(sink.error())));

      const std::uint32_t rate = s.sample_rate.hz;
      // Both branches below assign the encoder, so this first value is never reported.
      std::expected<davud_audio_io::FileEncoder, davud_audio_io::AudioError> encoder =
          std::unexpected(davud_audio_io::AudioError::encode("no format"));
      if (const auto* mp3 = std::get_if<BounceFormat::Mp3>(&format.kind)) {
        encoder = davud_audio_io::FileEncoder::mp3(std::move(*sink), layout.channels, rate, mp3->bit_rate, mp3->sample_rate);
      } else {
        auto options = std::get<BounceFormat::Pcm>(format.kind).options;
        // When the options bring no broadcast data, the file is given its place on the timeline:
        // the start plus the session's timecode start, held at 0 or above because the field is
        // unsigned.
        if (!options.bwf) {
          davud_audio_io::BwfInfo bwf;
          bwf.time_reference = static_cast<std::uint64_t>(std::max<std::int64_t>(davud_time::sat_add(start, s.timecode_start), 0));
          options.bwf = std::move(bwf);
        }
        encoder = davud_audio_io::FileEncoder::create(std::move(*sink), options, layout.channels, rate,
                                                      layout.format.channel_mask());
      }
      if (!encoder) return std::unexpected(audio_error(encoder.error()));
      // Asked for the whole length before rendering, so a lack of room is reported now and not
      // after a long render.
      if (auto room = encoder->check_room(static_cast<std::uint64_t>(length)); !room) {
        return std::unexpected(audio_error(room.error()));
      }

      davud_mix::offline::RangeRender render(s, source.bus, start, end, kBounceBlock);
      render.prime(s);
      Bounce job(std::move(session), source, std::move(render));
      job.begin_render();
      job.format_ = format;
      job.fold_down_ = fold_down;
      job.path_ = target;
      job.encoder_.emplace(std::move(*encoder));
      job.part_.emplace(std::move(*guard));
      // These two numbers are only noted, not owned: the encoder closes one and the part holds the
      // other. They serve the later questions about descriptors that were taken.
      job.written_fd_ = copy;
      job.part_fd_ = job.part_->fd();
      job.takings_before_ = takings_before;
      job.noted_ = std::move(noted);
      job.meter_.emplace(davud_dsp::meter::LoudnessMeter(static_cast<float>(rate), layout.channels));
      job.start_ = start;
      job.end_ = end;
      job.length_ = static_cast<std::uint64_t>(length);
      job.fold_from_ = fold_from;
      job.channel_count_ = layout.channels;
      job.normalize_ = normalize;
      // A normalized bounce renders its range twice, first to find the peak and then to write with
      // the gain; this marks the first pass.
      job.measuring_ = normalize;
      job.channels_.reserve(layout.channels);
      job.views_.reserve(layout.channels);
      return job;
    }();
  } catch (const std::bad_alloc&) {
  } catch (const std::exception& failure) {
    // An exception with another cause goes on to the caller. The two kinds handled here end in the
    // out-of-memory answer.
    if (!no_room_for_a_thread(failure)) throw;
  }
  if (!named) return std::unexpected(EngineError::failed("The export stopped: memory ran out. Nothing was written."));
  return std::unexpected(EngineError::failed(out_of_memory_note(*named, nullptr)));
}

EngineError Bounce::write_error(const std::string& text) const {
  const int fds[] = {written_fd_, part_fd_};
  return EngineError::io(path_.string() + ": " + text + taken_file_note(fds, takings_before_));
}

// Does one block of work. An empty optional means that there is more to do, a Bounced that the
// file is in place, an error that the job has failed. When the render has no more blocks, the
// measuring pass turns into the writing pass, and the writing pass into finish().
std::expected<std::optional<Bounced>, EngineError> Bounce::step() {
  // A plug-in that makes the memory grow can run it out while it renders:
  // the export fails, naming it, and the program goes on.
  try {
    return [&]() -> std::expected<std::optional<Bounced>, EngineError> {
      const auto ready = render_.next_block(*session_);
      // What was just rendered read audio found damaged: none of it is written.
      if (!reads_->found.empty()) {
        // On success this whole object has been replaced, so nothing taken from it before may be
        // used; the next step renders the new job's first block.
        if (auto again = start_again(); !again) return std::unexpected(std::move(again.error()));
        return std::nullopt;
      }
      if (ready) {
        // A block of no frames isn't the end of the range, only an absent one is, so the next step
        // asks again.
        if (ready->frames == 0) return std::nullopt;
        fill(channels_, ready->channels, ready->frames, fold_from_, gain_);
        done_ += ready->frames;
        for (const auto& channel : channels_) {
          const float p = davud_dsp::offline::channel_peak(channel);
          // A NaN fails this comparison and so never becomes the peak.
          if (p > peak_) peak_ = p;
        }
        // The first pass needs only the peak, so its blocks are neither metered nor written.
        if (measuring_) return std::nullopt;
        // Built anew for each block because fill() resizes the channels, which can move their
        // samples and leave old views dangling.
        views_.clear();
        for (const auto& channel : channels_) views_.emplace_back(channel);
        if (!encoder_ || !meter_) return std::unexpected(write_error("the export is already finished"));
        meter_->process(std::span<const std::span<const float>>(views_), ready->frames);
        if (auto written = encoder_->write(views_, ready->frames); !written) {
          return std::unexpected(write_error(written.error().display()));
        }
        return std::nullopt;
      }
      if (measuring_) {
        // The factor that brings the measured peak to kNormalizedPeak: were that 1.0, a peak of
        // 0.5 would give a gain of 2. Silence keeps a gain of 1, which avoids dividing by zero.
        gain_ = peak_ > 0.0F ? kNormalizedPeak / peak_ : 1.0F;
        // Peak and position start over, so the peak reported at the end is that of the samples
        // written, gain included.
        peak_ = 0.0F;
        done_ = 0;
        measuring_ = false;
        // The range is rendered again from its start. begin_render() has to follow, as the new
        // render carries no read hook yet.
        render_ = davud_mix::offline::RangeRender(*session_, source_.bus, start_, end_, kBounceBlock);
        begin_render();
        render_.prime(*session_);
        return std::nullopt;
      }
      auto finished = finish(*this);
      if (!finished) return std::unexpected(std::move(finished.error()));
      return *finished;
    }();
  } catch (const std::bad_alloc&) {
  } catch (const std::exception& failure) {
    if (!no_room_for_a_thread(failure)) throw;
  }
  // Unlike in make(), a render exists at this point, so its engine is passed along for the note.
  return std::unexpected(EngineError::failed(out_of_memory_note(*session_, &render_.engine())));
}

// Runs the job to its end on the calling thread. The job is taken by value, so its encoder and
// part file go with it when a step fails.
std::expected<Bounced, EngineError> Bounce::run(Bounce job) {
  for (;;) {
    auto stepped = job.step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (*stepped) return **stepped;
  }
}

std::expected<std::optional<Bounced>, EngineError> Bounce::step_up_to(Bounce& job, std::uint64_t up_to,
                                                                     Clock::time_point deadline) {
  for (;;) {
    // The pause applies only to the writing pass and only short of the full length. With a length
    // and an `up_to` of 1000, reaching 1000 doesn't stop the loop, so the last steps still run and
    // finish() gives the result.
    if (!job.measuring_ && job.done_ >= up_to && job.done_ < job.length_) return std::nullopt;
    auto stepped = job.step();
    if (!stepped || *stepped) return stepped;
    // Tested after the step, so a call that gets this far has moved the job on even when its
    // deadline had passed at the start.
    if (Clock::now() >= deadline) return std::nullopt;
  }
}

// Ends the encoding, checks the part file and gives it the target's name. The commit comes after
// every check, so an error found on the way returns before the target is replaced.
std::expected<Bounced, EngineError> Bounce::finish(Bounce& job) {
  if (!job.encoder_) return std::unexpected(job.write_error("the export is already finished"));
  davud_audio_io::FileEncoder encoder = std::move(*job.encoder_);
  // An optional that was moved from still holds a value; the reset is what makes a second call
  // stop at the test above.
  job.encoder_.reset();
  auto sink = std::move(encoder).finish();
  if (!sink) return std::unexpected(job.write_error(sink.error().display()));

  // Keeps the first error until the encoder's copy is closed and the part is out of the job, so
  // success and failure share that path.
  std::error_code pending;
  std::uint64_t bytes = 0;
  if (!job.part_) {
    pending = std::make_error_code(std::errc::bad_file_descriptor);
  } else if (auto flushed = sink->flush(); !flushed) {
    pending = flushed.error();
  } else if (auto size = size_of(job.part_->fd()); !size) {
    pending = size.error();
  } else {
    // Read after the flush, so it also counts bytes that the sink was still holding back.
    bytes = *size;
  }
  { auto closing = std::move(*sink); }  // closes the encoder's copy before the file is renamed
  std::optional<davud_anchored::Temporary> part = std::move(job.part_);
  job.part_.reset();
  if (pending) return std::unexpected(job.write_error(pending.message()));
  // Written through a descriptor a plug-in's call closed or replaced (by
  // /dev/null, say), the file may not hold the mix though every write went through.
  if (const int fds[] = {job.written_fd_, job.part_fd_}; davud_plugin_guard::taken_by(fds[0], job.takings_before_) != 0 ||
                                                         davud_plugin_guard::taken_by(fds[1], job.takings_before_) != 0) {
    // Worded through write_error(), which adds the note on descriptors taken since make().
    return std::unexpected(job.write_error("audio write failed"));
  }
  // Silence read where a cache lost pages is not the mix: the file is not kept.
  if (auto refused = damaged::refusal(*job.session_, "The bounce " + job.path_.filename().string())) {
    return std::unexpected(std::move(*refused));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(folder_error(std::move(committed.error())));

  Bounced result;
  result.bytes = bytes;
  result.peak_db = bounce_db(job.peak_);
  if (job.meter_) {
    const auto& meter = job.meter_->meter();
    result.lufs = meter.integrated_lufs();
    result.true_peak_db = bounce_db(meter.true_peak);
  }
  const auto troubles = davud_mix::slot_troubles(job.render_.engine());
  result.notes = set_aside_notes(*job.session_, "the export");
  for (auto& note : bounce_notes(*job.session_, troubles)) result.notes.push_back(std::move(note));
  return result;
}

float Bounce::progress(const Bounce& job) noexcept {
  // Lengths of 0 and 1 divide by 1. A normalized job shares its range between two passes: with
  // half the frames done it gives 0.25 while measuring and 0.75 while writing.
  const double whole = job.length_ >= 2 ? static_cast<double>(job.length_) : 1.0;
  const float f = static_cast<float>(std::min(static_cast<double>(job.done_) / whole, 1.0));
  if (!job.normalize_) return f;
  return job.measuring_ ? f / 2.0F : 0.5F + f / 2.0F;
}

}  // namespace davud_engine::io
