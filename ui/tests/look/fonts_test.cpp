// Building the font set from candidate files on a pretend system: which file
// each list picks, and where the fallbacks go in every family.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "davud/ui/look/fonts.h"
#include "davud/ui/look/fonts_ahead.h"

namespace fonts_test_detail {

namespace fonts = davud_ui::fonts;
using davud_ui::i18n::Lang;
using fonts::FamilyKey;
using fonts::FamilyKind;

// A system with some font files: each path holds bytes that name it.
class PretendFiles final : public fonts::FileSource {
public:
  explicit PretendFiles(std::map<std::string, std::uint64_t> sizes) : sizes_(std::move(sizes)) {}

  std::optional<std::uint64_t> size(std::string_view path) override {
    auto found = sizes_.find(std::string(path));
    if (found == sizes_.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::vector<unsigned char>> read(std::string_view path) override {
    if (!sizes_.contains(std::string(path))) return std::nullopt;
    reads.emplace_back(path);
    return std::vector<unsigned char>(path.begin(), path.end());
  }

  std::vector<std::string> reads;

private:
  std::map<std::string, std::uint64_t> sizes_;
};

std::string path_of(const fonts::FontDefinitions& set, std::string_view font) {
  const auto* data = set.font(font);
  if (!data) return "-";
  return std::string(data->bytes.begin(), data->bytes.end()) + "#" + std::to_string(data->face);
}

std::vector<std::string> family(const fonts::FontDefinitions& set, const FamilyKey& key) {
  const auto* names = set.family(key);
  return names ? *names : std::vector<std::string>{"missing"};
}

const FamilyKey proportional{FamilyKind::Proportional, {}};
const FamilyKey monospace{FamilyKind::Monospace, {}};
const std::string base = std::string(fonts::toolkit_font);

constexpr std::string_view noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr std::string_view dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::string_view dejavu_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

TEST(FontDefinitions, WithoutSystemFontsNoFileIsOpened) {
  PretendFiles files({{std::string(dejavu), 100}, {std::string(noto), 100}});
  auto set = fonts::definitions(false, fonts::toolkit_defaults(), Lang::Zh, files);
  EXPECT_TRUE(files.reads.empty());
  for (auto name : {"system-regular", "system-bold", "system-cjk", "system-hangul"}) EXPECT_FALSE(set.font(name)) << name;
  EXPECT_EQ(family(set, FamilyKey::named("bold")), std::vector<std::string>{base});
  EXPECT_EQ(family(set, proportional), std::vector<std::string>{base});
  EXPECT_EQ(family(set, FamilyKey::named("hand")), (std::vector<std::string>{"hand", base}));
  EXPECT_EQ(family(set, FamilyKey::named("brand-light")), (std::vector<std::string>{"brand-light", base}));
}

TEST(FontDefinitions, CandidatesChosenOnPretendSystems) {
  struct Case {
    const char* system;
    std::map<std::string, std::uint64_t> files;
    Lang lang;
    std::string regular, bold, cjk, hangul;
    std::vector<std::string> bold_family;
  };
  const std::uint64_t limit = fonts::max_font_file_size;
  const Case cases[] = {
      {"windows, German",
       {{"C:\\Windows\\Fonts\\segoeui.ttf", 10}, {"C:\\Windows\\Fonts\\segoeuib.ttf", 10}},
       Lang::De, "C:\\Windows\\Fonts\\segoeui.ttf#0", "C:\\Windows\\Fonts\\segoeuib.ttf#0", "-", "-",
       {"system-bold", base}},
      {"no bold file", {{std::string(dejavu), 10}}, Lang::En, std::string(dejavu) + "#0", "-", "-", "-",
       {"system-regular", base}},
      {"oversized first candidate skipped", {{"/System/Library/Fonts/HelveticaNeue.ttc", limit + 1}, {std::string(dejavu), limit}},
       Lang::En, std::string(dejavu) + "#0", "-", "-", "-", {"system-regular", base}},
      {"collections read at face 1 for bold", {{"/System/Library/Fonts/Helvetica.ttc", 10}}, Lang::En,
       "/System/Library/Fonts/Helvetica.ttc#0", "/System/Library/Fonts/Helvetica.ttc#1", "-", "-",
       {"system-bold", base}},
      {"Japanese on a system with both", {{"C:\\Windows\\Fonts\\msyh.ttc", 10}, {"C:\\Windows\\Fonts\\YuGothM.ttc", 10}},
       Lang::Ja, "-", "-", "C:\\Windows\\Fonts\\YuGothM.ttc#0", "-", {base, "system-cjk"}},
      {"Chinese on a system with both", {{"C:\\Windows\\Fonts\\msyh.ttc", 10}, {"C:\\Windows\\Fonts\\YuGothM.ttc", 10}},
       Lang::Zh, "-", "-", "C:\\Windows\\Fonts\\msyh.ttc#0", "-", {base, "system-cjk"}},
      {"Noto faces by language", {{std::string(noto), 10}}, Lang::Zh, "-", "-", std::string(noto) + "#2",
       std::string(noto) + "#1", {base, "system-cjk", "system-hangul"}},
      {"Noto Japanese", {{std::string(noto), 10}}, Lang::Ja, "-", "-", std::string(noto) + "#0",
       std::string(noto) + "#1", {base, "system-cjk", "system-hangul"}},
      {"German keeps Korean only", {{std::string(noto), 10}, {std::string(dejavu_bold), 10}}, Lang::De, "-",
       std::string(dejavu_bold) + "#0", "-", std::string(noto) + "#1", {"system-bold", base, "system-hangul"}},
  };
  for (const auto& c : cases) {
    PretendFiles files(c.files);
    auto set = fonts::definitions(true, fonts::toolkit_defaults(), c.lang, files);
    EXPECT_EQ(path_of(set, "system-regular"), c.regular) << c.system;
    EXPECT_EQ(path_of(set, "system-bold"), c.bold) << c.system;
    EXPECT_EQ(path_of(set, "system-cjk"), c.cjk) << c.system;
    EXPECT_EQ(path_of(set, "system-hangul"), c.hangul) << c.system;
    EXPECT_EQ(family(set, FamilyKey::named("bold")), c.bold_family) << c.system;
    for (const auto& read : files.reads) EXPECT_LE(c.files.at(read), fonts::max_font_file_size) << read;
  }
}

TEST(FontDefinitions, FallbacksEndEveryFamilyInOrder) {
  PretendFiles files({{std::string(dejavu), 10}, {std::string(noto), 10}});
  auto set = fonts::definitions(true, fonts::toolkit_defaults(), Lang::Zh, files);
  EXPECT_EQ(family(set, proportional), (std::vector<std::string>{"system-regular", base, "system-cjk", "system-hangul"}));
  EXPECT_EQ(family(set, monospace), (std::vector<std::string>{base, "system-cjk", "system-hangul"}));
  for (std::string_view name : {"brand-bold", "brand-light", "hand"})
    EXPECT_EQ(family(set, FamilyKey::named(name)),
              (std::vector<std::string>{std::string(name), base, "system-cjk", "system-hangul"}))
        << name;
  // The brand faces are one stored copy under two names, never the system face.
  EXPECT_EQ(set.font("brand-bold")->bytes.data(), set.font("brand-light")->bytes.data());
  EXPECT_EQ(set.font("brand-bold")->owned, nullptr);
}

// The musical symbols get a family of their own only where a face holds
// them; the usual faces and the language's fallbacks follow.
TEST(FontDefinitions, MusicFamilyOnlyWhereAFaceHoldsTheSymbols) {
  constexpr std::string_view freeserif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
  struct Case {
    const char* system;
    bool system_fonts;
    std::map<std::string, std::uint64_t> files;
    Lang lang;
    std::string music;
    std::vector<std::string> family;
  };
  const Case cases[] = {
      {"Debian with FreeSerif", true, {{std::string(freeserif), 10}}, Lang::En, std::string(freeserif) + "#0",
       {"system-music", base}},
      {"Windows symbols before FreeSerif", true,
       {{"C:\\Windows\\Fonts\\seguisym.ttf", 10}, {std::string(freeserif), 10}}, Lang::En,
       "C:\\Windows\\Fonts\\seguisym.ttf#0", {"system-music", base, "system-symbols"}},
      {"Chinese fallback behind it", true, {{std::string(freeserif), 10}, {std::string(noto), 10}}, Lang::Zh,
       std::string(freeserif) + "#0", {"system-music", base, "system-cjk", "system-hangul"}},
      {"no symbol face", true, {{std::string(dejavu), 10}}, Lang::En, "-", {"missing"}},
      {"oversized symbol face", true, {{std::string(freeserif), fonts::max_font_file_size + 1}}, Lang::En, "-",
       {"missing"}},
      {"without system fonts", false, {{std::string(freeserif), 10}}, Lang::En, "-", {"missing"}},
  };
  for (const auto& c : cases) {
    PretendFiles files(c.files);
    auto set = fonts::definitions(c.system_fonts, fonts::toolkit_defaults(), c.lang, files);
    EXPECT_EQ(path_of(set, "system-music"), c.music) << c.system;
    EXPECT_EQ(family(set, FamilyKey::named("music")), c.family) << c.system;
    // The other families never draw text with the symbol face.
    for (const auto& [key, names] : set.families) {
      if (key == FamilyKey::named("music")) continue;
      EXPECT_EQ(std::count(names.begin(), names.end(), "system-music"), 0) << c.system;
    }
  }
}

// The pictographs and symbols come from a face that ends every family, after
// the language's fallbacks, so that a Han or kana character it also holds is
// still drawn from the language's own face.
TEST(FontDefinitions, SymbolFaceEndsEveryFamily) {
  constexpr std::string_view symbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
  constexpr std::string_view freeserif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
  struct Case {
    const char* system;
    bool system_fonts;
    std::map<std::string, std::uint64_t> files;
    Lang lang;
    std::string symbols;
    std::vector<std::string> proportional;
  };
  const Case cases[] = {
      {"Debian in Chinese",
       true,
       {{std::string(dejavu), 10}, {std::string(noto), 10}, {std::string(freeserif), 10}, {std::string(symbola), 10}},
       Lang::Zh,
       std::string(symbola) + "#0",
       {"system-regular", base, "system-cjk", "system-hangul", "system-symbols"}},
      {"Debian in German", true, {{std::string(dejavu), 10}, {std::string(symbola), 10}}, Lang::De,
       std::string(symbola) + "#0", {"system-regular", base, "system-symbols"}},
      {"Windows face before Symbola", true, {{"C:\\Windows\\Fonts\\seguisym.ttf", 10}, {std::string(symbola), 10}},
       Lang::En, "C:\\Windows\\Fonts\\seguisym.ttf#0", {base, "system-symbols"}},
      {"no symbol face", true, {{std::string(dejavu), 10}}, Lang::En, "-", {"system-regular", base}},
      {"oversized symbol face", true, {{std::string(symbola), fonts::max_font_file_size + 1}}, Lang::En, "-", {base}},
      {"without system fonts", false, {{std::string(symbola), 10}}, Lang::En, "-", {base}},
  };
  for (const auto& c : cases) {
    PretendFiles files(c.files);
    auto set = fonts::definitions(c.system_fonts, fonts::toolkit_defaults(), c.lang, files);
    EXPECT_EQ(path_of(set, "system-symbols"), c.symbols) << c.system;
    EXPECT_EQ(family(set, proportional), c.proportional) << c.system;
    const bool found = set.font("system-symbols") != nullptr;
    for (const auto& [key, names] : set.families) {
      EXPECT_EQ(std::count(names.begin(), names.end(), "system-symbols"), found ? 1 : 0) << c.system << " " << key.name;
      if (found) {
        EXPECT_EQ(names.back(), "system-symbols") << c.system << " " << key.name;
      }
    }
  }
}

TEST(FontDefinitions, ChoosingStopsAtTheFirstAcceptedRow) {
  PretendFiles files({{std::string(dejavu), 10}, {"/usr/share/fonts/TTF/DejaVuSans.ttf", 10}});
  auto chosen = fonts::choose(fonts::regular_candidates(), files);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(files.reads, std::vector<std::string>{std::string(dejavu)});
  PretendFiles nothing({});
  EXPECT_FALSE(fonts::choose(fonts::korean_candidates(), nothing));
}

// The real files are read whole and byte for byte, whatever bytes they hold.
TEST(FontDefinitions, SystemFilesReadWholeFiles) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "davud-font-files";
  std::filesystem::create_directories(folder);
  std::vector<unsigned char> bytes;
  for (std::uint32_t i = 0; i < 300000; ++i) bytes.push_back(static_cast<unsigned char>(i * 7919u % 256u));
  const auto write = [&](const char* name, const std::vector<unsigned char>& content) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return (folder / name).string();
  };
  fonts::SystemFiles files;
  const auto full = write("face.ttf", bytes);
  EXPECT_EQ(files.size(full), bytes.size());
  EXPECT_EQ(files.read(full), bytes);
  const auto empty = write("empty.ttf", {});
  EXPECT_EQ(files.read(empty), std::vector<unsigned char>{});
  EXPECT_EQ(files.read((folder / "missing.ttf").string()), std::nullopt);
  EXPECT_EQ(files.read(folder.string()), std::nullopt);
  std::filesystem::remove_all(folder);
}

// What a font holds of a real file is the whole file byte for byte, as a
// read gives it, and it stays so when the file is replaced by another of
// that name (as an upgrade of the system's fonts does) while it is held.
TEST(FontDefinitions, SystemFilesHoldWholeFiles) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "davud-font-files-held";
  std::filesystem::create_directories(folder);
  const auto write = [&](const char* name, const std::vector<unsigned char>& content) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return (folder / name).string();
  };
  const auto as_vector = [](const fonts::FileBytes& held) {
    return std::vector<unsigned char>(held.bytes.begin(), held.bytes.end());
  };
  std::vector<unsigned char> bytes;
  for (std::uint32_t i = 0; i < 300001; ++i) bytes.push_back(static_cast<unsigned char>(i * 7919u % 256u));
  fonts::SystemFiles files;
  const auto full = write("face.ttf", bytes);
  auto held = files.hold(full);
  ASSERT_TRUE(held);
  EXPECT_EQ(as_vector(*held), bytes);
  const auto chosen = fonts::choose(std::array{fonts::Candidate{full, 3}}, files);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::vector<unsigned char>(chosen->bytes.begin(), chosen->bytes.end()), bytes);
  EXPECT_EQ(chosen->face, 3u);

  const auto other = write("other.ttf", std::vector<unsigned char>(1000, 0x55));
  std::filesystem::rename(other, full);
  EXPECT_EQ(as_vector(*held), bytes) << "held bytes stay those of the file that was replaced";
  EXPECT_EQ(as_vector(*files.hold(full)), std::vector<unsigned char>(1000, 0x55));

  const auto empty = write("empty.ttf", {});
  ASSERT_TRUE(files.hold(empty));
  EXPECT_TRUE(files.hold(empty)->bytes.empty());
  EXPECT_FALSE(files.hold((folder / "missing.ttf").string()));
  EXPECT_FALSE(files.hold(folder.string()));
  std::filesystem::remove_all(folder);
}

