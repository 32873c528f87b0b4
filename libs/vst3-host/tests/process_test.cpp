/*
 * Checks the data the host keeps for a VST3 plug-in: channel buffers, event and parameter lists,
 * streams, and the blob a saved state is written to. No plug-in is loaded; the tests call the
 * interfaces themselves, so they show what a plug-in would get back. Much of it is about limits: a
 * full container refuses or clamps and keeps what it already holds. The tests share no objects and
 * can run in any order.
 */
#include "davud/vst3_host/ffi/process.h"
#include "davud/vst3_host/state_blob.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vst3_process_test {

using namespace Steinberg;
using namespace davud_vst3_host::ffi::process;
using davud_vst3_host::ffi::ComRef;

TEST(Vst3BusBuffers, LimitsAndRefresh) {
  const std::vector<std::uint32_t> counts = {70, 2};
  // The 70 channels asked for are cut to 64, while the second bus keeps its 2. What refresh()
  // returns is the number of buses, not of channels.
  BusBuffers buffers(counts, 16);
  EXPECT_EQ(buffers.refresh(), 2u);
  EXPECT_EQ(buffers.buses()[0].numChannels, 64);
  EXPECT_EQ(buffers.buses()[1].numChannels, 2);
  // The pointer the plug-in receives must lead to the storage channels() exposes, or the two sides
  // would work on different samples.
  EXPECT_EQ(buffers.buses()[1].channelBuffers32[1], (*buffers.channels(1))[1].data());
  const std::vector<std::uint32_t> many(65, 1);
  EXPECT_EQ(BusBuffers(many, 4).bus_count(), 64u);
  BusBuffers none(std::vector<std::uint32_t>{}, 8);
  EXPECT_EQ(none.refresh(), 0u);
  // With no buses the array pointer is null, so a reader has to go by the count of 0.
  EXPECT_EQ(none.buses(), nullptr);
}

TEST(Vst3EventList, FullListRefusesMore) {
  auto list = ComRef<EventList>::adopt(EventList::make(1024));
  Vst::Event e{};
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(list->addEvent(e), kResultOk);
  // Indices 0 to 1023 are taken now, so one more event is refused and index 1024 is out of range.
  EXPECT_EQ(list->addEvent(e), kResultFalse);
  EXPECT_EQ(list->getEventCount(), 1024);
  EXPECT_EQ(list->getEvent(1024, e), kInvalidArgument);
  EXPECT_EQ(list->getEvent(-1, e), kInvalidArgument);
  // While the host holds the list the plug-in sees nothing and adds nothing.
  list->with([&](std::vector<Vst::Event>&) {
    // These calls come from the thread that holds the list, so they have to return at once;
    // waiting for the list here would hang.
    EXPECT_EQ(list->getEventCount(), 0);
    EXPECT_EQ(list->addEvent(e), kResultFalse);
  });
}

TEST(Vst3ParamChanges, OnePointPerParameterAndFixedRoom) {
  auto changes = ComRef<ParamChanges>::adopt(ParamChanges::make(1024));
  changes->set(7, 3, 0.25);
  // A second value for id 7 replaces the first: offset 3 and 0.25 give way to 5 and 0.75, and the
  // result stays 1, the number of parameters held.
  EXPECT_EQ(changes->set(7, 5, 0.75), 1);
  auto* queue = changes->getParameterData(0);
  int32 offset = 0;
  Vst::ParamValue value = 0;
  ASSERT_EQ(queue->getPoint(0, offset, value), kResultOk);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(value, 0.75);
  EXPECT_EQ(queue->getPoint(1, offset, value), kInvalidArgument);
  // Ids 100 to 1122 are 1023 parameters; with id 7 they fill the room of 1024, so the new ids 5000
  // and 5001 find no place.
  for (std::uint32_t id = 100; id < 1123; ++id) changes->set(id, 0, 0.5);
  EXPECT_EQ(changes->getParameterCount(), 1024);
  EXPECT_EQ(changes->set(5000, 0, 0.5), 1024);
  int32 index = -1;
  EXPECT_EQ(changes->addParameterData(5001, index), nullptr);
  // A parameter already present is still found when the room is full, with its old queue and
  // index.
  EXPECT_EQ(changes->addParameterData(7, index), queue);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(changes->getParameterData(1024), nullptr);
  changes->clear();
  EXPECT_EQ(changes->getParameterCount(), 0);
}

