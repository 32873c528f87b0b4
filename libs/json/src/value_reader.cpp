/*
 * Reads an in-memory JSON value as a stream of tokens, and builds such a value from the tokens of
 * a Reader. The reader keeps one pointer to the value that is due and a stack of open containers,
 * each with the position of its next member or element. Each read takes the due value; entering a
 * container pushes a level, and next_key() or next_element() makes the next child due or closes
 * the level at its end. read_value() drives the same calls from the other side, recursing into
 * children.
 */
#include "davud/json/value_reader.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace davud_json {

using Value = nlohmann::ordered_json;

namespace {

// A float that is not finite has no JSON form: it stands for null, as it
// would have been written.
bool is_null_like(const Value& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  return value.is_null() || value.is_discarded() || value.is_binary();
}

// The null test comes first, so a NaN is reported as Null although its stored type is a float.
Kind kind_of(const Value& value) {
  if (is_null_like(value)) return Kind::Null;
  switch (value.type()) {
    case Value::value_t::boolean: return Kind::Bool;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return Kind::Number;
    case Value::value_t::string: return Kind::String;
    case Value::value_t::array: return Kind::Array;
    case Value::value_t::object: return Kind::Object;
    default: return Kind::Null;
  }
}

// Non-negative integers come out unsigned however they are stored, so a 5 held as signed and a 5
// held as unsigned read alike, and the Signed form holds negatives only. Empty for what is not a
// number and for floats that are not finite.
std::optional<Number> number_of(const Value& value) {
  if (is_null_like(value)) return std::nullopt;
  Number number;
  // is_number_integer() is true for unsigned values too, so this test must come first: otherwise a
  // value above the int64 maximum would be read as a negative one.
  if (value.is_number_unsigned()) {
    number.unsigned_value = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) {
      number.unsigned_value = static_cast<std::uint64_t>(signed_value);
    } else {
      number.form = Number::Form::Signed;
      number.signed_value = signed_value;
    }
  } else if (value.is_number_float()) {
    number.form = Number::Form::Float;
    number.float_value = value.get<double>();
  } else {
    return std::nullopt;
  }
  return number;
}

Unexpected describe(const Value& value) {
  switch (kind_of(value)) {
    case Kind::Null: return Unexpected::null();
    case Kind::Bool: return Unexpected::of_bool(value.get<bool>());
    // Never empty here: kind_of() and number_of() rule out the same floats through is_null_like().
    case Kind::Number: return number_of(value)->unexpected();
    case Kind::String: return Unexpected::of_string(value.get_ref<const std::string&>());
    case Kind::Array: return Unexpected::sequence();
    case Kind::Object: return Unexpected::map();
  }
  return Unexpected::null();
}

}  // namespace

// Only a pointer to the value is kept, so the value must outlive the reader and stay unchanged
// while it is read. The root is due from the start.
ValueReader::ValueReader(const Value& value, ValueReadOptions options) : due_(&value), options_(options) {}

// Hands out the due value once: with due_ cleared, a second read fails until next_key() or
// next_element() sets it again. A read that then finds the wrong type has used the value up all
// the same; peek() leaves it due.
Result<const Value*> ValueReader::take() {
  if (due_ == nullptr) return std::unexpected(custom("no value is due here"));
  const Value* value = due_;
  due_ = nullptr;
  return value;
}

Result<Kind> ValueReader::peek() {
  if (due_ == nullptr) return std::unexpected(custom("no value is due here"));
  return kind_of(*due_);
}

Result<void> ValueReader::read_null(std::string_view expected) {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  if (is_null_like(**value)) return {};
  // With the option on, {} passes for null, but only when the caller expects exactly "unit"; an
  // object with members is still a type error.
  if (options_.empty_map_is_unit && expected == "unit" && (*value)->is_object() && (*value)->empty()) return {};
  return std::unexpected(invalid_type(describe(**value), expected));
}

Result<bool> ValueReader::read_bool(std::string_view expected) {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_boolean()) return std::unexpected(invalid_type(describe(**value), expected));
  return (*value)->get<bool>();
}

Result<Number> ValueReader::read_number(std::string_view expected) {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  auto number = number_of(**value);
  if (!number) return std::unexpected(invalid_type(describe(**value), expected));
  return *number;
}

// Integers go straight to float and are rounded where it lacks the digits: 16777217 becomes
// 16777216.
Result<float> ValueReader::read_f32(std::string_view expected) {
  auto number = read_number(expected);
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->form) {
    case Number::Form::Unsigned: return static_cast<float>(number->unsigned_value);
    case Number::Form::Signed: return static_cast<float>(number->signed_value);
    case Number::Form::Float: break;
  }
  return static_cast<float>(number->float_value);
}

// The view points into the string inside the value tree, so later reads do not disturb it; it
// lasts until that string is changed or destroyed.
Result<std::string_view> ValueReader::read_str(std::string_view expected) {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_string()) return std::unexpected(invalid_type(describe(**value), expected));
  return std::string_view((*value)->get_ref<const std::string&>());
}

// The depth is checked before the push: with max_depth 2, two containers may be open and a third
// fails. The container has already been taken by then.
Result<void> ValueReader::enter(const Value* container) {
  if (levels_.size() >= options_.max_depth) return std::unexpected(custom("recursion limit exceeded"));
  Level level{container, 0, {}};
  if (options_.keys_in_byte_order && container->is_object()) {
    const auto& members = container->get_ref<const Value::object_t&>();
    // order lists stored positions in key order, leaving the value itself untouched: keys b, a, c
    // give 1, 0, 2. The stable sort keeps equal keys in their stored order.
    level.order.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) level.order[i] = i;
    // std::string compares as unsigned bytes: byte order.
    std::stable_sort(level.order.begin(), level.order.end(), [&](std::size_t a, std::size_t b) {
      return (members.begin() + static_cast<std::ptrdiff_t>(a))->first <
             (members.begin() + static_cast<std::ptrdiff_t>(b))->first;
    });
  }
  levels_.push_back(std::move(level));
  return {};
}

