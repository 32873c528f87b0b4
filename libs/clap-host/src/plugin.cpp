/*
 * Adapts one CLAP instance to the host's own plug-in interface. Parameter, note and MIDI calls
 * queue events in pending_, ordered by time; process() cuts the host's buffer into pieces of at
 * most max_block_ frames, gives each piece its part of the queue and copies the output back.
 * prepare() has to succeed first, since it finds the ports, sizes the buffers and activates the
 * instance. param_ids_, values_ and info_.params share one index. Parameter values also go to a
 * ParamHandoff, from which a state reader feeds an inactive plug-in before it saves.
 */
#include "davud/clap_host/plugin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

namespace davud_clap_host::plugin {

namespace {

constexpr std::string_view kTarget = "davud_clap_host::plugin";

using ffi::events::Event;
using ffi::events::Midi;
using ffi::events::NoteExpression;
using ffi::events::NoteOff;
using ffi::events::NoteOn;
using ffi::events::ParamValue;

// Offsets too large for 32 bits become the largest time instead of wrapping round to an early one.
std::uint32_t event_time(std::size_t offset) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(offset, std::numeric_limits<std::uint32_t>::max()));
}

// The main port of a direction: the first flagged main with channels, else the first with channels.
std::optional<std::size_t> main_port(const std::vector<ffi::instance::PortInfo>& ports) {
  for (std::size_t i = 0; i < ports.size() && i < ffi::instance::kMaxPorts; ++i) {
    if (ports[i].main && ports[i].channels > 0) return i;
  }
  // Reached when no flagged port has channels: with a main port of 0 channels followed by a plain
  // port of 2, the result is index 1.
  for (std::size_t i = 0; i < ports.size() && i < ffi::instance::kMaxPorts; ++i) {
    if (ports[i].channels > 0) return i;
  }
  return std::nullopt;
}

// Ports without channels keep their place as 0, so an index from main_port() also fits the buffers
// built from these counts.
std::vector<std::uint32_t> counts(const std::vector<ffi::instance::PortInfo>& ports) {
  std::vector<std::uint32_t> out;
  out.reserve(ports.size());
  for (const auto& port : ports) out.push_back(port.channels);
  return out;
}

}  // namespace

// Reads an id in decimal, the form param_info() in the registry writes. "7" and "+7" give 7; an
// empty text, "-1", "7x" and "4294967296", which overflows 32 bits, give kNoParamId.
std::uint32_t param_id_of(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return kNoParamId;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return kNoParamId;
  return value;
}

// Fills param_ids_ and values_ in the order of info_.params, because the other methods find an
// index by id and use it on all three. A value the instance cannot tell is replaced by the
// parameter's default.
ClapPlugin::ClapPlugin(ffi::instance::Instance instance, const davud_dsp::PluginInfo& info)
    : instance_(std::move(instance)), info_(info) {
  param_ids_.reserve(info_.params.size());
  values_.reserve(info_.params.size());
  for (std::size_t i = 0; i < info_.params.size(); ++i) {
    param_ids_.push_back(param_id_of(info_.params[i].id));
    const auto value = instance_.param_value(param_ids_.back());
    values_.push_back(value ? settle(i, *value) : info_.params[i].default_value);
  }
  // Room is reserved here, and insert() stops at the same kEventRoom, so queueing an event later
  // does not allocate.
  pending_.reserve(ffi::events::kEventRoom);
  flushed_.reserve(ffi::events::kEventRoom);
  handoff_ = std::make_shared<ParamHandoff>(param_ids_);
}

// process() only counts failures and keeps the last error; the text is made and logged once, here.
ClapPlugin::~ClapPlugin() {
  if (!last_fault_) return;
  spdlog::debug("[{}] {}: {} process calls failed, the last: {}", kTarget, info_.id, failed_calls_,
                ffi::instance::describe(*last_fault_).display());
}

float ClapPlugin::settle(std::size_t index, double value) const {
  // The description's own rule: clamp, and whole numbers for toggles and choices.
  return info_.params[index].clamp(static_cast<float>(value));
}

