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
//       io.required("names", range.names, with(UsedNames{range})); // writing needs more of the record
//       io.accepted("old", range.old, as<OldForm>);     // read when given, never written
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
//   too_long_counts_fields = true  ... as "N elements in sequence"
//   array_needs_every_field = true  an array must hold every field, optional
//                             ones included (they may be left out of an object)
//
// A record whose form depends on where it sits (the same contents read from
// an array only inside a command) is read with a ReadForm that overrides
// those choices for that one read.
//
// A record whose fields depend on a tag among them ({"type": "cc", ...}, the
// tag anywhere in an object or first in an array) names, in its mapping, the
// fields of the tag the record holds, the tag first; read_tagged_mapped reads
// it. Its Mapping has, besides map:
//   tag_key = "type"                    the tag's key
//   tags = {"cc", "note", ...}          the tag's names, by index
//   expecting = "..."                   the invalid-type expectation of the whole value
//   tag_expecting = {"...", ...}        the expectation of each tag's fields
//   static T with_tag(std::size_t)      a record holding that tag
// (tables are then made per tag).
//
// Reading makes the field table from the mapping once per record type and
// then goes from a key straight to its field, as fast as a hand-written
// codec; so the fields a mapping names, and their names, must not depend on
// the record's values (a tagged record's only on its tag).

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// A field whose written form depends on more of the record than the field
// (what else the record holds decides what is written): the mapping makes the
// form from the record, and writing calls its write; reading needs only the
// field, so F's read stays static.
//   void write(Writer&, const V&) const;
//   static Result<V> read(Reader&);
template <class F>
struct With {
  F form;
};

template <class F>
With<F> with(F form) {
  return With<F>{std::move(form)};
}

// How one read differs from the mapping's record-wide choices.
struct ReadForm {
  std::optional<bool> array_form;  // whether the array of values is read
};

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
  if constexpr (requires { M::too_long_counts_fields; }) record.too_long_counts_fields = M::too_long_counts_fields;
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
  template <class V, class F>
  void omissible(std::string_view name, const V& value, As<F> form, FieldOptions options = {}) {
    if (!(value == V{})) required(name, value, form, options);
  }
  template <class V, class F>
  void required(std::string_view name, const V& value, const With<F>& form, FieldOptions = {}) {
    writer_.key(name);
    form.form.write(writer_, value);
  }
  template <class V, class F>
  void optional(std::string_view name, const V& value, const With<F>& form, FieldOptions options = {}) {
    required(name, value, form, options);
  }
  template <class V, class F>
  void accepted(std::string_view, const V&, As<F>, FieldOptions = {}) {}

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

// A record type's field table and array rules, made from its mapping once
// and kept for every later read (a record is read for every element of a
// long list).
struct Table {
  using ReadFn = Result<void> (*)(Reader&, std::byte* value);
  struct Slot {
    std::size_t offset;  // of the value within the record
    ReadFn read;
  };
  std::vector<Field> fields;
  std::vector<bool> array_optional;  // per field: an array may stop before it
  std::vector<Slot> slots;
  bool by_offset = true;  // every value lies within the record
  Record record;
};

// Fills in `table.record` from its fields: `form` with the fields, and how
// short an array may be from what each field allows.
void finish_table(Table& table, Record form, bool array_needs_every_field);

// A field kept by its type's own codec.
struct Plain {};

template <class V>
Result<void> read_value(Reader& reader, V& value, Plain) {
  return read_into(reader, value);
}

template <class V, class F>
Result<void> read_value(Reader& reader, V& value, As<F>) {
  auto read = F::read(reader);
  if (!read) return std::unexpected(std::move(read.error()));
  value = std::move(*read);
  return {};
}

template <class V, class Form>
Result<void> read_at(Reader& reader, std::byte* value) {
  return read_value(reader, *std::launder(reinterpret_cast<V*>(value)), Form{});
}

