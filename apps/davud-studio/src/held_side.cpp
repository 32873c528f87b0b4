// The audio side of a run without an audio device: nothing plays, but the
// hosted plug-ins of the session are made as they are with a device (under
// the Guardian's watch, prepared once), so that their own states are loaded
// from the project and saved back into it. A plug-in that crashes while it
// is made or started is set aside at the next start, as with a device.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "davud/playback/side.h"
#include "davud/studio/app.h"
#include "davud/ui/app/autosave.h"

namespace davud_studio {

namespace detail_held_side {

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
  void set_guardian(davud_mix::guardian::Guardian* guardian) override { side_.set_guardian(guardian); }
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
  }

  struct Held {
    std::string id;
    std::unique_ptr<davud_dsp::Plugin> instance;
  };

  davud_playback::callback::Side side_;
  std::map<InstanceKey, Held> held_;  // after side_: dropped before its readers
  davud_engine::Snapshot published_;
};

}  // namespace detail_held_side

std::unique_ptr<davud_ui::AudioSide> hold_instances_without_audio() {
  return std::make_unique<detail_held_side::HeldSide>();
}

}  // namespace davud_studio
