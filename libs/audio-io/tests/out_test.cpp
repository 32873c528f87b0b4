// The byte output: memory and buffered file forms behave alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/audio-io/out.h"
#include "tools.h"

namespace davud_audio_io::out_tests {
namespace out_test_detail {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of_text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs the same script on an output and returns the final bytes: a gap
// written after seeking past the end, a header rewritten in place, and the end.
Bytes exercise(Out& out, const std::string& file) {
  EXPECT_TRUE(out.write_all(bytes_of_text("HEADER")));
  EXPECT_EQ(out.position().value(), 6u);
  EXPECT_TRUE(out.write_all(bytes_of_text("samples")));
  EXPECT_TRUE(out.seek(0));
  EXPECT_TRUE(out.write_all(bytes_of_text("header")));
  EXPECT_EQ(out.seek_end().value(), 13u);
  EXPECT_TRUE(out.seek(16));  // past the end: the gap reads as zeros
  EXPECT_TRUE(out.write_all(bytes_of_text("!")));
  EXPECT_EQ(out.position().value(), 17u);
  EXPECT_TRUE(out.flush());
  return out.is_memory() ? out.bytes() : test_tools::read_file(file);
}

TEST(Out, MemoryAndFileGiveTheSameBytes) {
  Bytes expected = bytes_of_text("headersamples");
  expected.insert(expected.end(), 3, 0);
  expected.push_back('!');

  Out memory = Out::memory();
  EXPECT_TRUE(memory.is_memory());
  EXPECT_EQ(exercise(memory, ""), expected);
  EXPECT_EQ(memory.take_bytes(), expected);
  EXPECT_TRUE(memory.bytes().empty());

  const std::string path = test_tools::tmp_path("out_file.bin");
  auto file = Out::create_file(path);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->is_memory());
  EXPECT_EQ(exercise(*file, path), expected);
}

TEST(Out, LargeWritesPassTheBufferInOrder) {
  const std::string path = test_tools::tmp_path("out_large.bin");
  Bytes expected;
  {
    auto out = Out::create_file(path);
    ASSERT_TRUE(out);
    for (std::size_t size : {10u, 300000u, 5u, 200000u, 1u << 20}) {
      Bytes piece(size);
      for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<std::uint8_t>(i * 7 + size);
      ASSERT_TRUE(out->write_all(piece));
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(out->position().value(), expected.size());
    // Dropping the output writes what is still buffered.
  }
  EXPECT_EQ(test_tools::read_file(path), expected);
}

TEST(Out, FileErrorsComeBackAsErrorCodes) {
  EXPECT_FALSE(Out::create_file(test_tools::tmp_path("no/such/folder/x.wav")));
  auto full = Out::create_file("/dev/full");
  ASSERT_TRUE(full);
  ASSERT_TRUE(full->write_all(Bytes(100, 1)));  // buffered so far
  auto flushed = full->flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), std::errc::no_space_on_device);
  // A write larger than the buffer reaches the device at once.
  auto big = full->write_all(Bytes(1 << 20, 2));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), std::errc::no_space_on_device);
}

TEST(Out, MovedFromFileRefusesWork) {
  auto out = Out::create_file(test_tools::tmp_path("out_moved.bin"));
  ASSERT_TRUE(out);
  Out taken = std::move(*out);
  EXPECT_TRUE(taken.write_all(bytes_of_text("ok")));
  EXPECT_FALSE(out->write_all(bytes_of_text("no")));
  EXPECT_FALSE(out->position());
}

}  // namespace out_test_detail
}  // namespace davud_audio_io::out_tests
