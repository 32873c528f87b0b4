/*
 * Adapts a VST3 instance to the host's plug-in interface. Setters and note calls only fill queues,
 * which process hands to the instance block by block, so their changes take effect with the next
 * audio. Plain parameter values live in values_, and ids_, mappings_ and slots_ run parallel to
 * info_.params by index. slots_ also carries the latest normalized values to the state reader.
 * prepare must succeed before process does anything.
 */
#include "davud/vst3_host/plugin.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

#include <spdlog/spdlog.h>

namespace davud_vst3_host::plugin {

using ffi::process::NoteEvent;
using davud_dsp::Unit;

namespace {

constexpr std::string_view kTarget = "davud_vst3_host::plugin";

// Takes decimal text that is a number from end to end: "+7" gives 7, while "7a", an empty text or
// a value beyond 32 bits gives 0xFFFFFFFF. The plus sign is removed by hand because from_chars
// does not accept one.
std::uint32_t parse_param_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0xFFFFFFFFu;
  return value;
}

// The tolerance grows with the target but never falls below 1e-6: for 20000 it is 0.02. Infinite
// and NaN values never match.
bool near(double value, float target) {
  const float v = static_cast<float>(value);
  return std::isfinite(v) && std::fabs(v - target) <= std::max(std::fabs(target), 1.0f) * 1e-6f;
}

std::uint32_t clamp_offset(std::size_t offset) {
  return offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(offset);
}

}  // namespace

// Trusts the controller's own conversion only if its two ends agree with the range in info.
// Otherwise values run linearly between min and max, which keeps them in line with the range shown
// to the user. A choice with a max of 4 gets 4 steps.
Mapping choose_mapping(const davud_dsp::ParamInfo& info, std::optional<double> plain_at_0,
                       std::optional<double> plain_at_1) {
  if (info.unit == Unit::Toggle || info.unit == Unit::Choice) {
    return {Mapping::Kind::Stepped, std::max<double>(info.max, 1.0)};
  }
  if (plain_at_0 && plain_at_1 && near(*plain_at_0, info.min) &&
      near(*plain_at_1, info.max)) {
    return {Mapping::Kind::Controller, 1.0};
  }
  return {Mapping::Kind::Linear, 1.0};
}

Vst3Plugin::Vst3Plugin(ffi::instance::Instance instance, const davud_dsp::PluginInfo& info)
    : instance_(std::move(instance)), info_(info) {
  const std::size_t count = info_.params.size();
  for (const auto& param : info_.params) {
    const std::uint32_t id = parse_param_id(param.id);
    ids_.push_back(id);
    if (param.unit == Unit::Toggle || param.unit == Unit::Choice) {
      mappings_.push_back(choose_mapping(param, std::nullopt, std::nullopt));
    } else {
      mappings_.push_back(choose_mapping(param, instance_.to_plain(id, 0.0), instance_.to_plain(id, 1.0)));
    }
  }
  slots_ = std::make_shared<Slots>(count);
  // Marks each slot as having nothing to pass on. kEmptySlot must be a bit pattern that no value
  // from 0 to 1 has.
  for (auto& slot : *slots_) slot.store(kEmptySlot);
  for (std::size_t i = 0; i < count; ++i) {
    float value = info_.params[i].default_value;
    // Starts from the instance's current value where it has one, not from the default. This needs
    // ids_ and mappings_ to be filled already.
    if (const auto normalized = instance_.normalized_value(ids_[i])) {
      const auto plain = plain_from_normalized(i, std::clamp(*normalized, 0.0, 1.0));
      value = finalise(i, plain.value_or(info_.params[i].default_value));
    }
    values_.push_back(value);
  }
  // Each queue is later held to the room reserved here, so adding to it never has to allocate.
  pending_room_ = std::min(count, kQueueRoom);
  pending_.reserve(pending_room_);
  notes_.reserve(kQueueRoom);
  points_.reserve(kQueueRoom);
}

