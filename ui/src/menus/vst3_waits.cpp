#include "davud/ui/menus/vst3_waits.h"

#include <memory>
#include <utility>
#include <vector>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/vst3_host/background_rescan.h"
#include "davud/vst3_host/registry.h"

namespace davud_ui::menus {

namespace {

namespace registry = davud_vst3_host::registry;
using ControlJson = nlohmann::json;

constexpr std::string_view kCommand = "engine.vst3_plugins";
constexpr std::string_view kWaitsKey = "vst3-listing-waits";

struct Waits {
  std::vector<std::shared_ptr<control::ControlRequest>> held;
  bool rescan_wanted = false;  // a rescan was asked for and has not started yet
};

std::shared_ptr<Waits> waits_of(AppCore& core) {
  auto& memory = docking::kit_context(core).memory();
  const auto id = davud_kit::ui::derive(0, kWaitsKey);
  if (auto found = memory.get<std::shared_ptr<Waits>>(id)) return *found;
  auto made = std::make_shared<Waits>();
  memory.insert(id, made);
  return made;
}

// The command a control request runs, with its parameters, when it runs one.
std::optional<std::pair<std::string, ControlJson>> command_of(const control::ControlRequest& request) {
  if (request.method() != "engine.execute" && request.method() != "command") return std::nullopt;
  const ControlJson& params = request.params();
  if (!params.is_object()) return std::nullopt;
  const char* key = params.contains("command") ? "command" : "id";
  auto found = params.find(key);
  if (found == params.end() || !found->is_string()) return std::nullopt;
  ControlJson arguments = ControlJson::object();
  if (auto given = params.find("params"); given != params.end()) arguments = *given;
  return std::pair{found->get<std::string>(), std::move(arguments)};
}

}  // namespace

bool hold_vst3_listing(AppCore& core, control::ControlRequest& request) {
  const auto command = command_of(request);
  if (!command || command->first != kCommand) return false;
  // Without a probe program scans run where they are asked for; there is no scan thread.
  if (!registry::probing()) return false;
  const auto& arguments = command->second;
  const bool rescan = arguments.is_object() && arguments.contains("rescan") && arguments["rescan"].is_boolean() &&
                      arguments["rescan"].get<bool>();
  auto waits = waits_of(core);
  if (!rescan && waits->held.empty() && !registry::scanning()) return false;
  if (rescan) waits->rescan_wanted = true;
  waits->held.push_back(std::make_shared<control::ControlRequest>(std::move(request)));
  (void)answer_vst3_listings(core);
  return true;
}

bool answer_vst3_listings(AppCore& core) {
  auto waits = waits_of(core);
  if (waits->held.empty()) return false;
  if (registry::scanning()) return true;
  if (waits->rescan_wanted) {
    // Started now, it shows as running from here on; one that another scan
    // kept from starting is tried again once that one ends.
    if (registry::rescan_in_background()) waits->rescan_wanted = false;
    return true;
  }
  // No scan runs: the listing reads the list the scan made, without waiting.
  auto result = core.run(std::string(kCommand), nlohmann::ordered_json::object());
  const ControlJson reply = result ? control::ok(ControlJson::parse(result->dump(-1, ' ', false, ControlJson::error_handler_t::replace)))
                            : control::err(result.error());
  for (auto& request : std::exchange(waits->held, {})) request->reply(reply);
  return false;
}

}  // namespace davud_ui::menus
