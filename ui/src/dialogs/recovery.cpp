/*
 * Lists work left by an earlier run and lets a command or a window recover or discard it. Commands
 * resolve their target to a list index and go through recover_at or discard_at, while the window
 * shows the first entry and passes the user's choice to answer. Both routes take the entry off the
 * shared list before acting on it. A recover command reports its outcome through core.status.
 */
#include "davud/ui/dialogs/recovery.h"

#include <chrono>

#include <imgui.h>

#include "davud/engine/autosave/recovery.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::dialogs::recovery {

namespace {

using Json = nlohmann::ordered_json;

std::string bad(std::string_view id, std::string_view message) {
  return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
}

// The leftover a request names by its "index" in the list or by its "dir" as listed.
std::expected<std::size_t, std::string> chosen(const Leftovers& leftovers, std::string_view id, const Json& params) {
  const auto& list = leftovers.list;
  // An "index" key wins over "dir": if it is present but wrong, the call fails without trying
  // "dir".
  if (params.is_object()) {
    if (auto index = params.find("index"); index != params.end()) {
      // With 3 entries, 0 to 2 pass; -1, 3 and 1.5 are refused. A JSON number too big for int64
      // converts to a negative one, so it is refused too.
      if (!index->is_number_integer() || index->get<std::int64_t>() < 0 ||
          static_cast<std::uint64_t>(index->get<std::int64_t>()) >= list.size()) {
        return std::unexpected(bad(id, "no leftover at that index"));
      }
      return static_cast<std::size_t>(index->get<std::int64_t>());
    }
    if (auto dir = params.find("dir"); dir != params.end() && dir->is_string()) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].dir.string() == dir->get<std::string>()) return i;
      }
      return std::unexpected(bad(id, "no leftover in that folder"));
    }
  }
  return std::unexpected(bad(id, "give the leftover's index or dir"));
}

Json listed(const Leftovers& leftovers) {
  Json items = Json::array();
  for (std::size_t i = 0; i < leftovers.list.size(); ++i) {
    const auto& leftover = leftovers.list[i];
    // The index holds until the list next changes: erasing an entry moves the later ones down,
    // whereas "dir" still names the same one.
    items.push_back(Json{{"index", i},
                         {"name", leftover.name},
                         {"dir", leftover.dir.string()},
                         {"origin", leftover.origin ? Json(*leftover.origin) : Json(nullptr)},
                         {"recording", leftover.recording}});
  }
  return Json{{"leftovers", std::move(items)}};
}

}  // namespace

bool recover_at(const Leftovers& leftovers, std::size_t index) {
  if (index >= leftovers.list.size()) return false;
  // Copied out, because the erase destroys the entry that recover still needs. The entry is gone
  // even when recover returns false.
  const auto leftover = leftovers.list[index];
  leftovers.list.erase(leftovers.list.begin() + static_cast<std::ptrdiff_t>(index));
  return leftovers.recover(leftover);
}

void discard_at(const Leftovers& leftovers, std::size_t index) {
  if (index >= leftovers.list.size()) return;
  const auto leftover = leftovers.list[index];
  leftovers.list.erase(leftovers.list.begin() + static_cast<std::ptrdiff_t>(index));
  davud_engine::autosave::decline(leftover);
}

// An empty optional means the id is not handled here; an error inside it means the id was handled
// but failed.
std::optional<std::expected<nlohmann::ordered_json, std::string>> run_command(AppCore& core, const Leftovers& leftovers,
                                                                              std::string_view id,
                                                                              const nlohmann::ordered_json& params) {
  if (id == "app.leftovers") return listed(leftovers);
  if (id != "app.recover" && id != "app.discard_leftover") return std::nullopt;
  auto index = chosen(leftovers, id, params);
  if (!index) return std::unexpected(index.error());
  const std::string name = leftovers.list[*index].name;
  if (id == "app.discard_leftover") {
    discard_at(leftovers, *index);
    return Json{{"discarded", name}};
  }
  if (!recover_at(leftovers, *index)) return std::unexpected(core.status);
  return Json{{"recovered", name}, {"status", core.status}};
}

