// The separator's ONNX Runtime side: the library is opened with dlopen the
// first time a separator is made and never closed (the runtime keeps thread
// and static state to the end of the process); the program links nothing of it.

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <variant>

#include "davud/stems/separator.h"
#include "davud/stems/stft.h"

#if __has_include(<onnxruntime_c_api.h>)
#include <onnxruntime_c_api.h>
// Set when the runtime's C header is found at compile time; it chooses between the real separator
// and the stand-alone one at the end, which reports that it cannot run the model.
#define DAVUD_STEMS_HAVE_RUNTIME 1
#endif

namespace davud_stems {

namespace {

// With the error_code overload a path that is missing or cannot be examined answers false instead
// of throwing. Links are followed.
bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

#ifdef DAVUD_STEMS_HAVE_RUNTIME

namespace {

// The API version asked of the runtime: every call used here exists in it.
constexpr std::uint32_t kApiVersion = 17;

// The API table lives inside the loaded library, so the pointer stays good because the library is
// not closed.
struct Environment {
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
};

// Either the loaded runtime or why it could not be loaded; set once per process.
using EnvironmentCell = std::variant<Environment, std::string>;

EnvironmentCell load(const std::filesystem::path& runtime) {
  // RTLD_NOW resolves the library's functions here, so a missing dependency becomes a load error
  // with a reason instead of ending the process at a later call. RTLD_LOCAL keeps its symbols from
  // serving other libraries.
  void* library = ::dlopen(runtime.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return runtime.string() + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
  }
  using GetBase = const OrtApiBase* (*)();
  auto get_base = reinterpret_cast<GetBase>(::dlsym(library, "OrtGetApiBase"));
  if (get_base == nullptr) return runtime.string() + " is not ONNX Runtime (it has no OrtGetApiBase)";
  const OrtApiBase* base = get_base();
  const char* version = base != nullptr && base->GetVersionString != nullptr ? base->GetVersionString() : nullptr;
  const std::string version_text = version != nullptr ? version : "";
  unsigned major = 0;
  unsigned minor = 0;
  // Checked before the API is requested, so an old library is named with its version. "1.17.3"
  // reads as 1 and 17 and passes, "1.16.0" is refused, and an empty text yields no two numbers and
  // is refused as well.
  if (std::sscanf(version_text.c_str(), "%u.%u", &major, &minor) != 2 || minor < 17)
    return runtime.string() + " is ONNX Runtime " + (version_text.empty() ? "of unknown version" : version_text) +
           "; version 1.17 or later is needed";
  const OrtApi* api = base->GetApi(kApiVersion);
  if (api == nullptr) return runtime.string() + " (ONNX Runtime " + version_text + ") offers no usable API";
  Environment environment{api, nullptr};
  // In this API a null status means success. The error text belongs to the status, so it is copied
  // before the release.
  if (OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "davud-stems", &environment.env)) {
    std::string text = api->GetErrorMessage(status);
    api->ReleaseStatus(status);
    return text;
  }
  return environment;
}

// A later caller naming another library still gets the first one's result, failure text included.
// The reference stays valid until the process ends its statics.
const EnvironmentCell& environment(const std::filesystem::path& runtime) {
  // Made by the first caller with its runtime path; concurrent first callers wait.
  static const EnvironmentCell cell = load(runtime);
  return cell;
}

// The runtime's message of a failed call, the status released.
std::string message(const OrtApi* api, OrtStatus* status) {
  std::string text = api->GetErrorMessage(status);
  api->ReleaseStatus(status);
  return text;
}

}  // namespace

// Owns one loaded model. The API pointer is set before the session is created, as the destructor
// needs it; a session whose creation failed stays null and is not released.
struct Separator::Session {
  const OrtApi* api = nullptr;
  OrtSession* session = nullptr;
  ~Session() {
    if (session != nullptr) api->ReleaseSession(session);
  }
};

std::expected<Separator, StemError> Separator::create(const std::filesystem::path& runtime,
                                                      const std::filesystem::path& model) {
  // The files are checked before the one-time load, so a path that does not exist gives an error
  // without using up the process's single attempt.
  if (!regular_file(runtime)) return std::unexpected(StemError{StemError::Kind::EngineStart, runtime.string() + " is missing"});
  if (!regular_file(model)) return std::unexpected(StemError{StemError::Kind::ModelUnusable, model.string() + " is missing"});
  const auto& cell = environment(runtime);
  if (const auto* failure = std::get_if<std::string>(&cell))
    return std::unexpected(StemError{StemError::Kind::EngineStart, *failure});
  const auto& env = std::get<Environment>(cell);
  const OrtApi* api = env.api;
  auto unusable = [&](OrtStatus* status) {
    return std::unexpected(StemError{StemError::Kind::ModelUnusable, message(api, status)});
  };
  OrtSessionOptions* options = nullptr;
  if (OrtStatus* status = api->CreateSessionOptions(&options)) return unusable(status);
  auto session = std::make_unique<Session>();
  session->api = api;
  // The session is created only if the thread count was accepted, and the first failure is kept in
  // status. That way the options are released in one place, on success and failure alike, before
  // the status is looked at.
  OrtStatus* status = api->SetIntraOpNumThreads(options, session_threads());
  if (status == nullptr) status = api->CreateSession(env.env, model.c_str(), options, &session->session);
  api->ReleaseSessionOptions(options);
  if (status != nullptr) return unusable(status);
  return Separator(std::move(session));
}

std::expected<std::vector<worker::Stereo>, StemError> Separator::window(const worker::Stereo& segment) const {
  // A separator that has been moved from holds no session, so it must not be used here.
  const OrtApi* api = session_->api;
  auto unusable = [](std::string text) { return std::unexpected(StemError{StemError::Kind::ModelUnusable, std::move(text)}); };

  // The inputs, in the model's layout.
  const auto left = to_stft(segment.left);
  const auto right = to_stft(segment.right);
  // One plane is 2048 * 336 = 688,128 values. A full segment gives ceil(343,980 / 1024) = 336
  // frames, and bin b of frame f already sits at b * 336 + f, the tensor's own order, so planes
  // are copied straight through: bin 3 of frame 5 is index 1013 in both.
  constexpr std::size_t plane = kMagValues / 4;
  std::vector<float> mag(kMagValues, 0.0F);
  for (std::size_t i = 0; i < plane && i < left.values.size(); ++i) {
    mag[i] = left.values[i].real();
    mag[plane + i] = left.values[i].imag();
  }
  for (std::size_t i = 0; i < plane && i < right.values.size(); ++i) {
    mag[2 * plane + i] = right.values[i].real();
    mag[3 * plane + i] = right.values[i].imag();
  }
  std::vector<float> samples(2 * kSegment);
  // Left fills the first 343,980 places and right the rest. Both copies rely on the channels being
  // no longer than kSegment, for which the buffer is sized.
  std::copy(segment.left.begin(), segment.left.end(), samples.begin());
  std::copy(segment.right.begin(), segment.right.end(), samples.begin() + kSegment);

  // Everything the runtime hands out is released on every way out.
  OrtMemoryInfo* memory = nullptr;
  std::array<OrtValue*, 2> inputs{};
  std::vector<OrtValue*> outputs;
  std::vector<char*> names;
  OrtAllocator* allocator = nullptr;
  // Holds references, so it sees whatever the pointers are set to later. It is declared after
  // everything it refers to and is therefore destroyed first, while those variables and the input
  // buffers still exist.
  struct Release {
    const OrtApi* api;
    OrtMemoryInfo*& memory;
    std::array<OrtValue*, 2>& inputs;
    std::vector<OrtValue*>& outputs;
    std::vector<char*>& names;
    OrtAllocator*& allocator;
    ~Release() {
      for (auto* v : inputs)
        if (v != nullptr) api->ReleaseValue(v);
      for (auto* v : outputs)
        if (v != nullptr) api->ReleaseValue(v);
      for (auto* n : names)
        if (n != nullptr)
          if (OrtStatus* s = api->AllocatorFree(allocator, n)) api->ReleaseStatus(s);
      if (memory != nullptr) api->ReleaseMemoryInfo(memory);
    }
  } release{api, memory, inputs, outputs, names, allocator};

  if (OrtStatus* s = api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory)) return unusable(message(api, s));
  const std::array<std::int64_t, 3> mix_shape{1, 2, static_cast<std::int64_t>(kSegment)};
  const std::array<std::int64_t, 4> mag_shape{1, 4, 2048, static_cast<std::int64_t>(kStftFrames)};
  // The tensor uses the vector's memory without copying it, so samples, and mag below, must be
  // neither resized nor freed until the inputs are released.
  if (OrtStatus* s = api->CreateTensorWithDataAsOrtValue(memory, samples.data(), samples.size() * sizeof(float),
                                                         mix_shape.data(), mix_shape.size(),
                                                         ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputs[0]))
    return unusable(message(api, s));
  if (OrtStatus* s = api->CreateTensorWithDataAsOrtValue(memory, mag.data(), mag.size() * sizeof(float), mag_shape.data(),
                                                         mag_shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputs[1]))
    return unusable(message(api, s));

