// Turning Re-time mode on and off on the edit state.

#include "davud/engine/cmd/edit/retime_turn.h"

#include <cmath>

#include "davud/model/session.h"

namespace davud_engine::cmd::retime {

namespace {

constexpr std::string_view kFlag = "edit.retime";
constexpr std::string_view kToolValue = "edit.retime.tool";
// The plain tools, Zoom (0) to Split (7), are the ones worth remembering.
constexpr double kLastPlainTool = 7.0;

}  // namespace

void turn(davud_model::session::Session& session, bool on) {
  using davud_model::session::Tool;
  auto& edit = session.edit;
  const bool is_on = edit.flag(kFlag);
  if (on == is_on) return;
  if (on) {
    edit.set_flag(kFlag, true);
    if (!davud_model::session::is_retime(edit.tool)) {
      edit.values[std::string(kToolValue)] = static_cast<double>(static_cast<int>(edit.tool));
      edit.tool = Tool::TimePoint;
    }
    return;
  }
  const double stored = edit.value(kToolValue, std::nan(""));
  edit.set_flag(kFlag, false);
  edit.values.erase(std::string(kToolValue));
  if (!davud_model::session::is_retime(edit.tool)) return;
  const double index = std::trunc(stored);
  edit.tool =
      index >= 0.0 && index <= kLastPlainTool ? static_cast<Tool>(static_cast<int>(index)) : Tool::Smart;
}

}  // namespace davud_engine::cmd::retime
