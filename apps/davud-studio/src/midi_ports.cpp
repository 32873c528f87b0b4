#include "davud/studio/midi_ports.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <string_view>

#include "davud/playback/driver_log.h"
#include "davud/playback/jack_server.h"
#include "davud/studio/jack_midi_out.h"
#include "davud/studio/logging.h"

namespace davud_studio::midi_ports {

// Handler of one listened port: its own share of the callback and name. Out
// of the anonymous namespace, as Ports::Input holds one.
struct PortHandler {
  davud_ui::services::MidiCallback callback;
  std::string name;
};

namespace {

constexpr std::string_view client_name = "davud-studio";

// True for a port of one of this program's own MIDI clients. JACK names a
// second client that asks for a taken name "<name>-01", "<name>-02" and so
// on; the ALSA sequencer lists a port as "<client>:<port> <numbers>". Our
// own output listed as an input (or our input as an output) would make a
// loop: what we send to a surface would come back as played notes.
bool own_port(std::string_view port) {
  const auto colon = port.find(':');
  if (colon == std::string_view::npos) return false;
  const auto client = port.substr(0, colon);
  if (!client.starts_with(client_name)) return false;
  const auto rest = client.substr(client_name.size());
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '-' &&
         std::ranges::all_of(rest.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

// RtMidi reports through this instead of throwing once it is set; each
// access object keeps the last text so a call can tell whether it failed.
void record_error(RtMidiError::Type, const std::string& text, void* user) {
  *static_cast<std::string*>(user) = text;
}

// Whether the ALSA sequencer can be opened here. RtMidi prints its failure
// to the standard error stream before it throws; asking ALSA first keeps
// that text off it (ALSA's own complaint goes to our logger).
bool alsa_sequencer_here() {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
  snd_seq_close(sequencer);
  return true;
}

std::vector<RtMidi::Api> apis_for(Backend backend) {
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  std::vector<RtMidi::Api> wanted;
  switch (backend) {
    case Backend::Auto: wanted = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}; break;
    case Backend::Alsa: wanted = {RtMidi::LINUX_ALSA}; break;
    case Backend::Jack: wanted = {RtMidi::UNIX_JACK}; break;
  }
  std::erase_if(wanted, [&](RtMidi::Api api) { return std::ranges::find(compiled, api) == compiled.end(); });
  // RtMidi's JACK side prints "JACK server not running?" to the standard
  // error stream before anything of ours can catch it: a server is looked
  // for first, at the cost of one connect().
  if (std::ranges::find(wanted, RtMidi::UNIX_JACK) != wanted.end() && !davud_playback::jack_server::running()) {
    std::erase(wanted, RtMidi::UNIX_JACK);
  }
  if (std::ranges::find(wanted, RtMidi::LINUX_ALSA) != wanted.end() && !alsa_sequencer_here()) {
    std::erase(wanted, RtMidi::LINUX_ALSA);
  }
  return wanted;
}

void on_message(double, std::vector<unsigned char>* message, void* user) {
  const auto* handler = static_cast<const PortHandler*>(user);
  if (!message || !handler->callback || !*handler->callback) return;
  try {
    (*handler->callback)(handler->name, std::span<const std::uint8_t>(message->data(), message->size()));
  } catch (...) {
    // A failing callback must not unwind into the MIDI layer's thread.
  }
}

template <class Midi>
std::vector<std::string> port_names(Midi& midi, std::string& error) {
  std::vector<std::string> names;
  const unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    error.clear();
    std::string name = midi.getPortName(i);
    if (own_port(name)) continue;
    // A port that vanished while listing gives an empty name and a warning.
    if (!name.empty() || error.empty()) names.push_back(std::move(name));
  }
  return names;
}

template <class Midi>
std::optional<unsigned> find_port(Midi& midi, std::string& error, const std::string& name) {
  if (own_port(name)) return std::nullopt;
  const unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    error.clear();
    if (midi.getPortName(i) == name && error.empty()) return i;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The JACK server run a port was made on; none for the ALSA sequencer.
template <class Midi>
std::optional<davud_playback::jack_server::Run> run_of(Midi& midi) {
  if (midi.getCurrentApi() != RtMidi::UNIX_JACK) return std::nullopt;
  return davud_playback::jack_server::running();
}

// True when the port's JACK server has gone since it was made: libjack can
// crash or hang closing its client, which is then left as it is.
template <class Midi>
bool server_gone(const std::optional<davud_playback::jack_server::Run>& made_on, Midi& midi) {
  if (midi.getCurrentApi() != RtMidi::UNIX_JACK) return false;
  const auto now = davud_playback::jack_server::running();
  return !made_on || !now || !(*now == *made_on);
}

}  // namespace

struct Ports::Input {
  std::unique_ptr<RtMidiIn> midi;
  std::string error;
  std::unique_ptr<PortHandler> handler;
  std::optional<davud_playback::jack_server::Run> run;

