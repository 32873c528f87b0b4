#include "davud/json/mapping.h"

#include <algorithm>

namespace davud_json::mapping_detail {

void finish_table(Table& table, Record form, bool array_needs_every_field) {
  form.fields = table.fields;
  table.record = form;
  if (array_needs_every_field) return;
  const std::vector<bool>& kept_off = table.array_optional;
  // Fields an array may stop before: when they are the last ones, the array
  // needs the ones before them; otherwise each is marked on its own.
  const auto first_kept_off = std::find(kept_off.begin(), kept_off.end(), true);
  if (std::find(first_kept_off, kept_off.end(), false) == kept_off.end()) {
    const auto needed = static_cast<std::size_t>(first_kept_off - kept_off.begin());
    table.record.min_array_len = needed == kept_off.size() ? all_fields : needed;
    return;
  }
  for (std::size_t i = 0; i < kept_off.size() && i < 64; ++i) {
    if (kept_off[i]) table.record.array_defaults |= std::uint64_t{1} << i;
  }
}

}  // namespace davud_json::mapping_detail