// Rounds down to the largest whole unit: 3599 seconds give 59 minutes, 7199 give 1 hour and 172800
// give 2 days. Singular and plural are separate strings, so each is translated as a whole
// sentence.
std::string ago(std::uint64_t seconds) {
  if (seconds < 60) return std::string(i18n::tr("less than a minute ago"));
  std::uint64_t n = seconds / 86400;
  std::string_view one = "1 day ago";
  std::string_view many = "%N days ago";
  if (seconds < 3600) {
    n = seconds / 60;
    one = "1 minute ago";
    many = "%N minutes ago";
  } else if (seconds < 86400) {
    n = seconds / 3600;
    one = "1 hour ago";
    many = "%N hours ago";
  }
  if (n == 1) return std::string(i18n::tr(one));
  std::string text(i18n::tr(many));
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

std::string sentence(const davud_engine::autosave::Leftover& leftover, std::optional<std::uint64_t> age) {
  std::string text(leftover.recording
                       ? i18n::tr("%T has unsaved changes and an unfinished recording from an earlier run, autosaved %A.")
                       : i18n::tr("%T has unsaved changes from an earlier run, autosaved %A."));
  const std::string when = age ? ago(*age) : std::string(i18n::tr("recently"));
  // %A goes in before %T, so a leftover whose name contains "%A" is not changed by the age text.
  if (const auto at = text.find("%A"); at != std::string::npos) text.replace(at, 2, when);
  if (const auto at = text.find("%T"); at != std::string::npos) {
    text.replace(at, 2, "\xE2\x80\x9C" + leftover.name + "\xE2\x80\x9D");
  }
  return text;
}

// Choice::None, which comes from closing the window, just drops the entry from the list; neither
// decline nor recover is called.
void answer(const Leftovers& leftovers, davud_engine::autosave::Leftover leftover, Choice choice) {
  // A copy: the list entry it may stand for is erased first.
  std::erase_if(leftovers.list, [&](const davud_engine::autosave::Leftover& entry) {
    return entry.dir == leftover.dir && entry.recording == leftover.recording;
  });
  if (choice == Choice::Discard) davud_engine::autosave::decline(leftover);
  if (choice == Choice::Recover) (void)leftovers.recover(leftover);
}

void show(AppCore& core, const Leftovers& leftovers) {
  if (leftovers.list.empty()) return;
  const auto leftover = leftovers.list.front();
  const std::string title(i18n::tr("Recover Unsaved Work"));
  // ImGui takes the window's identity from the part after ###, so a translated title does not
  // change it.
  const std::string label = title + "###recover_unsaved_work";
  bool open = true;
  Choice choice = Choice::None;
  ImGui::SetNextWindowSize(ImVec2(440, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
  if (ImGui::Begin(label.c_str(), &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    const auto now = std::chrono::file_clock::now();
    std::optional<std::uint64_t> age;
    // A file time ahead of the clock leaves age empty, which sentence words as "recently"; the
    // cast to unsigned would otherwise turn a negative gap into a huge one.
    if (now >= leftover.modified) {
      age = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - leftover.modified).count());
    }
    ImGui::TextWrapped("%s", sentence(leftover, age).c_str());
    ImGui::Separator();
    if (ImGui::Button(i18n::tr("Discard").data())) choice = Choice::Discard;
    ImGui::SameLine();
    const bool recording = core.engine.transport().recording;
    ImGui::BeginDisabled(recording);
    const ImVec4 accent = theme::is_light() ? ImVec4(62 / 255.0F, 116 / 255.0F, 180 / 255.0F, 1.0F)
                                            : ImVec4(120 / 255.0F, 126 / 255.0F, 255 / 255.0F, 1.0F);
    ImGui::PushStyleColor(ImGuiCol_Text, accent);
    if (ImGui::Button(i18n::tr("Recover").data())) choice = Choice::Recover;
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    // Tests the Recover button, the last item drawn. ImGui reports no hover on a disabled item
    // without AllowWhenDisabled.
    if (recording && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("%s", i18n::tr("Stop recording first").data());
    }
  }
  // End is due even when Begin returned false for a collapsed or hidden window.
  ImGui::End();
  // Acts after End and on the copy taken above, so the list is free to change. Closing by the
  // title bar arrives here with Choice::None.
  if (choice != Choice::None || !open) answer(leftovers, leftover, choice);
}

}  // namespace davud_ui::dialogs::recovery
