#include "jack_backend.h"

#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "davud/playback/driver_log.h"
#include "davud/playback/jack_server.h"
#include "jack_patch.h"

namespace davud_playback::devices {

namespace jack_backend_detail {

bool own_client(std::string_view name) {
  for (const std::string_view ours : {std::string_view("davud-out"), std::string_view("davud-in")}) {
    if (!name.starts_with(ours)) continue;
    const auto rest = name.substr(ours.size());
    if (rest.empty()) return true;
    if (rest.size() > 1 && rest[0] == '-' &&
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

namespace {

constexpr const char* kListerName = "davud-devices";
// Frames handed to a stream's callback at once; a longer JACK period is
// passed on in pieces of this size.
constexpr jack_nframes_t kMinChunk = 4096;

// Code of ours that libjack calls on one of its threads holds off the
// thread's cancel (libjack cancels its threads asynchronously when it closes
// a client) until it is back inside libjack: torn out of the middle of a
// callback, it would leave what it holds taken. Not a destructor: the cancel
// may take effect as it is allowed again, and must not unwind a noexcept frame.
int hold_cancel() {
  int before = PTHREAD_CANCEL_ENABLE;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
  return before;
}
void allow_cancel(int before) { ::pthread_setcancelstate(before, nullptr); }

// One client of one run of the server.
struct Connection {
  jack_client_t* client = nullptr;
  jack_server::Run run;
  std::atomic<bool> shut_down{false};  // the server closed this client
  // Called once, on libjack's thread, when the server closed the client.
  std::function<void(const char* reason)> on_shut_down;
};

void shut_down(jack_status_t, const char* reason, void* arg) {
  const int before = hold_cancel();
  auto* connection = static_cast<Connection*>(arg);
  connection->shut_down = true;
  if (connection->on_shut_down) connection->on_shut_down(reason != nullptr ? reason : "");
  allow_cancel(before);
}

std::expected<std::unique_ptr<Connection>, std::string> open_client(const char* name,
                                                                    std::function<void(const char*)> on_shut_down) {
  driver_log::route_to_logger();
  const auto run = jack_server::running();
  if (!run) return std::unexpected(std::string("no JACK server is running"));
  jack_status_t status{};
  jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
  if (client == nullptr) return std::unexpected(std::string("the JACK server did not take a new client"));
  auto connection = std::make_unique<Connection>();
  connection->client = client;
  connection->run = *run;
  connection->on_shut_down = std::move(on_shut_down);
  jack_on_info_shutdown(client, &shut_down, connection.get());
  return connection;
}

// Whether the client's server still runs the run it was opened on.
bool server_there(const Connection& connection) {
  if (connection.shut_down) return false;
  const auto now = jack_server::running();
  return now && *now == connection.run;
}

// Closes a client whose server is there; one whose server is gone (or that
// the server closed) is left as it is, and with it what its callbacks read
// (a few kilobytes per lost server).
void close_or_leave(std::unique_ptr<Connection> connection, std::shared_ptr<void> read_by_callbacks = nullptr) {
  if (!connection || connection->client == nullptr) return;
  if (!server_there(*connection)) {
    (void)connection.release();
    if (read_by_callbacks) (void)new std::shared_ptr<void>(std::move(read_by_callbacks));
    return;
  }
  jack_client_close(connection->client);
}

// A device as listed: a client and its audio ports, in JACK's order.
struct Listed {
  std::string name;
  std::vector<std::string> sinks;    // ports we play into (JACK's inputs)
  std::vector<std::string> sources;  // ports we record from (JACK's outputs)
  bool physical_sinks = false;
  bool physical_sources = false;
  std::uint32_t rate = 0;
};

// The devices of the server that runs now, through one client kept for as
// long as its server runs.
class Lister {
 public:
  explicit Lister(std::shared_ptr<StreamKeeper> keeper) : keeper_(std::move(keeper)) {}
  ~Lister() {
    std::lock_guard lock(mutex_);
    if (!connection_) return;
    keeper_->retire([connection = std::make_shared<std::unique_ptr<Connection>>(std::move(connection_))]() mutable {
      close_or_leave(std::move(*connection));
    });
  }
  Lister(const Lister&) = delete;
  Lister& operator=(const Lister&) = delete;

  // Nothing when no server runs: there is nothing to list then.
  std::expected<std::vector<Listed>, std::string> list() {
    std::lock_guard lock(mutex_);
    const auto now = jack_server::running();
    if (!now) return std::vector<Listed>{};
    if (connection_ && !(connection_->run == *now && !connection_->shut_down)) {
      (void)connection_.release();  // its server is gone: never closed into it
    }
    if (!connection_) {
      auto opened = open_client(kListerName, nullptr);
      if (!opened) return std::unexpected(opened.error());
      connection_ = std::move(*opened);
    }
    jack_client_t* client = connection_->client;
    std::vector<Listed> out;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    const auto rate = static_cast<std::uint32_t>(jack_get_sample_rate(client));
    for (const char** at = ports; at != nullptr && *at != nullptr; ++at) {
      const std::string_view full(*at);
      const auto colon = full.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string owner(full.substr(0, colon));
      if (own_client(owner) || owner == kListerName) continue;
      jack_port_t* port = jack_port_by_name(client, *at);
      if (port == nullptr) continue;
      const int flags = jack_port_flags(port);
      auto device = std::find_if(out.begin(), out.end(), [&](const Listed& l) { return l.name == owner; });
      if (device == out.end()) {
        out.push_back(Listed{.name = owner, .rate = rate});
        device = out.end() - 1;
      }
      const bool physical = (flags & JackPortIsPhysical) != 0;
      if ((flags & JackPortIsInput) != 0) {
        device->sinks.emplace_back(full);
        device->physical_sinks = device->physical_sinks || physical;
      } else if ((flags & JackPortIsOutput) != 0) {
        device->sources.emplace_back(full);
        device->physical_sources = device->physical_sources || physical;
      }
    }
    if (ports != nullptr) jack_free(ports);
    return out;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
  std::shared_ptr<StreamKeeper> keeper_;
};

// What a stream's process callback reads, kept while its client may call it.
struct Live {
  bool output = true;
  std::size_t channels = 0;
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> ports;
  std::vector<std::string> device_ports;  // what the program connected them to
  std::shared_ptr<PatchBook> patches;     // the user's links, told on the notification thread
  std::vector<float*> buffers;     // this cycle's port buffers
  std::vector<float> interleaved;  // chunk x channels
  jack_nframes_t chunk = 0;
  OutputCallback play;
  InputCallback record;
  std::atomic<std::uint64_t> late_cycles{0};  // the server's xruns while the stream ran
};

// Told on libjack's notification thread when a cycle came too late: a
// period of input may be missing for every client then.
int late_cycle(void* arg) {
  static_cast<Live*>(arg)->late_cycles.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// The port of a link that is not ours, when the other end is one of ours and
// the program did not make the link (it links only the device's ports).
jack_port_t* users_end(const Live& live, jack_port_id_t a, jack_port_id_t b, jack_port_id_t& id) {
  jack_port_t* pa = jack_port_by_id(live.client, a);
  jack_port_t* pb = jack_port_by_id(live.client, b);
  if (pa == nullptr || pb == nullptr) return nullptr;
  const auto ours = [&](jack_port_t* p) { return std::find(live.ports.begin(), live.ports.end(), p) != live.ports.end(); };
  jack_port_t* other = nullptr;
  if (ours(pa) && !ours(pb)) {
    other = pb;
    id = b;
  } else if (ours(pb) && !ours(pa)) {
    other = pa;
    id = a;
  }
  if (other == nullptr) return nullptr;
  const char* name = jack_port_name(other);
  if (name == nullptr) return nullptr;
  if (std::find(live.device_ports.begin(), live.device_ports.end(), name) != live.device_ports.end()) return nullptr;
  return other;
}

// Told on libjack's notification thread of every link made or ended.
void link_changed(jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
  const int before = hold_cancel();
  auto& live = *static_cast<Live*>(arg);
  jack_port_id_t id = 0;
  if (jack_port_t* other = users_end(live, a, b, id); other != nullptr && live.patches) {
    if (connect != 0) {
      live.patches->linked(id);
    } else {
      live.patches->unlinked(id, jack_port_name(other), live.output);
    }
  }
  allow_cancel(before);
}

// Told on libjack's notification thread of every port made or taken away.
void port_changed(jack_port_id_t port, int registered, void* arg) {
  const int before = hold_cancel();
  auto& live = *static_cast<Live*>(arg);
  if (registered == 0 && live.patches) live.patches->port_gone(port);
  allow_cancel(before);
}

int process(jack_nframes_t frames, void* arg) {
  const int before = hold_cancel();
  auto& live = *static_cast<Live*>(arg);
  const std::size_t channels = live.channels;
  for (std::size_t c = 0; c < channels; ++c) {
    live.buffers[c] = static_cast<float*>(jack_port_get_buffer(live.ports[c], frames));
  }
  float* const frame = live.interleaved.data();
  for (jack_nframes_t offset = 0; offset < frames;) {
    const jack_nframes_t n = std::min(frames - offset, live.chunk);
    if (live.output) {
      live.play(frame, std::size_t{n} * channels);
      for (std::size_t c = 0; c < channels; ++c) {
        float* to = live.buffers[c] + offset;
        for (jack_nframes_t i = 0; i < n; ++i) to[i] = frame[std::size_t{i} * channels + c];
      }
    } else {
      for (std::size_t c = 0; c < channels; ++c) {
        const float* from = live.buffers[c] + offset;
        for (jack_nframes_t i = 0; i < n; ++i) frame[std::size_t{i} * channels + c] = from[i];
      }
      live.record(frame, std::size_t{n} * channels);
    }
    offset += n;
  }
  allow_cancel(before);
  return 0;
}

// A stream's error callback, told at most once whether the server watch or
// libjack closing the client hears of the loss first, and never once the
// stream is dropped (`told` set).
struct Once {
  std::shared_ptr<std::atomic<bool>> told = std::make_shared<std::atomic<bool>>(false);
  ErrorCallback error;
};
Once once(ErrorCallback error) {
  Once out;
  if (error) {
    out.error = [told = out.told, error = std::move(error)](const StreamError& e) {
      if (!told->exchange(true)) error(e);
    };
  }
  return out;
}

class JackStream : public Stream {
 public:
  JackStream(std::unique_ptr<Connection> connection, std::shared_ptr<Live> live, std::vector<std::string> device_ports,
             Once error, std::shared_ptr<StreamKeeper> keeper)
      : connection_(std::move(connection)),
        live_(std::move(live)),
        device_ports_(std::move(device_ports)),
        told_(error.told),
        keeper_(std::move(keeper)) {
    if (error.error) watch_ = keeper_->watch(connection_->run, std::move(error.error));
  }
  ~JackStream() override {
    told_->store(true);
    if (watch_) keeper_->unwatch(*watch_);
    if (live_->patches && server_there(*connection_)) live_->patches->keep(live_->output, users_links());
    keeper_->retire([connection = std::make_shared<std::unique_ptr<Connection>>(std::move(connection_)),
                     live = live_]() mutable { close_or_leave(std::move(*connection), live); });
  }
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  std::expected<void, std::string> start() override {
    if (!server_there(*connection_)) return std::unexpected(std::string("the JACK server is gone"));
    if (jack_activate(connection_->client) != 0) return std::unexpected(std::string("JACK did not start the stream"));
    for (std::size_t c = 0; c < live_->ports.size() && c < device_ports_.size(); ++c) {
      const char* ours = jack_port_name(live_->ports[c]);
      const int connected = live_->output ? jack_connect(connection_->client, ours, device_ports_[c].c_str())
                                          : jack_connect(connection_->client, device_ports_[c].c_str(), ours);
      if (connected != 0 && connected != EEXIST) {
        return std::unexpected("JACK did not connect " + std::string(ours) + " and " + device_ports_[c]);
      }
    }
    // What the user linked to the stream this one follows is linked again;
    // a link whose other port went meanwhile is told as gone.
    if (live_->patches) {
      for (const PatchBook::Link& link : live_->patches->take_kept(live_->output)) {
        if (link.port >= live_->ports.size()) continue;
        const char* ours = jack_port_name(live_->ports[link.port]);
        const int connected = jack_port_by_name(connection_->client, link.other.c_str()) == nullptr
                                  ? -1
                                  : (live_->output ? jack_connect(connection_->client, ours, link.other.c_str())
                                                   : jack_connect(connection_->client, link.other.c_str(), ours));
        if (connected != 0 && connected != EEXIST) live_->patches->lost(link.other, live_->output);
      }
    }
    return {};
  }
  // The client is never closed: closing it waits for its process thread,
  // stuck in the callback, while holding the lock every other client of the
  // process takes to open. Its ports are cut off at once (a request the
  // server answers without that thread), so that what it last played is not
  // heard again over the stream that follows, which takes the user's own
  // links over as after a close. Deactivated, it leaves the server's graph,
  // where a client that never finishes its cycle holds every change of the
  // graph (a new client, a link) until the server's timeout and makes a late
  // cycle of each; that call then waits for the process thread for good, so
  // it runs on a thread of its own.
  void abandon() noexcept override {
    told_->store(true);
    if (watch_) keeper_->unwatch(*watch_);
    watch_.reset();
    if (server_there(*connection_)) {
      try {
        if (live_->patches) live_->patches->keep(live_->output, users_links());
      } catch (const std::exception&) {
        // Without memory for the list, the user links the ports again.
      }
      for (jack_port_t* port : live_->ports) (void)jack_port_disconnect(connection_->client, port);
      try {
        std::thread([client = connection_->client] { (void)jack_deactivate(client); }).detach();
      } catch (const std::system_error&) {
      }
    }
  }
  std::optional<std::uint32_t> buffer_frames() const override {
    return static_cast<std::uint32_t>(jack_get_buffer_size(connection_->client));
  }
  std::uint64_t overruns() const override { return live_->late_cycles.load(std::memory_order_relaxed); }

 private:
  // The links of our ports that the program did not make.
  std::vector<PatchBook::Link> users_links() const {
    std::vector<PatchBook::Link> links;
    for (std::size_t c = 0; c < live_->ports.size(); ++c) {
      const char** linked = jack_port_get_all_connections(connection_->client, live_->ports[c]);
      for (const char** at = linked; at != nullptr && *at != nullptr; ++at) {
        if (std::find(device_ports_.begin(), device_ports_.end(), *at) != device_ports_.end()) continue;
        links.push_back(PatchBook::Link{c, *at});
      }
      if (linked != nullptr) jack_free(linked);
    }
    return links;
  }

  std::unique_ptr<Connection> connection_;
  std::shared_ptr<Live> live_;
  std::vector<std::string> device_ports_;
  std::shared_ptr<std::atomic<bool>> told_;
  std::shared_ptr<StreamKeeper> keeper_;
  std::optional<std::uint64_t> watch_;
};

class JackDevice : public Device {
 public:
  JackDevice(Listed listed, std::shared_ptr<Lister> lister, std::shared_ptr<StreamKeeper> keeper,
             std::shared_ptr<PatchBook> patches)
      : listed_(std::move(listed)), lister_(std::move(lister)), keeper_(std::move(keeper)), patches_(std::move(patches)) {}

  std::optional<std::string> name() const override { return listed_.name; }
  bool is_render() const override { return !listed_.sinks.empty(); }
  bool is_capture() const override { return !listed_.sources.empty(); }
  std::expected<std::vector<ConfigRange>, std::string> output_ranges() const override {
    return ranges(listed_.sinks.size());
  }
  std::expected<std::vector<ConfigRange>, std::string> input_ranges() const override {
    return ranges(listed_.sources.size());
  }
  std::expected<SupportedConfig, std::string> default_output_config() const override {
    if (!is_render()) return std::unexpected(std::string("Device does not support output"));
    return SupportedConfig{channels(listed_.sinks.size()), listed_.rate, std::nullopt, SampleFormat::F32};
  }
  std::expected<SupportedConfig, std::string> default_input_config() const override {
    if (!is_capture()) return std::unexpected(std::string("Device does not support input"));
    return SupportedConfig{channels(listed_.sources.size()), listed_.rate, std::nullopt, SampleFormat::F32};
  }
  std::expected<std::unique_ptr<Stream>, std::string> build_output(const StreamConfig& config, SampleFormat format,
                                                                   OutputCallback data, ErrorCallback error) override {
    auto live = std::make_shared<Live>();
    live->output = true;
    live->play = std::move(data);
    return build(config, format, std::move(live), std::move(error));
  }
  std::expected<std::unique_ptr<Stream>, std::string> build_input(const StreamConfig& config, SampleFormat format,
                                                                  InputCallback data, ErrorCallback error) override {
    auto live = std::make_shared<Live>();
    live->output = false;
    live->record = std::move(data);
    return build(config, format, std::move(live), std::move(error));
  }

 private:
  static std::uint16_t channels(std::size_t ports) { return static_cast<std::uint16_t>(std::min<std::size_t>(ports, 65535)); }
  // JACK carries 32-bit float samples at the server's one rate.
  std::vector<ConfigRange> ranges(std::size_t ports) const {
    if (ports == 0) return {};
    return {ConfigRange{channels(ports), listed_.rate, listed_.rate, std::nullopt, SampleFormat::F32}};
  }

  std::expected<std::unique_ptr<Stream>, std::string> build(const StreamConfig& config, SampleFormat format,
                                                            std::shared_ptr<Live> live, ErrorCallback error) {
    if (format != SampleFormat::F32) return std::unexpected(std::string("JACK carries 32-bit float samples only"));
    if (config.channels == 0) return std::unexpected(std::string("a stream needs at least one channel"));
    // A client closing on the keeper's thread still holds its name: a new
    // one would be "<name>-01". The close of a live client takes a cycle or two.
    keeper_->settle(std::chrono::milliseconds(1000));
    // The device's ports as they are now, found by its name.
    auto now = lister_->list();
    if (!now) return std::unexpected(now.error());
    const auto device =
        std::find_if(now->begin(), now->end(), [&](const Listed& l) { return l.name == listed_.name; });
    if (device == now->end()) return std::unexpected("the JACK device \u201c" + listed_.name + "\u201d is gone");
    const auto& device_ports = live->output ? device->sinks : device->sources;
    if (config.channels > device_ports.size()) {
      return std::unexpected("\u201c" + listed_.name + "\u201d has " + std::to_string(device_ports.size()) +
                             " ports, not " + std::to_string(config.channels));
    }
    if (config.sample_rate != device->rate) {
      return std::unexpected("the JACK server runs at " + std::to_string(device->rate) + " Hz, not " +
                             std::to_string(config.sample_rate) + " Hz");
    }

    Once told = once(std::move(error));
    auto opened = open_client(live->output ? "davud-out" : "davud-in", [error = told.error](const char* reason) {
      if (error) error(StreamError{StreamError::Kind::DeviceNotAvailable, std::string("JACK closed the stream: ") + reason});
    });
    if (!opened) return std::unexpected(opened.error());
    std::unique_ptr<Connection> connection = std::move(*opened);
    jack_client_t* client = connection->client;
    live->channels = config.channels;
    live->client = client;
    live->patches = patches_;
    for (std::uint16_t c = 0; c < config.channels; ++c) {
      const std::string port_name = (live->output ? "outport " : "inport ") + std::to_string(c);
      jack_port_t* port = jack_port_register(client, port_name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                             live->output ? JackPortIsOutput : JackPortIsInput, 0);
      if (port == nullptr) {
        close_or_leave(std::move(connection));
        return std::unexpected("JACK did not make the port " + port_name);
      }
      live->ports.push_back(port);
    }
    live->device_ports.assign(device_ports.begin(), device_ports.begin() + config.channels);
    live->buffers.assign(config.channels, nullptr);
    live->chunk = std::max(jack_get_buffer_size(client), kMinChunk);
    live->interleaved.assign(std::size_t{live->chunk} * config.channels, 0.0F);
    if (jack_set_process_callback(client, &process, live.get()) != 0 ||
        (!live->output && jack_set_xrun_callback(client, &late_cycle, live.get()) != 0) ||
        jack_set_port_connect_callback(client, &link_changed, live.get()) != 0 ||
        jack_set_port_registration_callback(client, &port_changed, live.get()) != 0) {
      close_or_leave(std::move(connection));
      return std::unexpected(std::string("JACK did not take the stream's callback"));
    }
    std::vector<std::string> linked = live->device_ports;
    return std::make_unique<JackStream>(std::move(connection), std::move(live), std::move(linked), std::move(told),
                                        keeper_);
  }

  Listed listed_;
  std::shared_ptr<Lister> lister_;
  std::shared_ptr<StreamKeeper> keeper_;
  std::shared_ptr<PatchBook> patches_;
};

class JackHost : public Host {
 public:
  JackHost(std::shared_ptr<StreamKeeper> keeper, std::shared_ptr<PatchBook> patches)
      : keeper_(keeper), lister_(std::make_shared<Lister>(std::move(keeper))), patches_(std::move(patches)) {}
  std::string name() const override { return "Jack"; }
  std::expected<std::vector<DevicePtr>, std::string> devices() const override {
    auto listed = lister_->list();
    if (!listed) return std::unexpected(listed.error());
    std::vector<DevicePtr> out;
    for (auto& l : *listed) out.push_back(std::make_shared<JackDevice>(std::move(l), lister_, keeper_, patches_));
    return out;
  }
  DevicePtr default_output() const override { return first_default(true); }
  DevicePtr default_input() const override { return first_default(false); }

 private:
  // The first device with hardware ports in that direction, else the first with any.
  DevicePtr first_default(bool output) const {
    auto listed = lister_->list();
    if (!listed) return nullptr;
    const Listed* chosen = nullptr;
    for (const auto& l : *listed) {
      if ((output ? l.sinks : l.sources).empty()) continue;
      if (output ? l.physical_sinks : l.physical_sources) {
        chosen = &l;
        break;
      }
      if (!chosen) chosen = &l;
    }
    return chosen ? std::make_shared<JackDevice>(*chosen, lister_, keeper_, patches_) : nullptr;
  }

  std::shared_ptr<StreamKeeper> keeper_;
  std::shared_ptr<Lister> lister_;
  std::shared_ptr<PatchBook> patches_;
};

}  // namespace

}  // namespace jack_backend_detail

HostPtr make_jack_host(std::shared_ptr<StreamKeeper> keeper, std::shared_ptr<PatchBook> patches) {
  return std::make_shared<jack_backend_detail::JackHost>(std::move(keeper), std::move(patches));
}

}  // namespace davud_playback::devices
