#pragma once
// Copy-on-write holders for the large members of a session. Published
// sessions are immutable snapshots read by several threads; a command edits a
// private copy of the session. Copying that session only shares these
// holders, and the first write through one of them copies just the part it
// changes (`mut`). A holder that no other copy shares is changed in place.
//
// Writes happen only on a session that one thread owns, so a use count of 1
// means nobody else can see the object: copies are made only from holders,
// and the only holder is the private session.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "davud/json/codec.h"

namespace davud_model {

// One shared value.
template <class T>
class Cow {
 public:
  Cow() : ptr_(std::make_shared<T>()) {}
  Cow(T value) : ptr_(std::make_shared<T>(std::move(value))) {}  // NOLINT: implicit on purpose
  // Moving shares, so that a holder is never empty.
  Cow(const Cow&) = default;
  Cow(Cow&& other) noexcept : ptr_(other.ptr_) {}
  Cow& operator=(const Cow&) = default;
  Cow& operator=(Cow&& other) noexcept {
    ptr_ = other.ptr_;
    return *this;
  }

  const T& get() const noexcept { return *ptr_; }
  const T& operator*() const noexcept { return *ptr_; }
  const T* operator->() const noexcept { return ptr_.get(); }

  // The value for writing: copied first when another holder shares it.
  T& mut() {
    if (ptr_.use_count() != 1) ptr_ = std::make_shared<T>(*ptr_);
    return *ptr_;
  }

  // True when both holders share one object (nothing was copied between them).
  bool shares_with(const Cow& other) const noexcept { return ptr_ == other.ptr_; }

  // Value equality: a value holding a NaN is unequal even to a holder that shares it.
  friend bool operator==(const Cow& a, const Cow& b) { return *a.ptr_ == *b.ptr_; }

 private:
  std::shared_ptr<T> ptr_;
};

// What a list keeps about each of its chunks, beside the elements (nothing by
// default). A type that wants more specialises this with `kept = true`, a
// `type` and `static type of(const std::shared_ptr<T>* items, std::size_t n)`.
template <class T>
struct CowSummary {
  static constexpr bool kept = false;
  struct type {};
  static type of(const std::shared_ptr<T>*, std::size_t) noexcept { return {}; }
};

// A list whose storage and whose elements are shared between copies. The
// elements lie in chunks of up to kChunk element pointers, and the list is a
// spine of chunk pointers: copying a list shares the spine, and writing one
// element copies the spine, the one chunk that holds it and that element, so a
// write to a list of 100,000 elements copies a few hundred pointers, not
// 100,000.
//
// A list can keep a summary of each chunk (CowSummary), worked out when first
// asked for and kept with the chunk until the chunk is written. A reference
// from mut() is to be finished with before the list's summaries are next read.
template <class T>
class CowList {
  using Items = std::vector<std::shared_ptr<T>>;
  using Summarise = CowSummary<T>;

 public:
  using Summary = typename Summarise::type;
  static constexpr std::size_t kChunk = 256;

 private:
  struct Chunk {
    Items items;
    // 0: not worked out, 1: being stored, 2: `summary` holds the chunk's.
    mutable std::atomic<std::uint8_t> state{0};
    mutable Summary summary{};

    Chunk() = default;
    explicit Chunk(Items values) : items(std::move(values)) {}
  };
  struct Spine {
    std::vector<std::shared_ptr<Chunk>> chunks;
    std::vector<std::size_t> ends;  // ends[c]: how many elements chunks 0..c hold
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const Spine* spine, std::size_t index) : spine_(spine), index_(index) { place(); }

