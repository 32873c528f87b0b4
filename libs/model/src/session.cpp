/*
 * Creates sessions, hands out their ids from one counter, and walks the clips of all tracks as a
 * single sequence. alloc() always returns an id, even when the counter is used up, so code that
 * must not repeat one goes through try_alloc(). The bit depth setting is stored by name.
 */
#include "davud/model/session.h"

#include <array>
#include <limits>

#include "davud/time/saturating.h"
#include "json_support.h"

namespace davud_model::session {
namespace {

// The order has to match the values of the enumerators, because name() uses the value as an index
// into this table.
constexpr std::array<std::string_view, 3> kBitDepthNames = {"Int16", "Int24", "Float32"};
constexpr std::uint64_t kIdLimit = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::string_view name(BitDepthSetting depth) noexcept { return kBitDepthNames[static_cast<std::size_t>(depth)]; }

Session Session::create(std::string name, std::uint32_t sample_rate) {
  Session session;
  session.name = std::move(name);
  session.sample_rate = davud_time::SampleRate{sample_rate};
  // The roll lengths are counted in frames: 48000 Hz gives 96000.
  const std::int64_t two_seconds = davud_time::round_to_i64(static_cast<double>(sample_rate) * 2.0);
  session.edit.pre_roll = two_seconds;
  session.edit.post_roll = two_seconds;
  return session;
}

std::uint64_t Session::alloc() noexcept {
  const std::uint64_t id = next_id == 0 ? 1 : next_id;
  // At the limit the counter stays where it is, so it repeats the last id instead of wrapping
  // round to 0.
  next_id = id == kIdLimit ? id : id + 1;
  return id;
}

bool Session::ids_left() const noexcept {
  // Handing out one of the last two values would leave the counter at the
  // largest value, which a stored session is refused for (and from which it
  // repeats itself).
  const std::uint64_t id = next_id == 0 ? 1 : next_id;
  // The last id let through is kIdLimit - 2, which leaves the counter at kIdLimit - 1.
  return id < kIdLimit - 1;
}

std::optional<std::uint64_t> Session::try_alloc() noexcept {
  if (!ids_left()) return std::nullopt;
  return alloc();
}

std::optional<ClipId> Session::try_new_clip_id() noexcept {
  const auto id = try_alloc();
  if (!id) return std::nullopt;
  return ClipId{*id};
}

// The end is the track index just past the list, the same place where settle() stops when no clip
// is left. Without a list both begin and end stand at 0.
AllClips::iterator::iterator(const CowList<track::Track>* tracks, bool at_end) : tracks_(tracks) {
  if (tracks_ == nullptr || at_end) {
    track_ = tracks_ == nullptr ? 0 : tracks_->size();
    return;
  }
  settle();
}

const clip::Clip& AllClips::iterator::operator*() const {
  return (*tracks_)[track_].clipsets[clipset_].clips[clip_];
}

AllClips::iterator& AllClips::iterator::operator++() {
  ++clip_;
  settle();
  return *this;
}

// Moves on to the next position that holds a clip, and stays put if the present one does. Empty
// clipsets and tracks are passed over, and the inner indexes go back to 0 whenever an outer one
// moves. All clipsets of a track are visited, not just the active one.
void AllClips::iterator::settle() {
  while (track_ < tracks_->size()) {
    const track::Track& t = (*tracks_)[track_];
    while (clipset_ < t.clipsets.size()) {
      if (clip_ < t.clipsets[clipset_].clips.size()) return;
      ++clipset_;
      clip_ = 0;
    }
    ++track_;
    clipset_ = 0;
    clip_ = 0;
  }
}

}  // namespace davud_model::session

namespace davud_json {

using davud_model::session::BitDepthSetting;

void Codec<BitDepthSetting>::write(Writer& out, const BitDepthSetting& value) {
  write_unit_variant(out, davud_model::session::name(value));
}

Result<BitDepthSetting> Codec<BitDepthSetting>::read(Reader& in) {
  BitDepthSetting depth{};
  if (auto r = davud_model::detail::read_enum(in, davud_model::session::kBitDepthNames, depth); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return depth;
}

}  // namespace davud_json
