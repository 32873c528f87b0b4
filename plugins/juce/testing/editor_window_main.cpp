// Opens the editor of a bundle's one plug-in in a JUCE host window, the way a
// JUCE-based DAW embeds a VST3 editor, and takes an xwd screenshot of the
// screen. Usage: davud_juce_editor_window BUNDLE OUT.png (under an X server,
// e.g. xvfb-run). Prints "window W x H, editor W x H".

#include "juce_test_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: davud_juce_editor_window BUNDLE OUT.png\n");
    return 2;
  }
  juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
  const juce::ScopedJuceInitialiser_GUI juce_runtime;

  const auto types = davud_juce_testing::find_types(argv[1]);
  if (types.size() != 1) {
    std::fprintf(stderr, "found %zu plug-in types\n", types.size());
    return 1;
  }
  juce::String error;
  auto instance = davud_juce_testing::create_instance(types.front(), 48000.0, 512, error);
  if (instance == nullptr) {
    std::fprintf(stderr, "%s\n", error.toRawUTF8());
    return 1;
  }
  instance->prepareToPlay(48000.0, 512);
  std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditor());
  if (editor == nullptr) {
    std::fprintf(stderr, "no editor\n");
    return 1;
  }
  int status = 0;
  {
    juce::DocumentWindow window(types.front().name, juce::Colour(0xff303840), juce::DocumentWindow::closeButton,
                                true);
    window.setUsingNativeTitleBar(false);
    window.setTitleBarHeight(30);
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2000);
    std::printf("window %d x %d, editor %d x %d\n", window.getWidth(), window.getHeight(), editor->getWidth(),
                editor->getHeight());
    std::fflush(stdout);
    const std::string command = std::string("xwd -root -silent | /usr/bin/convert xwd:- png:") + argv[2];
    status = std::system(command.c_str());
    window.clearContentComponent();
  }
  editor.reset();
  instance->releaseResources();
  return status == 0 ? 0 : 1;
}