  if (OrtStatus* s = api->GetAllocatorWithDefaultOptions(&allocator)) return unusable(message(api, s));
  std::size_t count = 0;
  if (OrtStatus* s = api->SessionGetOutputCount(session_->session, &count)) return unusable(message(api, s));
  // Filled with nulls first, so that if fetching a name fails halfway, the clean-up frees just the
  // names obtained so far.
  names.assign(count, nullptr);
  for (std::size_t i = 0; i < count; ++i)
    if (OrtStatus* s = api->SessionGetOutputName(session_->session, i, allocator, &names[i])) return unusable(message(api, s));
  // The two outputs are found by name, so their order in the model does not matter and further
  // outputs are tolerated.
  std::optional<std::size_t> stft_at;
  std::optional<std::size_t> wave_at;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string_view(names[i]) == "spec") stft_at = i;
    if (std::string_view(names[i]) == "wave") wave_at = i;
  }
  if (!stft_at || !wave_at) {
    // When both are missing, the message names "spec".
    return unusable("the model has no output named \"" + std::string(stft_at ? "wave" : "spec") + "\"");
  }

  // The order must match the inputs array: samples at 0, transforms at 1.
  const std::array<const char*, 2> input_names{"mix", "mag"};
  // Null entries make the runtime allocate the output tensors itself; they then belong to this
  // call and are freed by the clean-up.
  outputs.assign(count, nullptr);
  if (OrtStatus* s = api->Run(session_->session, nullptr, input_names.data(), inputs.data(), inputs.size(),
                              names.data(), count, outputs.data()))
    return unusable(message(api, s));

  // The float data and element count of one output.
  auto read = [&](OrtValue* value) -> std::expected<std::pair<const float*, std::size_t>, std::string> {
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (OrtStatus* s = api->GetTensorTypeAndShape(value, &info)) return std::unexpected(message(api, s));
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::size_t elements = 0;
    OrtStatus* s = api->GetTensorElementType(info, &type);
    if (s == nullptr) s = api->GetTensorShapeElementCount(info, &elements);
    api->ReleaseTensorTypeAndShapeInfo(info);
    if (s != nullptr) return std::unexpected(message(api, s));
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return std::unexpected(std::string("the model's outputs are not 32-bit floats"));
    void* data = nullptr;
    if (OrtStatus* g = api->GetTensorMutableData(value, &data)) return std::unexpected(message(api, g));
    return std::pair{static_cast<const float*>(data), elements};
  };
  const auto stft_out = read(outputs[*stft_at]);
  if (!stft_out) return unusable(stft_out.error());
  const auto wave_out = read(outputs[*wave_at]);
  if (!wave_out) return unusable(wave_out.error());
  // The loops below read at fixed offsets, so both counts must match exactly before a value is
  // touched.
  if (stft_out->second != kStftOutput || wave_out->second != kWaveOutput)
    return unusable("the model's outputs have an unexpected size");

  std::vector<worker::Stereo> stems;
  std::vector<std::complex<float>> values(plane);
  for (std::size_t t = 0; t < kModelStems; ++t) {
    // Stems follow one another without gaps: stem 2 starts at 5,505,024 in the transforms and at
    // 1,375,920 in the samples, its right channel 343,980 further on.
    const float* b = stft_out->first + t * kMagValues;
    const float* v = wave_out->first + t * 2 * kSegment;
    worker::Stereo stem;
    for (std::size_t i = 0; i < plane; ++i) values[i] = {b[i], b[plane + i]};
    // 336 frames can give back up to 336 * 1024 + 3584 = 347,648 samples, enough for the 343,980
    // asked for.
    stem.left = from_stft(values, kStftFrames, kSegment);
    for (std::size_t k = 0; k < stem.left.size() && k < kSegment; ++k) stem.left[k] += v[k];
    // The scratch buffer is used again for the right channel, whose real and imaginary parts are
    // planes 2 and 3.
    for (std::size_t i = 0; i < plane; ++i) values[i] = {b[2 * plane + i], b[3 * plane + i]};
    stem.right = from_stft(values, kStftFrames, kSegment);
    for (std::size_t k = 0; k < stem.right.size() && k < kSegment; ++k) stem.right[k] += v[kSegment + k];
    stems.push_back(std::move(stem));
  }
  return stems;
}

