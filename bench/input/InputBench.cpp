// Per-frame input update with a full key assignment and four pads, and definition-file reading
// (a skin-sized file in both forms).
#include "Lib/app/InputPlus.h"
#include "Lib/user/DefinitionFile.h"
#include "Platform/win32/PathMap.h"
#include "tools/dtfa/DtfaWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A pad whose state never changes: each poll clears both arrays and reports button 33 as held. It
// writes 64 bytes to each array, so the caller's buffers must be at least that long.
class StillPad : public IJoyStick {
public:
    bool Poll(BYTE* buttons, BYTE* analogue) override {
        std::memset(buttons, 0, 64);
        std::memset(analogue, 0, 64);
        buttons[33] = 0x80;
        return true;
    }
};

void BM_InputFrame(benchmark::State& state) {
    CInputPlus input;
    StillPad pads[4];
    for (int i = 0; i < 4; ++i) input.SetPad(static_cast<DWORD>(i), &pads[i]);
    std::vector<SKeyBinding> bindings;
    // Bits 3 to 21 get two bindings each, 38 in all. Bit 3 gives {8, 0, 68} and {8, 4, 35}; bit 4
    // gives {16, 0, 69} and {16, 1, 36}, so the second entries are spread over the values 1 to 4.
    for (int bit = 3; bit < 22; ++bit) {
        bindings.push_back({1u << bit, 0, 0x41 + bit});
        bindings.push_back({1u << bit, static_cast<BYTE>(1 + bit % 4), 32 + bit});
    }
    ApplyKeyAssignment(&input, &bindings);
    for (auto _ : state) {
        input.UpdateKeys(true, false, 16);
        benchmark::DoNotOptimize(input.GetPressWord());
        input.ClearKeys();
    }
}
BENCHMARK(BM_InputFrame);

// Shared by all the rows below. It adds up the tokens it is handed, so `user` must point to a
// size_t, as ReadForm passes.
HRESULT Count(DefTokens tokens, DWORD, void* user) {
    *static_cast<size_t*>(user) += tokens.size();
    return S_OK;
}
// The format string follows the generated text: an Image line has one string and four numbers. The
// Skin row points to kRows for the lines inside its braces, and an empty row ends each table
// because no length goes with it.
constexpr char kImage[] = "Image", kEnd[] = "$EndBlock", kSkin[] = "Skin";
const DefKeywordRow kRows[] = {{kImage, "snnnn", Count, nullptr}, {kEnd, "", Count, nullptr}, {}};
const DefKeywordRow kTable[] = {{kSkin, "s", Count, kRows}, {}};

// Writes the definition text, reads it back as statements and stores those in the binary form, so
// both benchmarks read the same 50 skins of 40 images.
struct Files {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tq-bench-def";
    std::string text, binary;
    DWORD textSize = 0, binarySize = 0;
    Files() {
        std::filesystem::create_directories(dir);
        std::string src;
        for (int s = 0; s < 50; ++s) {
            src += "# skin " + std::to_string(s) + "\nSkin \"skin" + std::to_string(s) + "\" {\n";
            for (int i = 0; i < 40; ++i) src += "  Image \"part" + std::to_string(i) + ".png\" 0x10 20 -30 400;\n";
            src += "}\n";
        }
        // The temporary stream closes at the end of the statement, before CreateFileA opens the
        // file. Binary mode keeps each newline one byte, so src.size() is also the file's size.
        std::ofstream(dir / "a.def", std::ios::binary) << src;
        text = tqwin::ToWindowsPath((dir / "a.def").string());
        textSize = static_cast<DWORD>(src.size());
        HANDLE h = CreateFileA(text.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<SDtfaStatement> statements;
        ReadDefinitionText(h, textSize, &statements);
        CloseHandle(h);
        std::vector<BYTE> bytes;
        WriteDtfa(statements, &bytes);
        std::ofstream(dir / "a.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        binary = tqwin::ToWindowsPath((dir / "a.bin").string());
        binarySize = static_cast<DWORD>(bytes.size());
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

void ReadForm(benchmark::State& state, bool binaryForm) {
    // Made on the first call and shared by both forms; the directory is removed when the program
    // exits.
    static Files files;
    const std::string& path = binaryForm ? files.binary : files.text;
    DWORD size = binaryForm ? files.binarySize : files.textSize;
    for (auto _ : state) {
        // Opened again for each iteration so that reading starts at offset 0; the open and close
        // are timed too.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        size_t tokens = 0;
        HRESULT hr = ReadDefinitionFile(h, size, binaryForm, kTable, nullptr, &tokens);
        CloseHandle(h);
        if (FAILED(hr)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tokens);
    }
    // Bytes are those of the form being read, so compare the two forms by time per iteration
    // rather than by throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
void BM_DefinitionText(benchmark::State& state) { ReadForm(state, false); }
void BM_DefinitionBinary(benchmark::State& state) { ReadForm(state, true); }
BENCHMARK(BM_DefinitionText);
BENCHMARK(BM_DefinitionBinary);

}  // namespace

BENCHMARK_MAIN();
