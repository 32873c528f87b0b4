/*
 * Does the work on the child's side and offers a self-test of the whole chain. The worker reads
 * the mix from the job folder, writes the stems and, if asked, the drum pieces there, and reports
 * over a Voice with "P" lines and a closing "D" or "E". After that it waits to be killed by the
 * runner, or ends itself when a write fails. The self-test sends a generated mix through run_in
 * and checks the stems against it.
 */
#include "davud/stems/worker/worker.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "davud/anchored/descriptor.h"
#include "davud/stems/drums.h"
#include "davud/stems/separator.h"

namespace davud_stems::worker {

namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A newline would split the report in two, and the runner would show only the first part: "a\nb"
// goes out as "a b".
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Steps 2 to 8 of the worker; the error text of the first failing step.
std::expected<void, std::string> separate_job(std::span<const std::string> args, Voice& voice) {
  const std::filesystem::path job = args[0];
  auto mix = read_stereo(job / "mix.raw");
  if (!mix) return std::unexpected(mix.error());
  voice.say("P 0 load");
  auto separator = Separator::create(args[1], args[2]);
  if (!separator) return std::unexpected(separator.error().text());
  auto stems = separator->separate(*mix, [&](float fraction) {
    // Line::read takes this apart again at single spaces, so the order matters: 0.25 goes out as
    // "P 0.2500 separate".
    voice.say("P " + fixed(fraction, 4) + " separate");
  });
  if (!stems) return std::unexpected(stems.error().text());
  if (args[3] == "1" && !stems->empty()) {
    voice.say("P 1 drums");
    const auto pieces = drums::split(stems->front(), kSampleRate);
    for (std::size_t i = 0; i < pieces.size(); ++i)
      if (auto written = write_stereo(job / piece_file(i), pieces[i]); !written)
        return std::unexpected(written.error().message());
  }
  voice.say("P 1 write");
  for (std::size_t i = 0; i < stems->size(); ++i)
    if (auto written = write_stereo(job / stem_file(i), (*stems)[i]); !written)
      return std::unexpected(written.error().message());
  return {};
}

}  // namespace

void Voice::say(std::string_view line) {
  const std::lock_guard lock(mutex_);
  std::string text(line);
  text += '\n';
  // A true result means the write failed: the reports no longer get through, so the process ends
  // here instead of working on.
  if (davud_anchored::write_all(fd_, text)) end_now();
}

void end_now() {
  ::kill(::getpid(), SIGKILL);
  // Only reached should the kill not have taken the process.
  ::_exit(3);
}

void wait_to_be_ended(Voice& voice) {
  // "H" has no case in Line::read; its use is the write itself, which fails once the read end is
  // closed, so a worker left behind ends after about 250 ms.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    voice.say("H");
  }
}

void work(std::span<const std::string> args, Voice& voice) {
  // Holds the answer for a wrong count of arguments until separate_job replaces it, so one "D" or
  // "E" is said in either case.
  std::expected<void, std::string> outcome = std::unexpected(std::string("wrong arguments"));
  if (args.size() == 4) outcome = separate_job(args, voice);
  if (outcome) {
    voice.say("D");
  } else {
    voice.say("E " + one_line(outcome.error()));
  }
}

void worker(std::span<const std::string> args) {
  // A closed pipe is seen as a failed write, which ends the worker its own way.
  ::signal(SIGPIPE, SIG_IGN);
  Voice voice;
  work(args, voice);
  wait_to_be_ended(voice);
}