// Stepped values snap to a whole step: 0.6 of 4 steps is 2.4 and gives 2. Linear ones spread over
// the range: 0.75 of -12 to 12 gives 6. A value the controller cannot convert, or one that is not
// finite as a float, gives nothing.
std::optional<float> Vst3Plugin::plain_from_normalized(std::size_t index, double normalized) {
  if (index >= info_.params.size() || index >= ids_.size() || index >= mappings_.size()) return std::nullopt;
  const auto& param = info_.params[index];
  const Mapping& mapping = mappings_[index];
  double plain = 0.0;
  switch (mapping.kind) {
    case Mapping::Kind::Stepped: plain = std::round(normalized * mapping.steps); break;
    case Mapping::Kind::Controller: {
      const auto value = instance_.to_plain(ids_[index], normalized);
      if (!value) return std::nullopt;
      plain = *value;
      break;
    }
    case Mapping::Kind::Linear: plain = param.min + normalized * (static_cast<double>(param.max) - param.min); break;
  }
  const float out = static_cast<float>(plain);
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

// The inverse of plain_from_normalized. The result is not limited to 0 to 1, so callers clamp it.
// An empty range gives 0 instead of a division by zero.
std::optional<double> Vst3Plugin::normalized_of(std::size_t index, float plain) {
  if (index >= mappings_.size() || index >= ids_.size()) return std::nullopt;
  const auto& param = info_.params[index];
  const Mapping& mapping = mappings_[index];
  const auto linear = [&] {
    const double range = static_cast<double>(param.max) - param.min;
    return range <= 0.0 ? 0.0 : (plain - param.min) / range;
  };
  double normalized = 0.0;
  switch (mapping.kind) {
    case Mapping::Kind::Stepped: normalized = mapping.steps <= 0.0 ? 0.0 : plain / mapping.steps; break;
    // If the controller gives no answer, the linear position in the range stands in.
    case Mapping::Kind::Controller: normalized = instance_.to_normalized(ids_[index], plain).value_or(linear()); break;
    case Mapping::Kind::Linear: normalized = linear(); break;
  }
  if (!std::isfinite(normalized)) return std::nullopt;
  return normalized;
}

// Does not check the index, so callers must pass a valid one.
float Vst3Plugin::finalise(std::size_t index, float plain) const { return info_.params[index].clamp(plain); }

std::optional<std::size_t> Vst3Plugin::index_of(std::string_view id) const {
  const auto index = davud_dsp::find_param_index(info_.params, id);
  if (!index || *index >= ids_.size()) return std::nullopt;
  return index;
}

// Replaces the queue with the current value of each parameter, up to kQueueRoom of them, so that
// the next block brings the instance in line with values_.
void Vst3Plugin::rebuild_pending() {
  pending_.clear();
  for (std::size_t i = 0; i < std::min(values_.size(), kQueueRoom); ++i) {
    if (i >= mappings_.size()) break;
    const auto normalized = normalized_of(i, values_[i]);
    if (normalized) pending_.emplace_back(ids_[i], std::clamp(*normalized, 0.0, 1.0));
  }
}

void Vst3Plugin::prepare(float sample_rate, std::size_t max_block, std::size_t channels) {
  // A rate that is zero, negative or not finite becomes 48000.
  const double rate = std::isfinite(sample_rate) && sample_rate > 0.0f ? sample_rate : 48000.0;
  channels_ = std::clamp<std::size_t>(channels, 1, 64);
  const std::size_t block = std::clamp<std::size_t>(max_block, 1, 65536);
  // Stays 0 unless configuring succeeds, and process returns at once while it is 0.
  max_block_ = 0;
  auto layout = configured(rate, block);
  if (!layout) {
    spdlog::warn("[{}] {}: {}", kTarget, info_.id, layout.error().display());
    latency_ = 0;
  } else {
    // The buffers follow the bus layout the instance settled on, which may have other channel
    // counts than the host asked for. process bridges the difference when it copies.
    inputs_ = ffi::process::BusBuffers(layout->inputs, block);
    outputs_ = ffi::process::BusBuffers(layout->outputs, block);
    copy_input_ = !layout->inputs.empty() && layout->inputs[0] > 0;
    copy_output_ = !layout->outputs.empty() && layout->outputs[0] > 0;
    accepts_notes_ = layout->has_events;
    max_block_ = block;
    latency_ = instance_.latency();
    tail_ = instance_.tail();
    midi_map_ = instance_.midi_mapping();
  }
  rebuild_pending();
}

std::expected<ffi::instance::Layout, Vst3Error> Vst3Plugin::configured(double rate, std::size_t block) {
  // An exception must not leave the other maker's code for the mix: the
  // instance stays unstarted, and its processing says it threw, so that the
  // mix bypasses it and says so.
  start_threw_ = false;
  try {
    return instance_.configure(rate, block, channels_ == 1);
  } catch (const std::exception& failure) {
    start_threw_ = true;
    return std::unexpected(Vst3Error::processing(std::string("threw while starting: ") + failure.what()));
  } catch (...) {
    start_threw_ = true;
    return std::unexpected(Vst3Error::processing("threw while starting"));
  }
}

void Vst3Plugin::set_offline(bool offline) {
  instance_.set_process_mode(offline ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime);
}

void Vst3Plugin::process(davud_dsp::Channels channels, std::size_t frames) {
  // Returning here leaves the audio as it came in and keeps the queued events for a later call.
  if (!instance_.active() || max_block_ == 0) return;
  const std::size_t c = std::min(channels.size(), channels_);
  if (c == 0) return;
  std::size_t end = frames;
  // The shortest channel limits the call, so no copy below runs past a channel's end.
  for (std::size_t i = 0; i < c; ++i) end = std::min(end, channels[i].size());
  if (end == 0) return;
  if (instance_.host().take_latency_changed()) latency_ = instance_.latency();
  // Events placed beyond this call are pulled back to its last frame, or they would never come
  // due: with 480 frames, an offset of 500 becomes 479. Clamping keeps notes_ in order.
  const auto last = clamp_offset(end - 1);
  for (auto& note : notes_) note.offset = std::min(note.offset, last);
  for (auto& point : points_) point.position = std::min(point.position, last);

  for (std::size_t s = 0; s < end;) {
    // Splits the call to fit the prepared size: 1000 frames with a maximum of 256 run as 256, 256,
    // 256 and 232.
    const std::size_t n = std::min(max_block_, end - s);
    if (copy_input_) {
      auto bus = *inputs_.channels(0);
      for (std::size_t i = 0; i < bus.size(); ++i) {
        // If the bus has more channels than the host gave, the last host channel fills the rest,
        // so mono input reaches both sides of a stereo bus.
        const auto& source = channels[std::min(i, c - 1)];
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(s), n, bus[i].begin());
      }
    }
    // notes_ is sorted by offset, so the notes for this slice are a prefix of it. Offsets keep
    // counting from the start of the call, and s goes along in the block.
    std::size_t due = 0;
    while (due < notes_.size() && notes_[due].offset < s + n) ++due;
    const ffi::instance::ProcessBlock block{inputs_,
                                            outputs_,
                                            pending_,
                                            points_,
                                            std::span<const NoteEvent>(notes_.data(), due),
                                            n,
                                            frames_done_,
                                            transport_ ? &*transport_ : nullptr,
                                            static_cast<std::uint32_t>(s)};
    inputs_.arm_guards(n);
    outputs_.arm_guards(n);
    // Armed first: the guard reads only areas this call was given.
    davud_plugin_guard::audio_guards::Handing handing(n);
    inputs_.hand(handing);
    outputs_.hand(handing);
    const auto result = instance_.process(block);
    // Has to follow the process call directly, as it checks the guard areas armed for these n
    // frames.
    if (inputs_.wrote_past_end(n) || outputs_.wrote_past_end(n)) {
      wrote_past_ = true;
      handing.note_overrun();
    }
    // Parameter changes go out with the first slice only, and they and the notes handed over are
    // dropped even if the instance reported an error.
    pending_.clear();
    notes_.erase(notes_.begin(), notes_.begin() + static_cast<std::ptrdiff_t>(due));
    // Stops at the largest value instead of overflowing, which would be undefined for a signed
    // count.
    frames_done_ = frames_done_ > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(n)
                       ? std::numeric_limits<std::int64_t>::max()
                       : frames_done_ + static_cast<std::int64_t>(n);
    // After an error the host's channels are not written, so this slice passes through
    // unprocessed.
    if (!result) {
      if (spdlog::should_log(spdlog::level::debug)) {
        spdlog::debug("[{}] {}: {}", kTarget, info_.id, result.error().display());
      }
    } else if (copy_output_) {
      auto out = *outputs_.channels(0);
      // One host channel gets the average of the first two outputs: 0.8 and 0.4 give 0.6.
      if (c == 1 && out.size() >= 2) {
        for (std::size_t k = 0; k < n; ++k) channels[0][s + k] = (out[0][k] + out[1][k]) * 0.5f;
      } else {
        for (std::size_t j = 0; j < c; ++j) {
          // Host channels beyond the bus repeat its last channel.
          const auto& source = out[std::min(j, out.size() - 1)];
          std::copy_n(source.begin(), n, channels[j].begin() + static_cast<std::ptrdiff_t>(s));
        }
      }
    }
    s += n;
  }
  // Unlike the notes, the points go whole to each slice, so they can be emptied only after the
  // last one.
  points_.clear();
}

