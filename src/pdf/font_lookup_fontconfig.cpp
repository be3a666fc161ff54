// The installed-font service on Linux and other fontconfig systems.

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "pdf/font_lookup.h"

namespace fakturon {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The library's own configuration, loaded once per process and released at exit. The
// library-wide default configuration is not used: once created it cannot be released without
// ending fontconfig for every other user in the process (a toolkit, for example).
class FontConfiguration {
public:
  FontConfiguration() : FConfig(FcInitLoadConfigAndFonts()) {}
  ~FontConfiguration() {
    if (FConfig)
      FcConfigDestroy(FConfig);
  }
  FontConfiguration(const FontConfiguration&) = delete;
  FontConfiguration& operator=(const FontConfiguration&) = delete;
  FcConfig* get() const { return FConfig; }

private:
  FcConfig* FConfig;
};

FcConfig* Configuration() {
  static const FontConfiguration config;
  return config.get();
}

std::optional<InstalledFont> MatchFont(const std::string& face, int weight) {
  FcConfig* config = Configuration();
  Pattern pattern(FcPatternCreate());
  if (!config || !pattern)
    return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  // TrueType outlines are preferred, as the embedding needs a plain TrueType file.
  FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
    return std::nullopt;
  FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config, pattern.get(), &result));
  if (!match)
    return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
    return std::nullopt;
  InstalledFont font;
  font.File = reinterpret_cast<const char*>(file);
  FcChar8* text = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &text) == FcResultMatch && text)
    font.Family = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(match.get(), FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch && text)
    font.PostScriptName = reinterpret_cast<const char*>(text);
  return font;
}

// The family whose faces are asked first for a character the chosen face lacks: wide coverage
// of Latin, Greek, Cyrillic and symbols, TrueType outlines, and part of every Debian desktop.
constexpr const char* kFallbackFamily = "DejaVu Sans";

struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// Every installed font in the order of fontconfig's fallback for a weight, closest first.
FontSet SortedFonts(int weight) {
  FcConfig* config = Configuration();
  Pattern pattern(FcPatternCreate());
  if (!config || !pattern)
    return nullptr;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
    return nullptr;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return FontSet(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
}

bool IsEmbeddableTrueType(FcPattern* font) {
  FcChar8* format = nullptr;
  FcBool outline = FcFalse;
  int index = 0, slant = FC_SLANT_ROMAN;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format ||
      std::string_view(reinterpret_cast<const char*>(format)) != "TrueType")
    return false;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline)
    return false;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0)
    return false;
  if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch && slant != FC_SLANT_ROMAN)
    return false;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
    return false;
  // A collection's first face has index 0 too; a file of a collection ends in ".ttc".
  const std::string_view path(reinterpret_cast<const char*>(file));
  return path.size() < 4 ||
         (path.substr(path.size() - 4) != ".ttc" && path.substr(path.size() - 4) != ".TTC");
}

InstalledFont FontOf(FcPattern* font) {
  InstalledFont result;
  FcChar8* text = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &text) == FcResultMatch && text)
    result.File = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch && text)
    result.Family = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch && text)
    result.PostScriptName = reinterpret_cast<const char*>(text);
  return result;
}

} // namespace

std::vector<InstalledFont> FindFallbackFonts(char32_t c, int weight) {
  // Sorting every installed font takes milliseconds: done once per weight and process; the
  // list is only read afterwards.
  Configuration(); // made before the lists, so that it outlives them
  static std::mutex mutex;
  static std::map<int, FontSet> sorted;
  FcFontSet* fonts = nullptr;
  {
    std::lock_guard lock(mutex);
    auto it = sorted.find(weight);
    if (it == sorted.end())
      it = sorted.emplace(weight, SortedFonts(weight)).first;
    fonts = it->second.get();
  }
  std::vector<InstalledFont> result;
  if (!fonts)
    return result;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset ||
        !FcCharSetHasChar(charset, c) || !IsEmbeddableTrueType(font))
      continue;
    result.push_back(FontOf(font));
  }
  return result;
}

std::optional<InstalledFont> FindInstalledFont(const std::string& face, int weight) {
  // The configuration is loaded once per process, so a match does not change afterwards;
  // every conversion asks for the same two fonts.
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, std::optional<InstalledFont>> matches;
  const auto key = std::make_pair(face, weight);
  {
    std::lock_guard lock(mutex);
    if (const auto it = matches.find(key); it != matches.end())
      return it->second;
  }
  std::optional<InstalledFont> file = MatchFont(face, weight);
  std::lock_guard lock(mutex);
  if (matches.size() >= 64)
    matches.clear();
  matches.emplace(key, file);
  return file;
}

} // namespace fakturon
