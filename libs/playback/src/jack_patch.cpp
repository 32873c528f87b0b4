/*
 * Holds the links one stream leaves for the next, and turns the loss of a linked port into a
 * notice for the user. An ended link is news only if its port goes within kGoneWithin, so unlinked
 * has to come before port_gone for the same id; linked cancels the record. Notices queue up until
 * take_notices empties them.
 */
#include "jack_patch.h"

#include <algorithm>
#include <utility>

namespace davud_playback::devices {

std::string gone_notice(const std::string& other, bool output) {
  const auto colon = other.find(':');
  // "synth:out_1" gives "synth"; a name without a colon is used whole.
  const std::string client = colon == std::string::npos ? other : other.substr(0, colon);
  return "\u201c" + client + "\u201d is gone: its connection " + (output ? "from the output" : "into the input") +
         " ended with it.";
}

void PatchBook::keep(bool output, std::vector<Link> links) {
  std::lock_guard lock(mutex_);
  kept_[output ? 1 : 0] = std::move(links);
}

std::vector<PatchBook::Link> PatchBook::take_kept(bool output) {
  std::lock_guard lock(mutex_);
  // Leaves the slot empty, so kept links are handed out once.
  return std::exchange(kept_[output ? 1 : 0], {});
}

void PatchBook::linked(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  unlinked_.erase(id);
}

void PatchBook::unlinked(std::uint32_t id, std::string other, bool output) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Links the user ended long ago are no news when their port goes later.
  std::erase_if(unlinked_, [&](const auto& entry) { return now - entry.second.at > kGoneWithin; });
  unlinked_[id] = Unlinked{std::move(other), output, now};
}

void PatchBook::port_gone(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto found = unlinked_.find(id);
  if (found == unlinked_.end()) return;
  const bool recent = std::chrono::steady_clock::now() - found->second.at <= kGoneWithin;
  if (recent) tell(found->second.other, found->second.output);
  unlinked_.erase(found);
}

void PatchBook::lost(const std::string& other, bool output) {
  std::lock_guard lock(mutex_);
  tell(other, output);
}

std::vector<std::string> PatchBook::take_notices() {
  std::lock_guard lock(mutex_);
  return std::exchange(notices_, {});
}

// Takes no lock itself: callers hold mutex_. The text is the key, so two ports of one client lost
// in the same direction make one notice, while an output and an input make two.
void PatchBook::tell(const std::string& other, bool output) {
  std::string text = gone_notice(other, output);
  // A client's ports go together: it is told once.
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(told_, [&](const auto& entry) { return now - entry.second > kGoneWithin; });
  if (told_.contains(text)) return;
  told_[text] = now;
  notices_.push_back(std::move(text));
}

}  // namespace davud_playback::devices
