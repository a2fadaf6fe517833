#include "Platform/gdi/FontResolver.h"
#include "Platform/gdi/FontFace.h"
#include "Platform/win32/WinText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <vector>

namespace tqgdi {
namespace {

// The Windows Japanese system faces and the IPA fonts that stand in for them. The "ＭＳ" faces
// have no internal leading: their cell is the em square, so a full-width glyph is as wide as the
// font is high, and programs lay text out on that (a fixed pitch of the font height between runs).
struct Alias {
    const char* face;    // CP932, as programs write it
    const char* family;  // fontconfig family
    bool emCell;         // measured with the cell as the em square
};
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic", true},
    {"ＭＳ Ｐゴシック", "IPAPGothic", true},
    {"ＭＳ 明朝", "IPAMincho", true},
    {"ＭＳ Ｐ明朝", "IPAPMincho", true},
    {"MS Gothic", "IPAGothic", true},
    {"MS PGothic", "IPAPGothic", true},
    {"MS Mincho", "IPAMincho", true},
    {"MS PMincho", "IPAPMincho", true},
    {"System", "IPAGothic", false},
};

const Alias* FindAlias(std::string_view cp932Face) {
    for (const Alias& a : kAliases)
        if (cp932Face == a.face) return &a;
    return nullptr;
}

std::mutex g_mutex;  // fontconfig matching and the FreeType library are used under it

// Our own configuration: the usual font folders and caches, without the system's rule files
// (whose parsing leaks in the fontconfig of this platform); the aliases above do the mapping.
constexpr char kConfig[] =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir><dir prefix=\"xdg\">fonts</dir>"
    "<dir>~/.fonts</dir><cachedir>/var/cache/fontconfig</cachedir>"
    "<cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";

FcConfig* Config() {
    static FcConfig* config = [] {
        FcConfig* c = FcConfigCreate();
        // A configuration file named in the environment stands for the system's, as it does for
        // every fontconfig user.
        const char* file = std::getenv("FONTCONFIG_FILE");
        const bool loaded =
            c && file && *file ? FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file), FcTrue)
                               : c && FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kConfig), FcTrue);
        if (c && (!loaded || !FcConfigBuildFonts(c))) {
            FcConfigDestroy(c);
            c = nullptr;
        }
        return c;
    }();
    return config;
}

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

struct Match {
    std::string file;
    int index = 0;
    std::vector<std::string> families;  // UTF-8
    bool proportional = true;
};

bool FindFile(const LOGFONTA& lf, const std::string& family, Match* out) {
    FcConfig* config = Config();
    if (!config) return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    if (!family.empty()) {
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    } else {
        int fam = lf.lfPitchAndFamily & 0xF0;
        const char* generic = (lf.lfPitchAndFamily & 0x0F) == FIXED_PITCH || fam == FF_MODERN ? "monospace"
                              : fam == FF_ROMAN                                                 ? "serif"
                                                                                                : "sans-serif";
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    }
    int weight = lf.lfWeight > 0 ? std::clamp(static_cast<int>(lf.lfWeight), 1, 1000) : FW_NORMAL;
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (lf.lfCharSet == SHIFTJIS_CHARSET || lf.lfCharSet == DEFAULT_CHARSET)
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out->file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
        FcChar8* fam = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            out->families.emplace_back(reinterpret_cast<const char*>(fam));
        int spacing = FC_PROPORTIONAL;
        if (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch)
            out->proportional = spacing == FC_PROPORTIONAL;
    }
    FcPatternDestroy(match);
    return ok;
}

LONG Scale(long units, int ppem, int upem) {
    return static_cast<LONG>(std::lround(static_cast<double>(units) * ppem / upem));
}

// Windows metrics from the font's own tables: a positive height is the cell (ascent plus
// descent), a negative one the em square; 0 asks for the default cell of 16 pixels. With `emCell`
// the cell is the em square whatever the sign, split into ascent and descent as the font splits
// its em box (its typographic ascender and descender).
bool Measure(const LOGFONTA& lf, bool emCell, FontObject* font) {
    std::unique_ptr<FontFace> opened = FontFace::Open(Library(), font->file, font->faceIndex);
    if (!opened) return false;
    FT_Face face = opened->get();
    int upem = face->units_per_EM ? face->units_per_EM : 1000;
    long winAscent = face->ascender, winDescent = -face->descender, avgWidth = face->max_advance_width / 2, lineGap = 0;
    long emAscent = face->ascender, emDescent = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
            avgWidth = os2->xAvgCharWidth;
        }
        if (os2->sTypoAscender - os2->sTypoDescender > 0) {
            emAscent = os2->sTypoAscender;
            emDescent = -os2->sTypoDescender;
        }
    }
    if (emAscent + emDescent <= 0) {
        emAscent = winAscent;
        emDescent = winDescent;
    }
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) lineGap = hhea->Line_Gap;
    long cellUnits = std::max(1L, winAscent + winDescent);
    long maxWidth = face->bbox.xMax - face->bbox.xMin;
    opened.reset();

    TEXTMETRICA& tm = font->metrics;
    LONG height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    if (emCell) {
        const LONG em = std::clamp<LONG>(height > 0 ? height : -height, 1, 0x7FFF);
        font->pixelsPerEm = static_cast<int>(em);
        tm.tmHeight = em;
        tm.tmAscent = static_cast<LONG>(std::lround(static_cast<double>(em) * emAscent / std::max(1L, emAscent + emDescent)));
        tm.tmDescent = em - tm.tmAscent;
    } else if (height > 0) {
        font->pixelsPerEm = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * upem / cellUnits)));
        tm.tmHeight = height;
        tm.tmAscent = static_cast<LONG>(std::lround(static_cast<double>(height) * winAscent / cellUnits));
        tm.tmDescent = height - tm.tmAscent;
    } else {
        font->pixelsPerEm = static_cast<int>(std::min<LONG>(-height, 0x7FFF));
        tm.tmAscent = Scale(winAscent, font->pixelsPerEm, upem);
        tm.tmDescent = Scale(winDescent, font->pixelsPerEm, upem);
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
    }
    int ppem = font->pixelsPerEm;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
    tm.tmExternalLeading = std::max<LONG>(0, Scale(lineGap, ppem, upem));
    tm.tmAveCharWidth = lf.lfWidth > 0 ? lf.lfWidth : std::max<LONG>(1, Scale(avgWidth, ppem, upem));
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, Scale(maxWidth, ppem, upem));
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    BYTE family = static_cast<BYTE>(lf.lfPitchAndFamily & 0xF0);
    if (family == FF_DONTCARE) family = font->proportional ? FF_SWISS : FF_MODERN;
    tm.tmPitchAndFamily = static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR | (font->proportional ? TMPF_FIXED_PITCH : 0));
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? SHIFTJIS_CHARSET : lf.lfCharSet;
    return true;
}

}  // namespace

