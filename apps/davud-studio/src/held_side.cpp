// The audio side of a run without an audio device: nothing plays, but the
// hosted plug-ins of the session are made as they are with a device (under
// the Guardian's watch, prepared once), so that their own states are loaded
// from the project and saved back into it. A plug-in that crashes while it
// is made or started is set aside at the next start, as with a device.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "davud/model/session.h"
#include "davud/playback/side.h"
#include "davud/studio/app.h"
#include "davud/ui/app/autosave.h"

namespace davud_studio {

namespace {

using davud_playback::callback::InstanceKey;

class HeldSide final : public davud_ui::AudioSide {
 public:
  HeldSide() : side_(48000.0F, receiver()) {}

  void stop() override {}
  void publish(const davud_engine::Engine& engine) override { publish_session(engine, engine.snapshot()); }
  void publish_session(const davud_engine::Engine&, const davud_engine::Snapshot& session) override {
    if (!session || session == published_) return;
    published_ = session;
    hold(*session);
  }
  std::vector<davud_ui::app::autosave::PluginState> capture_states() override {
    std::vector<davud_ui::app::autosave::PluginState> out;
    for (auto& captured : side_.capture_states()) out.push_back({captured.track, captured.slot, std::move(captured.state)});
    return out;
  }
  void set_guardian(davud_plugin_guard::Guardian* guardian) override { side_.set_guardian(guardian); }
  void remake_instances() override {
    if (published_) hold(*published_);
  }

 private:
  static davud_playback::HandBackReceiver receiver() {
    // Nothing is handed back: no audio thread ever takes an instance.
    auto [sender, receiver] = davud_playback::channel::bounded<davud_playback::HandBack>(1);
    return std::move(receiver);
  }

  // Makes the instances the session needs and drops those it no longer has.
  void hold(const davud_model::session::Session& session) {
    for (auto& made : side_.prepare(session)) {
      held_[{made.track, made.slot}] = Held{std::move(made.id), std::move(made.instance)};
    }
    const auto specs = davud_mix::instances::instance_specs(session);
    std::erase_if(held_, [&](const auto& entry) {
      return std::none_of(specs.begin(), specs.end(), [&](const auto& spec) {
        return InstanceKey{spec.track, spec.slot} == entry.first && spec.id == entry.second.id;
      });
    });
    send_values(session);
  }

  // Nothing processes the held instances: the values of their inserts reach
  // them here, as a render would give them, and at once, so that a state
  // saved meanwhile holds them. No other thread calls them.
  void send_values(const davud_model::session::Session& session) {
    for (auto& [key, held] : held_) {
      const auto* insert = insert_of(session, key);
      if (insert == nullptr || !held.instance) continue;
      for (const auto& [name, value] : insert->params) {
        const auto sent = held.sent.find(name);
        if (sent != held.sent.end() && std::bit_cast<std::uint32_t>(sent->second) == std::bit_cast<std::uint32_t>(value)) {
          continue;
        }
        held.instance->set_param(name, value);
        held.sent[name] = value;
      }
      held.instance->flush_params();
    }
  }

  static const davud_model::mixer::Insert* insert_of(const davud_model::session::Session& session,
                                                     const InstanceKey& key) {
    const auto* track = session.track(key.first);
    if (track == nullptr) return nullptr;
    // The instrument's key holds the largest slot number.
    if (key.second == std::numeric_limits<std::size_t>::max()) return track->instrument ? &*track->instrument : nullptr;
    if (key.second >= track->mixer.inserts.size() || !track->mixer.inserts[key.second]) return nullptr;
    return &*track->mixer.inserts[key.second];
  }

  struct Held {
    std::string id;
    std::unique_ptr<davud_dsp::Plugin> instance;
    std::map<std::string, float> sent;  // the last value handed over, by parameter
  };

  davud_playback::callback::Side side_;
  std::map<InstanceKey, Held> held_;  // after side_: dropped before its readers
  davud_engine::Snapshot published_;
};

}  // namespace

std::unique_ptr<davud_ui::AudioSide> hold_instances_without_audio() {
  return std::make_unique<HeldSide>();
}

}  // namespace davud_studio
