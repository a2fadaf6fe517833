/*
 * Accelerator tables live in one process-wide registry as vectors of entries under made-up handle
 * numbers. Tables built from a caller's array and tables parsed from a module resource both enter
 * through one registration step; the resource ones are also indexed by module and id, so a second
 * load finds the first handle. Copying and translating work on a copy of the entries taken under
 * the lock, so no lock is held while a command is sent.
 */
#include "Platform/win32/WinAccel.h"

#include "Platform/win32/WinError.h"
#include "Platform/win32/WinKeyboard.h"
#include "Platform/win32/WinModule.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kEntrySize = 8;
constexpr WORD kLastEntry = 0x80;

// The lock guards the other three fields. A handle in `loaded` also has its entries in `tables`,
// which is why destroying must leave such a table alone.
struct Tables {
    std::mutex lock;
    std::map<ULONG_PTR, std::vector<ACCEL>> tables;
    std::map<std::pair<HINSTANCE, WORD>, HACCEL> loaded;
    // Handles run 0x20000, 0x20004, 0x20008 and so on; the counter only grows, so a destroyed
    // table's number is not handed out again.
    ULONG_PTR next = 0x20000;
};

// Allocated once and never deleted, so the registry stays usable while other static objects are
// being destroyed at exit.
Tables& Registry() {
    static auto& tables = *new Tables;
    return tables;
}

// Takes the registry lock itself; a caller already holding this non-recursive mutex would
// deadlock.
HACCEL Register(std::vector<ACCEL> entries) {
    Tables& t = Registry();
    std::lock_guard guard(t.lock);
    const ULONG_PTR id = t.next;
    t.next += 4;
    t.tables[id] = std::move(entries);
    return reinterpret_cast<HACCEL>(id);
}

// Low byte first: bytes 34 12 give 0x1234. The caller must make sure that `at + 1` is inside the
// span.
WORD ReadWord(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

// The binary table: whole entries only, up to the one marked last.
std::vector<ACCEL> ParseTable(std::span<const unsigned char> bytes) {
    std::vector<ACCEL> entries;
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const WORD flags = ReadWord(bytes, at);
        // The mask strips the end mark from the stored flags: 0x89 is kept as 0x09 (FVIRTKEY and
        // FCONTROL) and then ends the loop.
        entries.push_back(ACCEL{static_cast<BYTE>(flags & 0x7F), ReadWord(bytes, at + 2), ReadWord(bytes, at + 4)});
        if (flags & kLastEntry) break;
    }
    return entries;
}

// A copy of a table's entries, or nothing (ERROR_INVALID_HANDLE) for an unknown handle.
std::optional<std::vector<ACCEL>> EntriesOf(HACCEL table) {
    Tables& t = Registry();
    std::lock_guard guard(t.lock);
    auto it = t.tables.find(reinterpret_cast<ULONG_PTR>(table));
    if (it == t.tables.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    return it->second;
}

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Register(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    Tables& t = Registry();
    std::lock_guard guard(t.lock);
    for (auto& [key, shared] : t.loaded)
        if (shared == table) return TRUE;  // shared tables stay
    return t.tables.erase(reinterpret_cast<ULONG_PTR>(table)) ? TRUE : FALSE;
}

HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name) {
    if (!name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    {
        // This scope releases the lock before the resource is read, since Register needs to take
        // it again.
        Tables& t = Registry();
        std::lock_guard guard(t.lock);
        if (auto it = t.loaded.find({module, id}); it != t.loaded.end()) return it->second;
    }
    const auto bytes = tqwin::FindModuleResource(module, RT_ACCELERATOR_ID, id);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::vector<ACCEL> entries = ParseTable(*bytes);
    if (entries.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    HACCEL table = Register(std::move(entries));
    Tables& t = Registry();
    std::lock_guard guard(t.lock);
    auto [it, fresh] = t.loaded.emplace(std::make_pair(module, id), table);
    if (!fresh) t.tables.erase(reinterpret_cast<ULONG_PTR>(table));  // another thread loaded it meanwhile
    return it->second;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
    const auto copy = EntriesOf(table);
    if (!copy) return 0;
    const int size = static_cast<int>(copy->size());
    if (!entries) return size;
    const int n = std::min(size, count);
    for (int i = 0; i < n; ++i) entries[i] = (*copy)[static_cast<std::size_t>(i)];
    return n;
}

int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg) {
    if (!msg || !window) return 0;
    const bool keyMessage = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool charMessage = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyMessage && !charMessage) return 0;
    const auto entries = EntriesOf(table);
    if (!entries) return 0;
    const bool shift = Down(VK_SHIFT);
    const bool control = Down(VK_CONTROL);
    const bool alt = Down(VK_MENU);
    for (const ACCEL& a : *entries) {
        bool match;
        if (a.fVirt & FVIRTKEY) {
            match = keyMessage && a.key == msg->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
                    ((a.fVirt & FCONTROL) != 0) == control && ((a.fVirt & FALT) != 0) == alt;
        } else {
            // Shift and Ctrl are not compared here, as the character itself already reflects them;
            // Alt is told by the message kind.
            match = charMessage && a.key == msg->wParam && ((a.fVirt & FALT) != 0) == (msg->message == WM_SYSCHAR);
        }
        if (match) {
            // The handler may destroy the table, because the loop runs over a copy.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}
