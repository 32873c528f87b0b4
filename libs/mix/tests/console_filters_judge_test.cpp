// Every console filter design judged by an independent tool: the test writes
// the designed sections with what they model (analog networks, cookbook
// parameters, console settings) to a file, and a python3 script compares the
// responses with scipy (freqs / sosfreqz) and checks roots and levels with
// mpmath at high precision.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "davud/mix/console.h"
#include "davud/mix/coriel.h"
#include "davud/mix/dosko_eq/bands.h"
#include "davud/mix/dosko_eq/dosko_eq.h"
#include "davud/mix/dosko_eq/rate.h"
#include "davud/mix/zenk6.h"

namespace console_filters_judge_test_detail {

using namespace davud_mix;
using dosko_eq::bands::Band;
using dosko_eq::bands::Topology;
constexpr double kPi = std::numbers::pi;

// Seventeen significant digits are enough for a double to be read back unchanged, so the script
// judges the very coefficients the design produced.
std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Writes a JSON array; with n = 0 it is "[]".
std::string list(const double* v, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s += num(v[i]);
  }
  return s + "]";
}

// A polynomial of degree n has n + 1 coefficients; only those are written, not the rest of the
// fixed storage.
std::string poly(const dosko_eq::design::Poly& p) { return list(p.c.data(), p.degree + 1); }

