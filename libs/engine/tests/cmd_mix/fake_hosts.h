#pragma once
// Hosted plug-in registries for tests: fixed lists and descriptions, a count
// of scans, installed for the life of the guard and then put back.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "davud/engine/cmd/mix/hosted.h"

namespace fake_hosts {

template <class Descriptor>
class FakeRegistry final : public davud_engine::plugins::Registry<Descriptor> {
 public:
  std::vector<Descriptor> listed;
  std::map<std::string, davud_dsp::PluginInfo, std::less<>> infos;
  int scans = 0;
  int rescans = 0;

  std::vector<Descriptor> scan() override {
    ++scans;
    return listed;
  }
  std::vector<Descriptor> rescan() override {
    ++rescans;
    return listed;
  }
  std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id) override {
    const auto found = infos.find(id);
    if (found == infos.end()) return std::nullopt;
    return found->second;
  }
};

class Installed {
 public:
  Installed()
      : clap(std::make_shared<FakeRegistry<davud_engine::plugins::ClapDescriptor>>()),
        vst3(std::make_shared<FakeRegistry<davud_engine::plugins::Vst3Descriptor>>()),
        before_(davud_engine::plugins::install_host_registries({clap, vst3})) {}
  ~Installed() { davud_engine::plugins::install_host_registries(std::move(before_)); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

  std::shared_ptr<FakeRegistry<davud_engine::plugins::ClapDescriptor>> clap;
  std::shared_ptr<FakeRegistry<davud_engine::plugins::Vst3Descriptor>> vst3;

 private:
  davud_engine::plugins::HostRegistries before_;
};

// A hosted plug-in with one parameter "drive" in 0..10, default 2.
inline davud_dsp::PluginInfo hosted_info(std::string id) {
  davud_dsp::PluginInfo info;
  info.id = std::move(id);
  info.name = "Hosted";
  info.params.push_back(davud_dsp::ParamInfo{"drive", "Drive", 0.0F, 10.0F, 2.0F});
  return info;
}

}  // namespace fake_hosts
