// Motion JPEG pictures, intact and damaged, judged by libjpeg's own djpeg:
// what djpeg shows with a warning (a scan cut short, stray bytes before a
// marker) is shown the same, pixel for pixel; what djpeg refuses fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "davud/video/jpeg.h"

namespace jpeg_pictures {
namespace jpeg_test_detail {

using Bytes = std::vector<std::uint8_t>;

std::string tmp(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

struct Command {
  int status = -1;
  std::string out;
};

// Runs the line through the shell and collects what it writes to standard output. The status stays
// -1 when the pipe cannot be opened or the shell ends by a signal, which matches none of the
// statuses 0, 1 and 2 that the tests expect.
Command run(const std::string& command) {
  Command r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.out.append(chunk, n);
  // The output has been read to its end by now. pclose waits for the child, and a child still
  // writing into a full or closed pipe would not end with its own status.
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Bytes read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// djpeg's P6 output without its header.
std::string ppm_pixels(const std::string& ppm) {
  std::size_t at = 0;
  // Steps past the magic, width, height and largest value, one white-space byte after each. The
  // count stops at four because pixel bytes may themselves equal a space or a newline.
  for (int field = 0; field < 4; ++field) at = ppm.find_first_of(" \n", at) + 1;
  return ppm.substr(at);
}

struct Damage {
  const char* name;
  // Takes the picture by value, so a case edits its own copy and the intact one is there for the
  // next case.
  std::function<Bytes(Bytes)> apply;
  int djpeg_status;  // 0 clean, 2 with a warning, 1 refused
};

TEST(MotionJpegPictures, WarningsShowWhatDjpegShowsAndFatalErrorsFail) {
  const std::string source = tmp("picture.jpg");
  ASSERT_EQ(run("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=160x96 -frames:v 1 -c:v mjpeg "
                "-q:v 3 -f image2 '" + source + "'")
                .status,
            0)
      << "ffmpeg is needed";
  ASSERT_EQ(run("command -v djpeg >/dev/null").status, 0) << "djpeg (libjpeg-turbo-progs) is needed";
  const Bytes intact = read_all(source);
  // The header-only case resizes to 200 bytes, which has to shorten the file and not pad it with
  // zeros.
  ASSERT_GT(intact.size(), 1000u);
  // The file has to end exactly in the end-of-image marker FF D9, or dropping two bytes would not
  // remove that marker.
  ASSERT_EQ(intact[intact.size() - 2], 0xFF);
  ASSERT_EQ(intact[intact.size() - 1], 0xD9);

  const Damage cases[] = {
      {"intact", [](Bytes b) { return b; }, 0},
      {"scan cut at two thirds (premature end of data)",
       [](Bytes b) {
         b.resize(b.size() * 2 / 3);
         return b;
       },
       2},
      {"end-of-image marker missing",
       [](Bytes b) {
         b.resize(b.size() - 2);
         return b;
       },
       2},
      {"extraneous bytes before the start-of-scan marker",
       [](Bytes b) {
         // The search begins after the two-byte start-of-image marker. The extra bytes go in
         // before the FF, so the marker itself stays whole, and the loop ends after the first
         // match.
         for (std::size_t i = 2; i + 1 < b.size(); ++i) {
           if (b[i] == 0xFF && b[i + 1] == 0xDA) {
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34, 0x56, 0x78, 0x9A});
             break;
           }
         }
         return b;
       },
       2},
      {"header only", [](Bytes b) {
         b.resize(200);
         return b;
       },
       1},
      {"not a JPEG", [](Bytes) { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}; }, 1},
  };
  int index = 0;
  for (const Damage& c : cases) {
    const Bytes data = c.apply(intact);
    const std::string path = tmp("damaged" + std::to_string(index++) + ".jpg");
    write_all(path, data);
    const Command djpeg = run("djpeg -ppm '" + path + "' 2>/dev/null");
    ASSERT_EQ(djpeg.status, c.djpeg_status) << c.name << ": the damage is not what the case says";
    const auto decoded = davud_video::jpeg::decode_rgba(data);
    if (c.djpeg_status == 1) {
      EXPECT_FALSE(decoded) << c.name;
      continue;
    }
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
    const std::string rgb = ppm_pixels(djpeg.out);
    // 160 x 96 x 3 gives 46080 bytes. Equal sizes also mean that the loop below visits as many
    // pixels as the decoder returned.
    ASSERT_EQ(rgb.size(), std::size_t{decoded->width} * decoded->height * 3) << c.name;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
      // char may be signed, so a byte of 200 could read as -56 and count as different without the
      // cast. The decoded alpha at offset 3 is not compared.
      for (int k = 0; k < 3; ++k) differing += static_cast<std::uint8_t>(rgb[i * 3 + k]) != decoded->rgba[i * 4 + k];
    }
    EXPECT_EQ(differing, 0u) << c.name;
  }
}

// Light copies encode their RGBA pictures as they stand: the file is the one
// the picture's RGB bytes give, whatever the alpha, odd sizes included.
TEST(JpegEncoding, RgbaGivesTheFileOfItsRgb) {
  struct Size {
    std::uint32_t w, h;
  };
  for (const Size size : {Size{1, 1}, Size{17, 9}, Size{64, 48}, Size{333, 211}}) {
    Bytes rgba(std::size_t{size.w} * size.h * 4), rgb;
    // The seed starts over for each size, so the noise is the same on every run.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      // Smooth ramps with some noise, and an alpha that changes everywhere.
      const std::size_t pixel = i / 4, x = pixel % size.w, y = pixel / size.w;
      // The green byte of the pixel at x 2, y 1 is 2 * 3 + 1 * 5 + 40 = 51 plus noise from 0 to 7,
      // the top three bits of the state.
      rgba[i] = i % 4 == 3 ? static_cast<std::uint8_t>(state >> 24)
                           : static_cast<std::uint8_t>((x * 3 + y * 5 + (i % 4) * 40 + (state >> 29)) & 0xFF);
      if (i % 4 != 3) rgb.push_back(rgba[i]);
    }
    for (const int quality : {50, 78, 95}) {
      const auto from_rgb = davud_video::jpeg::encode_rgb(rgb, size.w, size.h, quality);
      const auto from_rgba = davud_video::jpeg::encode_rgba(rgba, size.w, size.h, quality);
      ASSERT_TRUE(from_rgb && from_rgba);
      EXPECT_TRUE(*from_rgb == *from_rgba) << size.w << " x " << size.h << " at " << quality;
    }
  }
  // 2 x 2 pixels need 16 bytes, so this buffer is one byte short; the next call has 16 bytes but a
  // width of zero.
  EXPECT_FALSE(davud_video::jpeg::encode_rgba(Bytes(15), 2, 2, 78));
  EXPECT_FALSE(davud_video::jpeg::encode_rgba(Bytes(16), 0, 2, 78));
}

}  // namespace jpeg_test_detail
}  // namespace jpeg_pictures
