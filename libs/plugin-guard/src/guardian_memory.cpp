#include "davud/plugin_guard/memory_growth.h"

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"
#include "guardian_marks.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace davud_plugin_guard {

constinit thread_local heap_count::Count* heap_count::in_call __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local bool heap_count::own_thread __attribute__((tls_model("initial-exec"))) = false;
constinit heap_count::Count heap_count::counts[heap_count::kCounts]{};
constinit std::atomic<std::int64_t> heap_count::ceilings[heap_count::kCounts]{};
constinit std::atomic<bool> heap_count::over[heap_count::kCounts]{};

void heap_count::went_over(std::size_t index) noexcept {
  if (ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire)) {
    guardian_marks_detail::note_misdeed(*marks, static_cast<std::uint32_t>(index + 1), static_cast<std::uint32_t>(Misdeed::Memory));
  }
}

void heap_count::hold() noexcept {
  for (;;) {
    timespec hour{3600, 0};
    ::nanosleep(&hour, nullptr);
  }
}

std::optional<std::uint64_t> anon_resident_bytes() noexcept {
  // Read with plain calls: this runs on the hang watch, which must not throw.
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[8192];
  std::size_t used = 0;
  while (used + 1 < sizeof text) {
    const ssize_t got = ::read(fd, text + used, sizeof text - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text[used] = '\0';
  const char* line = std::strstr(text, "\nRssAnon:");
  if (line == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long long kib = std::strtoull(line + std::strlen("\nRssAnon:"), &end, 10);
  if (end == line + std::strlen("\nRssAnon:")) return std::nullopt;
  return static_cast<std::uint64_t>(kib) * 1024U;
}

void MemoryGrowth::sample(double seconds, std::uint64_t bytes, std::span<const std::int64_t> counts) noexcept {
  Sample& taken = samples_[next_];
  taken.seconds = seconds;
  taken.bytes = bytes;
  taken.counts.fill(0);
  std::copy_n(counts.begin(), std::min(counts.size(), kCounts), taken.counts.begin());
  next_ = (next_ + 1) % kSamples;
  if (count_ < kSamples) ++count_;
}

double MemoryGrowth::bytes_per_second() const noexcept {
  if (count_ < 2) return 0.0;
  const Sample& newest = samples_[(next_ + kSamples - 1) % kSamples];
  const Sample& oldest = samples_[count_ < kSamples ? 0 : next_];
  const double span = newest.seconds - oldest.seconds;
  if (span <= 0.0 || newest.bytes <= oldest.bytes) return 0.0;
  return static_cast<double>(newest.bytes - oldest.bytes) / span;
}

std::vector<std::size_t> MemoryGrowth::grown_by() const {
  std::vector<std::size_t> growers;
  if (count_ < 2) return growers;
  const Sample& newest = samples_[(next_ + kSamples - 1) % kSamples];
  const Sample& oldest = samples_[count_ < kSamples ? 0 : next_];
  if (newest.bytes <= oldest.bytes) return growers;
  const auto grown = static_cast<double>(newest.bytes - oldest.bytes);
  for (std::size_t i = 0; i < kCounts; ++i) {
    // Differences of counts that may have wrapped stay right in unsigned arithmetic.
    const auto own = static_cast<std::int64_t>(static_cast<std::uint64_t>(newest.counts[i]) -
                                               static_cast<std::uint64_t>(oldest.counts[i]));
    if (own > 0 && static_cast<double>(own) * 4.0 >= grown) growers.push_back(i);
  }
  std::ranges::sort(growers, [&](std::size_t a, std::size_t b) {
    return newest.counts[a] - oldest.counts[a] > newest.counts[b] - oldest.counts[b];
  });
  return growers;
}

}  // namespace davud_plugin_guard
