/*
 * Checks that text cut to a given width ends in an ellipsis, stays valid UTF-8 and fits its room.
 * Each sample is measured whole, then fitted into shrinking shares of that width inside a harness
 * frame, and what remains before the ellipsis is compared with the original.
 */
#include "davud/ui/widgets/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "widget_harness.h"

namespace text_test_detail {

using davud_ui::widgets::Family;
using davud_ui::widgets::fitted_text;
using davud_ui::widgets::text_size;

// Whether the bytes are whole UTF-8 sequences from first to last.
bool whole_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length: 0xD0 starts two bytes, 0xE6 three. A value from 0x80 to 0xBF
    // is a continuation byte and can't start a character, so it gets 0 and fails.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Checked before the loop below reads ahead, so a sequence cut off at the end is rejected
    // without reading past the view.
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

TEST(FittedText, ACutTextEndsInAnEllipsisAfterAWholeCharacter) {
  widgets_test::Frames frames;
  const std::string dots = "\u2026";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"Russian", "Смарт-сессия: группы, шины и маршруты за один шаг"},
      {"Chinese", "智能会话：一步完成分组、总线和路由"},
      {"a letter with a mark drawn over it", "Cafe\u0301 Cafe\u0301 Cafe\u0301 Cafe\u0301 Cafe\u0301 Cafe\u0301"},
      {"Latin", "Smart Session: groups, buses and routes in one step"},
  };
  frames.frame([&] {
    for (const Case& c : cases) {
      const float whole = text_size(Family::Proportional, 10.5F, c.text).first;
      // Room exactly equal to the measured width counts as fitting, so the text comes back
      // unchanged.
      EXPECT_EQ(fitted_text(Family::Proportional, 10.5F, c.text, whole), c.text) << c.name << ": it fits";
      for (const float room : {whole * 0.8F, whole * 0.5F, whole * 0.21F}) {
        const std::string shown = fitted_text(Family::Proportional, 10.5F, c.text, room);
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(room) + ": " + shown);
        // An ASSERT rather than an EXPECT: without the ellipsis the subtraction below could wrap
        // around. It leaves the lambda, not just this pass of the loop.
        ASSERT_TRUE(shown.ends_with(dots));
        const std::string_view kept(shown.data(), shown.size() - dots.size());
        EXPECT_TRUE(whole_utf8(kept)) << "no character is cut in two";
        EXPECT_TRUE(std::string_view(c.text).starts_with(kept));
        EXPECT_FALSE(kept.ends_with(" ")) << "no blank before the ellipsis";
        // In this sample each "e" is followed by a combining accent, so a kept part ending in a
        // bare "e" means the cut fell between letter and mark.
        if (c.text.find("\u0301") != std::string::npos) {
          EXPECT_FALSE(kept.ends_with("e")) << "no accent parted from its letter";
        }
        EXPECT_LE(text_size(Family::Proportional, 10.5F, shown).first, room);
      }
    }
    // With no room at all the ellipsis is still returned, though it is wider than the room.
    EXPECT_EQ(fitted_text(Family::Proportional, 10.5F, "Смарт", 0.0F), dots) << "nothing fits";
  });
}

}  // namespace text_test_detail