// Keeps the queue sorted, which process relies on. Notes with equal offsets stay in the order they
// arrived, and a full queue drops the new note.
void Vst3Plugin::insert_note(const NoteEvent& note) {
  if (notes_.size() >= kQueueRoom) return;
  const auto at = std::upper_bound(notes_.begin(), notes_.end(), note.offset,
                                   [](std::uint32_t offset, const NoteEvent& e) { return offset < e.offset; });
  notes_.insert(at, note);
}

void Vst3Plugin::note_on_channel(std::size_t offset, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
  if (note >= 128 || !accepts_notes_) return;
  const std::uint8_t ch = channel & 15;
  insert_note({NoteEvent::On, note, ch, clamp_offset(offset), std::min<std::uint8_t>(velocity, 127) / 127.0f});
  // Each pitch has one bit per channel, so the same key held on two channels gets two releases.
  // Channel 3 sets 0x0008.
  held_[note] |= static_cast<std::uint16_t>(1u << ch);
}

void Vst3Plugin::note_off_channel(std::size_t offset, std::uint8_t channel, std::uint8_t note) {
  if (note >= 128 || !accepts_notes_) return;
  const std::uint8_t ch = channel & 15;
  insert_note({NoteEvent::Off, note, ch, clamp_offset(offset), 0.0f});
  held_[note] &= static_cast<std::uint16_t>(~(1u << ch));
}

