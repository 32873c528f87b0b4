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

// A list whose storage and whose elements are shared between copies. Writing
// one element copies the list of element pointers and that element only.
template <class T>
class CowList {
  using Items = std::vector<std::shared_ptr<T>>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    explicit const_iterator(typename Items::const_iterator it) : it_(it) {}

    const T& operator*() const { return **it_; }
    const T* operator->() const { return it_->get(); }
    const T& operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++it_; return old; }
    const_iterator& operator--() { --it_; return *this; }
    const_iterator operator--(int) { auto old = *this; --it_; return old; }
    const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

   private:
    typename Items::const_iterator it_{};
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = std::size_t;

  CowList() : items_(std::make_shared<Items>()) {}
  CowList(std::initializer_list<T> values) : CowList() {
    for (const T& v : values) items_->push_back(std::make_shared<T>(v));
  }
  explicit CowList(std::vector<T> values) : CowList() {
    items_->reserve(values.size());
    for (T& v : values) items_->push_back(std::make_shared<T>(std::move(v)));
  }
  CowList(const CowList&) = default;
  CowList(CowList&& other) noexcept : items_(other.items_) {}
  CowList& operator=(const CowList&) = default;
  CowList& operator=(CowList&& other) noexcept {
    items_ = other.items_;
    return *this;
  }

  std::size_t size() const noexcept { return items_->size(); }
  bool empty() const noexcept { return items_->empty(); }
  const T& operator[](std::size_t i) const { return *(*items_)[i]; }
  const T& front() const { return *items_->front(); }
  const T& back() const { return *items_->back(); }
  const_iterator begin() const noexcept { return const_iterator(items_->cbegin()); }
  const_iterator end() const noexcept { return const_iterator(items_->cend()); }

  // Element i for writing; copies the element (and the list) only when shared.
  T& mut(std::size_t i) {
    std::shared_ptr<T>& slot = own_items()[i];
    if (slot.use_count() != 1) slot = std::make_shared<T>(*slot);
    return *slot;
  }
  T& mut_back() { return mut(size() - 1); }

  void reserve(std::size_t n) { own_items().reserve(n); }
  void push_back(T value) { own_items().push_back(std::make_shared<T>(std::move(value))); }
  void insert(std::size_t pos, T value) {
    Items& items = own_items();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::make_shared<T>(std::move(value)));
  }
  void erase(std::size_t pos) {
    Items& items = own_items();
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  void clear() { items_ = std::make_shared<Items>(); }
  // Keeps the first n elements.
  void truncate(std::size_t n) {
    if (n < size()) own_items().resize(n);
  }
  // Removes the elements for which keep(element) is false; returns how many went.
  template <class Pred>
  std::size_t retain(Pred keep) {
    std::size_t dropped = 0;
    for (const auto& p : *items_) dropped += keep(static_cast<const T&>(*p)) ? 0 : 1;
    if (dropped == 0) return 0;
    Items& items = own_items();
    std::erase_if(items, [&](const std::shared_ptr<T>& p) { return !keep(static_cast<const T&>(*p)); });
    return dropped;
  }
  // Stable sort by less(a, b); moves element pointers only.
  template <class Less>
  void stable_sort(Less less) {
    auto by_value = [&](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
      return less(static_cast<const T&>(*a), static_cast<const T&>(*b));
    };
    if (std::is_sorted(items_->begin(), items_->end(), by_value)) return;
    Items& items = own_items();
    std::stable_sort(items.begin(), items.end(), by_value);
  }

  // True when both lists share one storage (nothing was copied between them).
  bool shares_with(const CowList& other) const noexcept { return items_ == other.items_; }
  // True when element i of both lists is one shared object.
  bool shares_element(const CowList& other, std::size_t i) const noexcept {
    return (*items_)[i] == (*other.items_)[i];
  }

  friend bool operator==(const CowList& a, const CowList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  Items& own_items() {
    if (items_.use_count() != 1) items_ = std::make_shared<Items>(*items_);
    return *items_;
  }

  std::shared_ptr<Items> items_;
};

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