// Rebuilds everything that depends on the block size and the ports, then activates. A rate that is
// not finite and positive becomes 48000, and 0 channels or a block of 0 becomes 1. On a failure
// the error is logged and process() leaves the host's audio as it is.
void ClapPlugin::prepare(float sample_rate, std::size_t max_block, std::size_t channels) {
  const double rate = std::isfinite(sample_rate) && sample_rate > 0.0f ? sample_rate : 48000.0;
  channels_ = channels == 0 ? 1 : std::min(channels, kMaxHostChannels);
  // CLAP lets a plug-in change its ports only while inactive, so deactivation comes before the
  // port queries. The handoff is marked inactive too, which lets a state reader deliver values
  // from now on.
  instance_.deactivate();
  handoff_->set_active(false);
  instance_.service_callback();
  const auto fail = [&](const ClapError& error) {
    spdlog::warn("[{}] {}: {}", kTarget, info_.id, error.display());
  };
  const auto in_ports = instance_.audio_ports(true);
  // The outputs are asked for only if the inputs were read; otherwise the input error is carried
  // along and reported below.
  const auto out_ports = in_ports ? instance_.audio_ports(false) : in_ports;
  if (!in_ports || !out_ports) {
    fail(in_ports ? out_ports.error() : in_ports.error());
    inputs_ = {};
    outputs_ = {};
    main_input_.reset();
    main_output_.reset();
    // A max_block_ of 0 makes process() return at once, so the port indexes cleared above are not
    // used.
    max_block_ = 0;
    latency_ = 0;
    return;
  }
  main_input_ = main_port(*in_ports);
  main_output_ = main_port(*out_ports);
  const std::size_t block = max_block == 0 ? 1 : std::min(max_block, kMaxBlock);
  inputs_ = ffi::instance::PortBuffers(counts(*in_ports), block);
  outputs_ = ffi::instance::PortBuffers(counts(*out_ports), block);
  dialect_ = NoteDialect::None;
  midi_accepted_ = false;
  if (const auto port = instance_.note_port()) {
    // Notes go out as CLAP events when the port takes both dialects. midi_accepted_ is kept apart
    // from that choice: such a port gets CLAP notes from note_on_channel() but raw messages from
    // midi().
    if ((port->first & CLAP_NOTE_DIALECT_CLAP) != 0) {
      dialect_ = NoteDialect::Clap;
    } else if ((port->first & CLAP_NOTE_DIALECT_MIDI) != 0) {
      dialect_ = NoteDialect::Midi;
    }
    midi_accepted_ = (port->first & CLAP_NOTE_DIALECT_MIDI) != 0;
  }
  max_block_ = block;
  // The plug-in is told to expect from 1 to block frames, which covers the short last piece
  // process() may cut. The latency is read after activation, as CLAP requires.
  if (const auto activated = instance_.activate(rate, 1, static_cast<std::uint32_t>(block)); activated) {
    handoff_->set_active(true);
    latency_ = instance_.latency();
  } else {
    fail(activated.error());
    latency_ = 0;
  }
}

void ClapPlugin::set_offline(bool offline) { instance_.set_render_mode(offline); }

// Drops queued notes, expressions and MIDI but keeps parameter changes, which the plug-in still
// has to receive for values_ to be true. The held keys are forgotten, so a later all_notes_off()
// sends nothing for them.
void ClapPlugin::reset() {
  instance_.reset();
  std::erase_if(pending_, [](const Event& e) {
    return !std::holds_alternative<ParamValue>(e.kind);
  });
  held_.fill(0);
}

void ClapPlugin::insert(const Event& event) {
  // A full queue drops the new event rather than grow past the room reserved in the constructor.
  if (pending_.size() >= ffi::events::kEventRoom) return;
  // After the last event whose time is <= the new one: time order, and calls' order within a time.
  const auto at = std::upper_bound(pending_.begin(), pending_.end(), event.time,
                                   [](std::uint32_t t, const Event& e) { return t < e.time; });
  pending_.insert(at, event);
}

// Stores the settled value, marks it in the handoff and queues it at time 0. NaN becomes the
// default, as a clamp would not reliably remove it. An unknown id returns false and changes
// nothing.
bool ClapPlugin::set_param(std::string_view id, float value) {
  const auto index = davud_dsp::find_param_index(info_.params, id);
  if (!index || *index >= param_ids_.size()) return false;
  const auto& p = info_.params[*index];
  const float settled = std::isnan(value) ? p.default_value : p.clamp(value);
  values_[*index] = settled;
  handoff_->set(*index, settled);
  const std::uint32_t clap_id = param_ids_[*index];
  // A change already waiting for this parameter is overwritten where it stands, so setting 0.2 and
  // then 0.7 before a block sends one event with 0.7 and a moving control does not fill the queue.
  for (auto& e : pending_) {
    if (auto* pv = std::get_if<ParamValue>(&e.kind); pv != nullptr && pv->id == clap_id) {
      pv->value = settled;
      return true;
    }
  }
  insert({0, ParamValue{clap_id, settled}});
  return true;
}

