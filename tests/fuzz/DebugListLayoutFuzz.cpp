// The debug list window's "DBLW" column layout, read from a file into a list of as many columns as
// the first byte chooses (the count must match for the widths and order to be read) and written
// back from what the list took.
#include <windows.h>

#include <string>

#include "Common/DebugControl/DebugWindows.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr unsigned kMaxColumns = 8;

bool MakeList(CDebugListWindow* w, unsigned columns) {
    if (!w->Create(nullptr, nullptr, "一覧", {0, 0, 400, 300}, false)) return false;
    for (unsigned i = 0; i < columns; ++i) w->AddColumn(("c" + std::to_string(i)).c_str(), 10 + static_cast<int>(i));
    return true;
}

HANDLE OpenFile(const std::string& path, bool write) {
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr, write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

FuzzBytes SavedLayout(unsigned columns, const std::vector<int>& order) {
    CDebugListWindow w;
    if (!MakeList(&w, columns)) return {};
    if (!order.empty()) SendMessageA(w.GetList(), LVM_SETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const std::string path = folder.Win() + "seed.bin";
    HANDLE file = OpenFile(path, true);
    if (file == INVALID_HANDLE_VALUE) return {};
    const HRESULT hr = w.SaveLayout(file);
    CloseHandle(file);
    return SUCCEEDED(hr) ? FuzzReadHostFile(folder.Host() / "seed.bin") : FuzzBytes{};
}

}  // namespace

void FuzzOne(FuzzInput input) {
    const FuzzChoice c = FuzzChoose(input, kMaxColumns + 1);
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const std::string in = folder.Write("layout.bin", c.data);
    CDebugListWindow w;
    if (!MakeList(&w, c.which)) return;
    HANDLE file = OpenFile(in, false);
    if (file == INVALID_HANDLE_VALUE) return;
    const HRESULT hr = w.LoadLayout(file);
    CloseHandle(file);
    if (FAILED(hr)) return;
    HANDLE out = OpenFile(folder.Win() + "back.bin", true);
    if (out == INVALID_HANDLE_VALUE) return;
    (void)w.SaveLayout(out);
    CloseHandle(out);
}

std::vector<FuzzSeed> FuzzSeeds() {
    return {{"none", FuzzPrefixed(0, SavedLayout(0, {}))},
            {"two-swapped", FuzzPrefixed(2, SavedLayout(2, {1, 0}))},
            {"five", FuzzPrefixed(5, SavedLayout(5, {4, 2, 0, 1, 3}))}};
}
