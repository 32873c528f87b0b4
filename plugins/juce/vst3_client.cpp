// JUCE's VST3 wrapper for one plug-in, with one function of its buffer
// mapping given in an allocation-free form.
//
// In every process call JUCE 7.0.5's wrapper maps the host's input buses onto
// its own buffer in ClientBufferMapperData<T>::setUpInputChannels, which takes
// each bus's channel mapping by value (`const auto mapping = map[busIndex];`).
// The mapping holds a std::vector<int> of channel indices, so the copy
// allocates and frees 4 bytes per channel on the audio thread (8 for a stereo
// bus). No setting of the wrapper avoids it, no reserve can (the vector is a
// fresh copy), and every processing entry passes through it. The explicit
// specializations below, declared before the wrapper's first use, read the
// mapping by reference and are otherwise the same steps.
//
// JUCE's own files are left as they are. The prerequisites of the buffer
// mapping header are included as the wrapper includes them; the wrapper's own
// include of that header is then skipped by its include guard.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>

#if JUCE_PLUGINHOST_VST3
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
// This header has no include guard and the wrapper includes it again: GCC's
// #import reads it once and skips every later #include of it.
#import <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

namespace juce {

namespace {

template <typename FloatType>
void set_up_input_channels(Steinberg::Vst::ProcessData& data, size_t vstInputs, ScratchBuffer<FloatType>& scratchBuffer,
                           const std::vector<DynamicChannelMapping>& map, std::vector<FloatType*>& channels) {
  for (size_t busIndex = 0; busIndex < map.size(); ++busIndex) {
    const auto& mapping = map[busIndex];  // by reference: the copy is what allocated

    if (!mapping.isClientActive()) continue;

    const auto originalSize = channels.size();

    for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
      channels.push_back(scratchBuffer.getNextChannelBuffer());

    if (mapping.isHostActive() && busIndex < vstInputs) {
      auto** busPtr = getAudioBusPointer(detail::Tag<FloatType>{}, data.inputs[busIndex]);

      for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
        FloatVectorOperations::copy(
            channels[(size_t)mapping.getJuceChannelForVst3Channel((int)channelIndex) + originalSize],
            busPtr[channelIndex], (size_t)data.numSamples);
    } else {
      for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
        FloatVectorOperations::clear(channels[originalSize + channelIndex], (size_t)data.numSamples);
    }
  }
}

}  // namespace

template <>
void ClientBufferMapperData<float>::setUpInputChannels(Steinberg::Vst::ProcessData& data, size_t vstInputs,
                                                       ScratchBuffer<float>& scratchBuffer,
                                                       const std::vector<DynamicChannelMapping>& map,
                                                       std::vector<float*>& channels) {
  set_up_input_channels(data, vstInputs, scratchBuffer, map, channels);
}

template <>
void ClientBufferMapperData<double>::setUpInputChannels(Steinberg::Vst::ProcessData& data, size_t vstInputs,
                                                        ScratchBuffer<double>& scratchBuffer,
                                                        const std::vector<DynamicChannelMapping>& map,
                                                        std::vector<double*>& channels) {
  set_up_input_channels(data, vstInputs, scratchBuffer, map, channels);
}

}  // namespace juce

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
