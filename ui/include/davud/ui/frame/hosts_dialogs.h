#pragma once
// What the frame hands the dialog layer and the recovery of earlier runs'
// work: their state, the file pickers, the long jobs, the fonts' readiness
// and the application's leftovers and recovery.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/recovery.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The dialog layer's host over `app`, which must outlive it.
dialogs::AppHost dialogs_host(SoundApp& app);

// The leftovers `app` holds and its recovery; `app` must outlive them.
dialogs::recovery::Leftovers leftovers(SoundApp& app);

// The dialog layer's save question and file opening for the frame and the
// program's start-up, which hold the whole application.
bool ask_to_save(SoundApp& app, std::string_view id, const nlohmann::ordered_json& params);
void open_path(SoundApp& app, const std::filesystem::path& path);

}  // namespace davud_ui::frame
