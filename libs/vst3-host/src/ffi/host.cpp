/*
 * Implements the COM-style objects that the host hands to a plug-in: a context that creates
 * messages and attribute lists and records parameter edits and restart requests, the attribute
 * list itself, and a message that owns one. Each is made on the heap with a reference count and
 * deletes itself when release drops the count to zero. The plug-in calls in from its side while
 * the host collects edits through take_edits, so the edits, attribute values and message id each
 * sit behind a mutex. Inside most of these calls a held section is opened before the lock, and so
 * ends after it.
 */
#include "davud/vst3_host/ffi/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "davud/plugin_guard/held_section.h"
#include "davud/vst3_host/ffi/text.h"

namespace davud_vst3_host::ffi::host {

namespace held_section = davud_plugin_guard::held_section;

using namespace Steinberg;

namespace {

// Limits on what a plug-in can make the host store in one attribute. A string is cut at 1,048,576
// units, while a binary block above 268,435,456 bytes is refused whole.
constexpr std::size_t kMaxStringUnits = 0x100000;
constexpr std::uint64_t kMaxBinaryBytes = 0x10000000;

bool same_iid(const TUID a, const TUID b) { return FUnknownPrivate::iidEqual(a, b); }

}  // namespace

// Room for the full number of edits is reserved once. performEdit stops adding at kMaxEdits, so
// its emplace_back does not have to allocate.
HostContext::HostContext() { edits_.reserve(kMaxEdits); }

HostContext* HostContext::make() { return new HostContext(); }

uint32 HostContext::release() {
  const held_section::Section held;
  // The count is kept in a local because no member may be read once the object has deleted itself.
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

// Each interface is a separate base with its own pointer, so the cast must match the id asked for.
// FUnknown is answered through IHostApplication, which gives the object one identity whichever way
// it is queried. The caller owns the reference added here.
tresult HostContext::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, Vst::IHostApplication::iid)) {
    addRef();
    *object = static_cast<Vst::IHostApplication*>(this);
    return kResultOk;
  }
  if (same_iid(iid, Vst::IComponentHandler::iid)) {
    addRef();
    *object = static_cast<Vst::IComponentHandler*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

std::vector<std::pair<std::uint32_t, double>> HostContext::take_edits() {
  std::lock_guard lock(edits_mutex_);
  // Copied and then cleared, not moved out, so that edits_ keeps its reserved room for the next
  // performEdit.
  std::vector<std::pair<std::uint32_t, double>> out(edits_.begin(), edits_.end());
  edits_.clear();
  return out;
}

tresult HostContext::getName(Vst::String128 name) {
  const held_section::Section held;
  if (name == nullptr) return kInvalidArgument;
  write_c16(kHostName, std::span<char16_t>(reinterpret_cast<char16_t*>(name), 128));
  return kResultOk;
}

// Makes just two classes, messages and attribute lists. The new object goes out with the reference
// it was made with, which the plug-in must release. Any other class leaves a null pointer and
// kResultFalse.
tresult HostContext::createInstance(TUID cid, TUID iid, void** object) {
  const held_section::Section held;
  if (object == nullptr) return kInvalidArgument;
  *object = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  if (same_iid(cid, Vst::IMessage::iid)) {
    if (!same_iid(iid, FUnknown::iid) && !same_iid(iid, Vst::IMessage::iid)) return kResultFalse;
    *object = static_cast<Vst::IMessage*>(HostMessage::make());
    return kResultOk;
  }
  if (same_iid(cid, Vst::IAttributeList::iid)) {
    if (!same_iid(iid, FUnknown::iid) && !same_iid(iid, Vst::IAttributeList::iid)) {
      return kResultFalse;
    }
    *object = static_cast<Vst::IAttributeList*>(HostAttributes::make());
    return kResultOk;
  }
  return kResultFalse;
}

// Keeps one entry per parameter, holding its latest value: 0.2 and then 0.6 for the same id leaves
// a single 0.6 in the first one's place. When the list is full, new ids are dropped but known ones
// still update. The plug-in gets kResultOk in all these cases, also for a value that is not
// finite.
tresult HostContext::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  const held_section::Section held;
  if (!std::isfinite(value)) return kResultOk;
  value = std::clamp(value, 0.0, 1.0);
  std::lock_guard lock(edits_mutex_);
  for (auto& edit : edits_) {
    if (edit.first == id) {
      edit.second = value;
      return kResultOk;
    }
  }
  if (edits_.size() < kMaxEdits) edits_.emplace_back(id, value);
  return kResultOk;
}

tresult HostContext::restartComponent(int32 flags) {
  const held_section::Section held;
  // Stored before the restart request, so a reader that sees the request can already see the
  // latency flag that came with it.
  if ((flags & Vst::kLatencyChanged) != 0) latency_changed_.store(true);
  restart_requested_.store(true);
  return kResultOk;
}

