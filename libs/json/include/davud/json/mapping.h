#pragma once
// One mapping per record, for writing and reading alike: a single function
// names each field once, in field order, with whether it must be given and
// its default, and both directions (and the field table that reading checks
// keys against) follow from it, so the two cannot drift apart.
//
//   template <> struct davud_json::Mapping<Range> {
//     static constexpr std::string_view expecting = "struct Range";  // for reading
//     static void map(auto& io, auto& range) {  // const when writing
//       io.required("start", range.start);
//       io.optional("len", range.len);                  // absent: the record's own default
//       io.optional("gain", range.gain, fallback(1.0F)); // absent or non-finite: 1.0
//       io.omissible("tags", range.tags);               // written only when not empty
//       io.required("marks", range.marks, as<MarkList>); // in a form of its own
//     }
//   };
//   void Codec<Range>::write(Writer& w, const Range& r) { write_mapped(w, r); }
//   Result<Range> Codec<Range>::read(Reader& r) { return read_mapped<Range>(r); }
//
// A record is written as an object of every field in mapping order, and read
// as read_record (record.h) reads it: an object in any order, or the array of
// its values. A required field must be in both forms; an optional one may be
// left off either (an array may stop before it); an omissible one is optional
// and is not written while it holds its default. FieldOptions adjusts one field:
// an alias read as the same key, or the array form treated apart from the
// object's.
//
// Record-wide choices are optional static members of the Mapping:
//   array_form = false        only the object form is read
//   type_expecting = "..."    the invalid-type expectation, when not `expecting`
//   too_long = "..."          the expectation for an over-long array
//   too_long_names_record = true   ... as "struct X with N elements"
//   array_needs_every_field = true  an array must hold every field, optional
//                             ones included (they may be left out of an object)

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace davud_json {

template <class T>
struct Mapping;

// How a field differs from the plain required or optional one.
struct FieldOptions {
  enum class InArray : std::uint8_t {
    AsObject,  // the array form requires it as the object form does
    Required,  // may be left out of an object, but not off an array
    Optional,  // must be in an object, but an array may stop before it
  };
  std::string_view alias = {};  // a second key read as this field
  InArray in_array = InArray::AsObject;
};

// A field's default: what an absent optional field reads as, and what a
// value JSON cannot hold (a non-finite float) is written as.
template <class V>
struct Fallback {
  V value;
};

template <class V>
Fallback<V> fallback(V value) {
  return Fallback<V>{std::move(value)};
}

// A field kept in a form of its own rather than by its type's codec: F has
//   static void write(Writer&, const V&);
//   static Result<V> read(Reader&);
template <class F>
struct As {};

template <class F>
inline constexpr As<F> as{};

namespace mapping_detail {

template <class V>
bool holds_finite(const V& value) {
  if constexpr (std::floating_point<V>) {
    return std::isfinite(value);
  } else if constexpr (requires { value.has_value(); *value; }) {
    return !value.has_value() || holds_finite(*value);
  } else {
    return true;
  }
}

template <class M>
constexpr Record record_of(std::span<const Field> fields) {
  Record record{.expecting = M::expecting, .fields = fields};
  if constexpr (requires { M::array_form; }) record.array_form = M::array_form;
  if constexpr (requires { M::type_expecting; }) record.type_expecting = M::type_expecting;
  if constexpr (requires { M::too_long; }) record.too_long = M::too_long;
  if constexpr (requires { M::too_long_names_record; }) record.too_long_names_record = M::too_long_names_record;
  return record;
}

template <class M>
constexpr bool array_needs_every_field() {
  if constexpr (requires { M::array_needs_every_field; }) {
    return M::array_needs_every_field;
  } else {
    return false;
  }
}

// Writes each field as the mapping names it.
class WriteIo {
public:
  explicit WriteIo(Writer& writer) : writer_(writer) {}

  template <class V>
  void required(std::string_view name, const V& value, FieldOptions = {}) {
    write_field(writer_, name, value);
  }
  template <class V, class F>
  void required(std::string_view name, const V& value, const Fallback<F>& other, FieldOptions = {}) {
    write_or(name, value, other);
  }
  template <class V>
  void optional(std::string_view name, const V& value, FieldOptions = {}) {
    write_field(writer_, name, value);
  }
  template <class V, class F>
  void optional(std::string_view name, const V& value, const Fallback<F>& other, FieldOptions = {}) {
    write_or(name, value, other);
  }
  template <class V>
  void omissible(std::string_view name, const V& value, FieldOptions = {}) {
    if (!(value == V{})) write_field(writer_, name, value);
  }
  template <class V, class F>
  void omissible(std::string_view name, const V& value, const Fallback<F>& other, FieldOptions = {}) {
    if (holds_finite(value) && !(value == V(other.value))) write_field(writer_, name, value);
  }
  template <class V, class F>
  void required(std::string_view name, const V& value, As<F>, FieldOptions = {}) {
    writer_.key(name);
    F::write(writer_, value);
  }
  template <class V, class F>
  void optional(std::string_view name, const V& value, As<F> form, FieldOptions options = {}) {
    required(name, value, form, options);
  }

private:
  template <class V, class F>
  void write_or(std::string_view name, const V& value, const Fallback<F>& other) {
    if (holds_finite(value)) {
      write_field(writer_, name, value);
    } else {
      write_field(writer_, name, V(other.value));
    }
  }

  Writer& writer_;
};

// The fields of one record being read: its field table and where each
// field's value goes. Up to kInline fields stay on the stack, unset until
// added (a record is read for every element of a long list).
class Binding {
public:
  using ReadFn = Result<void> (*)(Reader&, void*);

  Binding() = default;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  void add(const Field& field, bool array_optional, void* target, ReadFn read);
  std::span<const Field> fields() const;
  // `form` with the fields, and how short an array may be from what each
  // field allows.
  Record record(Record form) const;
  Result<void> read(std::size_t index, Reader& reader) const;

private:
  struct Slot {
    void* target;
    ReadFn read;
    bool array_optional;
  };
  static constexpr std::size_t kInline = 32;

  std::span<const Slot> slots() const;

  // The first kInline fields; a longer record moves them all to the vectors.
  alignas(Field) std::byte inline_fields_[kInline * sizeof(Field)];
  Slot inline_slots_[kInline];
  std::vector<Field> fields_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

template <class V>
Result<void> read_slot(Reader& reader, void* target) {
  return read_into(reader, *static_cast<V*>(target));
}

template <class F, class V>
Result<void> read_form_slot(Reader& reader, void* target) {
  auto value = F::read(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  *static_cast<V*>(target) = std::move(*value);
  return {};
}

// Binds each field the mapping names, putting defaults in place first.
class BindIo {
public:
  explicit BindIo(Binding& binding) : binding_(binding) {}

  template <class V>
  void required(std::string_view name, V& value, FieldOptions options = {}) {
    bind(name, true, value, options);
  }
  template <class V, class F>
  void required(std::string_view name, V& value, const Fallback<F>&, FieldOptions options = {}) {
    bind(name, true, value, options);
  }
  template <class V>
  void optional(std::string_view name, V& value, FieldOptions options = {}) {
    bind(name, false, value, options);
  }
  template <class V, class F>
  void optional(std::string_view name, V& value, const Fallback<F>& other, FieldOptions options = {}) {
    value = V(other.value);
    bind(name, false, value, options);
  }
  template <class V>
  void omissible(std::string_view name, V& value, FieldOptions options = {}) {
    optional(name, value, options);
  }
  template <class V, class F>
  void omissible(std::string_view name, V& value, const Fallback<F>& other, FieldOptions options = {}) {
    optional(name, value, other, options);
  }
  template <class V, class F>
  void required(std::string_view name, V& value, As<F>, FieldOptions options = {}) {
    bind(name, true, value, options, &read_form_slot<F, V>);
  }
  template <class V, class F>
  void optional(std::string_view name, V& value, As<F>, FieldOptions options = {}) {
    bind(name, false, value, options, &read_form_slot<F, V>);
  }

private:
  template <class V>
  void bind(std::string_view name, bool required, V& value, FieldOptions options,
            Binding::ReadFn read = &read_slot<V>) {
    using In = FieldOptions::InArray;
    const bool array_optional = options.in_array == In::AsObject ? !required : options.in_array == In::Optional;
    binding_.add(Field{name, required, options.alias}, array_optional, &value, read);
  }

  Binding& binding_;
};

}  // namespace mapping_detail

// Writes `value` as the object its mapping describes.
template <class T>
void write_mapped(Writer& writer, const T& value) {
  writer.begin_object();
  mapping_detail::WriteIo io(writer);
  Mapping<T>::map(io, value);
  writer.end_object();
}

// Reads into `out` as its mapping describes; fields not given keep their
// defaults (an optional field's fallback, or what `out` held).
template <class T>
Result<void> read_mapped_into(Reader& reader, T& out) {
  mapping_detail::Binding binding;
  mapping_detail::BindIo io(binding);
  Mapping<T>::map(io, out);
  Record record = mapping_detail::record_of<Mapping<T>>({});
  if constexpr (mapping_detail::array_needs_every_field<Mapping<T>>()) {
    record.fields = binding.fields();
  } else {
    record = binding.record(record);
  }
  return read_record(reader, record, [&](std::size_t index, Reader& field) { return binding.read(index, field); });
}

template <class T>
Result<T> read_mapped(Reader& reader) {
  T out{};
  if (auto read = read_mapped_into(reader, out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace davud_json