// Each font by name with its bytes and face, and each family's list.
std::string described(const fonts::FontDefinitions& set) {
  std::string out;
  for (const auto& [name, data] : set.font_data) {
    out += name + " " + std::to_string(data.bytes.size()) + " " + std::to_string(data.face) + " " +
           std::to_string(std::hash<std::string_view>{}(
               std::string_view(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size()))) +
           "\n";
  }
  for (const auto& [key, names] : set.families) {
    out += std::to_string(static_cast<int>(key.kind)) + key.name + ":";
    for (const auto& name : names) out += " " + name;
    out += "\n";
  }
  return out;
}

// The definitions read ahead are the ones the first frame would read itself,
// also when it asks for another language or fonts setting than was read for.
TEST(FontDefinitions, ReadAheadGivesWhatIsAskedFor) {
  struct Case {
    bool ahead_system;
    Lang ahead_lang;
    bool system;
    Lang lang;
  };
  const Case cases[] = {
      {false, Lang::En, false, Lang::En},
      {true, Lang::De, true, Lang::De},
      {true, Lang::Ja, true, Lang::Ja},
      {true, Lang::En, true, Lang::Zh},
      {false, Lang::En, true, Lang::En},
  };
  for (const Case& c : cases) {
    fonts::DefinitionsAhead ahead(c.ahead_system, c.ahead_lang);
    fonts::SystemFiles files;
    const auto wanted = fonts::definitions(c.system, fonts::toolkit_defaults(), c.lang, files);
    EXPECT_EQ(described(ahead.take(c.system, c.lang)), described(wanted))
        << c.ahead_system << " " << static_cast<int>(c.ahead_lang) << " -> " << c.system << " "
        << static_cast<int>(c.lang);
    // Taken once: what is asked later is read then.
    EXPECT_EQ(described(ahead.take(c.system, c.lang)), described(wanted));
  }
}

