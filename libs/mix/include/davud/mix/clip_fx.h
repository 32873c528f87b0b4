#pragma once
// A clip's optional effect chain (seven-band EQ, compressor, gain), kept as
// named values in the session's edit state under "clip_fx.<clip id>." and
// switched off by the flag "clip_fx.bypass.<clip id>". Key building and the
// look-ups allocate nothing, so the render path may use them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "davud/dsp/plugin.h"

namespace davud_model::session {
struct Session;
}

namespace davud_mix::clips {

// A text of at most 64 bytes held in place.
class Key {
 public:
  static constexpr std::size_t kCapacity = 64;

  // None when the text exceeds 64 bytes.
  static std::optional<Key> create(std::string_view text) noexcept;
  // The text; empty when the stored length is out of range or not UTF-8.
  std::string_view as_str() const noexcept;
  // Appends; false (nothing changed) when the total would exceed 64 bytes.
  bool write_str(std::string_view text) noexcept;
  bool write_char(char32_t c) noexcept;  // as UTF-8 of 1 to 4 bytes
  bool write_u64(std::uint64_t value) noexcept;  // in decimal

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t length_ = 0;
};

// The effect values of one clip: (parameter key without the prefix, value)
// in key order, borrowed from the session's edit state.
class ClipFxParams {
 public:
  using Inner = std::map<std::string, double>::const_iterator;

  class iterator {
   public:
    iterator(Inner at, Inner end, std::size_t prefix) noexcept : at_(at), end_(end), prefix_(prefix) {}
    std::pair<std::string_view, float> operator*() const noexcept {
      return {std::string_view(at_->first).substr(prefix_), static_cast<float>(at_->second)};
    }
    iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.at_ == b.at_; }

   private:
    Inner at_;
    Inner end_;
    std::size_t prefix_;
  };

  ClipFxParams(Inner begin, Inner end, std::size_t prefix) noexcept : begin_(begin), end_(end), prefix_(prefix) {}
  iterator begin() const noexcept { return {begin_, end_, prefix_}; }
  iterator end() const noexcept { return {end_, end_, prefix_}; }

 private:
  Inner begin_;
  Inner end_;
  std::size_t prefix_;
};

// The clip's effect values; none when it has none or its effects are bypassed.
std::optional<ClipFxParams> clip_fx_params(const davud_model::session::Session& session,
                                           std::uint64_t clip_id) noexcept;

struct ClipFx {
  std::unique_ptr<davud_dsp::Plugin> eq;    // "eq_7band"
  std::unique_ptr<davud_dsp::Plugin> comp;  // "compressor"
  std::size_t channels = 0;
  float gain_db = 0.0F;  // -144 to 24
  float sample_rate = 48000.0F;
  bool eq_started = false;    // `eq` has had the clip's values once
  bool comp_started = false;  // `comp` has had the clip's values once

  // Makes or drops the processors as their keys appear or vanish and sends
  // the changed values; a new processor starts at them instead of gliding
  // there from its defaults. Whoever puts a processor in clears its flag.
  void configure(const ClipFxParams& params);
  void process(std::span<const std::span<float>> buffers, std::size_t channels, std::size_t frames) noexcept;
  void reset() noexcept;
};

}  // namespace davud_mix::clips
