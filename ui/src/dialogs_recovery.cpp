/*
 * Offers the leftovers of an earlier run for recovery or discarding, by command and in a window
 * that lists them all. Both routes end in recover_at or discard_at, which take a list position and
 * remove that entry from app.autosave_leftovers. Positions shift after a removal, so one is good
 * for a single action. app.status carries the outcome of a recover into the command's reply.
 */
#include "davud/ui/dialogs_recovery.h"

#include <imgui.h>

#include "davud/engine/autosave/recovery.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::dialogs::recovery {

namespace recovery_detail {

using Json = nlohmann::ordered_json;

std::string bad(std::string_view id, std::string_view message) {
  return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
}

// The leftover a request names by its "index" in the list or by its "dir" as listed.
std::expected<std::size_t, std::string> chosen(const SoundApp& app, std::string_view id, const Json& params) {
  const auto& list = app.autosave_leftovers;
  if (params.is_object()) {
    // When both keys are given, "index" decides and "dir" is not looked at.
    if (auto index = params.find("index"); index != params.end()) {
      // For 2 entries, 0 and 1 are accepted while -1, 2 and the string "1" fail.
      if (!index->is_number_integer() || index->get<std::int64_t>() < 0 ||
          static_cast<std::uint64_t>(index->get<std::int64_t>()) >= list.size()) {
        return std::unexpected(bad(id, "no leftover at that index"));
      }
      return static_cast<std::size_t>(index->get<std::int64_t>());
    }
    if (auto dir = params.find("dir"); dir != params.end() && dir->is_string()) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Compares the exact text that listed gave out, so another spelling of the same folder
        // does not match.
        if (list[i].dir.string() == dir->get<std::string>()) return i;
      }
      return std::unexpected(bad(id, "no leftover in that folder"));
    }
  }
  return std::unexpected(bad(id, "give the leftover's index or dir"));
}

Json listed(const SoundApp& app) {
  Json items = Json::array();
  for (std::size_t i = 0; i < app.autosave_leftovers.size(); ++i) {
    const auto& leftover = app.autosave_leftovers[i];
    items.push_back(Json{{"index", i},
                         {"name", leftover.name},
                         {"dir", leftover.dir.string()},
                         {"origin", leftover.origin ? Json(*leftover.origin) : Json(nullptr)},
                         {"recording", leftover.recording}});
  }
  return Json{{"leftovers", std::move(items)}};
}

}  // namespace recovery_detail

bool recover_at(SoundApp& app, std::size_t index) {
  if (index >= app.autosave_leftovers.size()) return false;
  // A copy, since erase would leave a reference pointing at the next entry or past the end.
  const auto leftover = app.autosave_leftovers[index];
  // Removed before recovering, so a failed recover is not offered again from this list.
  app.autosave_leftovers.erase(app.autosave_leftovers.begin() + static_cast<std::ptrdiff_t>(index));
  return app.recover(leftover);
}

void discard_at(SoundApp& app, std::size_t index) {
  if (index >= app.autosave_leftovers.size()) return;
  const auto leftover = app.autosave_leftovers[index];
  app.autosave_leftovers.erase(app.autosave_leftovers.begin() + static_cast<std::ptrdiff_t>(index));
  davud_engine::autosave::discard(leftover);
}

std::optional<std::expected<nlohmann::ordered_json, std::string>> run_command(SoundApp& app, std::string_view id,
                                                                                const nlohmann::ordered_json& params) {
  using namespace recovery_detail;
  if (id == "app.leftovers") return listed(app);
  // Nothing returned means an id not handled here, as opposed to an error.
  if (id != "app.recover" && id != "app.discard_leftover") return std::nullopt;
  auto index = chosen(app, id, params);
  if (!index) return std::unexpected(index.error());
  // Both actions erase the entry, so its name is saved for the reply.
  const std::string name = app.autosave_leftovers[*index].name;
  if (id == "app.discard_leftover") {
    discard_at(app, *index);
    return Json{{"discarded", name}};
  }
  if (!recover_at(app, *index)) return std::unexpected(app.status);
  return Json{{"recovered", name}, {"status", app.status}};
}

void show(SoundApp& app) {
  if (app.autosave_leftovers.empty()) return;
  ImGui::SetNextWindowSize(ImVec2(440, 0), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Recover Work", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextWrapped("This work was not saved when DAVUD FREE last closed.");
    // One answer a frame: the list changes under the loop once a button is pressed.
    std::optional<std::pair<std::size_t, bool>> answer;
    for (std::size_t i = 0; i < app.autosave_leftovers.size(); ++i) {
      const auto& leftover = app.autosave_leftovers[i];
      // The buttons have the same labels in each row; the pushed index keeps their ImGui ids
      // apart.
      ImGui::PushID(static_cast<int>(i));
      ImGui::Separator();
      ImGui::TextUnformatted(leftover.name.c_str());
      if (leftover.recording) {
        ImGui::SameLine();
        ImGui::TextDisabled("(recording)");
      }
      if (ImGui::Button("Recover")) answer = {i, true};
      ImGui::SameLine();
      if (ImGui::Button("Discard")) answer = {i, false};
      ImGui::PopID();
    }
    // Runs after the loop, when no reference into the list is in use.
    if (answer) {
      if (answer->second) {
        (void)recover_at(app, answer->first);
      } else {
        discard_at(app, answer->first);
      }
    }
  }
  // Must be reached even if Begin returned false.
  ImGui::End();
}

}  // namespace davud_ui::dialogs::recovery