TEST(FontDefinitions, EmbeddedFacesAreTrueTypeFiles) {
  for (auto bytes : {fonts::brand_font(), fonts::hand_font()}) {
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes.size() % 4, 0u);
  }
}

}  // namespace fonts_test_detail
using namespace fonts_test_detail;

#include <imgui.h>

namespace fonts_test_detail {

TEST(FontInstall, EveryFamilyBecomesOneToolkitFont) {
  ImGuiContext* context = ImGui::CreateContext();
  auto installed = davud_ui::fonts::install(*context, false);
  for (std::string_view name : {"", "monospace", "bold", "brand-bold", "brand-light", "hand"})
    EXPECT_NE(installed.family(name), nullptr) << '"' << name << '"';
  EXPECT_EQ(installed.family("system"), nullptr);
  ImGui::SetCurrentContext(context);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 6);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], installed.family(""));
  ImGui::DestroyContext(context);
}

// A file that falls back behind every family is one copy in the atlas, which
// frees it once; each family still finds its glyphs in it.
TEST(FontInstall, AFileInSeveralFamiliesIsCopiedOnce) {
  const auto brand = fonts::brand_font();
  fonts::FontDefinitions set = fonts::toolkit_defaults();
  set.set_font("file", fonts::FontData::from_file(std::vector<unsigned char>(brand.begin(), brand.end()), 0));
  set.set_font("lent", fonts::FontData::embedded(brand));
  for (auto* names : {&set.family_slot(proportional), &set.family_slot(monospace)}) {
    names->push_back("file");
    names->push_back("lent");
  }
  set.family_slot(FamilyKey::named("bold")) = {"file"};

  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  auto installed = fonts::install(*context, set);
  ImGui::SetCurrentContext(context);
  std::set<const void*> copies;
  int owned = 0, from_file = 0, lent = 0;
  for (const ImFontConfig& source : ImGui::GetIO().Fonts->Sources) {
    if (source.FontData == brand.data()) {
      ++lent;
      EXPECT_FALSE(source.FontDataOwnedByAtlas);
    } else if (source.FontDataSize == static_cast<int>(brand.size())) {
      ++from_file;
      copies.insert(source.FontData);
      owned += source.FontDataOwnedByAtlas ? 1 : 0;
    }
  }
  EXPECT_EQ(from_file, 3);
  EXPECT_EQ(lent, 2);
  EXPECT_EQ(copies.size(), 1u);
  EXPECT_EQ(owned, 1);
  for (std::string_view name : {"", "monospace", "bold"}) {
    ASSERT_NE(installed.family(name), nullptr) << '"' << name << '"';
    EXPECT_TRUE(installed.family(name)->IsGlyphInFont('D')) << '"' << name << '"';
  }
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
}


