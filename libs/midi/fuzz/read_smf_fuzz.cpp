// Fuzz entry for the Standard MIDI File reader. Whatever the bytes, reading
// returns a file or an error; a file that was read writes, reads back and
// rewrites to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "davud/midi/smf_reader.h"
#include "davud/midi/smf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace davud_midi::smf;
  auto smf = read_smf(std::span(data, size));
  if (!smf) {
    if (smf.error().message().empty()) std::abort();
    return 0;
  }
  auto written = write_smf(*smf);
  if (!written) {
    // Only a gap too large for a delta time can stop a file that was read.
    if (written.error().kind() != davud_midi::MidiErrorKind::Write) std::abort();
    return 0;
  }
  auto again = read_smf(*written);
  if (!again) std::abort();
  auto rewritten = write_smf(*again);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}

// g++ reports float comparisons to the coverage runtime too; libFuzzer has
// no use for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
