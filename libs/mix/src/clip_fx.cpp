/*
 * Looks up one clip's effect values in a session and applies them to audio in place.
 * clip_fx_params builds text keys in fixed-size Key buffers and returns the run of ordered entries
 * that share the clip's prefix, or nothing when the clip has none or is bypassed.
 * ClipFx::configure turns that run into up to two processors and a gain, and process then runs
 * equaliser, compressor and gain in that order. The sample rate and channel count must be set
 * before configure, which hands them to a processor only when making it.
 */
#include "davud/mix/clip_fx.h"

#include <algorithm>
#include <cmath>

#include "davud/dsp/registry.h"
#include "davud/model/session.h"
#include "davud/utf8/encode.h"

namespace davud_mix::clips {

namespace {

// The edit state's maps have no transparent comparator, and a std::string
// key longer than the small-string buffer would allocate, so the look-ups
// compare string views along the ordered sequence instead.
template <class It>
It first_not_below(It begin, It end, std::string_view key) noexcept {
  return std::lower_bound(begin, end, key, [](const auto& entry, std::string_view k) {
    // Map entries compare by key and set entries by themselves, so one search serves both the
    // values and the flags.
    if constexpr (requires { entry.first; }) {
      return std::string_view(entry.first) < k;
    } else {
      return std::string_view(entry) < k;
    }
  });
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.substr(0, prefix.size()) == prefix;
}

bool valid_utf8(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (b < 0x80) {
      extra = 0;
    } else if ((b & 0xE0) == 0xC0 && b >= 0xC2) {
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((b & 0xF8) == 0xF0 && b <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    // Rejects a sequence cut off by the end before the loop below reads past it: a lead byte of
    // 0xE2 at index 4 of 5 bytes gives 4 + 2 >= 5.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Sends a value unless the processor already holds exactly it.
void send_if_changed(davud_dsp::Plugin& plugin, std::string_view name, float value) {
  const std::optional<float> current = plugin.param(name);
  // An unknown current value or a NaN on either side always sends.
  if (!current || std::isnan(*current) || std::isnan(value) || *current != value) plugin.set_param(name, value);
}

// Makes a processor when wanted and absent, drops it when not wanted.
void keep_processor(std::unique_ptr<davud_dsp::Plugin>& slot, bool& started, bool wanted, std::string_view id,
                    float rate, std::size_t channels) {
  if (!wanted) {
    slot.reset();
    started = false;
    return;
  }
  if (slot) return;
  slot = davud_dsp::create(id);
  // A new processor has yet to be reset by start_once. If create returned null, the slot stays
  // empty and the next configure tries again.
  started = false;
  if (slot) slot->prepare(rate, 16384, std::max<std::size_t>(channels, 1));
}

// A processor that has run nothing yet, reset once it holds the clip's
// values, is as one prepared with them: it starts there.
void start_once(davud_dsp::Plugin* processor, bool& started) {
  if (processor == nullptr || started) return;
  processor->reset();
  started = true;
}

}  // namespace

std::optional<Key> Key::create(std::string_view text) noexcept {
  Key key;
  if (!key.write_str(text)) return std::nullopt;
  return key;
}

// The view points into this key's own bytes, so it must not outlive the key; invalid UTF-8 reads
// as empty.
std::string_view Key::as_str() const noexcept {
  if (length_ > kCapacity) return {};
  const std::string_view text(bytes_.data(), length_);
  return valid_utf8(text) ? text : std::string_view{};
}

bool Key::write_str(std::string_view text) noexcept {
  // Subtracting from the capacity avoids an overflowing sum. Text that does not fit is refused
  // whole, leaving the key unchanged.
  if (length_ > kCapacity || text.size() > kCapacity - length_) return false;
  std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += text.size();
  return true;
}

bool Key::write_char(char32_t c) noexcept { return write_str(davud_utf8::encode(c).view()); }

bool Key::write_u64(std::uint64_t value) noexcept {
  char digits[20];
  std::size_t n = 0;
  // Digits come out lowest first, so 507 is stored as 7, 0, 5 and then reversed; the body runs
  // once even for 0. Twenty digits hold the largest 64-bit value.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::reverse(digits, digits + n);
  return write_str(std::string_view(digits, n));
}

std::optional<ClipFxParams> clip_fx_params(const davud_model::session::Session& session,
                                           std::uint64_t clip_id) noexcept {
  const auto& values = session.edit.values;
  if (values.empty()) return std::nullopt;
  Key bypass;
  if (!bypass.write_str("clip_fx.bypass.") || !bypass.write_u64(clip_id)) return std::nullopt;
  const auto& flags = session.edit.flags;
  const auto flag = first_not_below(flags.begin(), flags.end(), bypass.as_str());
  if (flag != flags.end() && *flag == bypass.as_str()) return std::nullopt;
  Key prefix;
  // The closing dot keeps clip 1 from also matching the entries of clip 12.
  if (!prefix.write_str("clip_fx.") || !prefix.write_u64(clip_id) || !prefix.write_str(".")) return std::nullopt;
  const std::string_view p = prefix.as_str();
  const auto first = first_not_below(values.begin(), values.end(), p);
  if (first == values.end() || !starts_with(first->first, p)) return std::nullopt;
  auto last = first;
  while (last != values.end() && starts_with(last->first, p)) ++last;
  return ClipFxParams(first, last, p.size());
}

void ClipFx::configure(const ClipFxParams& params) {
  // Starts from 0 dB again, so a gain entry that has since been removed stops applying.
  gain_db = 0.0F;
  bool want_eq = false;
  bool want_comp = false;
  for (const auto [key, value] : params) {
    want_eq = want_eq || starts_with(key, "eq.");
    want_comp = want_comp || starts_with(key, "comp.");
  }
  keep_processor(eq, eq_started, want_eq, "eq_7band", sample_rate, channels);
  keep_processor(comp, comp_started, want_comp, "compressor", sample_rate, channels);
  for (const auto [key, value] : params) {
    if (key.size() < 3) continue;
    if (starts_with(key, "eq.")) {
      if (eq) send_if_changed(*eq, key.substr(3), value);
    } else if (starts_with(key, "comp.")) {
      if (comp) send_if_changed(*comp, key.substr(5), value);
    } else if (key == "gain") {
      // NaN is tested first because clamp would let it through.
      gain_db = std::isnan(value) ? 0.0F : std::clamp(value, -144.0F, 24.0F);
    }
  }
  // Must follow the sends above, so the reset happens with the values in place. Later calls leave
  // a running processor's state alone.
  start_once(eq.get(), eq_started);
  start_once(comp.get(), comp_started);
}

void ClipFx::process(std::span<const std::span<float>> buffers, std::size_t count, std::size_t frames) noexcept {
  const auto views = buffers.first(std::min(count, buffers.size()));
  if (eq) eq->process(views, frames);
  if (comp) comp->process(views, frames);
  if (std::fabs(gain_db) <= 1e-6F) return;
  // The bottom of the range is true silence rather than a tiny factor; -20 dB gives 0.1.
  const float g = gain_db <= -144.0F ? 0.0F : std::pow(10.0F, std::min(gain_db, 200.0F) / 20.0F);
  for (const auto& channel : views) {
    const std::size_t n = std::min(frames, channel.size());
    for (std::size_t j = 0; j < n; ++j) channel[j] *= g;
  }
}

void ClipFx::reset() noexcept {
  if (eq) eq->reset();
  if (comp) comp->reset();
}

}  // namespace davud_mix::clips
