/*
 * These tests call the host's COM objects directly, the way a plug-in would, with no plug-in
 * loaded. The context collects edits and restart requests until a take call drains them, and it
 * creates messages that carry attribute lists. The attribute tests cover replacement, type
 * mismatches and size limits.
 */
#include "davud/vst3_host/ffi/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/vst3_host/ffi/text.h"

namespace vst3_host_test {

using namespace Steinberg;
using davud_vst3_host::ffi::ComRef;
using davud_vst3_host::ffi::host::HostAttributes;
using davud_vst3_host::ffi::host::HostContext;

// Edits are merged by parameter id: 1.7 for id 1 is clamped to 1.0 and then replaced by 0.25,
// while -0.2 for id 2 becomes 0.0.
TEST(Vst3HostContext, EditsAreClampedMergedAndBounded) {
  auto host = ComRef<HostContext>::adopt(HostContext::make());
  EXPECT_TRUE(host->take_edits().empty());
  host->performEdit(1, 1.7);
  host->performEdit(2, -0.2);
  // Values that are not finite are answered with kResultOk but leave no entry, so id 3 is missing
  // from the list below.
  EXPECT_EQ(host->performEdit(3, std::nan("")), kResultOk);
  EXPECT_EQ(host->performEdit(3, std::numeric_limits<double>::infinity()), kResultOk);
  host->performEdit(1, 0.25);
  EXPECT_EQ(host->take_edits(), (std::vector<std::pair<std::uint32_t, double>>{{1, 0.25}, {2, 0.0}}));
  EXPECT_TRUE(host->take_edits().empty());

  // Ids 0 to 255 fill the list to its bound of 256. The new id 999 is then dropped, but id 7
  // already has an entry and still takes 0.75.
  for (std::uint32_t id = 0; id < 256; ++id) host->performEdit(id, 0.5);
  host->performEdit(999, 0.5);
  host->performEdit(7, 0.75);
  const auto edits = host->take_edits();
  ASSERT_EQ(edits.size(), 256u);
  EXPECT_EQ(edits[7].second, 0.75);
  for (const auto& e : edits) EXPECT_NE(e.first, 999u);
}

TEST(Vst3HostContext, RestartFlags) {
  struct Case {
    int32 flags;
    bool latency;
  };
  // Bit 8 marks a latency change, also when combined, as in 12 = 8 + 4. Every flag value requests
  // a restart, and taking the latency mark clears it.
  for (const Case c : {Case{1, false}, Case{8, true}, Case{12, true}}) {
    auto host = ComRef<HostContext>::adopt(HostContext::make());
    host->restartComponent(c.flags);
    EXPECT_TRUE(host->restart_requested());
    EXPECT_EQ(host->take_latency_changed(), c.latency) << c.flags;
    EXPECT_FALSE(host->take_latency_changed());
  }
}

TEST(Vst3HostContext, NameAndInstances) {
  auto host = ComRef<HostContext>::adopt(HostContext::make());
  Vst::String128 name{};
  EXPECT_EQ(host->getName(name), kResultOk);
  EXPECT_EQ(davud_vst3_host::ffi::read_c16(std::span<const char16_t>(reinterpret_cast<char16_t*>(name), 128)),
            "DAVUD FREE");
  // The name has ten characters, so index 10 must hold the terminator.
  EXPECT_EQ(name[10], 0);
  EXPECT_EQ(host->getName(nullptr), kInvalidArgument);

  // A pointer that is not null at the start shows that a refused createInstance overwrites it with
  // null.
  void* object = reinterpret_cast<void*>(0x1);
  TUID message_cid;
  TUID list_iid;
  std::memcpy(message_cid, Vst::IMessage::iid, 16);
  std::memcpy(list_iid, Vst::IAttributeList::iid, 16);
  EXPECT_EQ(host->createInstance(message_cid, list_iid, &object), kResultFalse);
  EXPECT_EQ(object, nullptr);
  TUID message_iid;
  std::memcpy(message_iid, Vst::IMessage::iid, 16);
  ASSERT_EQ(host->createInstance(message_cid, message_iid, &object), kResultOk);
  auto message = ComRef<Vst::IMessage>::adopt(static_cast<Vst::IMessage*>(object));
  message->setMessageID("hello");
  EXPECT_STREQ(message->getMessageID(), "hello");
  message->setMessageID(nullptr);
  EXPECT_STREQ(message->getMessageID(), "");
  ASSERT_NE(message->getAttributes(), nullptr);
  EXPECT_EQ(message->getAttributes()->setInt("n", 4), kResultOk);

  FUnknown* unknown = nullptr;
  EXPECT_EQ(host->queryInterface(Vst::IComponentHandler::iid, reinterpret_cast<void**>(&unknown)), kResultOk);
  // A successful queryInterface added a reference, which has to be given back.
  unknown->release();
  EXPECT_EQ(host->queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&unknown)), kNoInterface);
}

TEST(Vst3HostAttributes, Variants) {
  auto list = ComRef<HostAttributes>::adopt(HostAttributes::make());
  list->setFloat("f", 2.5);
  int64 i = 0;
  EXPECT_EQ(list->getInt("f", i), kResultFalse);
  list->setInt("f", 3);  // replaces whatever was there
  EXPECT_EQ(list->getInt("f", i), kResultOk);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(list->setInt(nullptr, 1), kInvalidArgument);

  const char16_t ten[] = u"abcdefghij";
  list->setString("s", reinterpret_cast<const Vst::TChar*>(ten));
  // The size passed to getString is in bytes: 8 bytes hold four units, so three letters and the
  // terminator fit. One byte cannot hold even a single unit and is refused.
  Vst::TChar out[8]{};
  EXPECT_EQ(list->getString("s", out, 8), kResultOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"abc");
  EXPECT_EQ(list->getString("s", out, 1), kInvalidArgument);

  // The limit is inclusive: 0x10000000 bytes (256 MiB) are stored, one byte more is refused.
  std::vector<std::uint8_t> big(0x10000001);
  EXPECT_EQ(list->setBinary("b", big.data(), 0x10000001), kOutOfMemory);
  EXPECT_EQ(list->setBinary("b", big.data(), 0x10000000), kResultOk);
  const void* data = nullptr;
  uint32 size = 0;
  EXPECT_EQ(list->getBinary("b", data, size), kResultOk);
  EXPECT_EQ(size, 0x10000000u);
  EXPECT_EQ(list->getBinary("s", data, size), kResultFalse);
}

}  // namespace vst3_host_test