// Covers key pressure, which becomes a note event, and controllers, channel pressure and pitch
// bend, which become parameter points. Other messages, note on and note off included, are ignored
// here.
void Vst3Plugin::midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const std::uint8_t first = data1 & 0x7F;
  const std::uint8_t second = data2 & 0x7F;
  const std::uint8_t channel = status & 0x0F;
  std::size_t number = 0;
  double value = 0.0;
  switch (status & 0xF0) {
    case 0xA0:
      if (accepts_notes_) {
        insert_note({NoteEvent::Pressure, first, channel, clamp_offset(offset), second / 127.0f});
      }
      return;
    case 0xB0: number = first; value = second / 127.0; break;
    case 0xD0: number = 128; value = first / 127.0; break;
    // The two 7-bit halves form one 14-bit value, low half first: 0 and 64 give 8192 / 16383, just
    // above 0.5.
    case 0xE0: number = 129; value = (first + second * 128.0) / 16383.0; break;
    default: return;
  }
  // Each channel has 130 entries: 128 controllers, then channel pressure and pitch bend.
  // Controller 7 on channel 2 is entry 267. A message whose entry has no parameter is dropped.
  const std::size_t entry = channel * 130u + number;
  if (entry >= midi_map_.size() || !midi_map_[entry] || points_.size() >= kQueueRoom) return;
  points_.push_back({clamp_offset(offset), *midi_map_[entry], value});
}

// Queues a release at offset 0 for each key and channel still marked in held_, and clears the mark
// so that a second call adds nothing.
void Vst3Plugin::all_notes_off() {
  if (!accepts_notes_) return;
  for (std::uint8_t pitch = 0; pitch < 128; ++pitch) {
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
      if ((held_[pitch] & (1u << ch)) == 0) continue;
      insert_note({NoteEvent::Off, pitch, ch, 0, 0.0f});
      held_[pitch] &= static_cast<std::uint16_t>(~(1u << ch));
    }
  }
}

void Vst3Plugin::reset() {
  // Keep one release per sounding key so nothing hangs; everything else goes.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    // Copied first, because the list is packed in place and the slot at kept may be this one.
    const NoteEvent note = notes_[i];
    if (note.kind != NoteEvent::Off) continue;
    bool seen = false;
    for (std::size_t k = 0; k < kept; ++k) seen |= notes_[k].pitch == note.pitch && notes_[k].channel == note.channel;
    if (seen) continue;
    notes_[kept] = note;
    notes_[kept].offset = 0;
    ++kept;
  }
  notes_.resize(kept);
  points_.clear();
  // Runs after the queued note-ons are gone, so a key whose start was just dropped gets a release
  // and no new start.
  all_notes_off();
  held_.fill(0);
}