#else  // built without the runtime's headers

// Empty, but defined, since the separator's unique_ptr needs a complete type to delete.
struct Separator::Session {};

std::expected<Separator, StemError> Separator::create(const std::filesystem::path& runtime,
                                                      const std::filesystem::path& model) {
  // The same file checks in the same order as in the full build, so a missing file is reported
  // alike; with both present the answer is still an error.
  if (!regular_file(runtime)) return std::unexpected(StemError{StemError::Kind::EngineStart, runtime.string() + " is missing"});
  if (!regular_file(model)) return std::unexpected(StemError{StemError::Kind::ModelUnusable, model.string() + " is missing"});
  return std::unexpected(StemError{StemError::Kind::EngineStart, "this build of the program cannot run the separation model"});
}

// create hands out no separator in this build; the definition keeps the class complete for code
// that calls it.
std::expected<std::vector<worker::Stereo>, StemError> Separator::window(const worker::Stereo&) const {
  return std::unexpected(StemError{StemError::Kind::EngineStart, "this build of the program cannot run the separation model"});
}

#endif

// These members are defined here rather than in the header because Session is complete only in
// this place, and destroying or replacing the pointer needs that.
Separator::Separator(std::unique_ptr<Session> session) : session_(std::move(session)) {}
Separator::Separator(Separator&&) noexcept = default;
Separator& Separator::operator=(Separator&&) noexcept = default;
Separator::~Separator() = default;

}  // namespace davud_stems
