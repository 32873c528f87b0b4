// The main of JUCE host tests: JUCE's message manager lives for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv) {
  // A host with its own main gets JUCE's tolerant X error handler only when it
  // counts as an application; an empty application factory makes it one.
  juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
  const juce::ScopedJuceInitialiser_GUI juce_runtime;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
