#pragma once
// Following the MIDI inputs present: the ports are scanned every two seconds,
// the wanted ones (not switched off by the user, or used by a control
// surface) are listened to, and the messages that arrive are kept for the
// input monitor, newest first.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::app::midi_follow {

inline constexpr double kScanSeconds = 2.0;
inline constexpr std::size_t kLogSize = 64;

struct Message {
  std::string port;
  std::vector<std::uint8_t> bytes;
  double time = 0.0;  // input time when the UI took it
  friend bool operator==(const Message&, const Message&) = default;
};

// What the MIDI input thread hands the UI, under its lock.
struct Inbox {
  std::mutex lock;
  std::vector<Message> arrived;      // oldest first, at most kLogSize kept
  std::vector<std::string> surface_only;  // listened ports whose notes play nothing
};

struct Live {
  std::optional<double> scanned_at;
  std::vector<std::string> ports;
  std::vector<std::string> listened;
  bool rescan = false;
  std::deque<Message> log;  // newest first
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
};

// The ports to listen to, in the order found: those not switched off in the
// MIDI input preferences, and those a control surface uses.
std::vector<std::string> wanted_ports(const std::vector<std::string>& ports, const nlohmann::ordered_json& midi_in,
                                      const nlohmann::ordered_json& controllers);

// The frame's step at input time `now`.
void follow(SoundApp& app, double now);

}  // namespace davud_ui::app::midi_follow