bool Vst3Plugin::set_param(std::string_view id, float value) {
  const auto index = index_of(id);
  if (!index) return false;
  const std::size_t i = *index;
  // NaN would pass through the range clamp unnoticed, so the default replaces it.
  if (std::isnan(value)) value = info_.params[i].default_value;
  values_[i] = finalise(i, value);
  const auto normalized = normalized_of(i, values_[i]);
  // The value is kept in values_ and counts as set even if no normalized form exists to send.
  if (!normalized) return true;
  const double clamped = std::clamp(*normalized, 0.0, 1.0);
  (*slots_)[i].store(std::bit_cast<std::uint64_t>(clamped));
  // A newer value overwrites the waiting one, so the instance gets one change per parameter
  // however often it is set between blocks.
  for (auto& entry : pending_) {
    if (entry.first == ids_[i]) {
      entry.second = clamped;
      return true;
    }
  }
  if (pending_.size() < pending_room_) pending_.emplace_back(ids_[i], clamped);
  return true;
}

// Answers from values_ without asking the instance, so it already shows a value that process has
// not sent yet.
std::optional<float> Vst3Plugin::param(std::string_view id) const {
  const auto index = davud_dsp::find_param_index(info_.params, id);
  if (!index || *index >= values_.size()) return std::nullopt;
  return values_[*index];
}

// The reader holds a copy of the ids, the shared slots and the editor link instead of this object.
// Before saving it hands over values that set_param left in the slots, so a change made while no
// audio runs is passed on too.
std::unique_ptr<davud_dsp::PluginStateReader> Vst3Plugin::state_reader() {
  return davud_dsp::make_state_reader([ids = ids_, slots = slots_, link = instance_.editor_link()]() {
    const std::size_t n = std::min(ids.size(), slots->size());
    for (std::size_t i = 0; i < n; ++i) {
      // Taking and clearing in one atomic step means a value stored at the same moment is either
      // handed over now or left for the next save.
      const std::uint64_t bits = (*slots)[i].exchange(kEmptySlot);
      if (bits != kEmptySlot) link->sync_param(ids[i], std::bit_cast<double>(bits));
    }
    return link->save_state();
  });
}

std::optional<davud_dsp::StateBytes> Vst3Plugin::save_state() { return state_reader()->save_state(); }

bool Vst3Plugin::load_state(std::span<const std::uint8_t> state) {
  // On refusal the cached values and the queues stay as they were.
  if (!instance_.load_state(state)) return false;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const auto normalized = instance_.normalized_value(ids_[i]);
    // A parameter the instance gives no value for keeps its earlier one.
    if (!normalized) continue;
    const auto plain = plain_from_normalized(i, std::clamp(*normalized, 0.0, 1.0));
    if (plain) values_[i] = finalise(i, *plain);
  }
  // Changes queued before the load would otherwise overwrite the restored values at the next block
  // or the next save.
  pending_.clear();
  for (auto& slot : *slots_) slot.store(kEmptySlot);
  return true;
}

std::expected<void, std::string> Vst3Plugin::open_editor() {
  const auto& link = instance_.editor_link();
  if (!link || !link->has_controller()) return std::unexpected(std::string("this plugin has no editor"));
  return link->open(info_.name);
}

void Vst3Plugin::close_editor() {
  const auto& link = instance_.editor_link();
  if (link && link->has_controller()) link->close();
}

// Gathers what the editor needs from this object. ids, mappings and units share the index order of
// info_.params, and index_of maps a parameter's text id to that index. info is a pointer to info_,
// not a copy.
std::unique_ptr<davud_dsp::PluginEditor> Vst3Plugin::editor() {
  auto link = instance_.editor();
  if (!link) return nullptr;
  ffi::editor::EditorParts parts;
  parts.link = std::move(link);
  parts.host = instance_.host_ref();
  parts.info = &info_;
  for (std::size_t i = 0; i < info_.params.size(); ++i) parts.index_of.emplace(info_.params[i].id, i);
  const auto raw = instance_.params();
  for (const std::uint32_t id : ids_) {
    std::string units;
    for (const auto& r : raw) {
      if (r.id == id) {
        units = r.units;
        break;
      }
    }
    // Pushes an empty text when no raw parameter has this id, which keeps units lined up with
    // ids_.
    parts.units.push_back(std::move(units));
  }
  parts.ids = ids_;
  parts.mappings = mappings_;
  return ffi::editor::make_plugin_editor(std::move(parts));
}

}  // namespace davud_vst3_host::plugin
