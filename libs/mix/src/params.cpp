#include "davud/mix/params.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "davud/dsp/plugin.h"
#include "davud/mix/instances.h"
#include "davud/mix/strip.h"
#include "davud/model/insert.h"
#include "davud/model/track.h"

namespace davud_mix::strip {

namespace {

using davud_model::automation::AutoParam;
using davud_model::automation::AutomationMode;

constexpr std::size_t kNoLaneSlot = std::numeric_limits<std::size_t>::max();

// The plug-in slot number whose lanes drive this slot, or kNoLaneSlot.
std::size_t lane_slot_number(std::size_t slot_index) noexcept {
  if (slot_index == kInstrumentSlotIndex) return 254;
  if (slot_index <= 255) return slot_index;
  return kNoLaneSlot;
}

// Fills `lanes` with this slot's lanes, sorted by parameter name, one per name.
void collect_lanes(std::vector<std::size_t>& lanes, const davud_model::track::Track& track, std::size_t number) {
  lanes.clear();
  if (number == kNoLaneSlot || track.mixer.automation_mode == AutomationMode::Off) return;
  bool any_points = false;
  for (std::size_t i = 0; i < track.automation.size(); ++i) {
    const auto& lane = track.automation[i];
    if (lane.param.kind != AutoParam::Kind::Plugin || lane.param.index != number) continue;
    lanes.push_back(i);
    any_points = any_points || !lane.points.empty();
  }
  if (!any_points) {
    lanes.clear();
    return;
  }
  const auto name_of = [&](std::size_t i) -> const std::string& { return track.automation[i].param.param; };
  std::sort(lanes.begin(), lanes.end(), [&](std::size_t a, std::size_t b) {
    const int order = name_of(a).compare(name_of(b));
    return order != 0 ? order < 0 : a < b;
  });
  const auto last =
      std::unique(lanes.begin(), lanes.end(), [&](std::size_t a, std::size_t b) { return name_of(a) == name_of(b); });
  lanes.erase(last, lanes.end());
}

// The bytes of a name, eight at a time, read straight from the name (no
// copy through memory that the next read would wait for): the whole words,
// then the last eight bytes (overlapping the words when the length is not
// a multiple of eight), or for a short name two overlapping halves or its
// first, middle and last byte. With the length these tell every name apart.
template <class Step>
void words_of(const std::string& name, Step&& step) noexcept {
  const char* p = name.data();
  const std::size_t n = name.size();
  const auto read8 = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) step(read8(p + at));
    if (at < n) step(read8(p + n - 8));
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    step(first | (std::uint64_t{last} << 32));
  } else if (n > 0) {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    step(byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
  }
}

// A hash of the parameter names: a parameter replaced by another of a
// different name changes it even when the count stays the same. It runs
// for every slot in every block, so it takes a name a word at a time.
std::uint64_t names_fingerprint(const std::map<std::string, float>& params) noexcept {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix_in = [&](std::uint64_t word) {
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 29;
  };
  for (const auto& entry : params) {
    mix_in(entry.first.size());  // the length first separates "ab","c" from "a","bc"
    words_of(entry.first, mix_in);
  }
  return hash;
}

}  // namespace

void apply_params(PluginSlot& slot, const davud_model::mixer::Insert& insert, const davud_model::track::Track& track,
                  std::size_t slot_index, std::int64_t position) {
  if (!slot.instance || slot.settled) return;
  collect_lanes(slot.lanes, track, lane_slot_number(slot_index));
  // The cache is by position, so it is only valid for the same names; when
  // they change every parameter is sent again.
  const std::uint64_t print = names_fingerprint(insert.params);
  if (slot.values.size() != insert.params.size() || slot.names_print != print) {
    slot.values.assign(insert.params.size(), std::numeric_limits<float>::quiet_NaN());
    slot.names_print = print;
  }
  std::size_t next_lane = 0;
  std::size_t k = 0;
  bool sent = false;
  for (const auto& [name, stored] : insert.params) {
    float value = stored;
    while (next_lane < slot.lanes.size() && track.automation[slot.lanes[next_lane]].param.param < name) ++next_lane;
    if (next_lane < slot.lanes.size()) {
      const auto& lane = track.automation[slot.lanes[next_lane]];
      if (lane.param.param == name && !lane.points.empty()) value = lane.value_at(position, stored);
    }
    if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(slot.values[k])) {
      slot.instance->set_param(name, value);
      slot.values[k] = value;
      sent = true;
    }
    ++k;
  }
  slot.settled = slot.lanes.empty();
  // A new built-in glides to values it is given, from its defaults. It has
  // processed nothing yet, so resetting it now starts it at the session's
  // values as if it had been prepared with them; later changes glide.
  // Hosted instances start from their stored state (set up where they are
  // made) and their reset is not promised to be fit for this thread.
  if (!slot.started) {
    slot.started = true;
    if (sent && !instances::is_third_party(slot.id)) slot.instance->reset();
  }
}

void prime_params(davud_dsp::Plugin& plugin, std::string_view id, const davud_model::mixer::Insert& insert,
                  std::vector<float>& values, std::uint64_t& names_print) {
  values.clear();
  names_print = 0;
  if (instances::is_third_party(id)) return;
  // The same sends as a first `apply_params` without automation: from
  // "nothing sent yet" to the stored values, then the start.
  bool sent = false;
  for (const auto& [name, value] : insert.params) {
    const float unsent = std::numeric_limits<float>::quiet_NaN();
    if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(unsent)) {
      plugin.set_param(name, value);
      sent = true;
    }
    values.push_back(value);
  }
  names_print = names_fingerprint(insert.params);
  if (sent) plugin.reset();
}

}  // namespace davud_mix::strip
