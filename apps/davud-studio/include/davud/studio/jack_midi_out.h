#pragma once
// One MIDI output to one JACK port, written on libjack directly. Messages
// wait in a ring until our port is connected, so the first feedback to a
// surface is not lost while JACK makes the connection; a cycle takes what
// fits in its buffer and leaves the rest for the next one, and every
// message goes out once.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace davud_studio::jack_midi {

class Output {
public:
  // Opens a client of our own with one output port and connects it to
  // `destination` (a JACK port name).
  static std::expected<std::unique_ptr<Output>, std::string> open(const std::string& client,
                                                                  const std::string& port,
                                                                  const std::string& destination);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Queues one message; false (with the reason) when the server is gone or
  // the queue is full.
  std::expected<void, std::string> send(std::span<const std::uint8_t> message);

  // Bytes still waiting to go out.
  std::size_t waiting() const;

  struct State;

private:
  explicit Output(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace davud_studio::jack_midi
