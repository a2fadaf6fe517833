// The adventure text task's saved state: read into the waiting page, and saved again from it.
#include <windows.h>

#include <string>

#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/Crc16.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenWrite(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    HANDLE file = OpenRead(folder.Write("state.bin", input));
    if (file == INVALID_HANDLE_VALUE) return;
    const HRESULT hr = LoadText5829State(file);
    CloseHandle(file);
    if (SUCCEEDED(hr)) {
        // Without a task the waiting page is what is saved.
        HANDLE out = OpenWrite(folder.Win() + "again.bin");
        if (out != INVALID_HANDLE_VALUE) {
            SaveText5829State(nullptr, out);
            CloseHandle(out);
        }
    }
    TakeText5829SavedPage();
}

std::vector<FuzzSeed> FuzzSeeds() {
    // A page of two blocks: a run with ruby and a click wait, then a run, a new line and a wait.
    FuzzBytes bytes = {1, 0};
    auto put16 = [&](WORD v) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    };
    auto put32 = [&](DWORD v) {
        put16(static_cast<WORD>(v));
        put16(static_cast<WORD>(v >> 16));
    };
    for (DWORD v : {1u, 0u, 2u, 0u, 2u, 22u, 18u, 0u, 518u, 3u, 1u, 0u, 0u}) put32(v);
    put32(2);
    // Block 1: "ab" with ruby "x" over "a", 0x1B01.
    put16(18 + 7 + 6 + 12);
    put16(1);
    put16(3);
    put16(2);
    put16(1);
    put32(4);
    put32(0);
    put16(4);
    put16(2);
    bytes.push_back('a');
    bytes.push_back('b');
    put16(1);
    put16(0x1B01);
    for (WORD v : {0, 0, 1, 0, 1}) put16(v);
    bytes.push_back('x');
    // Block 2: "c", new line.
    put16(18 + 6 + 6);
    put16(0);
    put16(3);
    put16(2);
    put16(0);
    put32(5);
    put32(0);
    put16(4);
    put16(1);
    bytes.push_back('c');
    put16(1);
    put16(10);
    const WORD crc = Crc16Update(bytes.data() + 2, static_cast<DWORD>(bytes.size() - 2), nullptr);
    bytes.push_back(static_cast<BYTE>(crc >> 8));
    bytes.push_back(static_cast<BYTE>(crc));
    return {{"page", bytes}, {"none", FuzzBytes{0, 0}}};
}
