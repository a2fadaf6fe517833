/*
 * Keeps registry keys in a text file. Opening a key reads the file and looks for the key's full
 * path; setting a value reads the file again, edits the parsed keys and writes the whole text
 * back; closing only forgets the handle. Between calls memory holds just the table from handle to
 * key path, so the next call sees edits made to the file meanwhile. One mutex covers that table
 * and the read-edit-write sequence, within this process only. Values are set through a handle from
 * RegOpenKeyExA, since the root takes none.
 */
#include "Platform/win32/WinRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "Platform/win32/WinError.h"

namespace {

// One key of the store: its name as written and its values in file order.
struct SKey {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // "@" is the default value
};

std::mutex g_mutex;
std::map<ULONG_PTR, std::string> g_open;  // handle -> key path below HKEY_CURRENT_USER
ULONG_PTR g_next = 1;

// Folds A to Z byte by byte without the C locale, so a match does not change with the user's
// settings.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Keeps a value on one line, since Load would take a raw newline as the start of another entry.
// Backslashes are doubled so that C:\new, stored as C:\\new, does not come back with a line break
// in it.
std::string Escape(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A single backslash at the very end has nothing to escape and is kept.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char n = v[++i];
        out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

// "[key]" lines open a key; "name=value" lines below it are its values. Other lines are ignored.
std::vector<SKey> Load() {
    std::vector<SKey> keys;
    // A missing file just yields no lines, so the list is empty and opening any key below the root
    // reports ERROR_FILE_NOT_FOUND.
    std::ifstream in(tqwin::RegistryStorePath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            keys.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!keys.empty()) {
            // The first '=' ends the name: "a=b=c" is the value "b=c" named "a".
            const size_t eq = line.find('=');
            if (eq != std::string::npos) keys.back().values.emplace_back(line.substr(0, eq), Unescape(line.substr(eq + 1)));
        }
    }
    return keys;
}

// Written beside and renamed over, so that a failed write leaves the store as it was.
bool Save(const std::vector<SKey>& keys) {
    const std::filesystem::path path = tqwin::RegistryStorePath();
    // Only parsed keys and values are written, so lines that Load ignored are gone after a save.
    std::ostringstream text;
    for (const SKey& k : keys) {
        text << '[' << k.name << "]\n";
        for (const auto& [name, value] : k.values) text << name << '=' << Escape(value) << '\n';
    }
    // In the same folder, so the rename stays on one file system and replaces the store in one
    // step.
    const std::filesystem::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

// The pointer leads into the caller's vector and holds only until keys are added or removed.
SKey* Find(std::vector<SKey>& keys, std::string_view name) {
    for (SKey& k : keys)
        if (SameName(k.name, name)) return &k;
    return nullptr;
}

std::string Trimmed(std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}

// The key path of a handle: HKEY_CURRENT_USER itself or an open key ("" for the root).
bool KeyPath(HKEY key, std::string* out) {
    if (key == HKEY_CURRENT_USER) {
        out->clear();
        return true;
    }
    const auto it = g_open.find(reinterpret_cast<ULONG_PTR>(key));
    if (it == g_open.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace

namespace tqwin {

std::string RegistryStorePath() {
    std::string base;
    // Relative paths are passed over, or the store would move with the working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    return base + "/tq5830/registry";
}

}  // namespace tqwin

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(g_mutex);
    std::string path;
    if (!KeyPath(key, &path)) return ERROR_INVALID_HANDLE;
    const std::string sub = Trimmed(subKey ? subKey : "");
    if (!sub.empty()) path = path.empty() ? sub : path + "\\" + sub;
    if (!path.empty()) {
        std::vector<SKey> keys = Load();
        // The whole path must be a heading of its own: a file with just "[A\B]" opens "A\B" but
        // not "A".
        if (!Find(keys, path)) return ERROR_FILE_NOT_FOUND;
    }
    // Handles run 4, 8, 12 and so on. They are not reused after a close, and as multiples of 4
    // they cannot equal HKEY_CURRENT_USER.
    const ULONG_PTR handle = g_next++ * 4;
    g_open[handle] = path;
    *result = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (type != REG_SZ || (size && !data)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    std::string path;
    if (!KeyPath(key, &path) || path.empty()) return ERROR_INVALID_HANDLE;
    std::string value(reinterpret_cast<const char*>(data), size);
    // Callers usually count the terminator in the size: "abc" with size 4 is stored as three
    // characters.
    if (const size_t zero = value.find('\0'); zero != std::string::npos) value.resize(zero);
    const std::string valueName = name && name[0] ? name : "@";
    std::vector<SKey> keys = Load();
    SKey* k = Find(keys, path);
    if (!k) return ERROR_FILE_NOT_FOUND;  // removed by someone else since it was opened
    bool set = false;
    for (auto& [n, v] : k->values)
        if (SameName(n, valueName)) {
            v = value;
            set = true;
        }
    if (!set) k->values.emplace_back(valueName, value);
    return Save(keys) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard lock(g_mutex);
    return g_open.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
