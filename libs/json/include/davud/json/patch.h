#pragma once
// Changing a record in place from a value that names only some of its fields
// (a request's parameters): each field the record's mapping names and the
// value gives is taken when it reads as the field's type, and anything else
// leaves the record as it was. A patch never fails; the record's own reader
// (read_mapped) is for stored records, whose faults are reported.

#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/json/mapping.h"
#include "davud/json/value_codec.h"

namespace davud_json {

namespace patch_detail {

template <class V>
struct TextKeyed : std::false_type {};

template <class E, class Less, class Alloc>
struct TextKeyed<std::map<std::string, E, Less, Alloc>> : std::true_type {};

// Takes each field of `object` that reads, as described above.
class PatchVisit {
public:
  explicit PatchVisit(const nlohmann::ordered_json& given) : given_(given) {}

  template <class V, class Form>
  void field(std::string_view name, bool, FieldOptions options, V& value, Form form) {
    const nlohmann::ordered_json* given = nullptr;
    if (given_.is_array()) {
      if (next_ < given_.size()) given = &given_[next_];
      ++next_;
    } else {
      given = member(name);
      if (given == nullptr && !options.alias.empty()) given = member(options.alias);
    }
    if (given == nullptr) return;
    if constexpr (TextKeyed<V>::value && std::is_same_v<Form, mapping_detail::Plain>) {
      // The entries given join those held, one by one.
      if (!given->is_object()) return;
      for (const auto& [key, entry] : given->items()) {
        auto read = from_value<typename V::mapped_type>(entry);
        if (read) value.insert_or_assign(key, std::move(*read));
      }
    } else {
      ValueReader reader(*given);
      V read{};
      if (mapping_detail::read_value(reader, read, form)) value = std::move(read);
    }
  }
  template <class V, class F>
  void fallback(const V&, const Fallback<F>&) {}

private:
  const nlohmann::ordered_json* member(std::string_view name) const {
    const auto found = given_.find(std::string(name));
    return found == given_.end() ? nullptr : &*found;
  }

  const nlohmann::ordered_json& given_;
  std::size_t next_ = 0;  // the array element of the next field
};

}  // namespace patch_detail

// Takes into `record` the fields of `value` that read as theirs (see above).
// A text-keyed map field adds or replaces the entries given that read and
// keeps the rest. A value that is not an object changes nothing, unless
// `form` takes the array form: then an array gives the fields' values in
// mapping order, and may stop before the last.
template <class T>
void patch_mapped(const nlohmann::ordered_json& value, T& record, ReadForm form = {}) {
  if (!value.is_object() && !(value.is_array() && form.array_form.value_or(false))) return;
  patch_detail::PatchVisit visit(value);
  mapping_detail::ReadIo<patch_detail::PatchVisit> io(visit);
  Mapping<T>::map(io, record);
}

}  // namespace davud_json
