// tqtool eudd def|font: the external-character definition and the private font files.
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Platform/win32/WinText.h"
#include "tools/ToolCommand.h"
#include "tools/eudd/EuddWriter.h"

namespace {

// Reads the whole file; the stream is closed on return, before any output is opened.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const void* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    // A failed open leaves the stream in a failed state, so this one check reports that case too.
    if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

// Gathers all fonts and characters before building the text, so --char may come before the font it
// belongs to. a[1] is the output path, and it is written only once all arguments have been
// accepted. With no options the output is an empty file.
int Def(const std::vector<std::string>& a) {
    std::vector<tq::eudd::FontDecl> fonts;
    std::vector<tq::eudd::CharDecl> chars;
    for (std::size_t i = 2; i < a.size(); ++i) {
        // The bound makes sure both values exist; an option with too few values falls through to
        // the error branch.
        if ((a[i] == "--single" || a[i] == "--double") && i + 2 < a.size()) {
            // The definition refers to a font by the MD5 of its file's contents, so any change to
            // the font file needs a new definition.
            fonts.push_back({a[i] == "--double", std::stoi(a[i + 1]), tq::eudd::Md5Hex(ReadAll(a[i + 2]))});
            i += 2;
        } else if (a[i] == "--char" && i + 4 < a.size()) {
            // A placeholder written 0xHHLL names the two bytes of a user-defined character.
            std::string placeholder = tqwin::Utf8ToCp932(a[i + 2]);
            if (a[i + 2].rfind("0x", 0) == 0) {
                // 0x8140 gives the bytes 81 40. Only the low 16 bits are used.
                const unsigned long code = std::stoul(a[i + 2], nullptr, 16);
                placeholder = {static_cast<char>(code >> 8), static_cast<char>(code)};
            }
            // Any kind other than "double" counts as single. Base 0 lets the numbers be decimal,
            // hex or octal: 16, 0x10 and 020 are the same.
            chars.push_back({a[i + 1] == "double", placeholder,
                             static_cast<std::uint32_t>(std::stoul(a[i + 3], nullptr, 0)),
                             static_cast<std::uint32_t>(std::stoul(a[i + 4], nullptr, 0))});
            i += 4;
        } else {
            throw std::runtime_error("unexpected argument " + a[i]);
        }
    }
    const std::string text = tq::eudd::BuildEuddText(fonts, chars);
    WriteAll(a[1], text.data(), text.size());
    return 0;
}

int Run(const std::vector<std::string>& a) {
    // Failed number parsing in Def also throws a std::exception, so it ends here with code 1 like
    // a file error. Code 2 is kept for a command line that matches neither form.
    try {
        if (a.size() >= 2 && a[0] == "def") return Def(a);
        if (a.size() == 4 && a[0] == "font") {
            const std::vector<std::uint8_t> out = tq::eudd::RenameFontFamily(ReadAll(a[1]), a[3]);
            WriteAll(a[2], out.data(), out.size());
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqtool eudd: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "tqtool eudd: def OUT.def ... | font IN.ttf OUT FAMILY\n");
    return 2;
}

const CToolCommand kCommand("eudd", "def OUT.def --single ID FONT [--double ID FONT] [--char KIND TEXT A B]... | font IN OUT FAMILY",
                            Run);

}  // namespace