// Each section is written as b0, b1, b2, a1, a2. There is no a0 in the record, so a reader has to
// take the sections as normalized to a0 = 1.
std::string sections(const dosko_eq::design::Cascade& c) {
  std::string s = "[";
  for (std::size_t i = 0; i < c.count; ++i) {
    const auto& q = c.sections[i];
    const double v[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
    if (i > 0) s += ',';
    s += list(v, 5);
  }
  return s + "]";
}

// Works for any section type with these five members. Coefficients held as float widen to double
// without loss, so 32-bit sections are judged with the rounding they really have.
template <typename B>
std::string section(const B& q) {
  const double v[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
  return list(v, 5);
}

// Has the same num, den and scale keys as the band networks, so both kinds can stand side by side
// in one list of factors.
std::string analog(const dosko_eq::design::Analog& a) {
  const double n[3] = {a.n0, a.n1, a.n2}, d[3] = {a.d0, a.d1, a.d2};
  return "{\"num\":" + list(n, 3) + ",\"den\":" + list(d, 3) + ",\"scale\":1}";
}

std::string topology_name(const Topology& t) {
  switch (t.kind) {
    case Topology::Kind::Lf: return std::string("LF ") + (t.first ? "peak" : "shelf") + " step " + std::to_string(t.step);
    case Topology::Kind::Mf: return std::string("MF ") + (t.first ? "hi-q" : "normal") + " step " + std::to_string(t.step);
    // The HF case leaves the switch for the return below it, which is the only one that reads
    // `second`.
    case Topology::Kind::Hf: break;
  }
  return std::string("HF ") + (t.first ? "16k" : "8k") + (t.second ? " peak" : " shelf");
}

// Gives 2 * 4 LF, 2 * 6 MF and 2 * 2 HF topologies, 24 in all. A new step or switch position has
// to be added here by hand to be judged.
std::vector<Topology> every_topology() {
  std::vector<Topology> all;
  for (bool peak : {false, true}) {
    for (std::uint8_t s = 0; s < 4; ++s) all.push_back(Topology::lf(peak, s));
  }
  for (bool hq : {false, true}) {
    for (std::uint8_t s = 0; s < 6; ++s) all.push_back(Topology::mf(hq, s));
  }
  for (bool k16 : {false, true}) {
    for (bool peak : {false, true}) all.push_back(Topology::hf(k16, peak));
  }
  return all;
}

// Band designs: the whole cascade against the analog network times the
// analog appended shapes, plus the roots and reference levels for mpmath.
void write_bands(std::ostream& out, bool& first) {
  for (const Topology& t : every_topology()) {
    for (double gain : {-15.0, -7.0, -0.5, 2.0, 9.0, 15.0}) {
      for (double rate : {176400.0, 192000.0, 352800.0}) {
        Band band;
        band.topology = t;
        dosko_eq::design::Cascade c;
        // The design call comes before the cache is read, since the band is new in each round and
        // its cache pointer is dereferenced right after.
        Band::design(band, c, gain, rate);
        const auto& cache = *band.cache;
        // The network the design used, rebuilt from the position the bisection settles on.
        const double j = gain / 15.0;
        // Position 0 is full boost, 1 is full cut, and cache.flat is where the band is level. A
        // boost is therefore searched between 0 and flat, a cut between flat and 1. For 9 dB, j is
        // 0.6 and the target is 0.6 of the largest boost in dB, not 9 dB itself.
        double lo = std::min(cache.flat, j > 0 ? 0.0 : 1.0), hi = std::max(cache.flat, j > 0 ? 0.0 : 1.0);
        const double target = j > 0 ? j * cache.max_boost_db : -j * cache.max_cut_db;
        // The interval is at most 1 wide, so 30 halvings leave less than 1e-9 of it.
        for (int i = 0; i < 30; ++i) {
          const double mid = (lo + hi) / 2.0;
          const double d = dosko_eq::bands::Rat::db(dosko_eq::bands::net(t, mid, j), cache.ref_hz) - cache.flat_db;
          // Moving the position up lowers the level in both directions. A level above the target
          // therefore raises lo, and one below it lowers hi; the branches differ only in where an
          // exact hit goes.
          if (j > 0) {
            (d > target ? lo : hi) = mid;
          } else {
            (d < target ? hi : lo) = mid;
          }
        }
        auto rat = dosko_eq::bands::net(t, (lo + hi) / 2.0, j);
        rat.num.trim();
        rat.den.trim();
        std::string factors = "[{\"num\":" + poly(rat.num) + ",\"den\":" + poly(rat.den) + ",\"scale\":" + num(rat.scale) + "}";
        // The appended shapes take the gain in dB, while the network above took j, the same gain
        // as a fraction of 15.
        const auto extras = dosko_eq::bands::extras(t, gain);
        for (std::size_t i = 0; i < extras.count; ++i) {
          factors += ',';
          factors += analog(extras.items[i].analog);
        }
        factors += "]";
        // Only the very first record goes without a leading comma. The records below and in the
        // other writers begin with one, which keeps the array valid JSON as long as this function
        // runs first.
        out << (first ? "" : ",\n") << "{\"check\":\"response\",\"name\":\"" << topology_name(t) << " "
            << num(gain) << " dB at " << num(rate) << "\",\"fs\":" << num(rate) << ",\"top_hz\":20000,\"tol_db\":0.4"
            << ",\"analog\":" << factors << ",\"sections\":" << sections(c) << "}";
        first = false;
        // Roots of the network (as designed, cold) for mpmath.
        std::array<dosko_eq::design::Cx, 8> zr{}, pr{};
        // The roots are taken from copies, so the polynomials written beside them are still the
        // ones designed.
        auto n2 = rat.num, d2 = rat.den;
        const std::size_t nz = dosko_eq::design::roots(n2, zr);
        const std::size_t np = dosko_eq::design::roots(d2, pr);
        // One record goes out for the zeros and one for the poles. The arrays have room for eight
        // roots, and only the first n that were found are written.
        for (auto [p, r, n] : {std::tuple{rat.num, zr, nz}, std::tuple{rat.den, pr, np}}) {
          out << ",\n{\"check\":\"roots\",\"name\":\"" << topology_name(t) << "\",\"poly\":" << poly(p) << ",\"roots\":[";
          for (std::size_t i = 0; i < n; ++i) out << (i ? "," : "") << "[" << num(r[i].re) << "," << num(r[i].im) << "]";
          out << "]}";
        }
      }
    }
    Band band;
    band.topology = t;
    dosko_eq::design::Cascade c;
    // This design is run only to fill the cache; its cascade is not written.
    Band::design(band, c, 1.0, 192000.0);
    const auto& cache = *band.cache;
    // Each pair is a position and its j: level, full boost and full cut. They line up with the
    // entries of `want`, so the order of both arrays must stay the same.
    const std::pair<double, double> levels[] = {{cache.flat, 0.0}, {0.0, 1.0}, {1.0, -1.0}};
    const double want[] = {cache.flat_db, cache.flat_db + cache.max_boost_db, cache.flat_db + cache.max_cut_db};
    for (int i = 0; i < 3; ++i) {
      const auto rat = dosko_eq::bands::net(t, levels[i].first, levels[i].second);
      out << ",\n{\"check\":\"level\",\"name\":\"" << topology_name(t) << "\",\"num\":" << poly(rat.num)
          << ",\"den\":" << poly(rat.den) << ",\"scale\":" << num(rat.scale) << ",\"hz\":" << num(cache.ref_hz)
          << ",\"db\":" << num(want[i]) << "}";
    }
  }
}

void write_bank(std::ostream& out) {
  for (float rate : {22050.0F, 44100.0F, 48000.0F, 96000.0F, 192000.0F}) {
    dosko_eq::DoskoEq bank;
    bank.set_rate(rate);
    // As a high-pass this is s^2 / (s^2 + 61.26 s + 2401.87). The root of 2401.87 is 49.009 rad/s,
    // or 7.8 Hz, and 49.009 / 61.26 gives a Q of 0.8.
    const dosko_eq::design::Analog hp{1.0, 0.0, 0.0, 1.0, 61.261056745000964, 2401.866927049106};
    // The response is taken at the bank's internal rate, not the rate passed to set_rate, because
    // the input filter's coefficients belong to the former.
    out << ",\n{\"check\":\"response\",\"name\":\"input high-pass at " << num(bank.internal_rate())
        << "\",\"fs\":" << num(bank.internal_rate()) << ",\"top_hz\":20000,\"tol_db\":0.01,\"analog\":[" << analog(hp)
        << "],\"sections\":" << sections(bank.input_filter()) << "}";
  }
  for (bool steep : {true, false}) {
    dosko_eq::rate::Doubling d(steep);
    std::vector<double> a, b;
    // The coefficients of the two branches alternate in one sequence: even indices go to a, odd
    // ones to b.
    for (std::size_t i = 0; i < d.coefficient_count(); ++i) (i % 2 == 0 ? a : b).push_back(d.coefficient(i));
    // The steep filter is held to a narrower transition and 150 dB of rejection, the light one to
    // a wider transition and 110 dB.
    const double t = steep ? 0.045 : 0.24;
    out << ",\n{\"check\":\"halfband\",\"name\":\"" << (steep ? "steep" : "light") << " half-band\",\"a\":"
        << list(a.data(), a.size()) << ",\"b\":" << list(b.data(), b.size()) << ",\"transition\":" << num(t)
        << ",\"rejection_db\":" << (steep ? 150 : 110) << "}";
  }
}

void write_cookbook(std::ostream& out) {
  // The Zenk6 lane filters and sheen shelves, by their cookbook parameters.
  for (float rate : {44100.0F, 96000.0F, 192000.0F}) {
    zenk6::Zenk6Dsp z;
    z.set_rate(rate);
    std::vector<float> buf(16, 0.0F);
    std::span<float> ch[1] = {buf};
    davud_model::console::Zenk6 s;
    // A short silent block goes through before the lane is read, so the sections judged are those
    // of a processor that has run at this rate.
    z.process(ch, 1, buf.size(), s);
    const auto& lane = z.lanes()[0];
    // Keeps corner frequencies below half the sample rate. At 44100 Hz the limit is 19845 Hz,
    // above every frequency passed here, so it would only take effect at lower rates.
    auto f = [rate](double hz) { return std::min(0.45 * rate, hz); };
    auto rec = [&](const char* name, const char* shape, double hz, double gain, double q, const zenk6::Section& sec) {
      out << ",\n{\"check\":\"cookbook\",\"name\":\"" << name << " at " << num(rate) << "\",\"fs\":" << num(rate)
          << ",\"shape\":\"" << shape << "\",\"hz\":" << num(hz) << ",\"gain\":" << num(gain) << ",\"q\":" << num(q)
          << ",\"tol_db\":1e-6,\"section\":" << section(sec) << "}";
    };
    rec("low emphasis", "lowshelf", f(150), 9.0, 0.5, lane.low_emphasis);
    rec("high emphasis", "highshelf", f(3200), 9.0, 0.5, lane.high_emphasis);
    // The de-emphasis records keep the emphasis gain of +9 dB and name the inverse shape, so they
    // are held to undoing the emphasis exactly.
    rec("low de-emphasis", "lowshelf_inverse", f(150), 9.0, 0.5, lane.low_deemphasis);
    rec("high de-emphasis", "highshelf_inverse", f(3200), 9.0, 0.5, lane.high_deemphasis);
    rec("detector high-pass", "highpass", f(250), 0.0, 1.0 / std::numbers::sqrt2, lane.detector_hp);
    // The first amount scales the low pair and the second the high pair: with 0.7 the high shelves
    // are expected at 1.4 * 0.7 = 0.98 dB and -0.3 * 0.7 = -0.21 dB.
    const auto sheen = zenk6::Zenk6Dsp::sheen_sections(1.0, 0.7, rate);
    rec("sheen low 1", "lowshelf", f(90), 1.2, 0.55, sheen[0]);
    rec("sheen low 2", "highshelf", f(11000), -0.45, 0.55, sheen[1]);
    rec("sheen high 1", "highshelf", f(7000), 1.4 * 0.7, 0.55, sheen[2]);
    rec("sheen high 2", "lowshelf", f(70), -0.3 * 0.7, 0.55, sheen[3]);
  }
}

// The Kestra EQ and drive shelves (32-bit coefficients).
void write_kestra(std::ostream& out) {
  for (float rate : {44100.0F, 48000.0F, 96000.0F}) {
    for (auto character : {davud_model::console::Character::Air, davud_model::console::Character::Body}) {
      davud_mix::console::ChannelDsp dsp;
      dsp.set_rate(rate);
      davud_model::console::Channel s;
      // Each band gets a different gain, so sections that were mixed up would not match their
      // records.
      s.eq = true;
      s.low_db = 5.0F;
      s.mid_db = -7.0F;
      s.high_db = 9.0F;
      s.drive = 0.8F;
      s.character = character;
      std::vector<float> buf(16, 0.0F);
      std::span<float> ch[1] = {buf};
      // The settings reach the processor only through this call, so it has to come before the
      // lane's sections are read.
      dsp.process(ch, 1, buf.size(), s);
      const auto& lane = dsp.lanes()[0];
      const bool air = character == davud_model::console::Character::Air;
      // The character picks the drive shelf: Air a high shelf at 4500 Hz, Body a low shelf at 200
      // Hz.
      const double drive_hz = air ? std::min(0.4 * rate, 4500.0) : 200.0;
      const char* drive_shape = air ? "highshelf" : "lowshelf";
      // The tolerance is 0.02 dB against 1e-6 for the Zenk6 sections, which leaves room for the
      // rounding of 32-bit coefficients.
      auto rec = [&](const char* name, const char* shape, double hz, double gain, double q, const auto& sec) {
        out << ",\n{\"check\":\"cookbook\",\"name\":\"Kestra " << name << " at " << num(rate) << "\",\"fs\":" << num(rate)
            << ",\"shape\":\"" << shape << "\",\"hz\":" << num(hz) << ",\"gain\":" << num(gain) << ",\"q\":" << num(q)
            << ",\"tol_db\":0.02,\"section\":" << section(sec) << "}";
      };
      rec("low", "lowshelf", 100.0, 5.0, 0.7, lane.low);
      rec("mid", "peak", 1400.0, -7.0, 0.8, lane.mid);
      rec("high", "highshelf", std::min(0.45 * rate, 10000.0), 9.0, 0.7, lane.high);
      rec("drive pre", drive_shape, drive_hz, 7.0 * 0.8, 0.7, lane.drive_pre);
      // The shelf after the drive takes back 70 percent of the one before it: at drive 0.8 that is
      // 5.6 dB going in and -3.92 dB coming out.
      rec("drive post", drive_shape, drive_hz, -0.7 * 7.0 * 0.8, 0.7, lane.drive_post);
    }
  }
}

void write_coriel(std::ostream& out) {
  struct Case {
    const char* name;
    davud_model::console::Coriel s;
  };
  std::vector<Case> cases;
  for (bool black : {false, true}) {
    davud_model::console::Coriel a;
    a.black = black;
    a.hf_db = 7.0F;
    a.hf_hz = 9000.0F;
    a.hmf_db = -9.0F;
    a.hmf_hz = 3000.0F;
    a.hmf_q = 1.7F;
    a.lmf_db = 4.0F;
    a.lmf_hz = 400.0F;
    a.lmf_q = 0.7F;
    a.lf_db = -12.0F;
    a.lf_hz = 80.0F;
    a.hpf_hz = 60.0F;
    a.lpf_hz = 12000.0F;
    // The settings are copied into the list, so the changes below make a second case and leave
    // this one as it is. Two cases for each value of `black` at three rates make twelve records.
    cases.push_back({black ? "black shelves" : "shelves", a});
    a.hf_bell = a.lf_bell = true;
    a.hf_db = -20.0F;
    a.lf_db = 20.0F;
    cases.push_back({black ? "black bells" : "bells", a});
  }
  for (const Case& c : cases) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
      // The design is a static function of settings and rate, so no audio has to run first. The
      // record carries the raw settings beside the seven sections, and the expected curves are
      // left to the script.
      const auto d = coriel::CorielDsp::design(c.s, rate);
      const auto& s = c.s;
      out << ",\n{\"check\":\"coriel\",\"name\":\"" << c.name << " at " << num(rate) << "\",\"fs\":" << num(rate)
          << ",\"black\":" << (s.black ? "true" : "false") << ",\"hf_bell\":" << (s.hf_bell ? "true" : "false")
          << ",\"lf_bell\":" << (s.lf_bell ? "true" : "false") << ",\"hf\":[" << num(s.hf_db) << "," << num(s.hf_hz)
          << "],\"hmf\":[" << num(s.hmf_db) << "," << num(s.hmf_hz) << "," << num(s.hmf_q) << "],\"lmf\":["
          << num(s.lmf_db) << "," << num(s.lmf_hz) << "," << num(s.lmf_q) << "],\"lf\":[" << num(s.lf_db) << ","
          << num(s.lf_hz) << "],\"hpf\":" << num(s.hpf_hz) << ",\"lpf\":" << num(s.lpf_hz) << ",\"sections\":{"
          << "\"hf\":" << section(d.hf) << ",\"hmf\":" << section(d.hmf) << ",\"lmf\":" << section(d.lmf)
          << ",\"lf\":" << section(d.lf) << ",\"hp1\":" << section(d.hp1) << ",\"hp2\":" << section(d.hp2)
          << ",\"lp\":" << section(d.lp) << "}}";
    }
  }
}

