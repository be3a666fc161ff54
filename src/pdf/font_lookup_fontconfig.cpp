// The installed-font service on Linux and other fontconfig systems.

#include <map>
#include <memory>
#include <mutex>
#include <utility>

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
  FontConfiguration() : config_(FcInitLoadConfigAndFonts()) {}
  ~FontConfiguration() {
    if (config_)
      FcConfigDestroy(config_);
  }
  FontConfiguration(const FontConfiguration&) = delete;
  FontConfiguration& operator=(const FontConfiguration&) = delete;
  FcConfig* get() const { return config_; }

private:
  FcConfig* config_;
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

} // namespace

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
