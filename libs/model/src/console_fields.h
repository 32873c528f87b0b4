#pragma once
// The console records' JSON forms are all alike: every field written under
// its name in declared order, every key optional on reading, an array of the
// fields accepted too. One table of member pointers per record maps them.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

#include "davud/json/mapping.h"

namespace davud_model::console::fields_detail {

template <class Record, class... Types>
struct Member {
  std::string_view name;
  std::variant<Types Record::*...> pointer;
};

// Maps every member of the table as an optional field (davud/json/mapping.h).
// A float that is not finite cannot be written as a number: it is written as
// the record's default, which is also what the repair would give it.
template <class Io, class Record, class M, std::size_t N>
void map_members(Io& io, Record& record, const std::array<M, N>& members) {
  static const std::remove_const_t<Record> defaults{};
  for (const M& member : members) {
    std::visit([&](auto pointer) { io.optional(member.name, record.*pointer, davud_json::fallback(defaults.*pointer)); },
               member.pointer);
  }
}

}  // namespace davud_model::console::fields_detail
