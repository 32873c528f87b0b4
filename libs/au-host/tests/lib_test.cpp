/*
 * Checks id parsing against a table of accepted and rejected texts, then checks that create
 * returns null and logs only for a well-formed id. The second test swaps spdlog's process-wide
 * default logger for one that captures into memory, and puts the old one back before it examines
 * the lines.
 */
#include "davud/au_host/lib.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace au_lib_test {

using davud_au_host::AuId;
using davud_au_host::parse_id;

TEST(AuIds, Forms) {
  struct Case {
    std::string id;
    std::optional<AuId> expected;
  };
  const std::vector<Case> cases = {
      {"au:aufx:abcd:Wxyz", AuId{0x61756678, 0x61626364, 0x5778797A}},
      {"au:#61756678:abcd:#0000002A", AuId{0x61756678, 0x61626364, 42}},
      {"au:aumu:    :    ", AuId{0x61756D75, 0x20202020, 0x20202020}},
      {"au:aufz:abcd:Wxyz", std::nullopt},   // unknown type
      {"au:aufx:abcd", std::nullopt},        // two fields
      {"au:aufx:abcd:Wxyz:", std::nullopt},  // more after the third
      {"au:#6175667:abcd:Wxyz", std::nullopt},  // "#617" then a digit where ":" belongs
      {"AU:aufx:abcd:Wxyz", std::nullopt},
      {"au:auf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_id(c.id), c.expected) << c.id;
  // Nine characters starting with "#" enter the hexadecimal branch, and the final "x" sends them
  // to the four-character reading.
  const auto field = davud_au_host::parse_field("#6175667x");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->first, 0x23363137u);  // "#617" as four characters
  EXPECT_EQ(field->second, "5667x");
}

TEST(AuHost, CreateNeverMakesAProcessor) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  EXPECT_FALSE(davud_au_host::create("au:aufx:abcd:Wxyz"));
  EXPECT_FALSE(davud_au_host::create("vst3:x"));
  const auto lines = sink->last_formatted();
  // Restored ahead of the ASSERT below, which leaves the function on failure and would otherwise
  // keep the capturing logger installed.
  spdlog::set_default_logger(previous);
  // Two calls, one line: "vst3:x" fails to parse and stays silent.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Audio Units are not supported on this platform"), std::string::npos);
  EXPECT_EQ((davud_au_host::AuError{davud_au_host::AuError::Create{"au:x", "r"}}.display()),
            "cannot create Audio Unit `au:x`: r");
}

}  // namespace au_lib_test
