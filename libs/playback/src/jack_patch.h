#pragma once
// What the user patched into our JACK streams with a patchbay of their own
// (jack_connect, a patchbay window, a player that connects itself): the
// program connects its streams only to the device's ports, so every other
// link of a stream's ports is the user's. The book keeps those links while a
// stream is opened again, so that a reopening never undoes them, and tells
// when a linked port of the user's goes away.
//
// Written from libjack's notification thread and the UI thread; never from
// a process callback.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace davud_playback::devices {

class PatchBook {
 public:
  // One user's link: which of our ports (its index) and the other port's full name.
  struct Link {
    std::size_t port = 0;
    std::string other;
    bool operator==(const Link&) const = default;
  };
  // A port of the user's that leaves a link of ours and then goes within this
  // long went with its client (JACK ends a going port's links first).
  static constexpr std::chrono::milliseconds kGoneWithin{2000};

  // The links the closing stream of that direction had, for the next one.
  void keep(bool output, std::vector<Link> links);
  // The links kept for the next stream of that direction; the book forgets them.
  std::vector<Link> take_kept(bool output);

  // A link of the user's port `other` (JACK's id `id`) to one of our ports
  // was made or ended.
  void linked(std::uint32_t id);
  void unlinked(std::uint32_t id, std::string other, bool output);
  // JACK took the port `id` away.
  void port_gone(std::uint32_t id);
  // A kept link could not be made again: its port is gone.
  void lost(const std::string& other, bool output);

  // What the user should be told since the last call, oldest first.
  std::vector<std::string> take_notices();

 private:
  struct Unlinked {
    std::string other;
    bool output = false;
    std::chrono::steady_clock::time_point at;
  };
  void tell(const std::string& other, bool output);

  std::mutex mutex_;
  std::vector<Link> kept_[2];
  std::map<std::uint32_t, Unlinked> unlinked_;
  std::vector<std::string> notices_;
  std::map<std::string, std::chrono::steady_clock::time_point> told_;  // recently, to tell each once
};

// The words that tell of a user's port that went: "“feeder” is gone: its
// connection into the input ended with it." (the client of `other`).
std::string gone_notice(const std::string& other, bool output);

}  // namespace davud_playback::devices