// A mapped font file is read by an atlas its context owns where it lies,
// with no copy of its own, and held until the context is destroyed or given
// other fonts; an atlas shared with other contexts, which may outlive this
// one, copies it as it copies a file read into memory.
TEST(FontInstall, MappedFilesAreLentToAnAtlasOfTheContextsOwnUntilItEnds) {
  const auto brand = fonts::brand_font();
  const auto folder = std::filesystem::path(testing::TempDir()) / "davud-font-files-lent";
  std::filesystem::create_directories(folder);
  const auto path = (folder / "brand.ttf").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(brand.data()), static_cast<std::streamsize>(brand.size()));
  fonts::SystemFiles files;
  // A set with the file in two families, and what holds the file's bytes.
  const auto set_with_file = [&](std::weak_ptr<const void>& holder, const void*& bytes) {
    auto chosen = fonts::choose(std::array{fonts::Candidate{path, 0}}, files);
    EXPECT_TRUE(chosen && chosen->lend);
    fonts::FontDefinitions set = fonts::toolkit_defaults();
    holder = chosen->owned;
    bytes = chosen->bytes.data();
    set.set_font("file", std::move(*chosen));
    set.family_slot(proportional).push_back("file");
    set.family_slot(FamilyKey::named("bold")) = {"file"};
    return set;
  };
  const auto sources_reading = [&](ImGuiContext* context, const void* bytes) {
    ImGui::SetCurrentContext(context);
    int lent = 0, copied = 0;
    for (const ImFontConfig& source : ImGui::GetIO().Fonts->Sources) {
      if (source.FontDataSize != static_cast<int>(brand.size())) continue;
      if (source.FontData == bytes && !source.FontDataOwnedByAtlas) ++lent;
      if (source.FontData != bytes && std::memcmp(source.FontData, brand.data(), brand.size()) == 0) ++copied;
    }
    return std::pair{lent, copied};
  };
  ImGuiContext* previous = ImGui::GetCurrentContext();

  std::weak_ptr<const void> first, second;
  const void* first_bytes = nullptr;
  const void* second_bytes = nullptr;
  ImGuiContext* context = ImGui::CreateContext();
  fonts::install(*context, set_with_file(first, first_bytes));
  EXPECT_EQ(sources_reading(context, first_bytes), std::pair(2, 0));
  EXPECT_FALSE(first.expired()) << "held while the atlas reads it";
  fonts::InstalledFonts installed = fonts::install(*context, set_with_file(second, second_bytes));
  EXPECT_TRUE(first.expired()) << "let go of once the atlas has other fonts";
  EXPECT_EQ(sources_reading(context, second_bytes), std::pair(2, 0));
  ImGui::SetCurrentContext(context);
  EXPECT_TRUE(installed.family("bold")->IsGlyphInFont('D'));
  ImGui::DestroyContext(context);
  EXPECT_TRUE(second.expired()) << "let go of with the context";

  ImFontAtlas shared;
  ImGuiContext* sharing = ImGui::CreateContext(&shared);
  fonts::install(*sharing, set_with_file(first, first_bytes));
  EXPECT_EQ(sources_reading(sharing, first_bytes), std::pair(0, 2));
  EXPECT_TRUE(first.expired()) << "nothing held for an atlas that copied";
  ImGui::DestroyContext(sharing);
  shared.ClearFonts();
  ImGui::SetCurrentContext(previous);
  std::filesystem::remove_all(folder);
}


