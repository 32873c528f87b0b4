/*
 * Carries one stem separation from a clip's audio to WAV files and passes messages back to whoever
 * follows it. run_job cuts and resamples the clip, hands it to the separate function, brings each
 * wanted stem back to the original rate and writes it, sending Progress on the way and Done or
 * Failed as it returns. UpdateChannel is the mutex-guarded queue between the two sides; once its
 * receiver is gone, updates are dropped but the job itself runs on. Stems written before a failure
 * or a cancel stay on disk.
 */
#include "davud/ui/plugins/stems_job.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/audio-io/encode.h"
#include "davud/engine/io/target_folder.h"
#include "davud/dsp/offline/resample.h"

namespace davud_ui::stems_ui {

namespace {

namespace fs = std::filesystem;
namespace worker = davud_stems::worker;

// One output: its name and its two channels at 44.1 kHz.
struct Output {
  std::string name;
  worker::Stereo audio;
};

// Clamps the range to the channel: with 1000 samples, offset 900 and length 500 give 100 samples,
// and offset 1200 gives none. Clamping begin first keeps the subtraction from wrapping below zero.
std::vector<float> cut(davud_audio_io::ChannelView channel, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t begin = std::min<std::uint64_t>(offset, channel.size());
  std::vector<float> out(static_cast<std::size_t>(std::min<std::uint64_t>(length, channel.size() - begin)));
  (void)channel.read(begin, out);
  return out;
}

// Both channels at the new rate; anything but two channels back means the resampling failed.
std::vector<std::vector<float>> stereo_resampled(std::vector<float> left, std::vector<float> right, std::uint32_t from,
                                                 std::uint32_t to) {
  const std::vector<std::vector<float>> pair{std::move(left), std::move(right)};
  return davud_dsp::offline::resample(pair, from, to);
}

// The outputs in the order Vocals, Drums (or its pieces), Bass, Other.
std::vector<Output> outputs_of(worker::Separated& separated, const std::array<bool, 4>& wanted, bool pieces) {
  // Matched to separated.pieces by position, so this order has to follow the one the separation
  // returns.
  static constexpr std::array<std::string_view, 4> kPieceNames{"Kick", "Snare", "Cymbals", "Toms & Room"};
  struct Entry {
    std::string_view name;
    std::size_t model_index;
  };
  // model_index addresses both wanted and separated.stems, whose order is Drums, Bass, Other,
  // Vocals. With wanted {true, false, false, true} the result is Vocals, then Drums.
  static constexpr std::array<Entry, 4> kOrder{{{"Vocals", 3}, {"Drums", 0}, {"Bass", 1}, {"Other", 2}}};
  std::vector<Output> out;
  for (const auto& entry : kOrder) {
    if (!wanted[entry.model_index]) continue;
    if (entry.model_index == 0 && pieces) {
      // Bounded by both sizes, so fewer pieces than names yields fewer outputs rather than a
      // failure.
      for (std::size_t i = 0; i < kPieceNames.size() && i < separated.pieces.size(); ++i) {
        out.push_back({std::string(kPieceNames[i]), std::move(separated.pieces[i])});
      }
      continue;
    }
    if (entry.model_index < separated.stems.size()) {
      out.push_back({std::string(entry.name), std::move(separated.stems[entry.model_index])});
    }
  }
  return out;
}

// Writes a stem under a name that nothing else took meanwhile: through a
// temporary inside the opened folder, never replacing a file.
std::expected<void, std::string> write_bytes(const davud_anchored::Folder& folder, const fs::path& path,
                                             const std::vector<std::uint8_t>& bytes) {
  // The bytes go in full to the temporary before it gets its final name, so a failed write leaves
  // no half-written stem under that name. The earlier search for a free name is only a choice;
  // commit_new decides.
  auto temporary = folder.temporary(path.filename().string());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto error = davud_anchored::write_all(temporary->fd(), text)) {
    return std::unexpected(fmt::format("{}: {}", path.string(), error.message()));
  }
  return temporary->commit_new();
}

// The stems' folder, "Audio Files/Stems" inside `project`: both the
// program's own, made with the user's permissions and, where the folder
// holding each is a place users share, used only when they are the user's.
std::expected<davud_anchored::Folder, std::string> stems_folder(const fs::path& stems) {
  const fs::path audio = stems.parent_path();
  // The audio folder is opened first and Stems is then made from that opened folder, not from the
  // full path again.
  auto audio_folder = davud_engine::io::own_folder(audio.parent_path(), audio.filename().string());
  if (!audio_folder) return std::unexpected(audio_folder.error().display());
  auto made = audio_folder->sub(stems.filename().string(), davud_anchored::Missing::Make,
                                davud_anchored::Owner::UserWhereShared);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::move(*made);
}

}  // namespace

void UpdateChannel::send(Update update) {
  const std::lock_guard lock(mutex_);
  // With nobody left to read, queued updates would only pile up until the job ends.
  if (receiver_gone_) return;
  queue_.push_back(std::move(update));
}

// Never waits for an update: an empty queue gives nullopt at once. Updates come out in the order
// they were sent.
std::optional<Update> UpdateChannel::try_receive() {
  const std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Update front = std::move(queue_.front());
  queue_.pop_front();
  return front;
}

void UpdateChannel::close_receiver() {
  const std::lock_guard lock(mutex_);
  // The flag is set and the queue emptied under one lock, so no send can slip an update in
  // between.
  receiver_gone_ = true;
  queue_.clear();
}

UpdateReceiver::~UpdateReceiver() {
  // Closing is tied to the receiver's lifetime, so destroying whatever holds it is enough to
  // silence the job.
  if (channel_) channel_->close_receiver();
}

