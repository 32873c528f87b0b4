#pragma once
// The objects the host hands to a VST3 plug-in: the host context (host
// application and component handler), messages and attribute lists. Their
// methods that lock or allocate are held sections (held_section.h): a
// take-back of a stuck call waits until the plug-in's code is back from one,
// so that none of their locks is left held.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "davud/vst3_host/ffi/com.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace davud_vst3_host::ffi::host {

inline constexpr std::size_t kMaxEdits = 256;
inline constexpr std::string_view kHostName = "DAVUD FREE";

class HostContext final : public Steinberg::Vst::IHostApplication, public Steinberg::Vst::IComponentHandler {
 public:
  // One reference, held by the caller.
  static HostContext* make();

  // The edits since the last call, in the order each parameter first changed.
  std::vector<std::pair<std::uint32_t, double>> take_edits();
  // Reads and clears the latency flag in one step.
  bool take_latency_changed() { return latency_changed_.exchange(false); }
  void clear_latency_changed() { latency_changed_.store(false); }
  bool restart_requested() const { return restart_requested_.load(); }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** object) override;

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

 private:
  HostContext();
  ~HostContext() = default;

  RefCount count_;
  std::mutex edits_mutex_;
  std::vector<std::pair<std::uint32_t, double>> edits_;
  std::atomic<bool> latency_changed_{false};
  std::atomic<bool> restart_requested_{false};
};

class HostAttributes final : public Steinberg::Vst::IAttributeList {
 public:
  using Attr = std::variant<std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;
  static HostAttributes* make();

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
  Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
  Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
  Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
  Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 size_in_bytes) override;
  Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 size_in_bytes) override;
  Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& size_in_bytes) override;

 private:
  HostAttributes() = default;
  ~HostAttributes() = default;

  RefCount count_;
  std::mutex mutex_;
  std::map<std::string, Attr> values_;
};

class HostMessage final : public Steinberg::Vst::IMessage {
 public:
  static HostMessage* make();

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::FIDString PLUGIN_API getMessageID() override;
  void PLUGIN_API setMessageID(Steinberg::FIDString id) override;
  Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes_.get(); }

 private:
  HostMessage();
  ~HostMessage() = default;

  RefCount count_;
  ComRef<HostAttributes> attributes_;
  std::mutex mutex_;
  std::string id_;
};

}  // namespace davud_vst3_host::ffi::host