// The toolkit's allocator, counting what it gives and takes back.
struct AllocatorCounts {
  int allocated = 0;
  int freed = 0;
};
void* counted_alloc(std::size_t size, void* user) {
  ++static_cast<AllocatorCounts*>(user)->allocated;
  return std::malloc(size);
}
void counted_free(void* block, void* user) {
  if (block != nullptr) ++static_cast<AllocatorCounts*>(user)->freed;
  std::free(block);
}

// A file's bytes copied ahead for the atlas are taken over by the first
// install instead of copied there; a later install copies the file as
// before, and a copy no atlas took, or one the atlas would free with
// another allocator, goes back to the allocator that made it.
TEST(FontInstall, BytesCopiedAheadAreTakenOverOnce) {
  ImGuiMemAllocFunc old_alloc = nullptr;
  ImGuiMemFreeFunc old_free = nullptr;
  void* old_user = nullptr;
  ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  AllocatorCounts counts;
  ImGui::SetAllocatorFunctions(counted_alloc, counted_free, &counts);

  const auto brand = fonts::brand_font();
  fonts::FontDefinitions set = fonts::toolkit_defaults();
  fonts::FontData file = fonts::FontData::from_file(std::vector<unsigned char>(brand.begin(), brand.end()), 0);
  file.for_atlas = fonts::AtlasBytes::copy_of(file.bytes);
  ASSERT_TRUE(file.for_atlas);
  set.set_font("file", file);
  set.family_slot(proportional).push_back("file");
  set.family_slot(FamilyKey::named("bold")) = {"file"};
  const auto sources_of_file = [&](ImGuiContext* context) {
    ImGui::SetCurrentContext(context);
    std::set<const void*> blocks;
    int owned = 0;
    for (const ImFontConfig& source : ImGui::GetIO().Fonts->Sources) {
      if (source.FontDataSize != static_cast<int>(brand.size()) || source.FontData == brand.data()) continue;
      owned += source.FontDataOwnedByAtlas ? 1 : 0;
      EXPECT_EQ(std::memcmp(source.FontData, brand.data(), brand.size()), 0);
      blocks.insert(source.FontData);
    }
    EXPECT_EQ(owned, 1) << "the atlas frees the file's one copy";
    return blocks;
  };

  ImGuiContext* first = ImGui::CreateContext();
  fonts::install(*first, set);
  const std::set<const void*> taken = sources_of_file(first);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(set.font("file")->for_atlas->take(), nullptr) << "taken over already";
  ImGuiContext* second = ImGui::CreateContext();
  auto installed = fonts::install(*second, set);
  const std::set<const void*> copied = sources_of_file(second);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(*copied.begin(), *taken.begin());
  ImGui::DestroyContext(first);
  ImGui::SetCurrentContext(second);
  EXPECT_TRUE(installed.family("bold")->IsGlyphInFont('D'));
  ImGui::DestroyContext(second);

  const int freed = counts.freed;
  fonts::AtlasBytes::copy_of(brand).reset();
  EXPECT_EQ(counts.freed, freed + 1) << "a copy no atlas took";
  auto other = fonts::AtlasBytes::copy_of(brand);
  ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
  EXPECT_EQ(other->take(), nullptr) << "the atlas frees with another allocator now";
  other.reset();
  EXPECT_EQ(counts.freed, freed + 2);
  ImGui::SetCurrentContext(previous);
}

}  // namespace fonts_test_detail

