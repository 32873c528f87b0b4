#pragma once
// The console records' JSON forms are all alike: every field written under
// its name in declared order, every key optional on reading, an array of the
// fields accepted too. One table of member pointers per record drives both.

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <variant>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace davud_model::console::fields_detail {

template <class Record, class... Types>
struct Member {
  std::string_view name;
  std::variant<Types Record::*...> pointer;
};

// The read_record field list of a member table: every field optional.
template <class M, std::size_t N>
constexpr std::array<davud_json::Field, N> optional_fields(const std::array<M, N>& members) {
  std::array<davud_json::Field, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = davud_json::Field{members[i].name, false};
  return out;
}

// A float that is not finite cannot be written as a number: it is written as
// the record's default, which is also what the repair would give it.
template <class T>
void write_member(davud_json::Writer& out, const T& value, const T& fallback) {
  if constexpr (std::is_same_v<T, float>) {
    out.number(std::isfinite(value) ? value : fallback);
  } else {
    davud_json::write_json(out, value);
  }
}

template <class Record, class M, std::size_t N>
void write_members(davud_json::Writer& out, const Record& record, const std::array<M, N>& members) {
  static const Record defaults{};
  out.begin_object();
  for (const M& member : members) {
    out.key(member.name);
    std::visit([&](auto pointer) { write_member(out, record.*pointer, defaults.*pointer); }, member.pointer);
  }
  out.end_object();
}

// Reads into a default record; absent keys keep their defaults.
template <class Record, class M, std::size_t N>
davud_json::Result<Record> read_members(davud_json::Reader& in, std::string_view expecting,
                                        const std::array<M, N>& members,
                                        const std::array<davud_json::Field, N>& fields) {
  Record record{};
  auto done = davud_json::read_record(in, expecting, fields, [&](std::size_t index, davud_json::Reader& r) {
    return std::visit([&](auto pointer) { return davud_json::read_into(r, record.*pointer); }, members[index].pointer);
  }, 0);
  if (!done) return std::unexpected(std::move(done.error()));
  return record;
}

}  // namespace davud_model::console::fields_detail