// The mapping's reading side: each field it names, in order, goes to
// `visit.field(name, required, options, value, form)`, and each default of an
// optional field to `visit.fallback(value, default)`.
template <class Visit>
class ReadIo {
public:
  explicit ReadIo(Visit& visit) : visit_(visit) {}

  template <class V>
  void required(std::string_view name, V& value, FieldOptions options = {}) {
    visit_.field(name, true, options, value, Plain{});
  }
  template <class V, class F>
  void required(std::string_view name, V& value, const Fallback<F>&, FieldOptions options = {}) {
    visit_.field(name, true, options, value, Plain{});
  }
  template <class V>
  void optional(std::string_view name, V& value, FieldOptions options = {}) {
    visit_.field(name, false, options, value, Plain{});
  }
  template <class V, class F>
  void optional(std::string_view name, V& value, const Fallback<F>& other, FieldOptions options = {}) {
    visit_.fallback(value, other);
    visit_.field(name, false, options, value, Plain{});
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
  void required(std::string_view name, V& value, As<F> form, FieldOptions options = {}) {
    visit_.field(name, true, options, value, form);
  }
  template <class V, class F>
  void optional(std::string_view name, V& value, As<F> form, FieldOptions options = {}) {
    visit_.field(name, false, options, value, form);
  }
  template <class V, class F>
  void omissible(std::string_view name, V& value, As<F> form, FieldOptions options = {}) {
    optional(name, value, form, options);
  }
  template <class V, class F>
  void required(std::string_view name, V& value, const With<F>&, FieldOptions options = {}) {
    visit_.field(name, true, options, value, As<F>{});
  }
  template <class V, class F>
  void optional(std::string_view name, V& value, const With<F>&, FieldOptions options = {}) {
    visit_.field(name, false, options, value, As<F>{});
  }
  template <class V, class F>
  void accepted(std::string_view name, V& value, As<F> form, FieldOptions options = {}) {
    visit_.field(name, false, options, value, form);
  }

private:
  Visit& visit_;
};

// Collects the field table, and where each value lies in `record`.
template <class T>
class TableVisit {
public:
  TableVisit(Table& table, const T& record) : table_(table), record_(record) {}

  template <class V, class Form>
  void field(std::string_view name, bool required, FieldOptions options, const V& value, Form) {
    using In = FieldOptions::InArray;
    table_.fields.push_back(Field{name, required, options.alias});
    table_.array_optional.push_back(options.in_array == In::AsObject ? !required : options.in_array == In::Optional);
    const auto at = reinterpret_cast<std::uintptr_t>(std::addressof(value));
    const auto start = reinterpret_cast<std::uintptr_t>(std::addressof(record_));
    if (at < start || at - start + sizeof(V) > sizeof(T)) table_.by_offset = false;
    table_.slots.push_back({.offset = at - start, .read = &read_at<std::remove_const_t<V>, Form>});
  }
  template <class V, class F>
  void fallback(const V&, const Fallback<F>&) {}

private:
  Table& table_;
  const T& record_;
};

// Puts the defaults of optional fields in place before a read.
struct DefaultVisit {
  template <class V, class Form>
  void field(std::string_view, bool, FieldOptions, const V&, Form) {}
  template <class V, class F>
  void fallback(V& value, const Fallback<F>& other) {
    value = V(other.value);
  }
};

// Reads the one field at `index` into `result`, for a mapping that names a
// value outside the record (behind a pointer), which has no fixed offset.
class SelectVisit {
public:
  SelectVisit(std::size_t index, Reader& reader, Result<void>& result)
      : index_(index), reader_(reader), result_(result) {}