#include <imgui_impl_null.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/ui/panels/score_editor.h"

namespace fonts_test_detail {

// Code points past the first 65,536 are whole characters of the toolkit: the
// font set draws the treble clef from its music face, and typed text keeps
// such characters as they were typed.
TEST(FontInstall, SymbolsBeyondTheFirstPlaneAreDrawnAndTyped) {
  static_assert(sizeof(ImWchar) == 4, "the toolkit's characters hold every code point");
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  davud_ui::fonts::SystemFiles files;
  auto installed = davud_ui::fonts::install(
      *context, davud_ui::fonts::definitions(true, davud_ui::fonts::toolkit_defaults(), Lang::Zh, files));
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(400, 300);
  io.ConfigInputTrickleEventQueue = false;
  ImGui_ImplNull_Init();
  ImFont* music = installed.family("music");
  ASSERT_NE(music, nullptr) << "no face with the musical symbols (fonts-freefont-ttf)";
  EXPECT_TRUE(music->IsGlyphInFont(davud_ui::panels::score_editor::kTrebleClefCode));
  // The usual faces stand behind it: plain letters come from the music family too.
  EXPECT_TRUE(music->IsGlyphInFont('A'));
  // The Chinese and Korean fallbacks still fill in their characters.
  ImFont* text = installed.family("");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->IsGlyphInFont(0x97F3));  // 音
  EXPECT_TRUE(text->IsGlyphInFont(0xD55C));  // 한
  EXPECT_TRUE(music->IsGlyphInFont(0x97F3));

