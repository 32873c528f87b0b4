/*
 * Checks what the journal keeps of each command's parameters and how many entries it holds.
 * Parameters are measured by their compact JSON text: up to the cap they are stored whole, past it
 * a small marker object takes their place. The size check and the bounded sink are also tested
 * directly, apart from the journal.
 */
#include "davud/engine/journal.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace journal_test_detail {

using davud_engine::Journal;
using davud_engine::journal_params::Bounded;

// {"a":"xxx..."} whose compact text is exactly `length` bytes long.
nlohmann::ordered_json params_of_length(std::size_t length) {
  nlohmann::ordered_json params;
  // The frame {"a":""} takes 8 bytes and each x adds one, so 65,536 needs 65,528 of them. The
  // length must be at least 8, or the unsigned subtraction wraps.
  params["a"] = std::string(length - 8, 'x');
  return params;
}

TEST(JournalTest, ParametersUpToTheCapAreCopied) {
  struct Case {
    std::size_t length;
    bool copied;
  };
  // The cap is inclusive: 65,536 bytes are copied and 65,537 are not. An entry over it is still
  // recorded under its id.
  for (const Case c : {Case{65'536, true}, Case{65'537, false}, Case{65'535, true}, Case{200'000, false}}) {
    Journal journal;
    const auto params = params_of_length(c.length);
    ASSERT_EQ(params.dump().size(), c.length);
    journal.append("edit.test", params);
    ASSERT_EQ(journal.size(), 1U);
    EXPECT_EQ(journal.entries().back().id, "edit.test");
    if (c.copied) {
      EXPECT_EQ(*journal.entries().back().params, params) << c.length;
    } else {
      EXPECT_EQ(journal.entries().back().params->dump(), R"({"__truncated__":true})") << c.length;
    }
  }
}

TEST(JournalTest, CompactTextCountsEscapesAndNumbers) {
  // {"k":"\u0001\n"} is 17 bytes; 1.5 and -3 as written.
  nlohmann::ordered_json params;
  params["k"] = std::string("\x01\n");
  params["n"] = nlohmann::ordered_json::array({1.5, -3, nullptr, true});
  EXPECT_TRUE(davud_engine::journal_params::fits(params));
  // Many small members past the cap: the walk stops at the cap.
  nlohmann::ordered_json big = nlohmann::ordered_json::array();
  // The digits come to 88,890 bytes, and with 19,999 commas and two brackets the text is 108,891
  // bytes, though no single member is longer than five.
  for (int i = 0; i < 20'000; ++i) big.push_back(i);
  EXPECT_FALSE(davud_engine::journal_params::fits(big));
}

TEST(JournalTest, EmptyObjectIsStoredAsIs) {
  Journal journal;
  journal.append("view.flags", nlohmann::ordered_json::object());
  EXPECT_EQ(journal.entries().back().params->dump(), "{}");
}

TEST(JournalTest, TheOldestEntryGoesAfterTenThousand) {
  Journal journal;
  // The loop appends 10,001 entries, so exactly one, "c.0", has to go.
  for (int i = 0; i <= 10'000; ++i) journal.append("c." + std::to_string(i), nlohmann::ordered_json::object());
  EXPECT_EQ(journal.size(), 10'000U);
  EXPECT_EQ(journal.entries().front().id, "c.1");
  EXPECT_EQ(journal.entries().back().id, "c.10000");
}

TEST(JournalTest, BoundedSinkTakesWhatFitsThenFails) {
  Bounded sink;
  EXPECT_TRUE(sink.write_all("").has_value());
  EXPECT_TRUE(sink.write_all(std::string(65'000, 'a')).has_value());
  // 65,000 + 600 bytes pass the cap: the sink fills up to kCap with the part that fits and still
  // reports failure.
  auto over = sink.write_all(std::string(600, 'b'));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "journal entry cap");
  EXPECT_EQ(sink.size(), Bounded::kCap);
  EXPECT_FALSE(sink.write_all("c").has_value());
  // An empty write needs no room, so it succeeds even on a full sink.
  EXPECT_TRUE(sink.write_all("").has_value());
}

}  // namespace journal_test_detail
