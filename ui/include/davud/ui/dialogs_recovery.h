#pragma once
// The offer of work that an earlier run left unsaved: a small list with
// Recover and Discard for each leftover, and the same three answers for
// control requests ("app.leftovers", "app.recover", "app.discard_leftover").

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::dialogs::recovery {

// Draws the list while leftovers remain.
void show(SoundApp& app);

// Recover: the leftover leaves the list, then the application recovers it.
bool recover_at(SoundApp& app, std::size_t index);
// Discard: the leftover leaves the list and its folder is deleted.
void discard_at(SoundApp& app, std::size_t index);

// The answer to one of the three recovery commands, or none for any other id.
std::optional<std::expected<nlohmann::ordered_json, std::string>> run_command(SoundApp& app, std::string_view id,
                                                                                const nlohmann::ordered_json& params);

}  // namespace davud_ui::dialogs::recovery
