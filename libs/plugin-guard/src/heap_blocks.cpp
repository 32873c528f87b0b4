// The blocks the plug-ins' calls took (heap_count.h): a table open-addressed
// by where the block after each begins, written by the program's heap
// entries inside the calls (no lock, no allocation) and read by the crash note.

#include <atomic>
#include <cstdint>

#include "davud/plugin_guard/heap_count.h"

namespace davud_plugin_guard::heap_count {

namespace {

constexpr unsigned kBits = 16;
constexpr std::size_t kBlocks = std::size_t{1} << kBits;
constexpr std::size_t kProbes = 16;

// Where the block after a listed one begins (0 for a free place), and the
// place of the count of the plug-in that took the listed one.
struct Block {
  std::atomic<std::uintptr_t> after{0};
  std::atomic<std::uint32_t> owner{0};
};
Block blocks[kBlocks];
// The same blocks by where each begins (`after` holding that place), for a
// header a plug-in damaged before its own block's start. A block given back
// anywhere leaves it (forget), so that what it lists is live: the crash note
// may read each listed block's own header.
Block block_starts[kBlocks];

// The pages (by a hash of their place) that ever held a listed block's
// start: the program's own frees elsewhere pass forget with one load. Bits
// are set, never cleared.
constexpr std::size_t kPageBits = std::size_t{1} << 16;
std::atomic<std::uint64_t> listed_pages[kPageBits / 64];

std::size_t page_bit_of(std::uintptr_t block) noexcept {
  return static_cast<std::size_t>(((block >> 12) * 0x9E3779B97F4A7C15ULL) >> (64 - 16));
}

std::size_t place_of(std::uintptr_t key) noexcept {
  return static_cast<std::size_t>(((key >> 4) * 0x9E3779B97F4A7C15ULL) >> (64 - kBits));
}

// The C library hands out the block after one of `usable` bytes one word
// past its end (that word and the one before it are that block's header).
std::uintptr_t after(const void* block, std::size_t usable) noexcept {
  return reinterpret_cast<std::uintptr_t>(block) + usable + sizeof(std::size_t);
}

// Lists `key` for `owner` in `table`: its own place when it is listed still
// (given back outside any call), else the first free place, else the first
// place gives way. Plain loads and stores, no read-modify-write: two threads
// that meet on one place lose one listing at worst, which only leaves a
// fault untraced.
void list_block(Block* table, std::uintptr_t key, std::size_t owner) noexcept {
  const std::size_t base = place_of(key);
  Block* chosen = nullptr;
  for (std::size_t probe = 0; probe < kProbes; ++probe) {
    Block& at = table[(base + probe) & (kBlocks - 1)];
    const std::uintptr_t listed = at.after.load(std::memory_order_relaxed);
    if (listed == key) {
      chosen = &at;
      break;
    }
    if (listed == 0 && chosen == nullptr) chosen = &at;
  }
  if (chosen == nullptr) chosen = &table[base];
  chosen->owner.store(static_cast<std::uint32_t>(owner), std::memory_order_relaxed);
  chosen->after.store(key, std::memory_order_relaxed);
}

void unlist_block(Block* table, std::uintptr_t key) noexcept {
  const std::size_t base = place_of(key);
  for (std::size_t probe = 0; probe < kProbes; ++probe) {
    Block& at = table[(base + probe) & (kBlocks - 1)];
    if (at.after.load(std::memory_order_relaxed) != key) continue;
    at.after.store(0, std::memory_order_relaxed);
    return;
  }
}

std::size_t listed_owner(const Block* table, std::uintptr_t key) noexcept {
  if (key == 0) return kCounts;
  const std::size_t base = place_of(key);
  for (std::size_t probe = 0; probe < kProbes; ++probe) {
    const Block& at = table[(base + probe) & (kBlocks - 1)];
    if (at.after.load(std::memory_order_relaxed) != key) continue;
    const std::uint32_t owner = at.owner.load(std::memory_order_relaxed);
    return owner < kCounts ? owner : kCounts;
  }
  return kCounts;
}

}  // namespace

constinit thread_local const void* releasing __attribute__((tls_model("initial-exec"))) = nullptr;

void took(void* block, std::size_t usable) noexcept {
  const std::size_t owner = index_of(in_call);
  if (block == nullptr || owner == kCounts) return;
  list_block(blocks, after(block, usable), owner);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::size_t bit = page_bit_of(start);
  std::atomic<std::uint64_t>& word = listed_pages[bit / 64];
  const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
  if ((word.load(std::memory_order_relaxed) & mask) == 0) word.fetch_or(mask, std::memory_order_relaxed);
  list_block(block_starts, start, owner);
}

bool maybe_listed(const void* block) noexcept {
  if (block == nullptr) return false;
  const std::size_t bit = page_bit_of(reinterpret_cast<std::uintptr_t>(block));
  return (listed_pages[bit / 64].load(std::memory_order_relaxed) & (std::uint64_t{1} << (bit % 64))) != 0;
}

void forget(const void* block, std::size_t usable) noexcept {
  if (block == nullptr) return;
  unlist_block(block_starts, reinterpret_cast<std::uintptr_t>(block));
  // Its end too: a word that still names it there would trace damage the
  // program does past the block the C library hands out in its place.
  unlist_block(blocks, after(block, usable));
}

void each_listed_start(ListedVisit visit, void* context) noexcept {
  for (const Block& at : block_starts) {
    const std::uintptr_t start = at.after.load(std::memory_order_relaxed);
    if (start == 0) continue;
    const std::uint32_t owner = at.owner.load(std::memory_order_relaxed);
    if (owner < kCounts && visit(reinterpret_cast<const void*>(start), owner, context)) return;
  }
}

void gave_back(void* block, std::size_t usable) noexcept {
  if (block == nullptr) return;
  unlist_block(blocks, after(block, usable));
  unlist_block(block_starts, reinterpret_cast<std::uintptr_t>(block));
}

std::size_t owner_below(const void* block) noexcept {
  return listed_owner(blocks, reinterpret_cast<std::uintptr_t>(block));
}

std::size_t owner_at(const void* block) noexcept {
  return listed_owner(block_starts, reinterpret_cast<std::uintptr_t>(block));
}

}  // namespace davud_plugin_guard::heap_count
