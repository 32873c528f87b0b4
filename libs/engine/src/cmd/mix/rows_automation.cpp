// The mix family's automation rows (`mix.automation_mode` and the
// `automation.` commands) as they stand in the family's table, in its order.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/mix/automation.h"

namespace davud_engine::cmd::mix {

CommandTable automation_rows() {
  static const std::vector<CommandSpec> rows = [] {
    std::vector<CommandSpec> out;
    for (const CommandSpec& row : specs()) {
      const std::string_view id = row.id;
      if (id == "mix.automation_mode" || id.starts_with("automation.")) out.push_back(row);
    }
    return out;
  }();
  return rows;
}

}  // namespace davud_engine::cmd::mix
