#include "davud/studio/jack_midi_out.h"

#include "davud/playback/jack_server.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace davud_studio::jack_midi {

namespace {

// A whole feedback refresh of several surfaces fits many times over.
constexpr std::size_t kQueueBytes = 1 << 18;

// libjack can freeze when several clients of one process open or close at
// the same moment as the server goes away: ours take turns.
std::mutex& client_turn() {
  static std::mutex turn;
  return turn;
}

}  // namespace

struct Output::State {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  jack_ringbuffer_t* queue = nullptr;
  std::atomic<bool> gone{false};

  ~State() {
    // A client whose server went away is left open: libjack can crash or
    // hang closing it (a few kilobytes stay behind).
    if (client != nullptr && (gone.load() || !davud_playback::jack_server::running())) client = nullptr;
    if (client != nullptr) {
      std::lock_guard turn(client_turn());
      jack_client_close(client);
    }
    if (queue != nullptr) jack_ringbuffer_free(queue);
  }

  // Each message in the queue is its length (4 bytes) and its bytes. A
  // cycle moves whole messages while they fit in its buffer; until our port
  // is connected nothing moves, so nothing is written where no one reads.
  static int process(jack_nframes_t frames, void* user) {
    auto& self = *static_cast<State*>(user);
    void* buffer = jack_port_get_buffer(self.port, frames);
    jack_midi_clear_buffer(buffer);
    if (jack_port_connected(self.port) == 0) return 0;
    for (;;) {
      std::uint32_t size = 0;
      if (jack_ringbuffer_peek(self.queue, reinterpret_cast<char*>(&size), sizeof size) != sizeof size) break;
      if (jack_ringbuffer_read_space(self.queue) < sizeof size + size) break;
      if (size > jack_midi_max_event_size(buffer)) break;  // the next cycle's buffer takes it
      jack_midi_data_t* at = jack_midi_event_reserve(buffer, 0, size);
      if (at == nullptr) break;
      jack_ringbuffer_read_advance(self.queue, sizeof size);
      jack_ringbuffer_read(self.queue, reinterpret_cast<char*>(at), size);
    }
    return 0;
  }
  static void shutdown(void* user) { static_cast<State*>(user)->gone.store(true); }
};

Output::Output(std::unique_ptr<State> state) : state_(std::move(state)) {}
Output::~Output() = default;

std::expected<std::unique_ptr<Output>, std::string> Output::open(const std::string& client, const std::string& port,
                                                                 const std::string& destination) {
  auto state = std::make_unique<State>();
  state->queue = jack_ringbuffer_create(kQueueBytes);
  if (state->queue == nullptr) return std::unexpected(std::string("no memory for the MIDI queue"));
  {
    std::lock_guard turn(client_turn());
    jack_status_t status{};
    state->client = jack_client_open(client.c_str(), JackNoStartServer, &status);
  }
  if (state->client == nullptr) return std::unexpected(std::string("the JACK server is not running"));
  state->port = jack_port_register(state->client, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (state->port == nullptr) return std::unexpected(std::string("JACK refused the MIDI port"));
  jack_set_process_callback(state->client, &State::process, state.get());
  jack_on_shutdown(state->client, &State::shutdown, state.get());
  if (jack_activate(state->client) != 0) return std::unexpected(std::string("JACK did not start the MIDI client"));
  const int connected = jack_connect(state->client, jack_port_name(state->port), destination.c_str());
  if (connected != 0 && connected != EEXIST) return std::unexpected("cannot connect to " + destination);
  return std::unique_ptr<Output>(new Output(std::move(state)));
}

std::expected<void, std::string> Output::send(std::span<const std::uint8_t> message) {
  if (state_->gone.load()) return std::unexpected(std::string("the JACK server has gone"));
  if (message.empty()) return std::unexpected(std::string("the message is empty"));
  const auto size = static_cast<std::uint32_t>(message.size());
  if (jack_ringbuffer_write_space(state_->queue) < sizeof size + message.size()) {
    return std::unexpected(std::string("the MIDI queue is full"));
  }
  // One write: the reader sees the length and the bytes together.
  std::vector<char> entry(sizeof size + message.size());
  std::memcpy(entry.data(), &size, sizeof size);
  std::memcpy(entry.data() + sizeof size, message.data(), message.size());
  jack_ringbuffer_write(state_->queue, entry.data(), entry.size());
  return {};
}

std::size_t Output::waiting() const { return jack_ringbuffer_read_space(state_->queue); }

}  // namespace davud_studio::jack_midi
