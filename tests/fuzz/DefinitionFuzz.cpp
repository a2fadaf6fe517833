// Definition files in both forms: the first byte chooses text (even) or the binary "DTFA" form (odd).
#include <windows.h>

#include "Lib/user/DefinitionFile.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/dtfa/DtfaWriter.h"

namespace {

// Looks at the first character of each token, counting the ones that are not empty in the counter
// behind user, and tries the first token as a number. A statement without tokens parses an empty
// text instead. S_OK is returned whatever the tokens hold.
HRESULT OnStatement(DWORD, DefTokens tokens, void* user) {
    auto* seen = static_cast<std::size_t*>(user);
    for (const DefToken& t : tokens) *seen += t.text[0] != 0;
    ParseNumber(tokens.empty() ? "" : tokens[0].text);
    return S_OK;
}

// Messages are dropped, as malformed input is the usual case here.
void OnMessage(const CSrcPos*, const DefMessage*, void*) {}

HRESULT Read(const std::string& path, BOOL binary, DWORD size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_FAIL;
    std::size_t seen = 0;
    const HRESULT hr = ReadDefinitionStatements(file, size, binary, OnStatement, OnMessage, &seen);
    CloseHandle(file);
    return hr;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    // For example, a first byte of 7 gives 7 % 2 = 1, the binary form.
    const auto [which, data] = FuzzChoose(input, 2);
    CFuzzFolder& folder = CFuzzFolder::Get();
    const std::string path = folder.Write("def", data);
    Read(path, which == 1, static_cast<DWORD>(data.size()));
}

std::vector<FuzzSeed> FuzzSeeds() {
    const FuzzBytes text = FuzzReadHostFile(TQ_SOURCE_DIR "/sample/skin/skin.def");
    // Covers what the small seed is for: negative, hexadecimal, binary and octal numbers, quoted
    // text and a block within a block.
    const FuzzBytes small = FuzzText(
        "Font 1 \"face\" 0x10 ;\nBlock name {\n  Item -5 0b101 0o17 42 ;\n  Nested { Deep \"x\" ; }\n}\n");
    std::vector<FuzzSeed> seeds{{"text-skin", FuzzPrefixed(0, text)}, {"text-small", FuzzPrefixed(0, small)}};
    CFuzzFolder& folder = CFuzzFolder::Get();
    // The binary seeds are the same two texts, read into statements and written out again in the
    // binary form.
    for (const auto& [name, bytes] : {std::pair{"dtfa-skin", text}, std::pair{"dtfa-small", small}}) {
        const std::string path = folder.Write("seed.def", bytes);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<SDtfaStatement> statements;
        const HRESULT hr = ReadDefinitionText(file, static_cast<DWORD>(bytes.size()), &statements);
        // Closed in each round, because the next one writes the same file name again.
        CloseHandle(file);
        std::vector<BYTE> binary;
        // A text that cannot be converted only loses its binary seed; the text seeds are already
        // in the list.
        if (SUCCEEDED(hr) && WriteDtfa(statements, &binary)) seeds.push_back({name, FuzzPrefixed(1, binary)});
    }
    return seeds;
}
