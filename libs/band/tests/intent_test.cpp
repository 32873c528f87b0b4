/*
 * Checks how a free-text request becomes an Intent, from the helpers that read a number and split
 * words up to read() itself. Each request is read on its own, and the tests look both at fields
 * that must be set and at fields that must stay empty, since a false match is as harmful as a
 * missed one. The understood list is compared in order where it is checked whole. English,
 * Portuguese and Spanish wording feed the same fields.
 */
#include "davud/band/intent.h"

#include <gtest/gtest.h>

namespace davud_band::intent {
namespace intent_test_detail {

using Strings = std::vector<std::string>;
using Roles = std::vector<Role>;

TEST(IntentNumber, LeadingDigitsOnly) {
  // Digits must come first, and the value must lie in 1 to 99999. The twenty-digit case exceeds 64
  // bits, so it has to be refused rather than wrap round to a plausible number.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"16bars", 16}, {"16-bar", 16}, {"bpm120", std::nullopt}, {"sixteen", std::nullopt}, {"0", std::nullopt},
      {"99999", 99999}, {"100000", std::nullopt}, {"99999999999999999999", std::nullopt}, {"7", 7},
  };
  for (const auto& [word, n] : cases) EXPECT_EQ(number(word), n) << word;
}

TEST(IntentWords, SplitsAtSpacesAndPunctuation) {
  EXPECT_EQ(words("chords: Am7, D7 | G7 (fast)! 16-bar?"),
            (Strings{"chords", "Am7", "D7", "|", "G7", "fast", "16-bar"}));
  EXPECT_EQ(words("it's\u00a0C#/E"), (Strings{"it's", "C#/E"}));
}

TEST(IntentRead, NothingUnderstood) {
  for (const char* text : {"", "hello"}) {
    Intent i = read(text);
    EXPECT_TRUE(i.roles.empty());
    EXPECT_TRUE(i.understood.empty());
    EXPECT_FALSE(i.key);
    EXPECT_FALSE(i.style);
    EXPECT_FALSE(i.span);
  }
}

// The twenty example requests and what each must give.
TEST(IntentRead, ExampleRequests) {
  {
    Intent i = read("add a funky bass in E minor, 16 bars");
    EXPECT_EQ(i.roles, Roles{Role::Bass});
    EXPECT_EQ(i.add, Roles{Role::Bass});
    ASSERT_TRUE(i.key);
    EXPECT_EQ(Key::name(*i.key), "E minor");
    EXPECT_EQ(i.bars, 16U);
    // "funky" describes the bass and selects no style, whereas the whole word "funk" does below.
    EXPECT_FALSE(i.style);
    EXPECT_FALSE(i.chords);
    EXPECT_EQ(i.understood, (Strings{"the key", "the length"}));
  }
  EXPECT_EQ(read("please play the drums in funk style").style->id, "funk");
  EXPECT_EQ(read("the drums should sound like rock and roll").style->id, "rock");
  EXPECT_EQ(read("funk").style->id, "funk");
  EXPECT_FALSE(read("funkadelic").style);
  {
    Intent i = read("make the bass follow the kick");
    EXPECT_EQ(i.touches, Strings{"follow_kick"});
    EXPECT_EQ(i.roles, Roles{Role::Bass});
    EXPECT_EQ(i.understood, Strings{"locked to the kick drum"});
  }
  {
    Intent i = read("a fill before bar 9");
    // Bars count from 1, so "before bar 9" means bar 8, and the span covers just that bar. Before
    // bar 1 there is nothing, so the result stays at 1 instead of dropping to 0.
    EXPECT_EQ(i.fill_bar, 8U);
    EXPECT_EQ(i.span, (std::pair<std::uint32_t, std::uint32_t>{8, 8}));
    EXPECT_TRUE(i.touches.empty());
    EXPECT_EQ(i.understood, (Strings{"fills", "a fill"}));
    EXPECT_EQ(read("a fill before bar 1").fill_bar, 1U);
  }
  {
    Intent i = read("strings enter at bar 17");
    EXPECT_EQ(i.roles, Roles{Role::Strings});
    // "enter at" sets an entry bar and no span; "come in at", further down, gives the one-bar span
    // 17-17 and no entry bar.
    EXPECT_EQ(i.enter_bar, 17U);
    EXPECT_FALSE(i.span);
    EXPECT_NE(std::find(i.understood.begin(), i.understood.end(), "comes in later"), i.understood.end());
    Intent j = read("strings come in at bar 17");
    EXPECT_EQ(j.span, (std::pair<std::uint32_t, std::uint32_t>{17, 17}));
    EXPECT_FALSE(j.enter_bar);
  }
  EXPECT_EQ(*read("play it in the key of F#").key, (Key{6, false}));
  // A bare letter after "in" is too weak to count as a key; "key of" or a mode word such as
  // "minor" settles it.
  EXPECT_FALSE(read("bass in C").key);
  {
    Intent i = read("A minor blues");
    EXPECT_EQ(Key::name(*i.key), "A minor");
    EXPECT_EQ(i.style->id, "blues");
  }
  EXPECT_EQ(Key::name(*read("La mayor").key), "A major");
  EXPECT_FALSE(read("C m").key);
  // Chords are taken after a "chords:" label or from a line made up of chord symbols and bar
  // signs. Ordinary words in between, or lower-case letters, prevent it.
  EXPECT_EQ(read("chords: Am F C G").chords, "Am F C G");
  EXPECT_EQ(read("C | G | % | F").chords, "C | G | % | F");
  EXPECT_FALSE(read("play C then Am").chords);
  EXPECT_FALSE(read("am f c g").chords);
  {
    Intent i = read("an octave up");
    EXPECT_EQ(i.octave, 1);
    EXPECT_EQ(i.understood, Strings{"an octave up"});
    // When both directions appear, the upward one wins here instead of the two cancelling out.
    EXPECT_EQ(read("higher and lower").octave, 1);
  }
  {
    Intent i = read("mais simples nos compassos 9 a 16");
    EXPECT_EQ(i.complexity, -0.25F);
    EXPECT_EQ(i.span, (std::pair<std::uint32_t, std::uint32_t>{9, 16}));
  }
  {
    Intent i = read("toca um samba em Ré menor");
    EXPECT_EQ(i.style->id, "samba");
    EXPECT_EQ(Key::name(*i.key), "D minor");
  }
  {
    Intent i = read("bateria mais simples, sem viradas");
    EXPECT_EQ(i.roles, Roles{Role::Drums});
    EXPECT_EQ(i.touches, Strings{"no_fills"});
    EXPECT_EQ(i.complexity, -0.25F);
  }
  {
    Intent i = read("no swing, 90 bpm");
    // 50 is the value for no swing. The word "swing" inside "no swing" must not also count as a
    // wish for more, so the delta stays 0 and "more swing" is absent.
    EXPECT_EQ(i.swing, 50.0F);
    EXPECT_EQ(i.swing_delta, 0.0F);
    EXPECT_EQ(i.tempo, 90.0F);
    EXPECT_EQ(std::find(i.understood.begin(), i.understood.end(), "more swing"), i.understood.end());
    EXPECT_EQ(read("swing 62").swing, 62.0F);
  }
  {
    Intent i = read("from bar 5 mute the guitar");
    EXPECT_TRUE(i.rest);
    // "from bar 5" names no last bar, so kOpenEnd stands in for the end of the span.
    EXPECT_EQ(i.span, (std::pair<std::uint32_t, std::uint32_t>{5, kOpenEnd}));
    EXPECT_EQ(i.roles, Roles{Role::Guitar});
  }
}

// Phrases are rewritten before roles are looked up: "bass drum" must give Drums without also
// giving Bass, and "mais baixo" means lower although "baixo" alone can name the bass.
TEST(IntentRead, ReplacementsRunBeforeRoles) {
  EXPECT_EQ(read("bass drum louder").roles, Roles{Role::Drums});
  EXPECT_TRUE(read("mais baixo").roles.empty());
  EXPECT_EQ(read("bumbo").roles, Roles{Role::Drums});
  EXPECT_EQ(read("acordes").roles, Roles{Role::Strings});
  EXPECT_EQ(read("pianissimo").roles, Roles{Role::Keys});
  EXPECT_EQ(read("less busy").complexity, -0.25F);
}

}  // namespace intent_test_detail
}  // namespace davud_band::intent
