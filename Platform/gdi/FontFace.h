// A FreeType face read from its font file's one shared mapping.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace tqgdi {

class MappedFontFile;

// Every face of one font file, of any index and pixel size and of either FreeType library of the
// layer, reads the same read-only mapping of the file, so the file is resident once however many
// sizes are open; the mapping lasts while any face uses it. The face itself is used and closed
// under its library's lock, as FreeType asks.
class FontFace {
public:
    // Null when the file cannot be mapped or holds no such face.
    static std::unique_ptr<FontFace> Open(FT_Library library, const std::string& path, int faceIndex);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    FT_Face get() const { return face_; }

private:
    FontFace(std::shared_ptr<const MappedFontFile> file, FT_Face face) : file_(std::move(file)), face_(face) {}

    std::shared_ptr<const MappedFontFile> file_;
    FT_Face face_;
};

}  // namespace tqgdi