    const T& operator*() const { return *spine_->chunks[chunk_]->items[offset_]; }
    const T* operator->() const { return &**this; }
    const T& operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() {
      ++index_;
      if (++offset_ == spine_->chunks[chunk_]->items.size() && chunk_ + 1 < spine_->chunks.size()) {
        ++chunk_;
        offset_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) { auto old = *this; ++*this; return old; }
    const_iterator& operator--() {
      --index_;
      if (offset_ == 0) {
        --chunk_;
        offset_ = spine_->chunks[chunk_]->items.size();
      }
      --offset_;
      return *this;
    }
    const_iterator operator--(int) { auto old = *this; --*this; return old; }
    const_iterator& operator+=(difference_type n) {
      const std::size_t to = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
      const std::size_t chunk_start = index_ - offset_;
      if (to >= chunk_start && to < chunk_start + (spine_->chunks.empty() ? 0 : spine_->chunks[chunk_]->items.size())) {
        offset_ = to - chunk_start;
        index_ = to;
      } else {
        index_ = to;
        place();
      }
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    // Finds the chunk and offset of index_ (the end lies past the last chunk's last element).
    void place() {
      if (spine_ == nullptr || spine_->chunks.empty()) {
        chunk_ = 0;
        offset_ = 0;
        return;
      }
      const auto& ends = spine_->ends;
      const auto it = std::upper_bound(ends.begin(), ends.end(), index_);
      chunk_ = it == ends.end() ? ends.size() - 1 : static_cast<std::size_t>(it - ends.begin());
      offset_ = index_ - (chunk_ == 0 ? 0 : ends[chunk_ - 1]);
    }

    const Spine* spine_ = nullptr;
    std::size_t index_ = 0;
    std::size_t chunk_ = 0;
    std::size_t offset_ = 0;
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = std::size_t;

  CowList() : spine_(std::make_shared<Spine>()) {}
  CowList(std::initializer_list<T> values) : CowList() {
    for (const T& v : values) push_back(v);
  }
  explicit CowList(std::vector<T> values) : CowList() {
    reserve(values.size());
    for (T& v : values) push_back(std::move(v));
  }
  CowList(const CowList&) = default;
  CowList(CowList&& other) noexcept : spine_(other.spine_) {}
  CowList& operator=(const CowList&) = default;
  CowList& operator=(CowList&& other) noexcept {
    spine_ = other.spine_;
    return *this;
  }

  std::size_t size() const noexcept { return spine_->ends.empty() ? 0 : spine_->ends.back(); }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](std::size_t i) const {
    const auto [c, o] = locate(i);
    return *spine_->chunks[c]->items[o];
  }
  const T& front() const { return *spine_->chunks.front()->items.front(); }
  const T& back() const { return *spine_->chunks.back()->items.back(); }
  const_iterator begin() const noexcept { return const_iterator(spine_.get(), 0); }
  const_iterator end() const noexcept { return const_iterator(spine_.get(), size()); }

  // Element i for writing; copies the element (and its chunk, and the spine) only when shared.
  T& mut(std::size_t i) {
    const auto [c, o] = locate(i);
    std::shared_ptr<T>& slot = own_chunk(c).items[o];
    if (slot.use_count() != 1) slot = std::make_shared<T>(*slot);
    return *slot;
  }
  T& mut_back() { return mut(size() - 1); }

  void reserve(std::size_t n) { own_spine().chunks.reserve(n / kChunk + 1); }
  void push_back(T value) {
    Spine& spine = own_spine();
    if (spine.chunks.empty() || spine.chunks.back()->items.size() >= kChunk) {
      spine.chunks.push_back(std::make_shared<Chunk>());
      spine.chunks.back()->items.reserve(kChunk);
      spine.ends.push_back(spine.ends.empty() ? 0 : spine.ends.back());
    }
    own_chunk(spine.chunks.size() - 1).items.push_back(std::make_shared<T>(std::move(value)));
    ++spine.ends.back();
  }
  void insert(std::size_t pos, T value) {
    if (pos >= size()) {
      push_back(std::move(value));
      return;
    }
    const auto [c, o] = locate(pos);
    Chunk& chunk = own_chunk(c);
    chunk.items.insert(chunk.items.begin() + static_cast<std::ptrdiff_t>(o), std::make_shared<T>(std::move(value)));
    Spine& spine = *spine_;
    for (std::size_t k = c; k < spine.ends.size(); ++k) ++spine.ends[k];
    if (chunk.items.size() > 2 * kChunk) split(c);
  }
  void erase(std::size_t pos) {
    const auto [c, o] = locate(pos);
    Chunk& chunk = own_chunk(c);
    chunk.items.erase(chunk.items.begin() + static_cast<std::ptrdiff_t>(o));
    Spine& spine = *spine_;
    for (std::size_t k = c; k < spine.ends.size(); ++k) --spine.ends[k];
    if (chunk.items.empty()) drop_chunk(c);
  }
  void clear() { spine_ = std::make_shared<Spine>(); }
  // Keeps the first n elements.
  void truncate(std::size_t n) {
    if (n >= size()) return;
    if (n == 0) {
      clear();
      return;
    }
    const auto [c, o] = locate(n - 1);
    Spine& spine = own_spine();
    spine.chunks.resize(c + 1);
    spine.ends.resize(c + 1);
    Chunk& last = own_chunk(c);
    last.items.resize(o + 1);
    spine.ends[c] = n;
  }
  // Removes the elements for which keep(element) is false; returns how many
  // went. Chunks that lose nothing stay shared.
  template <class Pred>
  std::size_t retain(Pred keep) {
    std::vector<std::size_t> hit;  // chunks that lose an element
    for (std::size_t c = 0; c < spine_->chunks.size(); ++c) {
      for (const auto& p : spine_->chunks[c]->items) {
        if (!keep(static_cast<const T&>(*p))) {
          hit.push_back(c);
          break;
        }
      }
    }
    if (hit.empty()) return 0;
    const std::size_t before = size();
    Spine& spine = own_spine();
    for (const std::size_t c : hit) {
      std::erase_if(own_chunk(c).items, [&](const std::shared_ptr<T>& p) { return !keep(static_cast<const T&>(*p)); });
    }
    std::erase_if(spine.chunks, [](const std::shared_ptr<Chunk>& chunk) { return chunk->items.empty(); });
    recount();
    return before - size();
  }
  // Stable sort by less(a, b); moves element pointers only.
  template <class Less>
  void stable_sort(Less less) {
    auto by_value = [&](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
      return less(static_cast<const T&>(*a), static_cast<const T&>(*b));
    };
    if (std::is_sorted(begin(), end(), less)) return;
    Items all;
    all.reserve(size());
    for (const auto& chunk : spine_->chunks) all.insert(all.end(), chunk->items.begin(), chunk->items.end());
    std::stable_sort(all.begin(), all.end(), by_value);
    auto spine = std::make_shared<Spine>();
    for (std::size_t at = 0; at < all.size(); at += kChunk) {
      const std::size_t to = std::min(all.size(), at + kChunk);
      spine->chunks.push_back(std::make_shared<Chunk>(Items(all.begin() + static_cast<std::ptrdiff_t>(at),
                                                            all.begin() + static_cast<std::ptrdiff_t>(to))));
      spine->ends.push_back(to);
    }
    spine_ = std::move(spine);
  }

  // True when both lists share one storage (nothing was copied between them).
  bool shares_with(const CowList& other) const noexcept { return spine_ == other.spine_; }
  // True when element i of both lists is one shared object.
  bool shares_element(const CowList& other, std::size_t i) const noexcept { return &(*this)[i] == &other[i]; }

  // Equal element by element, where an element or a chunk that both lists
  // share counts as equal without being read: the answer of == for values
  // that equal themselves, reading only what was copied between the lists.
  bool same_values_as(const CowList& other) const {
    if (size() != other.size()) return false;
    const Spine& a = *spine_;
    const Spine& b = *other.spine_;
    std::size_t ca = 0, oa = 0, cb = 0, ob = 0;
    for (std::size_t left = size(); left > 0;) {
      if (oa == 0 && ob == 0 && a.chunks[ca] == b.chunks[cb]) {
        left -= a.chunks[ca]->items.size();
        ++ca;
        ++cb;
        continue;
      }
      const std::shared_ptr<T>& x = a.chunks[ca]->items[oa];
      const std::shared_ptr<T>& y = b.chunks[cb]->items[ob];
      if (x != y && !(*x == *y)) return false;
      --left;
      if (++oa == a.chunks[ca]->items.size()) {
        ++ca;
        oa = 0;
      }
      if (++ob == b.chunks[cb]->items.size()) {
        ++cb;
        ob = 0;
      }
    }
    return true;
  }

  // ---- chunks, for walks that skip what they need not read ----
  std::size_t chunk_count() const noexcept { return spine_->chunks.size(); }
  // The index of chunk c's first element, and how many it holds.
  std::size_t chunk_start(std::size_t c) const noexcept { return c == 0 ? 0 : spine_->ends[c - 1]; }
  std::size_t chunk_size(std::size_t c) const noexcept { return spine_->chunks[c]->items.size(); }
  // The same for both lists while they share the chunk, and never reused while either holds it.
  const void* chunk_identity(std::size_t c) const noexcept { return spine_->chunks[c].get(); }
  // The chunk holding element i.
  std::size_t chunk_of(std::size_t i) const { return locate(i).first; }
  // What the list keeps about chunk c (CowSummary).
  Summary summary(std::size_t c) const {
    const Chunk& chunk = *spine_->chunks[c];
    if (chunk.state.load(std::memory_order_acquire) == 2) return chunk.summary;
    const Summary worked = Summarise::of(chunk.items.data(), chunk.items.size());
    // Snapshots are read by several threads: the first to finish stores it.
    std::uint8_t expected = 0;
    if (chunk.state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      chunk.summary = worked;
      chunk.state.store(2, std::memory_order_release);
    }
    return worked;
  }

  friend bool operator==(const CowList& a, const CowList& b) {
    return a.size() == b.size() && all_equal(a, b);
  }

 private:
  static bool all_equal(const CowList& a, const CowList& b) {
    auto x = a.begin();
    for (auto y = b.begin(); y != b.end(); ++x, ++y) {
      if (!(*x == *y)) return false;
    }
    return true;
  }

  // The chunk and the offset in it of element i (< size()).
  std::pair<std::size_t, std::size_t> locate(std::size_t i) const {
    const auto& ends = spine_->ends;
    const auto it = std::upper_bound(ends.begin(), ends.end(), i);
    const auto c = static_cast<std::size_t>(it - ends.begin());
    return {c, i - (c == 0 ? 0 : ends[c - 1])};
  }

  Spine& own_spine() {
    if (spine_.use_count() != 1) spine_ = std::make_shared<Spine>(*spine_);
    return *spine_;
  }
  Chunk& own_chunk(std::size_t c) {
    std::shared_ptr<Chunk>& chunk = own_spine().chunks[c];
    if (chunk.use_count() != 1) {
      chunk = std::make_shared<Chunk>(chunk->items);
    } else {
      chunk->state.store(0, std::memory_order_relaxed);
    }
    return *chunk;
  }
  // Cuts an overfull chunk (already owned) in two.
  void split(std::size_t c) {
    Spine& spine = *spine_;
    Items& items = spine.chunks[c]->items;
    const std::size_t half = items.size() / 2;
    auto right = std::make_shared<Chunk>(Items(items.begin() + static_cast<std::ptrdiff_t>(half), items.end()));
    items.resize(half);
    spine.chunks.insert(spine.chunks.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(right));
    spine.ends.insert(spine.ends.begin() + static_cast<std::ptrdiff_t>(c), chunk_start(c) + half);
  }
  void drop_chunk(std::size_t c) {
    Spine& spine = *spine_;
    spine.chunks.erase(spine.chunks.begin() + static_cast<std::ptrdiff_t>(c));
    spine.ends.erase(spine.ends.begin() + static_cast<std::ptrdiff_t>(c));
  }
  void recount() {
    Spine& spine = *spine_;
    spine.ends.resize(spine.chunks.size());
    std::size_t total = 0;
    for (std::size_t c = 0; c < spine.chunks.size(); ++c) spine.ends[c] = total += spine.chunks[c]->items.size();
  }

  std::shared_ptr<Spine> spine_;
};

// The chunks one list holds and the other does not, by index: what an edit
// from `then` to `now` took away and put in. Chunks shared at both ends are
// passed over without a lookup, so a local edit of a long list costs a walk
// of the chunk pointers and a lookup of the few chunks about the edit.
struct ChunkChanges {
  std::vector<std::size_t> gone;   // chunks of `then`
  std::vector<std::size_t> added;  // chunks of `now`
};

template <class T>
ChunkChanges chunk_changes(const CowList<T>& then, const CowList<T>& now) {
  ChunkChanges out;
  const std::size_t nt = then.chunk_count();
  const std::size_t nn = now.chunk_count();
  std::size_t front = 0;
  while (front < nt && front < nn && then.chunk_identity(front) == now.chunk_identity(front)) ++front;
  std::size_t back = 0;
  while (back < nt - front && back < nn - front &&
         then.chunk_identity(nt - 1 - back) == now.chunk_identity(nn - 1 - back)) {
    ++back;
  }
  const std::size_t then_end = nt - back;
  const std::size_t now_end = nn - back;
  std::vector<const void*> then_middle;
  std::vector<const void*> now_middle;
  for (std::size_t c = front; c < then_end; ++c) then_middle.push_back(then.chunk_identity(c));
  for (std::size_t c = front; c < now_end; ++c) now_middle.push_back(now.chunk_identity(c));
  std::sort(then_middle.begin(), then_middle.end());
  std::sort(now_middle.begin(), now_middle.end());
  for (std::size_t c = front; c < then_end; ++c) {
    if (!std::binary_search(now_middle.begin(), now_middle.end(), then.chunk_identity(c))) out.gone.push_back(c);
  }
  for (std::size_t c = front; c < now_end; ++c) {
    if (!std::binary_search(then_middle.begin(), then_middle.end(), now.chunk_identity(c))) out.added.push_back(c);
  }
  return out;
}

}  // namespace davud_model

// Both holders are written and read as the value or list they hold.
template <class T>
struct davud_json::Codec<davud_model::Cow<T>> {
  static void write(Writer& out, const davud_model::Cow<T>& value) { Codec<T>::write(out, *value); }
  static Result<davud_model::Cow<T>> read(Reader& in) {
    auto value = Codec<T>::read(in);
    if (!value) return std::unexpected(std::move(value.error()));
    return davud_model::Cow<T>(std::move(*value));
  }
};

template <class T>
struct davud_json::Codec<davud_model::CowList<T>> {
  static void write(Writer& out, const davud_model::CowList<T>& values) {
    out.begin_array();
    for (const T& value : values) Codec<T>::write(out, value);
    out.end_array();
  }
  static Result<davud_model::CowList<T>> read(Reader& in) {
    davud_model::CowList<T> values;
    if (auto begin = in.begin_array("a sequence"); !begin) return std::unexpected(std::move(begin.error()));
    for (;;) {
      auto more = in.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return values;
      auto value = Codec<T>::read(in);
      if (!value) return std::unexpected(std::move(value.error()));
      values.push_back(std::move(*value));
    }
  }
};