// Answers from values_, which holds what was last set or loaded, without asking the plug-in.
std::optional<float> ClapPlugin::param(std::string_view id) const {
  const auto index = davud_dsp::find_param_index(info_.params, id);
  if (!index || *index >= values_.size()) return std::nullopt;
  return values_[*index];
}

// Queues a note in the dialect prepare() chose. Channels wrap to 0-15 and velocities stop at 127;
// CLAP gets velocity / 127, so 127 becomes 1.0, while MIDI on channel 2 gets status 0x92.
void ClapPlugin::note_on_channel(std::size_t offset, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
  if (key >= 128 || dialect_ == NoteDialect::None) return;
  channel &= 15;
  velocity = std::min<std::uint8_t>(velocity, 127);
  if (dialect_ == NoteDialect::Clap) {
    insert({event_time(offset), NoteOn{key, channel, velocity / 127.0}});
  } else {
    insert({event_time(offset),
            Midi{{static_cast<std::uint8_t>(0x90 | channel), key, velocity}}});
  }
  // held_ has one 16-bit word per key and one bit per channel: key 60 on channel 2 sets bit value
  // 4 in held_[60]. all_notes_off() finds what to release from these bits.
  held_[key] = static_cast<std::uint16_t>(held_[key] | (1u << channel));
}

// The release is sent whether or not the key is marked as held; then this channel's bit is cleared
// and the key's other channels keep theirs.
void ClapPlugin::note_off_channel(std::size_t offset, std::uint8_t channel, std::uint8_t key) {
  if (key >= 128 || dialect_ == NoteDialect::None) return;
  channel &= 15;
  if (dialect_ == NoteDialect::Clap) {
    insert({event_time(offset), NoteOff{key, channel}});
  } else {
    insert({event_time(offset),
            Midi{{static_cast<std::uint8_t>(0x80 | channel), key, 0}}});
  }
  held_[key] = static_cast<std::uint16_t>(held_[key] & ~(1u << channel));
}

// Queues a release at time 0 for each bit set in held_, in the same dialect as the note calls, and
// then clears the key's word so that a second call sends nothing more.
void ClapPlugin::all_notes_off() {
  if (dialect_ == NoteDialect::None) return;
  for (std::uint8_t key = 0; key < 128; ++key) {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
      if ((held_[key] & (1u << channel)) == 0) continue;
      if (dialect_ == NoteDialect::Clap) {
        insert({0, NoteOff{key, channel}});
      } else {
        insert({0, Midi{{static_cast<std::uint8_t>(0x80 | channel), key, 0}}});
      }
    }
    held_[key] = 0;
  }
}

// Passes the message on unchanged where the port takes MIDI. For a port with CLAP notes alone,
// controller 74, channel pressure and pitch bend are turned into note expressions on the message's
// channel, and other messages are dropped.
void ClapPlugin::midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const std::uint32_t time = event_time(offset);
  if (midi_accepted_) {
    insert({time, Midi{{status, data1, data2}}});
    return;
  }
  if (dialect_ != NoteDialect::Clap) return;
  const std::uint8_t channel = status & 15;
  const std::uint8_t d1 = data1 & 127;
  const std::uint8_t d2 = data2 & 127;
  using ffi::events::Expression;
  switch (status & 0xF0) {
    case 0xB0:
      if (d1 == 74) insert({time, NoteExpression{channel, Expression::Brightness, d2 / 127.0}});
      break;
    case 0xD0: insert({time, NoteExpression{channel, Expression::Pressure, d1 / 127.0}}); break;
    case 0xE0: {
      const double range = channel == 0 ? 2.0 : 48.0;
      // The two 7-bit halves make a 14-bit number with its centre at 8192. With d2 = 96 and d1 = 0
      // this is (12288 - 8192) / 8192 = 0.5, so 1 semitone on channel 0 and 24 on the others.
      const double bend = (static_cast<double>(d2) * 128.0 + d1 - 8192.0) / 8192.0 * range;
      insert({time, NoteExpression{channel, Expression::Tuning, bend}});
      break;
    }
    default: break;
  }
}

