/*
 * Decides which font files and embedded fonts the interface uses, and in what order each family
 * searches them for a glyph. Candidate paths are tried through a FileSource; the chosen bytes
 * become named FontData entries, and families are lists of those names. File bytes travel with a
 * shared holder, so a mapping or a buffer lives as long as some font refers to it. The order in
 * which families are built and fallbacks appended sets which face wins. The same work can run
 * ahead on another thread, with a plain read as the fallback when its result can't be used.
 */
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/fonts_ahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace davud_ui::fonts {

namespace {

// Order is preference: choose() takes the first entry it can hold, so a path placed earlier wins
// where several exist. The number is the face's index inside the file, which matters for
// collections (.ttc).
constexpr std::array regular{
    Candidate{"/System/Library/Fonts/HelveticaNeue.ttc", 0},
    Candidate{"/System/Library/Fonts/Helvetica.ttc", 0},
    Candidate{"C:\\Windows\\Fonts\\segoeui.ttf", 0},
    Candidate{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
    Candidate{"/usr/share/fonts/TTF/DejaVuSans.ttf", 0},
    Candidate{"/usr/share/fonts/dejavu/DejaVuSans.ttf", 0},
    Candidate{"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf", 0},
    Candidate{"/usr/local/share/fonts/dejavu/DejaVuSans.ttf", 0},
    Candidate{"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0},
    Candidate{"/usr/share/fonts/liberation-sans-fonts/LiberationSans-Regular.ttf", 0},
};

// On macOS the bold face comes from the same collection as the regular one, at index 1; the other
// entries are separate files at index 0.
constexpr std::array bold{
    Candidate{"/System/Library/Fonts/HelveticaNeue.ttc", 1},
    Candidate{"/System/Library/Fonts/Helvetica.ttc", 1},
    Candidate{"C:\\Windows\\Fonts\\segoeuib.ttf", 0},
    Candidate{"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0},
    Candidate{"/usr/share/fonts/TTF/DejaVuSans-Bold.ttf", 0},
    Candidate{"/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf", 0},
    Candidate{"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf", 0},
    Candidate{"/usr/local/share/fonts/dejavu/DejaVuSans-Bold.ttf", 0},
    Candidate{"/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", 0},
    Candidate{"/usr/share/fonts/liberation-sans-fonts/LiberationSans-Bold.ttf", 0},
};

// The Noto CJK collection appears in three lists and differs only by face index: 2 here, 0 for
// Japanese, 1 for Korean. Changing an index changes which regional glyph shapes are drawn.
constexpr std::array chinese{
    Candidate{"/System/Library/Fonts/Hiragino Sans GB.ttc", 0},
    Candidate{"/System/Library/Fonts/STHeiti Light.ttc", 0},
    Candidate{"/System/Library/Fonts/Supplemental/Arial Unicode.ttf", 0},
    Candidate{"C:\\Windows\\Fonts\\msyh.ttc", 0},
    Candidate{"C:\\Windows\\Fonts\\simhei.ttf", 0},
    Candidate{"C:\\Windows\\Fonts\\simsun.ttc", 0},
    Candidate{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
    Candidate{"/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc", 2},
    Candidate{"/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc", 2},
};

constexpr std::array japanese{
    Candidate{"/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc", 0},
    Candidate{"/System/Library/Fonts/Hiragino Sans GB.ttc", 0},
    Candidate{"/System/Library/Fonts/Supplemental/Arial Unicode.ttf", 0},
    Candidate{"C:\\Windows\\Fonts\\YuGothM.ttc", 0},
    Candidate{"C:\\Windows\\Fonts\\meiryo.ttc", 0},
    Candidate{"C:\\Windows\\Fonts\\msgothic.ttc", 0},
    Candidate{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
    Candidate{"/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc", 0},
    Candidate{"/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc", 0},
};

constexpr std::array korean{
    Candidate{"/System/Library/Fonts/AppleSDGothicNeo.ttc", 0},
    Candidate{"/System/Library/Fonts/Supplemental/AppleGothic.ttf", 0},
    Candidate{"C:\\Windows\\Fonts\\malgun.ttf", 0},
    Candidate{"C:\\Windows\\Fonts\\gulim.ttc", 0},
    Candidate{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1},
    Candidate{"/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc", 1},
    Candidate{"/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc", 1},
    Candidate{"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 0},
    Candidate{"/usr/share/fonts/naver-nanum/NanumGothic.ttf", 0},
};

// Faces that hold the musical symbols (the treble clef above all).
constexpr std::array music{
    Candidate{"/System/Library/Fonts/Apple Symbols.ttf", 0},
    Candidate{"C:\\Windows\\Fonts\\seguisym.ttf", 0},
    Candidate{"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 0},
    Candidate{"/usr/share/fonts/gnu-free/FreeSerif.ttf", 0},
    Candidate{"/usr/share/fonts/gnu-free/FreeSerif.otf", 0},
    Candidate{"/usr/share/fonts/TTF/FreeSerif.ttf", 0},
};

// Monochrome faces with the pictographs and symbols the interface draws in
// its texts (the Browser's folder and file marks, the lock of a clip): a
// colour emoji face is not drawable by the toolkit's rasteriser.
constexpr std::array symbols{
    Candidate{"C:\\Windows\\Fonts\\seguisym.ttf", 0},
    Candidate{"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", 0},
    Candidate{"/usr/share/fonts/gdouros-symbola/Symbola.ttf", 0},
    Candidate{"/usr/share/fonts/TTF/Symbola.ttf", 0},
};

// Reaches only the families that exist at the time of the call, so a family created afterwards
// would lack this fallback.
void append_everywhere(FontDefinitions& definitions, const std::string& name) {
  for (auto& [key, names] : definitions.families) names.push_back(name);
}

// A whole file mapped read-only, unmapped with the last font that holds it.
class MappedFontFile {
 public:
  MappedFontFile(void* start, std::size_t length) : start_(start), length_(length) {}
  ~MappedFontFile() { ::munmap(start_, length_); }
  // A copy would unmap the same range a second time when destroyed; sharing goes through
  // shared_ptr instead.
  MappedFontFile(const MappedFontFile&) = delete;
  MappedFontFile& operator=(const MappedFontFile&) = delete;
  std::span<const unsigned char> bytes() const { return {static_cast<const unsigned char*>(start_), length_}; }

 private:
  void* start_;
  std::size_t length_;
};

// Closes the descriptor when the mapping is made (or not).
struct FontFileDescriptor {
  int fd;
  ~FontFileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// With no holder, nothing here keeps the bytes alive: they must outlive whatever uses the font
// data.
FontData FontData::embedded(std::span<const unsigned char> bytes) { return {nullptr, bytes, 0}; }

FileBytes FileBytes::copied(std::vector<unsigned char> bytes) {
  auto copy = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  // The view points into the vector on the heap, which stays put when the shared_ptr is moved, so
  // the span remains valid for as long as the holder lives.
  const std::span<const unsigned char> view(*copy);
  return {std::move(copy), view};
}

FontData FontData::from_file(std::vector<unsigned char> bytes, std::uint32_t face) {
  return from_file(FileBytes::copied(std::move(bytes)), face);
}

FontData FontData::from_file(FileBytes bytes, std::uint32_t face) {
  FontData data{std::move(bytes.holder), bytes.bytes, face};
  // Only bytes from a mapping are marked for lending to the atlas. Moving the holder out above
  // leaves the span and this flag intact.
  data.lend = bytes.mapped;
  return data;
}

// The general way to hold a file: read it into memory and share the buffer. SystemFiles maps the
// file instead and comes back here when mapping fails.
std::optional<FileBytes> FileSource::hold(std::string_view path) {
  auto bytes = read(path);
  if (!bytes) return std::nullopt;
  return FileBytes::copied(std::move(*bytes));
}

const FontData* FontDefinitions::font(std::string_view name) const {
  for (const auto& [key, data] : font_data)
    if (key == name) return &data;
  return nullptr;
}

const std::vector<std::string>* FontDefinitions::family(const FamilyKey& key) const {
  for (const auto& [k, names] : families)
    if (k == key) return &names;
  return nullptr;
}

// Adds an empty family when the key is new. Callers finish with the reference before asking for
// another slot, since an addition may move the entries.
std::vector<std::string>& FontDefinitions::family_slot(const FamilyKey& key) {
  for (auto& [k, names] : families)
    if (k == key) return names;
  return families.emplace_back(key, std::vector<std::string>{}).second;
}

// Replacing in place keeps names unique, which font() relies on because it returns the first
// match.
void FontDefinitions::set_font(std::string_view name, FontData data) {
  for (auto& [key, existing] : font_data)
    if (key == name) {
      existing = std::move(data);
      return;
    }
  font_data.emplace_back(std::string(name), std::move(data));
}

FontDefinitions toolkit_defaults() {
  FontDefinitions defaults;
  // Empty bytes stand for the toolkit's built-in font: the installer answers them with
  // AddFontDefault.
  defaults.font_data.emplace_back(std::string(toolkit_font), FontData{});
  defaults.families.emplace_back(FamilyKey{FamilyKind::Proportional, {}},
                                 std::vector<std::string>{std::string(toolkit_font)});
  defaults.families.emplace_back(FamilyKey{FamilyKind::Monospace, {}},
                                 std::vector<std::string>{std::string(toolkit_font)});
  return defaults;
}

std::span<const Candidate> regular_candidates() { return regular; }
std::span<const Candidate> bold_candidates() { return bold; }
std::span<const Candidate> chinese_candidates() { return chinese; }
std::span<const Candidate> japanese_candidates() { return japanese; }
std::span<const Candidate> korean_candidates() { return korean; }
std::span<const Candidate> music_candidates() { return music; }
std::span<const Candidate> symbol_candidates() { return symbols; }

std::optional<std::uint64_t> SystemFiles::size(std::string_view path) {
  std::error_code error;
  auto bytes = std::filesystem::file_size(std::filesystem::u8path(path), error);
  if (error) return std::nullopt;
  return bytes;
}

std::optional<std::vector<unsigned char>> SystemFiles::read(std::string_view path) {
  const auto file = std::filesystem::u8path(path);
  // One read of the whole file: a CJK collection is some 20 MB, which a
  // character at a time took a tenth of a second of the start to read.
  std::error_code error;
  const auto length = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
  // An empty file skips the read and yields an empty vector rather than a failure. If the file
  // shrank after its size was taken, the read comes up short and the result is nullopt, not a
  // partly filled buffer.
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<FileBytes> SystemFiles::hold(std::string_view path) {
  const FontFileDescriptor file{::open(std::filesystem::u8path(path).c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  struct stat status {};
  // Directories and devices can be opened too, but have no fixed contents to map.
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // An empty file has nothing to map: its bytes are none, as read.
  if (status.st_size == 0) return FileBytes::copied({});
  const auto length = static_cast<std::size_t>(status.st_size);
  // The mapping stays valid after the descriptor closes at the end of this function. Pages are
  // loaded when touched, so a large collection costs little until its glyphs are needed.
  void* start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (start == MAP_FAILED) return FileSource::hold(path);
  auto mapped = std::make_shared<const MappedFontFile>(start, length);
  // Taken before the move below, which leaves `mapped` null.
  const auto bytes = mapped->bytes();
  return FileBytes{std::move(mapped), bytes, true};
}

// Asks for the size first, so an oversized file is never read or mapped; a file of exactly
// max_font_file_size is still accepted. A candidate that is absent or can't be held is passed
// over, and nullopt means that none was usable.
std::optional<FontData> choose(std::span<const Candidate> candidates, FileSource& files) {
  for (const auto& candidate : candidates) {
    auto size = files.size(candidate.path);
    if (!size || *size > max_font_file_size) continue;
    auto bytes = files.hold(candidate.path);
    if (!bytes) continue;
    return FontData::from_file(std::move(*bytes), candidate.face);
  }
  return std::nullopt;
}

// Builds all families first and appends the language fallbacks last. From the toolkit defaults,
// with Zh and every kind of face found, the proportional family ends as system-regular, the
// toolkit font, system-cjk, system-hangul, system-symbols. With system_fonts false no file is
// touched, and only the base and the embedded fonts remain.
FontDefinitions definitions(bool system_fonts, const FontDefinitions& base, i18n::Lang lang,
                            FileSource& files) {
  FontDefinitions out = base;
  const FamilyKey proportional{FamilyKind::Proportional, {}};
  // Copied before system-regular goes in front, so the families built from this list fall back to
  // the base's own fonts and not to the system's regular face.
  const std::vector<std::string> defaults =
      base.family(proportional) ? *base.family(proportional) : std::vector<std::string>{};
  std::vector<std::string> bold_list = defaults;

  if (system_fonts) {
    if (auto regular = choose(regular_candidates(), files)) {
      out.set_font("system-regular", std::move(*regular));
      auto& names = out.family_slot(proportional);
      names.insert(names.begin(), "system-regular");
    }
  }
  std::optional<FontData> bold = system_fonts ? choose(bold_candidates(), files) : std::nullopt;
  if (bold) {
    out.set_font("system-bold", std::move(*bold));
    bold_list.insert(bold_list.begin(), "system-bold");
  } else if (out.font("system-regular")) {
    // Without a bold face, bold text uses the regular system face; if that is absent too, the list
    // is just the defaults.
    bold_list.insert(bold_list.begin(), "system-regular");
  }
  out.family_slot(FamilyKey::named("bold")) = bold_list;

  // These families are made before any append_everywhere call so that they receive the CJK, Korean
  // and symbol fallbacks as well.
  for (std::string_view name : {"brand-bold", "brand-light", "hand"}) {
    out.set_font(name, FontData::embedded(name == "hand" ? hand_font() : brand_font()));
    auto& family = out.family_slot(FamilyKey::named(name));
    family = {std::string(name)};
    family.insert(family.end(), defaults.begin(), defaults.end());
  }

  // The musical symbols come first in a family of their own, the usual faces
  // behind them; it exists only where a face holds them.
  if (system_fonts) {
    if (auto symbols = choose(music_candidates(), files)) {
      out.set_font("system-music", std::move(*symbols));
      auto& family = out.family_slot(FamilyKey::named("music"));
      family = {"system-music"};
      family.insert(family.end(), defaults.begin(), defaults.end());
    }
  }
  if (system_fonts && (lang == i18n::Lang::Zh || lang == i18n::Lang::Ja)) {
    auto list = lang == i18n::Lang::Zh ? chinese_candidates() : japanese_candidates();
    if (auto cjk = choose(list, files)) {
      out.set_font("system-cjk", std::move(*cjk));
      append_everywhere(out, "system-cjk");
    }
  }
  if (system_fonts) {
    // Tried for every language, not just one. Coming after system-cjk, it supplies only glyphs
    // that the language's own face lacks.
    if (auto hangul = choose(korean_candidates(), files)) {
      out.set_font("system-hangul", std::move(*hangul));
      append_everywhere(out, "system-hangul");
    }
  }
  // Last of all: the symbol face also holds a few Han and kana characters,
  // which must come from the language's own face where there is one.
  if (system_fonts) {
    if (auto symbol_face = choose(symbol_candidates(), files)) {
      out.set_font("system-symbols", std::move(*symbol_face));
      append_everywhere(out, "system-symbols");
    }
  }
  return out;
}

FontDefinitions definitions(bool system_fonts) {
  // May go out of scope on return: the fonts own their bytes through holders and don't refer back
  // to the source.
  SystemFiles files;
  return definitions(system_fonts, toolkit_defaults(), i18n::lang(), files);
}

// The definitions read on a thread of their own (fonts_ahead.h).
namespace {

// The language is passed in, so a read on another thread uses the one fixed at the start even if
// the current language changes meanwhile.
FontDefinitions read_definitions(bool system_fonts, i18n::Lang lang) {
  SystemFiles files;
  return definitions(system_fonts, toolkit_defaults(), lang, files);
}

// Read ahead, the files' bytes the atlas would copy are also copied ahead for it.
FontDefinitions read_for_atlas(bool system_fonts, i18n::Lang lang) {
  FontDefinitions read = read_definitions(system_fonts, lang);
  for (auto& [name, data] : read.font_data) {
    // Embedded bytes have no owner and mapped ones are marked for lending, so neither is copied
    // here. If the copy can't be allocated the pointer is null, and the installer makes its own.
    if (data.owned && !data.lend) data.for_atlas = AtlasBytes::copy_of(data.bytes);
  }
  return read;
}

}  // namespace

DefinitionsAhead::DefinitionsAhead(bool system_fonts, i18n::Lang lang) : system_fonts_(system_fonts), lang_(lang) {
  try {
    // Where no thread can be started, reading_ stays without a result and take() does the whole
    // read itself.
    reading_ = std::async(std::launch::async, read_for_atlas, system_fonts, lang);
  } catch (const std::system_error&) {
    // Read when taken.
  }
}

FontDefinitions DefinitionsAhead::take(bool system_fonts, i18n::Lang lang) {
  if (reading_.valid()) {
    // Moving the future out makes the result good for one call; a later take() reads afresh. If
    // the arguments differ, say started for Zh and taken for Ja, the result is dropped, but
    // destroying a std::async future waits for its thread, so the new read begins only after the
    // old one ends.
    std::future<FontDefinitions> reading = std::move(reading_);
    if (system_fonts == system_fonts_ && lang == lang_) {
      try {
        // Waits for the thread if it is still reading, and rethrows here whatever it threw.
        return reading.get();
      } catch (const std::exception&) {
        // Read again here, where a failure shows as it would have.
      }
    }
  }
  return read_definitions(system_fonts, lang);
}

}  // namespace davud_ui::fonts
