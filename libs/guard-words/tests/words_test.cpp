// The sentences of the Zavodu Redovavi, as the window and the engine say
// them: the step a reason names picks the sentence, and the engine's
// replies and notes keep the words that its clients and the status line
// have always read.

#include "davud/guard_words/set_aside.h"

#include <gtest/gtest.h>

#include "davud/guard_words/playing.h"

#include <string>
#include <string_view>
#include <vector>

#include "davud/mix/throw_reasons.h"
#include "davud/plugin_guard/guardian.h"

namespace guard_words_test {

namespace words = davud_guard_words;
namespace guard = davud_plugin_guard;

// Each reason of a call that stopped coming back is told by what the
// plug-in was doing; a reason of no known step as a stuck process call, and
// one of a call that threw or asked to end DAVUD as a plug-in set aside and
// bypassed.
TEST(GuardWords, APluginSetAsideIsToldByWhatItWasDoing) {
  struct Case {
    std::string_view reason;
    std::string_view doing;
  };
  const std::vector<Case> cases = {
      {guard::kSaveHangReason, "stopped answering while it was saving its state and is set aside: the project keeps "
                               "the state stored before."},
      {guard::kStartHangReason, "stopped answering while it was starting to process audio and is set aside."},
      {guard::kTeardownHangReason, "stopped answering while it was shutting down and is set aside."},
      {guard::kOverrunReason, "wrote past the end of its audio buffers and is set aside"},
      {guard::kDescriptorsReason, "tried to close DAVUD's own files and connections and is set aside"},
      {guard::kEndReason, "tried to end DAVUD from a thread of its own and is set aside"},
      {guard::kLimitsReason, "tried to lower DAVUD's resource limits and is set aside"},
      {guard::kMemoryReason, "made DAVUD's memory grow until it would run out and is set aside"},
      {guard::kLoadHangReason, "stopped answering while it was being loaded and is set aside."},
      {guard::kStateLoadHangReason, "stopped answering while it was loading its state and is set aside: the project "
                                    "keeps its stored state."},
      {guard::kEditorHangReason, "stopped answering while it was opening its window and is set aside."},
      {guard::kParamsHangReason, "stopped answering while it was handling its parameters and is set aside."},
      {guard::kWindowHangReason, "stopped answering while it was updating its window and is set aside."},
      {guard::kHangReason, "stopped answering while it was processing audio and is set aside."},
      {"a reason of no step", "stopped answering while it was processing audio and is set aside."},
      {davud_mix::throw_reasons::kStateSaveThrew,
       "is set aside and bypassed, its stored settings kept. This plug-in failed with an error while it was saving "
       "its state."},
      {guard::kEndInProcessReason,
       "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was processing "
       "audio."},
      {guard::kEndInTeardownReason,
       "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was shutting "
       "down."},
      {guard::kEndInWindowReason,
       "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was updating "
       "its window."},
      {davud_mix::throw_reasons::kParamsThrew,
       "is set aside and bypassed, its stored settings kept. This plug-in failed with an error while it was handling "
       "its parameters."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(words::hang_text("Verb", "", c.reason).rfind("Verb " + std::string(c.doing), 0), 0U) << c.reason;
    EXPECT_EQ(words::hang_text("Verb", "Bass", c.reason).rfind("Verb on Bass " + std::string(c.doing), 0), 0U)
        << c.reason;
  }
}

// The engine's sentences, word for word as its replies and notes gave them
// before they were built in one place.
TEST(GuardWords, TheEnginesRefusalsAndNotesKeepTheirWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {words::refused_insert_text("Blue Drive", "It crashed"),
       "`Blue Drive` is set aside by the Zavodu Redovavi (It crashed); allow it again in the plug-in list first"},
      {words::set_aside_as_described_text("vst3:c", "It hung"), "`vst3:c` is set aside by the Zavodu Redovavi (It hung)"},
      {words::refused_print_text("Blue Drive", "Voice", "It hung"),
       "`Blue Drive` on Voice is set aside by the Zavodu Redovavi (It hung): nothing was applied"},
      {words::bypassed_note("Blue Drive", "Voice", "It hung", "the export"),
       "Blue Drive on Voice is set aside by the Zavodu Redovavi (It hung): the export has it bypassed."},
      {words::closed_file_clause("Blue Drive", "Voice"),
       ": Blue Drive on Voice closed the file while it was written and is set aside"},
      {words::closed_file_clause("Blue Drive", ""), ": Blue Drive closed the file while it was written and is set aside"},
      {words::closed_file_clause("Blue Drive", "Voice", "read"),
       ": Blue Drive on Voice closed the file while it was read and is set aside"},
  };
  for (const auto& [said, expected] : cases) EXPECT_EQ(said, expected);
}

// Mix's refusals of a plug-in set aside, which mix reports as a reason and
// these words tell: the log's lines and the window's refusal as they read
// when mix built them.
TEST(GuardWords, MixsRefusalsKeepTheWordsTheLogAndTheWindowRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {words::set_aside_refusal("vst3:BAD", davud_mix::SetAside::NotLoaded),
       "vst3:BAD: set aside by the Zavodu Redovavi, not loaded"},
      {words::set_aside_refusal("clap:x", davud_mix::SetAside::WhileStarted),
       "clap:x: set aside by the Zavodu Redovavi while it was started"},
      {words::set_aside_refusal("vst3:BAD", davud_mix::SetAside::Window), "this plug-in is set aside"},
  };
  for (const auto& [said, expected] : cases) EXPECT_EQ(said, expected);
}

// A plug-in's or a track's name is the user's text, marks and all: a name
// such as "%T" or "%K" is shown as it stands, never filled in again by the
// marks after it.
TEST(GuardWords, NamesThatLookLikeMarksAreShownAsTheyStand) {
  const std::vector<std::string> named = {"%X on %N"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {words::hang_text("%T", "%N", guard::kHangReason), "%T on %N stopped answering"},
      {words::hang_text("%N", "%T", guard::kSaveHangReason), "%N on %T stopped answering"},
      {words::set_aside_text("%T", "%N", guard::kHangReason), "%T on %N is set aside"},
      {words::set_aside_text("%R", "", guard::kHangReason), "%R is set aside"},
      {words::found_text("%K", 3), "Zavodu Redovavi: %K and 2 more closed"},
      {words::found_text("%T", 1, "%N"), "Zavodu Redovavi: %T on %N closed"},
      {words::overrun_text("%X", "%N", 2.5), "%X on %N needs 2.5 times"},
      {words::overrun_text("%T", "%X", 2.5), "%T on %X needs 2.5 times"},
      {words::on_track("%T", "%N"), "%T on %N"},
      {words::memory_growth_text(named, 40.0e6), "%X on %N makes DAVUD's memory grow by 40 MB"},
  };
  for (const auto& [said, begins] : cases) EXPECT_EQ(said.rfind(begins, 0), 0U) << said;
}

}  // namespace guard_words_test