void ClapPlugin::process(davud_dsp::Channels channels, std::size_t frames) {
  process_threw_ = false;
  if (!instance_.active() || max_block_ == 0) return;
  const std::size_t n = std::min(channels.size(), channels_);
  if (n == 0) return;
  // The shortest host channel sets the length, so the copies below stay inside each buffer.
  for (std::size_t c = 0; c < n; ++c) frames = std::min(frames, channels[c].size());
  if (frames == 0) return;
  const auto last = static_cast<std::uint32_t>(std::min<std::size_t>(frames - 1, std::numeric_limits<std::uint32_t>::max()));
  // Late events move to the last frame so that they are delivered in this call: with 64 frames,
  // time 100 becomes 63. Taking the minimum keeps the queue in order.
  for (auto& e : pending_) e.time = std::min(e.time, last);

  // With a max_block_ of 512, a buffer of 1000 frames is processed as 512 and then 488.
  for (std::size_t pos = 0; pos < frames;) {
    const std::size_t len = std::min(max_block_, frames - pos);
    if (main_input_) {
      auto port = *inputs_.channels(*main_input_);
      for (std::size_t i = 0; i < port.size(); ++i) {
        // When the plug-in has more input channels than the host, the last host channel is
        // repeated, so a mono track feeds both sides of a stereo input.
        const auto& host = channels[std::min(i, n - 1)];
        if (host.size() < pos + len) continue;
        std::copy_n(host.data() + pos, len, port[i].data());
      }
    }
    // As pending_ is in time order, this piece's events are its first count entries. Their times
    // still count from the start of the whole buffer, which is why pos goes to the instance as
    // well.
    std::size_t count = 0;
    while (count < pending_.size() && pending_[count].time < pos + len) ++count;
    inputs_.arm_guards(len);
    outputs_.arm_guards(len);
    // Armed first: the guard reads only areas this call was given.
    davud_plugin_guard::audio_guards::Handing handing(len);
    inputs_.hand(handing);
    outputs_.hand(handing);
    const auto result = instance_.process(inputs_, outputs_, std::span(pending_.data(), count),
                                          static_cast<std::uint32_t>(len), steady_time_, transport_,
                                          static_cast<std::uint32_t>(pos));
    if (inputs_.wrote_past_end(len) || outputs_.wrote_past_end(len)) {
      wrote_past_ = true;
      handing.note_overrun();
    }
    // Events are removed whether or not the call succeeded, so a failing plug-in does not get them
    // a second time.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    // Stops at the largest value, because signed overflow would be undefined behaviour.
    steady_time_ = steady_time_ > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(len)
                       ? std::numeric_limits<std::int64_t>::max()
                       : steady_time_ + static_cast<std::int64_t>(len);
    if (!result) {
      // A plug-in that threw is not called again in this block: the mix
      // takes it out.
      if (instance_.process_threw()) {
        process_threw_ = true;
        return;
      }
      // Only the code is kept here: its text is made when it is logged.
      last_fault_ = result.error();
      ++failed_calls_;
    } else if (main_output_) {
      auto out = *outputs_.channels(*main_output_);
      const std::size_t a = out.size();
      // A mono host gets the average of the first two output channels: 0.8 and 0.4 give 0.6.
      if (n == 1 && a >= 2) {
        const std::size_t m = std::min({len, out[0].size(), out[1].size()});
        float* host = channels[0].data() + pos;
        for (std::size_t s = 0; s < m; ++s) host[s] = (out[0][s] + out[1][s]) * 0.5f;
      } else if (a > 0) {
        for (std::size_t j = 0; j < n; ++j) {
          // A host channel beyond the plug-in's last takes that last one, so a mono plug-in sounds
          // on both sides.
          const auto& source = out[std::min(j, a - 1)];
          if (source.size() < len || channels[j].size() < pos + len) continue;
          std::copy_n(source.data(), len, channels[j].data() + pos);
        }
      }
    }
    pos += len;
  }
}

// Delivers waiting parameter changes without processing audio. Notes stay queued, since they need
// a block to sound in. While the plug-in is inactive the changes stay in pending_.
void ClapPlugin::flush_params() {
  if (!instance_.active() || pending_.empty()) return;
  flushed_.clear();
  for (const auto& e : pending_) {
    if (std::holds_alternative<ParamValue>(e.kind)) flushed_.push_back(e);
  }
  if (flushed_.empty()) return;
  std::erase_if(pending_, [](const Event& e) {
    return std::holds_alternative<ParamValue>(e.kind);
  });
  instance_.flush_params(flushed_);
}