Result<void> ValueReader::begin_object(std::string_view expected) {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_object()) return std::unexpected(invalid_type(describe(**value), expected));
  return enter(*value);
}

Result<void> ValueReader::begin_array(std::string_view expected) {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return std::unexpected(invalid_type(describe(**value), expected));
  return enter(*value);
}

// The end of the object closes its level, so there is no separate end call. Only the innermost
// level is looked at: a child that was entered must be read to its end before the parent's next
// key, while a child never taken is simply passed over.
Result<std::optional<std::string_view>> ValueReader::next_key() {
  if (levels_.empty() || !levels_.back().container->is_object()) {
    return std::unexpected(custom("no object is open"));
  }
  Level& level = levels_.back();
  const auto& members = level.container->get_ref<const Value::object_t&>();
  if (level.next == members.size()) {
    levels_.pop_back();
    // A last value left unread must not stay due once its container has closed.
    due_ = nullptr;
    return std::nullopt;
  }
  // An empty order means stored order. An object without members has returned above, so its empty
  // order is never looked up.
  const std::size_t at = level.order.empty() ? level.next : level.order[level.next];
  ++level.next;
  const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(at));
  due_ = &member.second;
  return std::optional<std::string_view>(member.first);
}

Result<bool> ValueReader::next_element() {
  if (levels_.empty() || !levels_.back().container->is_array()) {
    return std::unexpected(custom("no array is open"));
  }
  Level& level = levels_.back();
  const auto& elements = level.container->get_ref<const Value::array_t&>();
  if (level.next == elements.size()) {
    levels_.pop_back();
    due_ = nullptr;
    return false;
  }
  due_ = &elements[level.next++];
  return true;
}

// Dropping the pointer passes over a whole subtree, since nothing in it has been entered.
Result<void> ValueReader::skip_value() {
  auto value = take();
  if (!value) return std::unexpected(std::move(value.error()));
  return {};
}

// Uses the value up as a read does. When none is due, the error from take() is returned in place
// of a type error.
Error ValueReader::unexpected_value(std::string_view expected) {
  auto value = take();
  if (!value) return std::move(value.error());
  return invalid_type(describe(**value), expected);
}

Error ValueReader::fail(Error error) { return error; }

// Recurses once per nesting level, so the depth the reader allows bounds the stack used. The first
// error ends the whole read and drops what was built so far.
Result<Value> read_value(Reader& reader) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case Kind::Null: {
      if (auto null = reader.read_null(); !null) return std::unexpected(std::move(null.error()));
      return Value();
    }
    case Kind::Bool: {
      auto value = reader.read_bool();
      if (!value) return std::unexpected(std::move(value.error()));
      return Value(*value);
    }
    case Kind::Number: {
      auto number = reader.read_number();
      if (!number) return std::unexpected(std::move(number.error()));
      switch (number->form) {
        case Number::Form::Unsigned: return Value(number->unsigned_value);
        case Number::Form::Signed: return Value(number->signed_value);
        case Number::Form::Float: break;
      }
      return Value(number->float_value);
    }
    case Kind::String: {
      auto text = reader.read_string();
      if (!text) return std::unexpected(std::move(text.error()));
      return Value(std::move(*text));
    }
    case Kind::Array: {
      if (auto begin = reader.begin_array(); !begin) return std::unexpected(std::move(begin.error()));
      Value array = Value::array();
      for (;;) {
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return array;
        auto element = read_value(reader);
        if (!element) return element;
        array.get_ref<Value::array_t&>().push_back(std::move(*element));
      }
    }
    case Kind::Object: break;
  }
  if (auto begin = reader.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  // A key given twice keeps its first place and its last value.
  Value object = Value::object();
  // The member list is used directly, so that appending does not search for the key; the loop
  // below has to keep keys unique itself.
  auto& members = object.get_ref<Value::object_t&>();
  // Small objects search their members; large ones keep an index.
  constexpr std::size_t indexed_from = 16;
  std::unordered_map<std::string, std::size_t> index;
  for (;;) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return object;
    // Copied before the value is read, so the name does not depend on the reader's view lasting
    // through further reads.
    std::string name(**key);
    auto member = read_value(reader);
    if (!member) return member;
    std::optional<std::size_t> earlier;
    if (members.size() < indexed_from) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if ((members.begin() + static_cast<std::ptrdiff_t>(i))->first == name) earlier = i;
      }
    } else {
      // Built once, when a key arrives with 16 members held, from positions 0 to 15. Members are
      // never removed, so the search above is not used again for this object.
      if (index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          index.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        }
      }
      // A new key is given the position that emplace_back() below will use, 16 for the first; a
      // known key keeps its entry and yields its position.
      auto [at, added] = index.try_emplace(name, members.size());
      if (!added) earlier = at->second;
    }
    // Keys a, b, a with values 1, 2, 3 give a: 3, b: 2.
    if (earlier) {
      (members.begin() + static_cast<std::ptrdiff_t>(*earlier))->second = std::move(*member);
    } else {
      members.emplace_back(std::move(name), std::move(*member));
    }
  }
}

}  // namespace davud_json
