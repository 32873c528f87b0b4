/*
 * Checks byte sources against files whose content is known by formula. write_file puts the bytes
 * under DAVUD_TEST_TMP, FileSource opens them, and reads are compared with the same vector in
 * memory. The cases cover range limits, missing and empty files, and parallel reads through a
 * SharedSource.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "davud/media/source.h"

namespace src = davud_media::source;

namespace source_test_detail {

// The stream is flushed and closed when the function returns, so a caller can open the complete
// file at once.
std::filesystem::path write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path path = std::filesystem::path(DAVUD_TEST_TMP) / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // Since 7 is odd, the values repeat only after 256 bytes (3, 10, 17, ...), so a read that is off
  // by a few bytes cannot match.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

}  // namespace source_test_detail
using namespace source_test_detail;

TEST(FileSource, ReadsAtOffsetsAndRefusesPastTheEnd) {
  const auto bytes = counting_bytes(1000);
  auto file = src::FileSource::open(write_file("source_a.bin", bytes));
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->len(), 1000u);
  EXPECT_FALSE(file->is_empty());

  std::vector<std::uint8_t> buf(10);
  // 990 + 10 is exactly the length, the last position where ten bytes fit.
  ASSERT_TRUE(file->read_at(990, buf));
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + 990));

  struct Case {
    std::uint64_t offset;
    std::size_t length;
    bool ok;
  };
  // In the last row the sum wraps to 0, so comparing offset + length with the file size would let
  // it through.
  const Case cases[] = {
      {991, 10, false},                       // one byte short
      {5000, 1, false},                       // past the end
      {5000, 0, true},                        // empty reads succeed anywhere addressable
      {(1ull << 63) - 1, 0, true},            // the last signed position
      {1ull << 63, 0, false},                 // beyond a signed file offset
      {~0ull, 1, false},                      // offset + length overflows
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b(c.length);
    auto r = file->read_at(c.offset, b);
    EXPECT_EQ(r.has_value(), c.ok) << c.offset << "+" << c.length;
    if (!r) {
      EXPECT_EQ(r.error().message, "read past end of byte source");
      EXPECT_EQ(r.error().kind, src::IoKind::UnexpectedEof);
    }
  }
}

TEST(FileSource, MissingFileIsNotFoundAndEmptyFileIsEmpty) {
  auto missing = src::FileSource::open(std::filesystem::path(DAVUD_TEST_TMP) / "no_such_file.mp4");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, src::IoKind::NotFound);

  auto empty = src::FileSource::open(write_file("source_empty.bin", {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_empty());
}

TEST(SharedSource, ForwardsToTheSharedFileFromManyThreads) {
  const auto bytes = counting_bytes(1 << 16);
  auto file = src::FileSource::open(write_file("source_b.bin", bytes));
  ASSERT_TRUE(file);
  auto shared = std::make_shared<const src::FileSource>(std::move(*file));
  const src::SharedSource view(shared);
  EXPECT_EQ(view.len(), bytes.size());

  std::vector<std::thread> threads;
  // One counter per thread, so no lock is needed; they are read only after the joins.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::uint8_t> buf(61);
      // The threads start one byte apart and read 61 bytes at steps of 997, so their ranges
      // overlap while each expects different bytes. A file position shared between reads could
      // show up as a mismatch.
      for (std::size_t off = static_cast<std::size_t>(t); off + buf.size() <= bytes.size(); off += 997) {
        if (!view.read_at(off, buf) || !std::equal(buf.begin(), buf.end(), bytes.begin() + off)) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}