  std::string typed;
  const auto frame = [&](const char* input) {
    if (input != nullptr) io.AddInputCharactersUTF8(input);
    ImGui_ImplNull_NewFrame();
    io.DeltaTime = 1.0F / 60.0F;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("typing");
    ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##name", &typed);
    const davud_ui::panels::score_editor::ClefGlyph clef = davud_ui::panels::score_editor::treble_clef_glyph(36.0F);
    // The clef is a tall glyph: taller than its font size, narrower than it.
    EXPECT_EQ(clef.font, music);
    EXPECT_GT(clef.height, 36.0F);
    EXPECT_LT(clef.width, 36.0F);
    ImGui::End();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  };
  frame(nullptr);
  frame(nullptr);
  frame("Keys \U0001D11E \U0001F3B9 \u97F3");
  frame(nullptr);
  EXPECT_EQ(typed, "Keys \U0001D11E \U0001F3B9 \u97F3");
  ImGui_ImplNull_Shutdown();
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
}

}  // namespace fonts_test_detail

#include <cstdio>

#include "davud/kit/testing/imgui_state.h"
#include <utf8proc.h>

#include "davud/ui/i18n/translate.h"
#include "source_literals.h"

namespace fonts_test_detail {

// The punctuation marks and symbols of a text, read as the toolkit reads the
// text it draws; letters, digits, spaces and private characters are left out.
void add_symbols(std::string_view text, std::set<unsigned>& out) {
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    unsigned code = 0;
    at += ImTextCharFromUtf8(&code, at, end);
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
      case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
      case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
      case UTF8PROC_CATEGORY_PO: case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC:
      case UTF8PROC_CATEGORY_SK: case UTF8PROC_CATEGORY_SO:
        out.insert(code);
        break;
      default: break;
    }
  }
}