TEST(Vst3MemoryStream, ReadWriteSeek) {
  auto stream = ComRef<MemoryStream>::adopt(MemoryStream::make());
  int64 at = 0;
  stream->seek(10, IBStream::kIBSeekSet, &at);
  EXPECT_EQ(at, 0);  // seeking never grows the stream
  const std::array<std::uint8_t, 3> bytes = {1, 2, 3};
  stream->write(const_cast<std::uint8_t*>(bytes.data()), 3, nullptr);
  // The position is 3 after the write; a target of -10 is clamped to 0, and 100 past the end is
  // clamped to the length 3.
  stream->seek(-10, IBStream::kIBSeekSet, &at);
  EXPECT_EQ(at, 0);
  stream->seek(100, IBStream::kIBSeekEnd, &at);
  EXPECT_EQ(at, 3);
  // The seek modes are 0, 1 and 2, so 3 is refused.
  EXPECT_EQ(stream->seek(0, 3, &at), kInvalidArgument);
  int32 read = -1;
  std::array<std::uint8_t, 8> out{};
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  // A negative count reads nothing but still reports 0, replacing the -1 set above.
  stream->read(out.data(), -4, &read);
  EXPECT_EQ(read, 0);
  stream->read(out.data(), 8, &read);
  EXPECT_EQ(read, 3);
  EXPECT_EQ(out[2], 3);

  auto padded = ComRef<MemoryStream>::adopt(MemoryStream::make());
  padded->write(const_cast<std::uint8_t*>(bytes.data()), 3, nullptr);
  padded->seek(10, IBStream::kIBSeekSet, nullptr);  // clamped to the length 3
  EXPECT_EQ(padded->position(), 3);
  auto grown = ComRef<MemoryStream>::adopt(MemoryStream::make(std::vector<std::uint8_t>(10, 9)));
  grown->seek(0, IBStream::kIBSeekEnd, nullptr);
  // Writing at the end of the 10 bytes appends, giving 13.
  grown->write(const_cast<std::uint8_t*>(bytes.data()), 3, nullptr);
  EXPECT_EQ(grown->size(), 13u);

  auto huge = ComRef<MemoryStream>::adopt(MemoryStream::make(std::vector<std::uint8_t>(kMaxStreamBytes - 1)));
  huge->seek(0, IBStream::kIBSeekEnd, nullptr);
  // Two bytes would end one past the limit. The write is refused whole: not even the byte that
  // would fit is stored, and size and position stay put.
  EXPECT_EQ(huge->write(const_cast<std::uint8_t*>(bytes.data()), 2, nullptr), kResultFalse);
  EXPECT_EQ(huge->size(), static_cast<std::size_t>(kMaxStreamBytes - 1));
  EXPECT_EQ(huge->position(), kMaxStreamBytes - 1);
}

TEST(Vst3EventFill, NotesBecomeEvents) {
  const std::vector<NoteEvent> notes = {{NoteEvent::On, 60, 17, 100, 0.5f}, {NoteEvent::Off, 61, 1, 30, 0.9f},
                                        {NoteEvent::Pressure, 62, 2, 70, 0.3f}};
  std::vector<Vst::Event> list;
  list.reserve(1024);
  // The offsets are moved back by 64: 100 becomes 36, and 30, which would be -34, is held at 0.
  fill(list, notes, true, 64, 1024);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].type, Vst::Event::kNoteOnEvent);
  EXPECT_EQ(list[0].sampleOffset, 36);
  EXPECT_EQ(list[0].flags, Vst::Event::kIsLive);
  EXPECT_EQ(list[0].noteOn.noteId, -1);
  EXPECT_EQ(list[0].noteOn.channel, 1);  // 17 & 15
  EXPECT_EQ(list[1].type, Vst::Event::kNoteOffEvent);
  EXPECT_EQ(list[1].sampleOffset, 0);
  // The note-off carried 0.9, yet its event gets a release velocity of 0.
  EXPECT_EQ(list[1].noteOff.velocity, 0.0f);
  EXPECT_EQ(list[2].type, Vst::Event::kPolyPressureEvent);
  EXPECT_FLOAT_EQ(list[2].polyPressure.pressure, 0.3f);
  // With the flag false the notes are ignored, and the three events from the call before are
  // cleared too.
  fill(list, notes, false, 0, 1024);
  EXPECT_TRUE(list.empty());
}

TEST(Vst3StateBlob, LayoutAndRefusals) {
  const std::vector<std::uint8_t> component = {1, 2, 3};
  const auto blob = davud_vst3_host::write_blob(component, {});
  // After the four mark bytes comes the component length as 32 bits, low byte first (3), then its
  // bytes, then the controller length, here 0.
  EXPECT_EQ(*blob, (std::vector<std::uint8_t>{0x53, 0x43, 0x56, 0x33, 3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0}));
  const auto parts = davud_vst3_host::read_blob(*blob);
  ASSERT_TRUE(parts);
  EXPECT_EQ(std::vector<std::uint8_t>(parts->component.begin(), parts->component.end()), component);
  EXPECT_TRUE(parts->controller.empty());

  // Bytes without the mark are taken whole as component state; has_controller_part tells this
  // apart from a controller part that is empty.
  const auto bare = davud_vst3_host::read_blob(component);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->has_controller_part);
  EXPECT_EQ(bare->component.size(), 3u);

  struct Case {
    std::vector<std::uint8_t> blob;
    bool accepted;
  };
  std::vector<std::uint8_t> longer = *blob;
  longer.push_back(0);
  // Refused are an empty blob, a byte left over after both parts, a length field cut short, and a
  // length beyond the data. A two-byte blob is too short for the mark and passes as bare component
  // state.
  const std::vector<Case> cases = {
      {{}, false},
      {longer, false},
      {{'S', 'C', 'V', '3', 9, 0, 0}, false},
      {{'S', 'C', 'V', '3', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, false},
      {{'S', 'C', 'V', '3', 0, 0, 0, 0, 2, 0, 0, 0, 7, 8}, true},
      {{'S', 'C'}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(davud_vst3_host::read_blob(c.blob).has_value(), c.accepted) << c.blob.size();
  EXPECT_FALSE(davud_vst3_host::read_blob(std::vector<std::uint8_t>(davud_vst3_host::kMaxBlobBytes + 1)));
}

}  // namespace vst3_process_test
