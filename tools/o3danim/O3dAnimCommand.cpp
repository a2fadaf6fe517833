// tqtool o3danim check <anim.def|anim.dta>
// tqtool o3danim compile <anim.def> <anim.dta>
#include <cstdio>
#include <string>

#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"
#include "tools/o3danim/Object3DAnimTool.h"

namespace {

// Case-sensitive test of the last bytes. The size check comes first because s.size() - t.size()
// would wrap for a shorter s; with "a.dta" and ".dta" the compare starts at 5 - 4 = 1.
bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

int Fail(const std::string& file, long hr) {
    std::fprintf(stderr, "tqtool o3danim: %s: %s\n", file.c_str(), ToolResultText(hr).c_str());
    return 1;
}

// Returns 0 on success, 1 when loading or compiling fails, and 2 when the arguments fit neither
// form.
int Run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "check") {
        AdvPart::CObject3DSubAnimation animation;
        // The ending picks the reader: "x.dta" is loaded as compiled, while any other ending,
        // "x.DTA" included, is read as text.
        const HRESULT hr = LoadObject3DAnimationFile(tqwin::ToWindowsPath(args[1]).c_str(), EndsWith(args[1], ".dta"),
                                                     &animation);
        if (FAILED(hr)) return Fail(args[1], hr);
        std::printf("length %u ms\n", static_cast<unsigned>(animation.GetLength()));
        for (DWORD i = 0; i < AdvPart::kObject3DParamCount; ++i)
            if (animation.HasKeys(i))
                std::printf("%s: %zu keys\n", AdvPart::kObject3DParams[i].keyword, animation.Keys(i).size());
        return 0;
    }
    if (args.size() == 3 && args[0] == "compile") {
        const HRESULT hr =
            CompileObject3DAnimation(tqwin::ToWindowsPath(args[1]).c_str(), tqwin::ToWindowsPath(args[2]).c_str());
        // A failure at either path is reported under the text file's name.
        return FAILED(hr) ? Fail(args[1], hr) : 0;
    }
    std::fprintf(stderr, "usage: tqtool o3danim check <anim.def|anim.dta> | compile <anim.def> <anim.dta>\n");
    return 2;
}

const CToolCommand kO3dAnim("o3danim", "check <anim.def|anim.dta> | compile <anim.def> <anim.dta>", &Run);

}  // namespace