// Every symbol and punctuation mark the interface writes in its texts (the
// sources' literals, and the translation table in the language shown) has a
// glyph in the text families of the installed faces: none is drawn as the
// toolkit's missing-glyph mark, in any language.
TEST(FontInstall, EverySymbolTheInterfaceWritesHasAGlyph) {
  const std::filesystem::path ui = std::filesystem::path(DAVUD_SOURCE_DIR) / "ui";
  std::set<unsigned> everywhere;
  for (const auto& source : translations_coverage::sources({ui / "src", ui / "include"}))
    for (const auto& text : translations_coverage::string_literals(source.code)) add_symbols(text, everywhere);
  // The gathering itself: the Browser's folder and file marks are among them.
  ASSERT_TRUE(everywhere.contains(0x1F4C1) && everywhere.contains(0x1F50A));

  ImGuiContext* previous = ImGui::GetCurrentContext();
  // Code point -> the languages (and families) where it has no glyph.
  std::map<std::string, std::string> missing;
  for (std::size_t index = 0; index < davud_ui::i18n::lang_count; ++index) {
    const auto lang = static_cast<Lang>(index);
    std::set<unsigned> drawn = everywhere;
    for (const auto& [english, cells] : davud_ui::i18n::table::TABLE()) {
      add_symbols(english, drawn);
      if (index > 0) add_symbols(cells[index - 1], drawn);
    }
    ImGuiContext* context = ImGui::CreateContext();
    fonts::SystemFiles files;
    const auto installed = fonts::install(*context, fonts::definitions(true, fonts::toolkit_defaults(), lang, files));
    ImGui::SetCurrentContext(context);
    for (std::string_view family : {"", "bold"}) {
      ImFont* font = installed.family(family);
      ASSERT_NE(font, nullptr) << '"' << family << '"';
      for (const unsigned code : drawn) {
        if (font->IsGlyphInFont(static_cast<ImWchar>(code))) continue;
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", code);
        missing[name] += " " + std::string(davud_ui::i18n::code(lang)) + (family.empty() ? "" : "/bold");
      }
    }
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(previous);
  EXPECT_EQ(missing, (std::map<std::string, std::string>{})) << "install fonts-symbola";
}

}  // namespace fonts_test_detail