HostAttributes* HostAttributes::make() { return new HostAttributes(); }

uint32 HostAttributes::release() {
  const held_section::Section held;
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

tresult HostAttributes::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, Vst::IAttributeList::iid)) {
    addRef();
    *object = static_cast<Vst::IAttributeList*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

tresult HostAttributes::setInt(AttrID id, int64 value) {
  const held_section::Section held;
  if (id == nullptr) return kInvalidArgument;
  std::lock_guard lock(mutex_);
  // Replaces whatever the id held, even a value of another kind; a later getFloat on it then
  // fails.
  values_[id] = static_cast<std::int64_t>(value);
  return kResultOk;
}

tresult HostAttributes::getInt(AttrID id, int64& value) {
  const held_section::Section held;
  if (id == nullptr) return kResultFalse;
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  // A value of another kind counts as missing and is not converted. The caller's variable is left
  // untouched.
  if (it == values_.end() || !std::holds_alternative<std::int64_t>(it->second)) return kResultFalse;
  value = std::get<std::int64_t>(it->second);
  return kResultOk;
}

tresult HostAttributes::setFloat(AttrID id, double value) {
  const held_section::Section held;
  if (id == nullptr) return kInvalidArgument;
  std::lock_guard lock(mutex_);
  values_[id] = value;
  return kResultOk;
}

tresult HostAttributes::getFloat(AttrID id, double& value) {
  const held_section::Section held;
  if (id == nullptr) return kResultFalse;
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<double>(it->second)) return kResultFalse;
  value = std::get<double>(it->second);
  return kResultOk;
}

tresult HostAttributes::setString(AttrID id, const Vst::TChar* string) {
  const held_section::Section held;
  if (id == nullptr || string == nullptr) return kInvalidArgument;
  std::size_t n = 0;
  while (n < kMaxStringUnits && string[n] != 0) ++n;
  std::u16string units(reinterpret_cast<const char16_t*>(string), n);
  std::lock_guard lock(mutex_);
  values_[id] = std::move(units);
  return kResultOk;
}

// The size counts bytes, not units. With 8 bytes, 8 / 2 - 1 = 3 units are copied and the fourth is
// the terminator; a longer string is cut and still answers kResultOk. Sizes of 0 and 1 are refused
// because they cannot hold the terminator and the subtraction would wrap around.
tresult HostAttributes::getString(AttrID id, Vst::TChar* string, uint32 size_in_bytes) {
  const held_section::Section held;
  if (id == nullptr || string == nullptr || size_in_bytes <= 1) return kInvalidArgument;
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second)) return kResultFalse;
  const auto& units = std::get<std::u16string>(it->second);
  const std::size_t n = std::min<std::size_t>(units.size(), size_in_bytes / 2 - 1);
  std::memcpy(string, units.data(), n * sizeof(char16_t));
  string[n] = 0;
  return kResultOk;
}

tresult HostAttributes::setBinary(AttrID id, const void* data, uint32 size_in_bytes) {
  const held_section::Section held;
  if (id == nullptr) return kInvalidArgument;
  if (size_in_bytes > kMaxBinaryBytes) return kOutOfMemory;
  std::vector<std::uint8_t> bytes;
  // Null data stores an empty block whatever size was given, so the id exists afterwards with zero
  // bytes.
  if (data != nullptr) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.assign(first, first + size_in_bytes);
  }
  std::lock_guard lock(mutex_);
  values_[id] = std::move(bytes);
  return kResultOk;
}

tresult HostAttributes::getBinary(AttrID id, const void*& data, uint32& size_in_bytes) {
  const held_section::Section held;
  if (id == nullptr) return kInvalidArgument;
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second)) return kResultFalse;
  const auto& bytes = std::get<std::vector<std::uint8_t>>(it->second);
  // Points into the stored vector and is not a copy. It holds until the same id is set again or
  // the list is destroyed, and the caller must not free it.
  data = bytes.data();
  size_in_bytes = static_cast<uint32>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFFu));
  return kResultOk;
}

// The message holds its own reference to its list, so the list lives at least as long as the
// message.
HostMessage::HostMessage() : attributes_(ComRef<HostAttributes>::adopt(HostAttributes::make())) {}

HostMessage* HostMessage::make() { return new HostMessage(); }

uint32 HostMessage::release() {
  const held_section::Section held;
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

tresult HostMessage::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, Vst::IMessage::iid)) {
    addRef();
    *object = static_cast<Vst::IMessage*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

FIDString HostMessage::getMessageID() {
  const held_section::Section held;
  std::lock_guard lock(mutex_);
  // The text belongs to the message and is valid until the next setMessageID or the message's end.
  return id_.c_str();
}

void HostMessage::setMessageID(FIDString id) {
  const held_section::Section held;
  std::lock_guard lock(mutex_);
  id_ = id == nullptr ? std::string() : std::string(id);
}

}  // namespace davud_vst3_host::ffi::host