Stereo test_mix() {
  constexpr std::size_t frames = 458'640;
  Stereo mix;
  mix.left.resize(frames);
  mix.right.resize(frames);
  // A fixed seed makes the noise the same on each run. It must not be 0, since the xorshift steps
  // below would then stay at 0.
  std::uint32_t state = 625'341'585U;
  for (std::size_t k = 0; k < frames; ++k) {
    const float t = static_cast<float>(k) / 44100.0F;
    const float bass = 0.22F * std::sin(345.5752F * t);
    const float chord = 0.07F * ((std::sin(1382.3008F * t) + std::sin(1741.6991F * t)) + std::sin(2070.938F * t));
    const float lead = 0.12F * std::sin(((440.0F + 12.0F * std::sin(31.415928F * t)) * 6.2831855F) * t);
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const float x = 2.0F * t;
    // x grows by 1 every half second, so the envelope jumps back to 1 twice a second; 0.1 s after
    // a hit x has grown by 0.2 and the envelope has sunk to exp(-6), about 0.0025.
    const float envelope = std::exp(-30.0F * (x - std::trunc(x)));
    const float noise = 0.25F * ((2.0F * static_cast<float>(state)) * 0x1p-32F - 1.0F);
    const float hit = envelope * noise;
    mix.left[k] = ((bass + chord) + 0.9F * lead) + hit;
    mix.right[k] = ((bass + 0.8F * chord) + lead) + 0.9F * hit;
  }
  return mix;
}

std::expected<std::string, std::string> judge(const Stereo& mix, const Separated& result, float seconds) {
  // Comes first because the sum below reads stems 0 to 3 by index.
  if (result.stems.size() != kStemCount || result.pieces.size() != kPieceCount)
    return std::unexpected(std::string("the engine returned the wrong number of stems"));
  const std::size_t frames = mix.left.size();
  std::vector<const Stereo*> all;
  for (const auto& s : result.stems) all.push_back(&s);
  for (const auto& p : result.pieces) all.push_back(&p);
  for (const Stereo* s : all) {
    for (const auto* channel : {&s->left, &s->right}) {
      if (channel->size() != frames) return std::unexpected(std::string("the engine returned a stem that is cut short or not a number"));
      for (const float v : *channel)
        if (!std::isfinite(v)) return std::unexpected(std::string("the engine returned a stem that is cut short or not a number"));
    }
  }
  double error = 0.0;
  double power = 0.0;
  const auto& st = result.stems;
  for (std::size_t c = 0; c < 2; ++c) {
    auto channel = [c](const Stereo& s) -> const std::vector<float>& { return c == 0 ? s.left : s.right; };
    const auto& m = channel(mix);
    for (std::size_t i = 0; i < frames; ++i) {
      const float sum = ((channel(st[0])[i] + channel(st[1])[i]) + channel(st[2])[i]) + channel(st[3])[i];
      const float d = m[i] - sum;
      error += static_cast<double>(d) * static_cast<double>(d);
      power += static_cast<double>(m[i]) * static_cast<double>(m[i]);
    }
  }
  // Relative error over both channels: if each sample of the sum is off by a tenth of the mix, off
  // is 0.1 and the report says 10.0%. The floor keeps a silent mix from dividing by zero.
  const double off = std::sqrt(error / std::max(power, 1e-12));
  if (off > 0.35) return std::unexpected("the stems do not add up to the mix (off by " + fixed(off * 100.0, 0) + "%)");
  const float length = static_cast<float>(frames) / 44100.0F;
  return "stems self-test: ok (" + fixed(length, 1) + " s of audio in " + fixed(seconds, 1) +
         " s, stems add up to the mix within " + fixed(off * 100.0, 1) + "%)";
}

std::expected<std::string, std::string> selftest(const std::filesystem::path& program,
                                                 const std::filesystem::path& runtime,
                                                 const std::filesystem::path& model) {
  const Stereo mix = test_mix();
  const auto started = std::chrono::steady_clock::now();
  const auto job = job_folder();
  if (!job) return std::unexpected("no temporary folder for the work: " + job.error().message());
  const std::atomic<bool> cancel{false};
  // Pieces are switched on because judge refuses a result without them.
  const Request request{program, runtime, model, true};
  auto result = run_in(*job, request, mix, cancel, [](float, Stage) {});
  std::error_code ignored;
  std::filesystem::remove_all(*job, ignored);
  if (!result) return std::unexpected(result.error());
  const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
  return judge(mix, *result, seconds);
}

}  // namespace davud_stems::worker