// Tries the plain name, then numbers 1 up to and including kMaxStemNumber. A dangling link counts
// as taken, since the entry itself is examined and not its target.
std::optional<std::filesystem::path> stem_file_path(const std::filesystem::path& folder, std::string_view base) {
  const auto taken = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
  };
  for (std::uint32_t n = 0; n <= kMaxStemNumber; ++n) {
    std::filesystem::path candidate = unique(folder, base, n);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

std::filesystem::path unique(const std::filesystem::path& folder, std::string_view base, std::uint32_t n) {
  if (n == 0) return folder / fmt::format("{}.wav", base);
  return folder / fmt::format("{} {}.wav", base, n);
}

// Takes the text after the last '(', so "Take (live) (Bass) 1.wav" gives "Bass": earlier brackets
// and the number added for a free name don't matter. A tag that is empty or only white space gives
// nullopt.
std::optional<std::string> stem_tag(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  const auto open = stem.rfind('(');
  if (open == std::string::npos) return std::nullopt;
  // An unclosed tag runs to the end of the name.
  const auto close = stem.find(')', open + 1);
  std::string tag = stem.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  const auto first = tag.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return std::nullopt;
  tag = tag.substr(first, tag.find_last_not_of(" \t\r\n\f\v") - first + 1);
  return tag;
}

// Blocks until the work is over, so it belongs on a thread of its own. The cancel flag is handed
// to the separation and looked at again before each stem is written.
void run_job(Work work, UpdateChannel& updates, const std::atomic<bool>& cancel, const Separate& separate) {
  namespace worker = davud_stems::worker;
  const auto progress = [&](float fraction, std::string stage) { updates.send(Progress{fraction, std::move(stage)}); };
  const auto fail = [&](std::string text) { updates.send(Failed{std::move(text)}); };

  progress(0.0F, "Preparing the audio");
  if (!work.audio || work.audio->channel_count() == 0) return fail("the clip has no audio");
  const davud_model::source::SourceAudio& audio = *work.audio;
  // A mono clip has its one channel used for both sides; channels beyond the second are not read.
  auto resampled = stereo_resampled(cut(audio.view(0), work.offset, work.length),
                                    cut(audio.view(audio.channel_count() > 1 ? 1 : 0), work.offset, work.length),
                                    work.rate, worker::kSampleRate);
  // Lets go of the clip's audio before the long separation. The reference audio must not be used
  // after this line.
  work.audio.reset();
  if (resampled.size() != 2) return fail("resampling failed");

  progress(0.02F, "Loading the separation model");
  // Index 0 is Drums, so pieces are asked for only when the drums themselves are wanted.
  const bool pieces = work.drum_pieces && work.wanted[0];
  const worker::Request request{work.program, work.runtime, work.model, pieces};
  const worker::Stereo mix{std::move(resampled[0]), std::move(resampled[1])};
  resampled.clear();
  const worker::ProgressFn on_stage = [&](float fraction, worker::Stage stage) {
    switch (stage) {
      case worker::Stage::Load: progress(0.02F, "Loading the separation model"); break;
      // Maps the separation's own 0 to 1 onto 0.04 to 0.90: a fraction of 0.5 shows as 0.47. The
      // end stays below the 0.92 of the next stage, so the bar doesn't run backwards.
      case worker::Stage::Separate: progress(0.04F + 0.86F * fraction, "Separating the stems"); break;
      case worker::Stage::Drums: progress(0.92F, "Splitting the drums into pieces"); break;
      case worker::Stage::Write: progress(0.94F, "Collecting the stems"); break;
    }
  };
  auto separated = separate(request, mix, cancel, on_stage);
  if (!separated) return fail(separated.error());
  // Apart from the drum pieces, the request doesn't say which stems are wanted, so the choice is
  // applied here. The audio is moved out, leaving separated unfit for further use.
  auto outputs = outputs_of(*separated, work.wanted, pieces);

  progress(0.95F, "Writing the stems");
  // Opened once and kept for the whole loop, so each stem is written through the same folder
  // handle.
  auto folder = stems_folder(work.folder);
  if (!folder) return fail(folder.error());

  std::vector<std::filesystem::path> written;
  for (auto& output : outputs) {
    if (cancel.load()) return fail("cancelled");
    // Stems come back at the worker's rate and are saved at the rate the clip's audio came in.
    auto back = stereo_resampled(std::move(output.audio.left), std::move(output.audio.right),
                                         worker::kSampleRate, work.rate);
    if (back.size() != 2) return fail("resampling failed");
    davud_audio_io::AudioBuffer buffer{std::move(back), work.rate};
    davud_audio_io::EncodeOptions options;
    options.bit_depth = davud_audio_io::BitDepth::Int24;
    options.format = davud_audio_io::FileFormat::Wav;
    options.dither = false;
    const auto bytes = davud_audio_io::encode(buffer, options);
    if (!bytes) return fail(bytes.error().display());
    // For a clip "Lead" this gives "Lead (Bass)"; stem_tag later reads the bracketed part back
    // from the file name.
    const std::string base = fmt::format("{} ({})", work.name, output.name);
    // With every numbered name taken the job stops rather than write over a file, and says so as a refused
    // write of the plain name would: that file's path and the system's reason.
    const auto path = stem_file_path(work.folder, base);
    if (!path) {
      return fail(fmt::format("{}: {}", unique(work.folder, base, 0).string(),
                              std::error_code(EEXIST, std::generic_category()).message()));
    }
    if (auto done = write_bytes(*folder, *path, *bytes); !done) return fail(done.error());
    written.push_back(*path);
  }
  updates.send(Done{std::move(written)});
}

}  // namespace davud_ui::stems_ui
