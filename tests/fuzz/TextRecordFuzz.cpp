// The text history's save chunk: "TREC" with its "TLIN" line records, loaded, walked and saved again.
#include <windows.h>

#include <string>

#include "Common/BackLogControl/TextRecord.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Loads a history chunk, reads the text of each line and saves the history to a second file, with
// Open giving unshared handles for both directions. The result of Load is not checked, so the walk
// and the save also run on whatever a refused chunk left behind. The seed is one committed page
// with text, line breaks and ruby, saved by the same class.
HANDLE Open(const std::string& path, bool write) {
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    HANDLE file = Open(folder.Write("trec.bin", input), false);
    if (file == INVALID_HANDLE_VALUE) return;
    CTextRecord history;
    history.SetMaxLines(500);
    history.Load(file);
    CloseHandle(file);
    for (DWORD i = 0; i < history.GetLineCount(); ++i) (void)history.GetLine(i)->Text().size();
    HANDLE out = Open(folder.Win() + "again.bin", true);
    if (out == INVALID_HANDLE_VALUE) return;
    history.Save(out);
    CloseHandle(out);
}

std::vector<FuzzSeed> FuzzSeeds() {
    CTextRecord history;
    // The same limit as in FuzzOne, so the seed is written and read under equal settings.
    history.SetMaxLines(500);
    const STextPageItem items[] = {{true, 0, "名前"}, {false, 10, {}}, {true, 0, "本文"}, {false, 10, {}},
                                   {false, 10, {}}, {true, 0, "next"}};
    STextRubyEntry ruby;
    ruby.id = 99;
    ruby.baseCount = 2;
    ruby.text = {0, 0, 2, 0, 'r', 'b'};
    const STextPageRuby pageRuby[] = {{ruby, 0}};
    STextPageCommit commit;
    commit.nameFlag = 1;
    commit.voiceId = 3;
    commit.items = items;
    commit.ruby = pageRuby;
    history.NextPage();
    history.AppendPageText(&commit);
    history.RewindRead();
    CFuzzFolder& folder = CFuzzFolder::Get();
    HANDLE out = Open(folder.Win() + "seed.bin", true);
    if (out == INVALID_HANDLE_VALUE) return {};
    const HRESULT hr = history.Save(out);
    // Closed before the result is tested, so a failed save leaks no handle and a good one can be
    // read back.
    CloseHandle(out);
    if (FAILED(hr)) return {};
    return {{"history", FuzzReadHostFile(folder.Host() / "seed.bin")}};
}
