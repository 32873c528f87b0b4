// One block through the host (Vst3Plugin: sub-blocks, bus copies, parameter
// and event lists, context) against the plug-in's own process called with a
// hand-made ProcessData: the difference is what hosting costs per block.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/ids.h"
#include "davud/vst3_host/registry.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace hosting_bench {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr const char* kGainId = "vst3:DA7D0001000000000000000000000001";
// The maximum block announced by both set-ups; no size passed to Arg below may exceed it.
constexpr int kLargest = 8192;

void Hosted(benchmark::State& state) {
  // Being static, this registers the bundle once per process, though the library enters the
  // function anew for each size, and it remembers a failure as well.
  static const bool registered = davud_vst3_host::registry::register_bundle(DAVUD_TEST_VST3_BUNDLE).has_value();
  if (!registered) {
    state.SkipWithError("the test plug-in did not load");
    return;
  }
  auto made = davud_vst3_host::registry::instantiate_plugin(kGainId);
  if (!made) {
    state.SkipWithError("the test plug-in did not start");
    return;
  }
  auto& plugin = **made;
  plugin.prepare(48000.0f, kLargest, 2);
  const auto frames = static_cast<std::size_t>(state.range(0));
  // One set of buffers carries the audio in and out, so the 0.25 is certain only for the first
  // block; later blocks start from whatever the call before left there.
  std::vector<std::vector<float>> data(2, std::vector<float>(frames, 0.25f));
  std::vector<std::span<float>> channels = {data[0], data[1]};
  for (auto _ : state) {
    plugin.process(channels, frames);
    benchmark::DoNotOptimize(data[0].data());
  }
  // Items are sample frames: 1000 iterations of 64 frames count as 64000, which makes the rates of
  // different block sizes comparable.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

void Direct(benchmark::State& state) {
  auto bundle = davud_vst3_host::ffi::module::Bundle::load(DAVUD_TEST_VST3_BUNDLE);
  if (!bundle) {
    state.SkipWithError("the test plug-in did not load");
    return;
  }
  const auto cid = *davud_vst3_host::parse_id(kGainId);
  TUID tuid;
  // TUID is a plain array of 16 bytes, so the parsed id is copied in rather than assigned.
  std::memcpy(tuid, cid.data(), 16);
  void* object = nullptr;
  (*bundle)->factory()->createInstance(tuid, IComponent::iid, &object);
  auto* component = static_cast<IComponent*>(object);
  component->initialize(nullptr);
  IAudioProcessor* processor = nullptr;
  // A successful query adds a reference of its own, which is why processor and component are each
  // released at the end.
  component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  SpeakerArrangement out_stereo = SpeakerArr::kStereo;
  // Arrangement and setup come while the component is still inactive; only then is it activated,
  // and processing switched on last.
  processor->setBusArrangements(&stereo, 1, &out_stereo, 1);
  ProcessSetup setup{kRealtime, kSample32, kLargest, 48000.0};
  processor->setupProcessing(setup);
  component->setActive(true);
  processor->setProcessing(true);

  const auto frames = static_cast<int32>(state.range(0));
  std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(frames), 0.25f));
  std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<std::size_t>(frames)));
  // The bus structures hold only pointers to these arrays, which must outlive the loop, as must
  // the vectors' storage.
  float* in_pointers[2] = {in[0].data(), in[1].data()};
  float* out_pointers[2] = {out[0].data(), out[1].data()};
  AudioBusBuffers in_bus{};
  in_bus.numChannels = 2;
  in_bus.channelBuffers32 = in_pointers;
  AudioBusBuffers out_bus{};
  out_bus.numChannels = 2;
  out_bus.channelBuffers32 = out_pointers;
  // Zeroed, so the parameter lists, event lists and context stay null: the plug-in gets audio
  // buses and nothing else.
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &in_bus;
  data.outputs = &out_bus;
  for (auto _ : state) {
    processor->process(data);
    benchmark::DoNotOptimize(out[0].data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  // Undoes the set-up in reverse: processing off, then inactive, then terminated before the last
  // release. The local bundle is destroyed only after these calls.
  processor->setProcessing(false);
  component->setActive(false);
  processor->release();
  component->terminate();
  component->release();
}

BENCHMARK(Hosted)->Arg(64)->Arg(512)->Arg(8192);
BENCHMARK(Direct)->Arg(64)->Arg(512)->Arg(8192);

}  // namespace hosting_bench