  ~Input() {
    if (!midi) return;
    if (server_gone(run, *midi)) {
      (void)midi.release();
      (void)handler.release();  // the client's callback may still point at it
      return;
    }
    try {
      // Stops the port first: a handler call under way ends, none follows.
      midi->closePort();
      midi->cancelCallback();
    } catch (...) {
    }
  }
};

struct Ports::Output {
  std::unique_ptr<RtMidiOut> midi;
  std::string error;
  // On JACK our own output takes the place of RtMidi's, whose port dropped
  // what was sent before the connection took effect and repeated messages.
  std::unique_ptr<jack_midi::Output> jack;
  std::optional<davud_playback::jack_server::Run> run;

  ~Output() {
    if (!midi) return;
    if (server_gone(run, *midi)) {
      (void)midi.release();
      return;
    }
    try {
      midi->closePort();
    } catch (...) {
    }
  }
};

namespace {

std::unique_ptr<Ports::Input> make_input(Backend backend) {
  for (const auto api : apis_for(backend)) {
    try {
      auto input = std::make_unique<Ports::Input>();
      input->midi = std::make_unique<RtMidiIn>(api, std::string(client_name), 1024);
      input->run = run_of(*input->midi);
      input->midi->setErrorCallback(&record_error, &input->error);
      // Drop time code quarter frames and clock (F1, F8) and active sensing
      // (FE); system exclusive and everything else is delivered.
      input->midi->ignoreTypes(false, true, true);
      return input;
    } catch (const std::exception&) {
      // This MIDI system is not available here; try the next one.
    }
  }
  return nullptr;
}

std::unique_ptr<Ports::Output> make_output(Backend backend) {
  for (const auto api : apis_for(backend)) {
    try {
      auto output = std::make_unique<Ports::Output>();
      output->midi = std::make_unique<RtMidiOut>(api, std::string(client_name));
      output->run = run_of(*output->midi);
      output->midi->setErrorCallback(&record_error, &output->error);
      return output;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

std::string quoted_name(const std::string& name) { return "\u201c" + name + "\u201d"; }

}  // namespace

Ports::Ports(Backend backend, Clock now) : backend_(backend), now_(std::move(now)) {
  davud_playback::driver_log::route_to_logger();
}

Ports::~Ports() = default;

std::chrono::steady_clock::time_point Ports::now() const {
  return now_ ? now_() : std::chrono::steady_clock::now();
}

std::vector<std::string> Ports::inputs() {
  if (!input_access_) input_access_ = make_input(backend_);
  if (!input_access_) return {};
  try {
    return port_names(*input_access_->midi, input_access_->error);
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> Ports::listen(const std::vector<std::string>& names,
                                       davud_ui::services::MidiCallback callback) {
  auto wanted = [&](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
  std::erase_if(listening_, [&](const auto& entry) { return !wanted(entry.first); });
  if (names.empty()) return {};

  for (const auto& name : names) {
    if (std::ranges::any_of(listening_, [&](const auto& entry) { return entry.first == name; })) continue;
    auto input = make_input(backend_);
    if (!input) continue;
    try {
      const auto index = find_port(*input->midi, input->error, name);
      if (!index) continue;
      input->handler = std::make_unique<PortHandler>(PortHandler{callback, name});
      input->midi->setCallback(&on_message, input->handler.get());
      input->error.clear();
      input->midi->openPort(*index, "davud-studio in");
      if (!input->error.empty() || !input->midi->isPortOpen()) {
        const std::string why = input->error.empty() ? std::string("the port did not open") : input->error;
        logging::warn("davud_studio::midi_ports", "MIDI input " + quoted_name(name) + ": " + why);
        continue;
      }
    } catch (const std::exception& e) {
      logging::warn("davud_studio::midi_ports", "MIDI input " + quoted_name(name) + ": " + e.what());
      continue;
    }
    listening_.emplace_back(name, std::move(input));
  }
  std::vector<std::string> out;
  for (const auto& entry : listening_) out.push_back(entry.first);
  return out;
}

std::vector<std::string> Ports::outputs() {
  if (!output_access_) output_access_ = make_output(backend_);
  std::vector<std::string> names;
  if (output_access_) {
    try {
      names = port_names(*output_access_->midi, output_access_->error);
    } catch (const std::exception&) {
      names.clear();
    }
  }
  std::erase_if(open_outputs_,
                [&](const auto& entry) { return std::ranges::find(names, entry.first) == names.end(); });
  return names;
}

bool Ports::send(const std::string& name, std::span<const std::uint8_t> message) {
  auto open = std::ranges::find_if(open_outputs_, [&](const auto& entry) { return entry.first == name; });
  if (open == open_outputs_.end()) {
    const auto t = now();
    const bool blocked = std::ranges::any_of(failed_outputs_, [&](const auto& entry) {
      return entry.first == name && (entry.second > t || t - entry.second < output_retry_block);
    });
    if (blocked) return false;
    std::erase_if(failed_outputs_, [&](const auto& entry) { return entry.first == name; });

    auto output = make_output(backend_);
    if (output && output->midi->getCurrentApi() == RtMidi::UNIX_JACK) {
      try {
        if (find_port(*output->midi, output->error, name)) {
          auto opened = jack_midi::Output::open(std::string(client_name), "davud-studio out", name);
          if (opened) {
            output->midi.reset();
            output->jack = std::move(*opened);
            open_outputs_.emplace_back(name, std::move(output));
            open = open_outputs_.end() - 1;
          } else {
            logging::warn("davud_studio::midi_ports", "MIDI output " + quoted_name(name) + ": " + opened.error());
          }
        }
      } catch (const std::exception& e) {
        logging::warn("davud_studio::midi_ports", "MIDI output " + quoted_name(name) + ": " + e.what());
      }
    } else if (output) {
      try {
        if (const auto index = find_port(*output->midi, output->error, name)) {
          output->error.clear();
          output->midi->openPort(*index, "davud-studio out");
          if (output->error.empty() && output->midi->isPortOpen()) {
            open_outputs_.emplace_back(name, std::move(output));
            open = open_outputs_.end() - 1;
          } else {
            logging::warn("davud_studio::midi_ports",
                          "MIDI output " + quoted_name(name) + ": " + output->error);
          }
        }
      } catch (const std::exception& e) {
        logging::warn("davud_studio::midi_ports", "MIDI output " + quoted_name(name) + ": " + e.what());
      }
    }
    if (open == open_outputs_.end()) {
      failed_outputs_.emplace_back(name, now());
      return false;
    }
  }

  Output& out = *open->second;
  out.error.clear();
  if (message.empty()) {
    out.error = "the message is empty";
  } else if (out.jack) {
    if (auto sent = out.jack->send(message); !sent) out.error = sent.error();
  } else {
    try {
      out.midi->sendMessage(message.data(), message.size());
    } catch (const std::exception& e) {
      out.error = e.what();
    }
  }
  if (out.error.empty()) return true;
  logging::warn("davud_studio::midi_ports", "MIDI output " + quoted_name(name) + ": " + out.error);
  std::erase_if(open_outputs_, [&](const auto& entry) { return entry.first == name; });
  return false;
}

std::unique_ptr<davud_ui::services::MidiPorts> service() { return std::make_unique<Ports>(); }

}  // namespace davud_studio::midi_ports
