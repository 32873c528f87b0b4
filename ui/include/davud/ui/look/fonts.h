#pragma once
// The fonts the UI draws text with: the toolkit's own faces, a text face and a
// bold face of the system, the embedded brand and hand-lettered faces, a face
// with the musical symbols, and fallbacks for Chinese or Japanese (by the interface language) and Korean,
// searched glyph by glyph in the order of each family.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/i18n/lang.h"

struct ImGuiContext;
struct ImFont;

namespace davud_ui::fonts {

// A font file's bytes copied, while the window opens, into memory of the
// toolkit's allocator, for the first atlas that is given the file: it takes
// the copy over instead of filling fresh memory with one of its own (some
// 20 MB of files took the first frame that shows anything 10 ms). A copy no
// atlas took is freed with it.
class AtlasBytes {
 public:
  // A copy of `bytes` made by the toolkit's allocator as it is now; none
  // where the allocator gives no memory.
  static std::shared_ptr<AtlasBytes> copy_of(std::span<const unsigned char> bytes);
  ~AtlasBytes();
  AtlasBytes(const AtlasBytes&) = delete;
  AtlasBytes& operator=(const AtlasBytes&) = delete;

  // The copy, once, for an atlas that frees it itself; null after that, or
  // where the toolkit's allocator is no longer the one that made it.
  void* take();
  std::size_t size() const { return size_; }

 private:
  using Free = void (*)(void*, void*);
  AtlasBytes(void* block, std::size_t size, Free free, void* user) : block_(block), size_(size), free_(free), user_(user) {}
  void* block_;
  std::size_t size_;
  Free free_;
  void* user_;
};

// A font file's bytes and what holds them: a copy in memory, or the file
// mapped, whose pages are read only where they are looked at.
struct FileBytes {
  std::shared_ptr<const void> holder;
  std::span<const unsigned char> bytes;
  bool mapped = false;

  static FileBytes copied(std::vector<unsigned char> bytes);
};

// One font: the file's bytes (held, or a view of bytes built into the
// program) and the index of the face inside a collection file.
struct FontData {
  std::shared_ptr<const void> owned;
  std::span<const unsigned char> bytes;
  std::uint32_t face = 0;
  // The owned bytes copied ahead for an atlas (none: the atlas copies them).
  std::shared_ptr<AtlasBytes> for_atlas;
  // A mapped file: an atlas its context owns reads the held bytes where they
  // are, holding them until the context is destroyed, rather than copying
  // the whole file into fresh memory of its own (a CJK collection is some
  // 20 MB, of which a face and the glyphs drawn read little).
  bool lend = false;

  static FontData embedded(std::span<const unsigned char> bytes);
  static FontData from_file(std::vector<unsigned char> bytes, std::uint32_t face);
  static FontData from_file(FileBytes bytes, std::uint32_t face);
};

enum class FamilyKind : std::uint8_t { Proportional, Monospace, Named };

struct FamilyKey {
  FamilyKind kind = FamilyKind::Proportional;
  std::string name;  // for Named only

  static FamilyKey named(std::string_view name) { return {FamilyKind::Named, std::string(name)}; }
  friend bool operator==(const FamilyKey&, const FamilyKey&) = default;
};

// Two ordered maps: font name -> font, family -> font names in search order.
struct FontDefinitions {
  std::vector<std::pair<std::string, FontData>> font_data;
  std::vector<std::pair<FamilyKey, std::vector<std::string>>> families;

  const FontData* font(std::string_view name) const;
  const std::vector<std::string>* family(const FamilyKey& key) const;
  std::vector<std::string>& family_slot(const FamilyKey& key);  // created empty when missing
  void set_font(std::string_view name, FontData data);           // replaces one of that name
};

// The name under which the toolkit's own built-in face stands in the lists.
inline constexpr std::string_view toolkit_font = "toolkit-default";

// The toolkit's own definitions: its built-in face in both families.
FontDefinitions toolkit_defaults();

// A candidate font file: where it may be and which face of it to read.
struct Candidate {
  std::string_view path;
  std::uint32_t face = 0;
};

std::span<const Candidate> regular_candidates();
std::span<const Candidate> bold_candidates();
std::span<const Candidate> chinese_candidates();
std::span<const Candidate> japanese_candidates();
std::span<const Candidate> korean_candidates();
// Faces with the musical symbols; the first one found makes the family "music".
std::span<const Candidate> music_candidates();
// Monochrome faces with pictographs and symbols; the first one found ends
// every family.
std::span<const Candidate> symbol_candidates();

// Files larger than this are skipped without being read.
inline constexpr std::uint64_t max_font_file_size = 64ull * 1024 * 1024;

// How candidates are looked at; the real one reads the file system.
class FileSource {
public:
  virtual ~FileSource() = default;
  virtual std::optional<std::uint64_t> size(std::string_view path) = 0;
  virtual std::optional<std::vector<unsigned char>> read(std::string_view path) = 0;
  // The bytes a font keeps of the file; by default those `read` gives.
  virtual std::optional<FileBytes> hold(std::string_view path);
};

class SystemFiles final : public FileSource {
public:
  std::optional<std::uint64_t> size(std::string_view path) override;
  std::optional<std::vector<unsigned char>> read(std::string_view path) override;
  // The file mapped rather than read: its bytes are then the system's cached
  // pages of the file, where a read copies them into as many fresh pages of
  // the process (a CJK collection is some 20 MB) before the atlas makes its
  // own copy.
  std::optional<FileBytes> hold(std::string_view path) override;
};

// The first candidate whose size is known and at most max_font_file_size
// and whose bytes can be held; none when no row is accepted.
std::optional<FontData> choose(std::span<const Candidate> candidates, FileSource& files);

// The embedded faces (the brand subset is registered as "brand-bold" and
// "brand-light" from one copy).
std::span<const unsigned char> brand_font();
std::span<const unsigned char> hand_font();

// Builds the set from `base` (the toolkit's defaults). Without system fonts
// no file is opened. Never fails: a list without an accepted file adds nothing.
FontDefinitions definitions(bool system_fonts, const FontDefinitions& base, i18n::Lang lang,
                            FileSource& files);

// The same from the toolkit's defaults, the file system and the current language.
FontDefinitions definitions(bool system_fonts);

// The toolkit fonts of the families, one per family name ("" is the
// proportional family, "monospace" the monospace one).
struct InstalledFonts {
  std::vector<std::pair<std::string, ImFont*>> families;
  ImFont* family(std::string_view name) const;
};

// Hands the definitions to the toolkit: each family becomes one toolkit font
// whose later faces fill in the glyphs the earlier ones lack. Bytes lent to
// the atlas stay held until the context is destroyed or given other fonts.
InstalledFonts install(ImGuiContext& context, const FontDefinitions& definitions);
InstalledFonts install(ImGuiContext& context, bool system_fonts);

// Drops every glyph laid into the context's font atlas, and the atlas's
// texture with them: the text of the next frame is laid into a new atlas in
// the order it is drawn, whatever was drawn before. Between frames only.
void lay_glyphs_afresh(ImGuiContext& context);

// The toolkit font of a named family in the current context's atlas, or null.
ImFont* family_in_atlas(std::string_view family);

}  // namespace davud_ui::fonts
