// tqtool skin check <skin.def|skin.bin>
// tqtool skin text <skin.def|skin.bin> <out.def>
// tqtool skin compile <skin.def|skin.bin> <skin.bin>
#include <cstdio>
#include <fstream>

#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Lib/app/TraceLog.h"
#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"
#include "tools/skin/SkinWriter.h"

namespace {

// Exit codes are 2 for wrong arguments, 1 when loading, compiling or writing fails, and 0 on
// success.
int Run(const std::vector<std::string>& args) {
    const bool check = args.size() == 2 && args[0] == "check";
    const bool write = args.size() == 3 && (args[0] == "text" || args[0] == "compile");
    if (!check && !write) {
        std::fprintf(stderr, "usage: tqtool skin check|text|compile <skin.def|skin.bin> [out]\n");
        return 2;
    }
    // The parser's messages go to the log; show them.
    SetTraceOutputHook([](DWORD, const char* line) {
        std::fprintf(stderr, "%s\n", tqwin::Cp932ToUtf8(line).c_str());
        return 0;
    });
    AdvWindow::CSkinDatabase db;
    // LoadSkinFile takes either form, so each subcommand accepts both as input. The hook has to be
    // set before this call, or the parser's messages would not reach stderr.
    const HRESULT hr = skintool::LoadSkinFile(tqwin::ToWindowsPath(args[1]).c_str(), &db);
    if (FAILED(hr)) {
        std::fprintf(stderr, "tqtool skin: %s: %s\n", args[1].c_str(), ToolResultText(hr).c_str());
        return 1;
    }
    if (check) {
        std::printf("%zu skins, %zu image sets\n", db.GetSkinCount(), db.GetImageSetCount());
        return 0;
    }
    const std::string text = skintool::WriteSkinText(db);
    std::vector<BYTE> bytes(text.begin(), text.end());
    // For "text" the && stops before CompileSkinText, and the bytes go out as the plain text. Only
    // "compile" has them filled with the binary form.
    if (args[0] == "compile" && !skintool::CompileSkinText(text, &bytes)) {
        std::fprintf(stderr, "tqtool skin: %s: cannot be compiled\n", args[1].c_str());
        return 1;
    }
    // The output is opened only once the bytes are ready, so a skin that fails to load or compile
    // leaves an existing file untouched.
    std::ofstream out(args[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}

const CToolCommand kSkin("skin", "check|text|compile <skin.def|skin.bin> [out]", &Run);

}  // namespace
