#pragma once
// The offer of work an earlier run left unsaved: the window "Recover Unsaved
// Work" for the first leftover at a time, with Discard and Recover, and the
// same answers for control requests ("app.leftovers", "app.recover",
// "app.discard_leftover").

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/autosave/recovery.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs::recovery {

enum class Choice : std::uint8_t { None, Discard, Recover };

// The leftovers of earlier runs the application holds, and its recovery of one.
struct Leftovers {
  std::vector<davud_engine::autosave::Leftover>& list;
  // Makes a leftover the open document; true when it did.
  std::function<bool(const davud_engine::autosave::Leftover&)> recover;
};

// The age of an autosave in words ("less than a minute ago", "5 minutes ago", "1 day ago").
std::string ago(std::uint64_t seconds);
// The window's sentence about a leftover autosaved `age` ago (none: in the future).
std::string sentence(const davud_engine::autosave::Leftover& leftover, std::optional<std::uint64_t> age);

// Draws the window for the first leftover and carries out the answer.
void show(AppCore& core, const Leftovers& leftovers);
// What the window does once the user answered or closed it: the leftover
// leaves the list, then Discard deletes its folder and Recover opens it.
void answer(const Leftovers& leftovers, davud_engine::autosave::Leftover leftover, Choice choice);

// Recover: the leftover leaves the list, then the application recovers it.
bool recover_at(const Leftovers& leftovers, std::size_t index);
// Discard: the leftover leaves the list and its folder is deleted.
void discard_at(const Leftovers& leftovers, std::size_t index);

// The answer to one of the three recovery commands, or none for any other id.
std::optional<std::expected<nlohmann::ordered_json, std::string>> run_command(AppCore& core, const Leftovers& leftovers,
                                                                              std::string_view id,
                                                                              const nlohmann::ordered_json& params);

}  // namespace davud_ui::dialogs::recovery