  template <class V, class Form>
  void field(std::string_view, bool, FieldOptions, V& value, Form form) {
    if (next_++ == index_) result_ = read_value(reader_, value, form);
  }
  template <class V, class F>
  void fallback(const V&, const Fallback<F>&) {}

private:
  std::size_t index_;
  std::size_t next_ = 0;
  Reader& reader_;
  Result<void>& result_;
};

// The table of T's mapping, made on first use. Field names and aliases are
// the mapping's constants, and which fields it names never depends on the
// record's values.
template <class T>
const Table& table_of(T& sample) {
  static const Table table = [&] {
    Table made;
    TableVisit<T> visit(made, sample);
    ReadIo<TableVisit<T>> io(visit);
    Mapping<T>::map(io, sample);
    finish_table(made, record_of<Mapping<T>>({}), array_needs_every_field<Mapping<T>>());
    return made;
  }();
  return table;
}

// Reads `out` against `record`, its table's form or one adjusted for this read.
template <class T>
Result<void> read_with(Reader& reader, T& out, const Table& table, const Record& record) {
  DefaultVisit defaults;
  ReadIo<DefaultVisit> default_io(defaults);
  Mapping<T>::map(default_io, out);
  if (table.by_offset) {
    auto* const start = reinterpret_cast<std::byte*>(std::addressof(out));
    return read_record(reader, record, [&](std::size_t index, Reader& field) {
      const Table::Slot& slot = table.slots[index];
      return slot.read(field, start + slot.offset);
    });
  }
  return read_record(reader, record, [&](std::size_t index, Reader& field) {
    Result<void> result;
    SelectVisit select(index, field, result);
    ReadIo<SelectVisit> io(select);
    Mapping<T>::map(io, out);
    return result;
  });
}

// The tables of a tagged record's mapping, one per tag, made on first use.
template <class T>
const Table& tagged_table_of(std::size_t tag) {
  using M = Mapping<T>;
  static const auto tables = [] {
    std::array<Table, M::tags.size()> made;
    for (std::size_t i = 0; i < made.size(); ++i) {
      T sample = M::with_tag(i);
      TableVisit<T> visit(made[i], sample);
      ReadIo<TableVisit<T>> io(visit);
      M::map(io, sample);
      Record form = record_of<M>({});
      form.expecting = M::tag_expecting[i];
      finish_table(made[i], form, array_needs_every_field<M>());
    }
    return made;
  }();
  return tables[tag];
}

}  // namespace mapping_detail

// The outer steps of reading a tagged record: the value is read whole (a key
// given twice keeps its later value), its tag found and named, and its fields
// read by `read_fields` from the value.
// A value that is neither an object nor an array fails against `expecting`
// (a string named by its text, anything else as "a value"), an absent tag
// with "missing field `type`", a tag that is not a string against
// "variant identifier", an unknown one with "unknown variant".
struct TagForm {
  std::string_view key;
  std::span<const std::string_view> tags;
  std::string_view expecting;
};

Result<void> read_tagged(Reader& reader, const TagForm& form,
                         FunctionRef<Result<void>(std::size_t tag, Reader& fields)> read_fields);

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
  const mapping_detail::Table& table = mapping_detail::table_of(out);
  return mapping_detail::read_with(reader, out, table, table.record);
}

// The same, in a form that differs from the mapping's for this one read.
template <class T>
Result<void> read_mapped_into(Reader& reader, T& out, const ReadForm& form) {
  const mapping_detail::Table& table = mapping_detail::table_of(out);
  Record record = table.record;
  if (form.array_form) record.array_form = *form.array_form;
  return mapping_detail::read_with(reader, out, table, record);
}

// Reads a tagged record (see above) as its mapping describes for its tag.
template <class T>
Result<T> read_tagged_mapped(Reader& reader) {
  using M = Mapping<T>;
  T out{};
  auto read = read_tagged(reader, TagForm{M::tag_key, M::tags, M::expecting}, [&](std::size_t tag, Reader& fields) {
    out = M::with_tag(tag);
    const mapping_detail::Table& table = mapping_detail::tagged_table_of<T>(tag);
    return mapping_detail::read_with(fields, out, table, table.record);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

template <class T>
Result<T> read_mapped(Reader& reader) {
  T out{};
  if (auto read = read_mapped_into(reader, out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace davud_json