TEST(ConsoleFilterJudge, DesignsMatchTheirModelsInScipyAndMpmath) {
  // A missing python module fails the test instead of skipping it, so the filters cannot go
  // unjudged without notice.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import scipy.signal, mpmath' >/dev/null 2>&1"), 0)
      << "python3-scipy and python3-mpmath are needed to judge the console filters";
  const std::filesystem::path file = std::filesystem::path(DAVUD_TEST_TMP) / "console_filters.json";
  {
    // The stream lives in a block of its own: leaving it flushes and closes the file before the
    // script opens it.
    std::ofstream out(file);
    out << "[\n";
    bool first = true;
    write_bands(out, first);
    write_bank(out);
    write_cookbook(out);
    write_kestra(out);
    write_coriel(out);
    out << "\n]\n";
  }
  const std::string script = std::string(DAVUD_SOURCE_DIR) + "/libs/mix/tests/scripts/judge_console_filters.py";
  // Error output is merged into the pipe, so a python traceback shows up in the failure message.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe) != nullptr) report += buf;
  // pclose waits for the script and returns its exit status. The pipe is read to its end first, so
  // the script is not cut off while still writing.
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << report;
  // A clean exit is not enough: the report must also contain "checked", so a script that ended
  // without printing its result fails.
  EXPECT_NE(report.find("checked"), std::string::npos) << report;
  std::printf("%s", report.c_str());
}

}  // namespace console_filters_judge_test_detail
