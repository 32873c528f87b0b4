#include "davud/json/mapping.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <type_traits>

namespace davud_json::mapping_detail {

void Binding::add(const Field& field, bool array_optional, void* target, ReadFn read) {
  static_assert(std::is_trivially_destructible_v<Field>);
  const Slot slot{.target = target, .read = read, .array_optional = array_optional};
  if (count_ < kInline) {
    ::new (inline_fields_ + count_ * sizeof(Field)) Field(field);
    inline_slots_[count_] = slot;
  } else {
    if (count_ == kInline) {
      const std::span<const Field> first = fields();
      fields_.assign(first.begin(), first.end());
      slots_.assign(std::begin(inline_slots_), std::end(inline_slots_));
    }
    fields_.push_back(field);
    slots_.push_back(slot);
  }
  ++count_;
}

std::span<const Field> Binding::fields() const {
  if (count_ > kInline) return fields_;
  return {std::launder(reinterpret_cast<const Field*>(inline_fields_)), count_};
}

std::span<const Binding::Slot> Binding::slots() const {
  if (count_ > kInline) return slots_;
  return {inline_slots_, count_};
}

Record Binding::record(Record form) const {
  form.fields = fields();
  const std::span<const Slot> slots = this->slots();
  // Fields an array may stop before: when they are the last ones, the array
  // needs the ones before them; otherwise each is marked on its own.
  const auto first_kept_off = std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.array_optional; });
  const bool trailing = std::all_of(first_kept_off, slots.end(), [](const Slot& s) { return s.array_optional; });
  if (trailing) {
    const auto needed = static_cast<std::size_t>(first_kept_off - slots.begin());
    form.min_array_len = needed == slots.size() ? all_fields : needed;
    return form;
  }
  for (std::size_t i = 0; i < slots.size() && i < 64; ++i) {
    if (slots[i].array_optional) form.array_defaults |= std::uint64_t{1} << i;
  }
  return form;
}

Result<void> Binding::read(std::size_t index, Reader& reader) const {
  const Slot& slot = slots()[index];
  return slot.read(reader, slot.target);
}

}  // namespace davud_json::mapping_detail
