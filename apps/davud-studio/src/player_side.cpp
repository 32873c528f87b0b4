// The audio side of the application: the player, fed every session the engine publishes.

#include <memory>

#include "davud/json/value_codec.h"
#include "davud/playback/devices_json.h"
#include "davud/playback/player.h"
#include "davud/playback/rtaudio_backend.h"
#include "davud/studio/app.h"

namespace davud_studio {

namespace detail_player_side {

class PlayerSide final : public davud_ui::AudioSide {
 public:
  PlayerSide(std::unique_ptr<davud_playback::devices::AudioBackend> backend, davud_playback::Player player)
      : backend_(std::move(backend)), player_(std::move(player)) {}
  void stop() override { player_.stop(); }
  void publish(const davud_engine::Engine& engine) override {
    // Only a new document needs handing over; views and queries leave it alone.
    if (engine.snapshot() == published_) return;
    published_ = engine.snapshot();
    player_.update_session(published_);
  }

 private:
  std::unique_ptr<davud_playback::devices::AudioBackend> backend_;  // outlives the player's stream
  davud_playback::Player player_;
  davud_engine::Snapshot published_;
};

}  // namespace detail_player_side

std::unique_ptr<davud_ui::AudioSide> open_player(const davud_engine::Engine& engine,
                                                 const nlohmann::ordered_json& audio) {
  davud_playback::devices::AudioConfig config;
  if (auto read = davud_json::from_value<davud_playback::devices::AudioConfig>(audio)) {
    config = std::move(*read);
  } else {
    logging::warn("davud_studio", "audio settings ignored: " + read.error().text());
  }
  auto backend = davud_playback::devices::make_rtaudio_backend();
  auto player = davud_playback::Player::with_config(engine.snapshot(), config, *backend);
  logging::info("davud_studio", "audio: " + player.description());
  return std::make_unique<detail_player_side::PlayerSide>(std::move(backend), std::move(player));
}

}  // namespace davud_studio
