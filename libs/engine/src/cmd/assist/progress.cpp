/*
 * Lets one thread run a long assist job while others watch or cancel it, and adds two helpers for
 * choosing tracks and folding names. The job calls begin with its step count, start before each
 * step and finish at the end; doing and fraction read that state. The step text sits behind a
 * mutex and the counters are relaxed atomics, so a reader may pair a text with a count from
 * another moment.
 */
#include "davud/engine/cmd/assist/progress.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

// The text is set even when the job is already cancelled. False tells the caller to stop before
// the step; nothing here interrupts work under way.
bool Progress::start(std::string_view text) {
  {
    const std::lock_guard lock(step_mutex);
    step.assign(text);
  }
  return !cancelled.load(std::memory_order_relaxed);
}

std::string Progress::doing() {
  const std::lock_guard lock(step_mutex);
  return step;
}

float Progress::fraction() const noexcept {
  const std::uint32_t planned = total.load(std::memory_order_relaxed);
  if (planned == 0) return 0.0F;
  const double ratio = static_cast<double>(done.load(std::memory_order_relaxed)) / planned;
  // The counters are loaded separately and may not belong together, so the ratio is capped at 1.
  return static_cast<float>(std::min(ratio, 1.0));
}

void Progress::begin(std::uint64_t planned) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  done.store(0, std::memory_order_relaxed);
  // Capped before the narrowing cast, where a plan of 2^32 steps would wrap to 0.
  total.store(static_cast<std::uint32_t>(std::min(planned, kMax)), std::memory_order_relaxed);
}

void Progress::finish() noexcept {
  // At least 1, because fraction() answers 0 for an empty plan: begin(0) then finish() reads 1/1.
  // Setting `done` to the full count also covers steps skipped without an advance.
  const std::uint32_t full = std::max<std::uint32_t>(total.load(std::memory_order_relaxed), 1);
  total.store(full, std::memory_order_relaxed);
  done.store(full, std::memory_order_relaxed);
}

std::vector<davud_model::TrackId> default_tracks(const davud_model::session::Session& session) {
  using davud_model::track::TrackKind;
  std::vector<davud_model::TrackId> out;
  for (const auto& track : session.tracks) {
    const bool kind = track.kind == TrackKind::Audio || track.kind == TrackKind::Midi ||
                      track.kind == TrackKind::Instrument;
    if (kind && !track.inactive && !track.mixer.mute) out.push_back(track.id);
  }
  return out;
}

namespace {

// The folded form of one Latin-1 code point, or 0 when it is kept.
char fold_latin1(std::uint32_t c) {
  switch (c) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4:
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: return 'a';
    case 0xC7: case 0xE7: return 'c';
    case 0xC8: case 0xC9: case 0xCA: case 0xCB:
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: return 'e';
    case 0xCC: case 0xCD: case 0xCE: case 0xCF:
    case 0xEC: case 0xED: case 0xEE: case 0xEF: return 'i';
    case 0xD1: case 0xF1: return 'n';
    case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6:
    case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: return 'o';
    case 0xD9: case 0xDA: case 0xDB: case 0xDC:
    case 0xF9: case 0xFA: case 0xFB: case 0xFC: return 'u';
    default: return 0;
  }
}

}  // namespace

// For example "VIOLÃO" holds C3 83, which gives 0xC0 + 3 = 0xC3 and so 'a': "violao". Bytes
// without a folded form are copied unchanged, so the result is never longer than the text.
std::string fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 'A' && byte <= 'Z') {
      out.push_back(static_cast<char>(byte - 'A' + 'a'));
      continue;
    }
    // Latin-1 letters arrive as two UTF-8 bytes, C3 followed by 80..BF.
    if (byte == 0xC3 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        if (const char folded = fold_latin1(0xC0U + (next - 0x80U)); folded != 0) {
          out.push_back(folded);
          // Steps over the second byte, which would otherwise be copied as a stray after the
          // folded letter.
          ++i;
          continue;
        }
      }
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

}  // namespace davud_engine::cmd::assist