std::string SystemFaceAlias(std::string_view cp932Face) {
    const Alias* a = FindAlias(cp932Face);
    return a ? a->family : std::string();
}

namespace {

// Fonts resolved before, by the request's bytes (the name's unused tail left out): programs create
// the same fonts again for every page, and matching and measuring one costs a font file's parse.
// Emptied when the application fonts change. Used under g_mutex.
class ResolvedFonts {
public:
    static std::string Key(const LOGFONTA& request) {
        LOGFONTA lf = request;
        const std::size_t name = strnlen(lf.lfFaceName, sizeof lf.lfFaceName);
        std::memset(lf.lfFaceName + name, 0, sizeof lf.lfFaceName - name);
        return std::string(reinterpret_cast<const char*>(&lf), sizeof lf);
    }
    std::shared_ptr<FontObject> Find(const std::string& key) const {
        const auto it = fonts_.find(key);
        return it == fonts_.end() ? nullptr : std::make_shared<FontObject>(*it->second);
    }
    void Add(const std::string& key, const FontObject& font) {
        if (fonts_.size() >= kMaxFonts) fonts_.clear();
        fonts_[key] = std::make_shared<const FontObject>(font);
    }
    void Clear() { fonts_.clear(); }

private:
    static constexpr std::size_t kMaxFonts = 256;
    std::map<std::string, std::shared_ptr<const FontObject>> fonts_;
};

ResolvedFonts& Resolved() {
    static auto& fonts = *new ResolvedFonts;
    return fonts;
}

}  // namespace

std::shared_ptr<FontObject> ResolveFont(const LOGFONTA& request) {
    const std::string key = ResolvedFonts::Key(request);
    {
        std::lock_guard lock(g_mutex);
        if (std::shared_ptr<FontObject> known = Resolved().Find(key)) {
            known->request = request;
            return known;
        }
    }
    auto font = std::make_shared<FontObject>();
    font->request = request;
    std::string asked(request.lfFaceName, strnlen(request.lfFaceName, LF_FACESIZE));
    // "@face" is the vertical variant of the face; it answers with its "@" name.
    font->vertical = !asked.empty() && asked[0] == '@';
    const std::string prefix = font->vertical ? "@" : "";
    if (font->vertical) asked.erase(0, 1);
    const Alias* known = FindAlias(asked);
    std::string alias = known ? known->family : std::string();
    std::string family = !alias.empty() ? alias : tqwin::Cp932ToUtf8(asked);

    std::lock_guard lock(g_mutex);
    Match m;
    if (!FindFile(request, family, &m)) return nullptr;
    font->file = m.file;
    font->faceIndex = m.index;
    font->proportional = m.proportional;
    bool sameFamily = std::any_of(m.families.begin(), m.families.end(),
                                  [&](const std::string& f) { return strcasecmp(f.c_str(), family.c_str()) == 0; });
    if ((!alias.empty() || !asked.empty()) && sameFamily) font->faceAnswer = prefix + asked;
    else font->faceAnswer = prefix + (m.families.empty() ? asked : tqwin::Utf8ToCp932(m.families.front()));
    if (!Measure(request, known && known->emCell, font.get())) return nullptr;
    Resolved().Add(key, *font);
    return font;
}

namespace {
// Registration counts of the added files; fontconfig only clears all application fonts at once,
// so a removal re-adds the rest.
std::map<std::string, int>& AddedFiles() {
    static std::map<std::string, int> files;
    return files;
}
}  // namespace

int AddApplicationFontFile(const std::string& hostPath) {
    std::lock_guard lock(g_mutex);
    FcConfig* config = Config();
    FT_Library lib = Library();
    if (!config || !lib) return 0;
    std::unique_ptr<FontFace> face = FontFace::Open(lib, hostPath, -1);
    if (!face) return 0;
    const int faces = static_cast<int>(face->get()->num_faces);
    face.reset();
    if (faces < 1) return 0;
    int& count = AddedFiles()[hostPath];
    if (count == 0 && !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(hostPath.c_str()))) {
        AddedFiles().erase(hostPath);
        return 0;
    }
    ++count;
    Resolved().Clear();
    return faces;
}

bool RemoveApplicationFontFile(const std::string& hostPath) {
    std::lock_guard lock(g_mutex);
    auto it = AddedFiles().find(hostPath);
    FcConfig* config = Config();
    if (it == AddedFiles().end() || !config) return false;
    if (--it->second > 0) return true;
    AddedFiles().erase(it);
    Resolved().Clear();
    FcConfigAppFontClear(config);
    for (const auto& [file, n] : AddedFiles()) FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
    return true;
}

}  // namespace tqgdi