// Uses the same reader that state_reader() hands out, so both ways of saving deliver unsent values
// first. Empty when the plug-in has no state to save.
std::optional<davud_dsp::StateBytes> ClapPlugin::save_state() {
  auto reader = state_reader();
  if (!reader) return std::nullopt;
  return reader->save_state();
}

bool ClapPlugin::load_state(std::span<const std::uint8_t> state) {
  if (!instance_.load_state(state)) return false;
  const std::size_t count = std::min({values_.size(), info_.params.size(), param_ids_.size()});
  for (std::size_t i = 0; i < count; ++i) {
    // The loaded state decides the values now, so they are read back. A parameter the plug-in
    // cannot tell keeps its former value.
    if (const auto value = instance_.param_value(param_ids_[i])) values_[i] = settle(i, *value);
  }
  // Changes queued before the load would otherwise overwrite the loaded state at the next block.
  std::erase_if(pending_, [](const Event& e) {
    return std::holds_alternative<ParamValue>(e.kind);
  });
  return true;
}

std::expected<void, std::string> ClapPlugin::open_editor() {
  if (const auto link = instance_.gui()) return (*link)->open(info_.name);
  return std::unexpected(std::string(ffi::gui::kNoEditor));
}

void ClapPlugin::close_editor() {
  if (const auto link = instance_.gui()) (*link)->close();
}

// The editor is given param_ids_ along with info_, so that it can match CLAP ids to the described
// parameters by index. A plug-in without an interface gives nullptr.
std::unique_ptr<davud_dsp::PluginEditor> ClapPlugin::editor() {
  if (const auto link = instance_.gui()) return (*link)->make_editor(*link, param_ids_, info_);
  return nullptr;
}

const void* ClapPlugin::maker_code() const {
  const clap_plugin_t* plugin = instance_.plugin();
  if (plugin == nullptr) return nullptr;
  // Its process entry, else the record itself, which the plug-in's library made.
  if (plugin->process != nullptr) return reinterpret_cast<const void*>(plugin->process);
  return plugin->desc;
}

namespace {

// A reader of the plug-in's state that tells, as the instance does, a throw
// its save made (caught at the plug-in's C interface).
template <class Save>
class ClapStateReader final : public davud_dsp::PluginStateReader {
 public:
  ClapStateReader(std::shared_ptr<ffi::gui::GuiLink> link, Save save) : link_(std::move(link)), save_(std::move(save)) {}
  std::optional<davud_dsp::StateBytes> save_state() override { return save_(); }
  bool call_threw() const override { return link_ && link_->save_threw(); }

 private:
  std::shared_ptr<ffi::gui::GuiLink> link_;
  Save save_;
};

// Deduces Save, since the type of the lambda passed in state_reader() has no name to write.
template <class Save>
std::unique_ptr<davud_dsp::PluginStateReader> clap_state_reader(std::shared_ptr<ffi::gui::GuiLink> link, Save save) {
  return std::make_unique<ClapStateReader<Save>>(std::move(link), std::move(save));
}

}  // namespace

// The lambda captures copies and not this, so running the reader later touches no member of
// ClapPlugin. Gives nullptr when the plug-in cannot save a state.
std::unique_ptr<davud_dsp::PluginStateReader> ClapPlugin::state_reader() {
  if (!instance_.has_state()) return nullptr;
  auto link = instance_.gui_link();
  auto handoff = handoff_;
  auto host = instance_.host_state();
  const clap_plugin_params_t* params = instance_.params_extension();
  return clap_state_reader(link, [link, handoff, host, params]() {
    // An inactive plug-in is never processed: the values set since the last
    // save reach it here, on this thread, before it writes its state.
    return link->save_state([&](const clap_plugin_t* plugin) {
      // An active plug-in gets its changes through pending_, so the marks are left in place here.
      if (handoff->active()) return;
      const auto events = handoff->take_unsent();
      if (events.empty()) return;
      std::vector<ffi::events::RawEvent> raw;
      raw.reserve(events.size());
      std::vector<std::pair<std::uint32_t, double>> changes;
      changes.reserve(ffi::events::kChangeRoom);
      (void)ffi::instance::flush_params(plugin, params, events, raw, changes);
      // Values the plug-in changed in answer to the flush are passed on to the host state and not
      // lost.
      ffi::instance::offer_changes(*host, changes);
    });
  });
}

}  // namespace davud_clap_host::plugin
