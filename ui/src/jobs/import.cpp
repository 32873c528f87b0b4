#include "davud/ui/jobs/import.h"

#include <utility>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::import {

namespace import_detail {

constexpr float kRight = 16.0F;
constexpr float kUp = 40.0F;
constexpr float kSpinnerRadius = 6.0F;

Decoded engine_decode(const std::filesystem::path& path, std::uint32_t rate) {
  auto decoded = davud_engine::io::import::decode_import(path, rate);
  if (!decoded) return decoded.error().display();
  return std::move(*decoded);
}

bool detached_thread(std::function<void()> body) { return jobs::start_detached("audio-import", std::move(body)); }

// The decode thread's body: its last act marks the handoff closed, with or without a result.
void decode_body(const std::shared_ptr<Handoff>& handoff, const Decoder& decode, const std::filesystem::path& path,
                 std::uint32_t rate) {
  // Without a result the UI reports the import stopped.
  jobs::hand_off(*handoff, [&] { return decode(path, rate); });
}

void queue_or_run(SoundApp& app, Kind kind, const nlohmann::ordered_json& params) {
  if (params.is_object() && params.contains("path") && params["path"].is_string()) {
    app.long_jobs->importing.queue.push_back({kind, params});
    return;
  }
  (void)run_now(app, kind, params);
}

// A circle with a gap turning with the frame clock.
void spinner() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  const ImVec2 centre(at.x + kSpinnerRadius, at.y + line * 0.5F);
  const float turn = static_cast<float>(ImGui::GetTime()) * 6.0F;
  ImGui::GetWindowDrawList()->PathArcTo(centre, kSpinnerRadius, turn, turn + 4.5F, 16);
  ImGui::GetWindowDrawList()->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 2.0F);
  ImGui::Dummy(ImVec2(kSpinnerRadius * 2.0F, line));
}

}  // namespace import_detail

void start(SoundApp& app, const nlohmann::ordered_json& params) { import_detail::queue_or_run(app, Kind::Audio, params); }

void start_video(SoundApp& app, const nlohmann::ordered_json& params) {
  import_detail::queue_or_run(app, Kind::Video, params);
}

bool run_now(SoundApp& app, Kind kind, const nlohmann::ordered_json& params) {
  auto result = app.run(kind == Kind::Video ? "file.import_video" : "file.import_audio", params);
  if (!result) {
    app.status = result.error();
    return false;
  }
  if (kind == Kind::Video && result->is_object() && result->contains("video") && (*result)["video"].is_object()) {
    app.state.show_video = true;
  }
  return true;
}

std::string indicator_text(const std::string& name, std::size_t waiting) {
  std::string text = "Importing " + name;
  if (waiting > 0) text += " (" + std::to_string(waiting) + " more)";
  return text;
}

void step(SoundApp& app) {
  Imports& imports = app.long_jobs->importing;
  if (imports.in_flight) {
    auto polled = imports.in_flight->handoff->poll();
    if (!polled) return;
    InFlight done = std::move(*imports.in_flight);
    imports.in_flight.reset();
    Decoded result = *polled ? std::move(**polled) : Decoded{done.name + ": the import stopped"};
    if (app.engine.session().sample_rate.hz != done.rate) {
      // Decoded at a rate the session no longer has: decode it again.
      imports.queue.push_front({done.kind, std::move(done.params)});
    } else {
      bool run = true;
      if (auto* error = std::get_if<std::string>(&result)) {
        if (done.kind == Kind::Audio) {
          app.status = *error;
          run = false;
        } else if (done.params.is_object()) {
          // The picture comes in without its sound.
          done.params["audio"] = false;
        }
      } else {
        app.engine.offer_import(std::get<davud_engine::io::import::DecodedImport>(std::move(result)));
      }
      if (run) {
        if (run_now(app, done.kind, done.params)) app.status = "Imported " + done.name;
        app.engine.drop_offered_imports();
      }
    }
  }
  if (imports.queue.empty()) return;
  Waiting next = std::move(imports.queue.front());
  imports.queue.pop_front();
  std::string path;
  if (next.params.is_object() && next.params.contains("path") && next.params["path"].is_string()) {
    path = next.params["path"].get<std::string>();
  }
  const std::filesystem::path file(path);
  std::string name = file.filename().string();
  if (name.empty()) name = path;
  const std::uint32_t rate = app.engine.session().sample_rate.hz;
  auto handoff = std::make_shared<Handoff>();
  Decoder decode = imports.decode ? imports.decode : Decoder(import_detail::engine_decode);
  auto body = [handoff, decode = std::move(decode), file, rate] { import_detail::decode_body(handoff, decode, file, rate); };
  const bool started = imports.spawn ? imports.spawn(body) : import_detail::detached_thread(body);
  if (!started) {
    (void)run_now(app, next.kind, next.params);
    return;
  }
  imports.in_flight = InFlight{std::move(handoff), std::move(name), std::move(next.params), rate, next.kind};
}

void show(SoundApp& app) {
  const Imports& imports = app.long_jobs->importing;
  if (!imports.in_flight) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - import_detail::kRight,
                                 viewport->Pos.y + viewport->Size.y - import_detail::kUp),
                          ImGuiCond_Always, ImVec2(1.0F, 1.0F));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("audio_import_progress", nullptr, kFlags)) {
    import_detail::spinner();
    ImGui::SameLine();
    ImGui::TextUnformatted(indicator_text(imports.in_flight->name, imports.queue.size()).c_str());
  }
  ImGui::End();
  ImGui::PopStyleColor();
}

}  // namespace davud_ui::import
