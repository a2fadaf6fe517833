// The ruby table's save chunk "RUBY": loaded from a file, then saved again and applied nowhere.
#include <windows.h>

#include <string>

#include "Common/TextControl/TextInfoBuffers.h"
#include "Lib/user/VbtsStream.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Loads a ruby table from a file, takes the line text of each entry and saves the table to a
// second file. The walk and the save work on whatever entries Load has left, also after a damaged
// file. The seed goes the other way: a table is filled, committed and saved, and the file's bytes
// become the input.
HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    HANDLE file = OpenRead(folder.Write("ruby.bin", input));
    if (file == INVALID_HANDLE_VALUE) return;
    CTextRubyInfoBuffer table;
    DWORD read = 0;
    table.Load(file, &read);
    CloseHandle(file);
    for (const STextRubyEntry& e : table.Entries()) (void)VbtsLineText(e.text);
    HANDLE out = CreateFileA((folder.Win() + "again.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    table.Save(out, nullptr);
    CloseHandle(out);
}

std::vector<FuzzSeed> FuzzSeeds() {
    CTextRubyInfoBuffer table;
    const BYTE ab[] = {0, 0, 2, 0, 'a', 'b'};
    table.Add(99, 0, 1, 2, 3, ab);
    // An entry with no data, added after one with a higher first number.
    table.Add(5, 0, 0, 0, 0, {});
    table.Commit();
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    HANDLE out = CreateFileA((folder.Win() + "seed.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return {};
    table.Save(out, nullptr);
    CloseHandle(out);
    // The file was written through the folder's Win path and is read back through its Host path,
    // after the handle is closed.
    return {{"ruby", FuzzReadHostFile(folder.Host() / "seed.bin")}};
}
