/*
 * Builds an in-memory JSON value from writer calls, and replays such a value into a Writer. On the
 * building side each value gets its place from slot(): the root, the end of the innermost open
 * array, or a new member under the last key. So key() must come before each member's value, and
 * containers close in the reverse order of their opening. write_value() goes the other way, with a
 * stack of its own in place of recursion.
 */
#include "davud/json/value_writer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <nlohmann/json.hpp>

#include "utf8.h"

namespace davud_json {

using Value = nlohmann::ordered_json;

namespace {

// Repaired on the way in, because the library's dump() by default throws on invalid UTF-8.
Value string_value(std::string_view text) {
  if (detail::is_valid_utf8(text)) return Value(std::string(text));
  return Value(detail::repaired_utf8(text));
}

void sort_members(Value& object) {
  auto& members = object.get_ref<Value::object_t&>();
  auto key_at = [&](std::size_t index) -> const std::string& {
    return (members.begin() + static_cast<std::ptrdiff_t>(index))->first;
  };
  if (std::is_sorted(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; })) {
    return;
  }
  // Member keys are const, so members cannot be reordered by assignment: positions are sorted and
  // a new list is built from them, copying keys and moving values.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key_at(a) < key_at(b); });
  Value::object_t sorted;
  sorted.reserve(members.size());
  for (std::size_t index : order) {
    auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(index));
    sorted.emplace_back(member.first, std::move(member.second));
  }
  members.swap(sorted);
}

}  // namespace

// Whatever the target held is replaced by null at once, and it stays null if nothing is written.
// It must outlive the writer.
ValueWriter::ValueWriter(Value& out, KeyOrder order) : root_(&out), order_(order) { *root_ = nullptr; }

// Adds an empty value and returns it to be filled. The pointers in open_ stay valid because a
// container gets no new child while an earlier child is still open. With nothing open, a further
// value replaces the root.
Value& ValueWriter::slot() {
  if (open_.empty()) {
    return *root_;
  }
  Value& container = *open_.back();
  if (container.is_array()) {
    auto& elements = container.get_ref<Value::array_t&>();
    elements.emplace_back();
    return elements.back();
  }
  // Members go in as written; callers never write a key twice, so there is
  // no need for the keyed (linear) insertion.
  auto& members = container.get_ref<Value::object_t&>();
  members.emplace_back(key_, Value());
  return members.back().second;
}

void ValueWriter::put(Value&& value) { slot() = std::move(value); }

void ValueWriter::begin_object() {
  Value& object = slot();
  object = Value::object();
  open_.push_back(&object);
}

void ValueWriter::key(std::string_view name) {
  if (detail::is_valid_utf8(name)) {
    key_.assign(name);
  } else {
    key_ = detail::repaired_utf8(name);
  }
}

void ValueWriter::end_object() {
  if (open_.empty()) return;
  // Sorting moves the members, so it waits for the end, when open_ no longer points at any of
  // them. Inner objects have closed, and been sorted, before.
  if (order_ == KeyOrder::Sorted && open_.back()->is_object()) sort_members(*open_.back());
  open_.pop_back();
}

void ValueWriter::begin_array() {
  Value& array = slot();
  array = Value::array();
  open_.push_back(&array);
}

void ValueWriter::end_array() {
  if (!open_.empty()) open_.pop_back();
}

void ValueWriter::null() { put(Value()); }
void ValueWriter::boolean(bool value) { put(Value(value)); }

void ValueWriter::integer(std::int64_t value) {
  // Non-negative integers are held unsigned, as a parsed text holds them.
  if (value >= 0) {
    put(Value(static_cast<std::uint64_t>(value)));
  } else {
    put(Value(value));
  }
}

void ValueWriter::integer(std::uint64_t value) { put(Value(value)); }

void ValueWriter::number(double value) {
  if (std::isfinite(value)) {
    put(Value(value));
  } else {
    put(Value());
  }
}

// Widened exactly, so 0.1f is held as the double nearest 0.10000000149, not as 0.1.
void ValueWriter::number(float value) { number(static_cast<double>(value)); }

void ValueWriter::string(std::string_view value) { put(string_value(value)); }

void write_value(Writer& writer, const Value& root) {
  write_value(writer, root, [] { return false; });
}

// stop is asked before each round, the first included. Once it returns true the walk ends at once,
// and containers already begun get no end call.
void write_value(Writer& writer, const Value& root, FunctionRef<bool()> stop) {
  // Iterative, so that a deep value cannot exhaust the stack.
  struct Open {
    const Value* container;
    std::size_t next;
  };
  std::vector<Open> open;
  // Null means that no value is waiting and the innermost container goes on. For [7], round one
  // begins the array and picks 7, round two writes 7 and ends the array, and round three finds
  // nothing open and returns.
  const Value* value = &root;
  while (!stop()) {
    if (value != nullptr) {
      switch (value->type()) {
        case Value::value_t::object:
          writer.begin_object();
          open.push_back({value, 0});
          break;
        case Value::value_t::array:
          writer.begin_array();
          open.push_back({value, 0});
          break;
        case Value::value_t::boolean: writer.boolean(value->get<bool>()); break;
        case Value::value_t::number_integer: writer.integer(value->get<std::int64_t>()); break;
        case Value::value_t::number_unsigned: writer.integer(value->get<std::uint64_t>()); break;
        case Value::value_t::number_float: writer.number(value->get<double>()); break;
        case Value::value_t::string: writer.string(value->get_ref<const std::string&>()); break;
        default: writer.null(); break;
      }
      value = nullptr;
    }
    if (open.empty()) return;
    // Valid for this round only: a later push_back may move the stack's entries.
    Open& top = open.back();
    if (top.container->is_object()) {
      const auto& members = top.container->get_ref<const Value::object_t&>();
      if (top.next == members.size()) {
        writer.end_object();
        open.pop_back();
        continue;
      }
      const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(top.next++));
      writer.key(member.first);
      value = &member.second;
    } else {
      const auto& elements = top.container->get_ref<const Value::array_t&>();
      if (top.next == elements.size()) {
        writer.end_array();
        open.pop_back();
        continue;
      }
      value = &elements[top.next++];
    }
  }
}

}  // namespace davud_json
