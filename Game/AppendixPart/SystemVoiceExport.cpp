/*
 * Builds a WAV file name from a character name and a voice label, extracts that voice from the
 * archive, and can point a Windows event sound at the result. The name is completed in one of two
 * ways: MakeSystemVoicePath puts the install folder in front of it, or ChooseExportFolder swaps
 * the bare name in the caller's buffer for a full path. The character number belongs to the
 * application mode, so the public actions add the mode's base of 3 before ExportSystemVoice sees
 * it. Registration comes last, because the registry stores nothing but the path and needs a file
 * that has been written.
 */
#include "Game/AppendixPart/SystemVoiceExport.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Initial/AppIdentity.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/OV.h"
#include "Platform/win32/WinRegistry.h"

#include <shlobj.h>

namespace {

constexpr const char* kModeOneNames[] = {"ミサキ", "ユウ", "ソウタ"};
constexpr const char* kModeTwoNames[] = {"ミサキ", "ユウ", "ソウタ", "レン", "アオイ", "ハル"};
// The order is that of the archive: the same voice index picks the label here and the content
// number in ExportSystemVoice, so reordering one without the other would misname the files.
constexpr const char* kVoiceLabels[kSystemVoiceCount] = {
    "Windows起動", "Windows終了", "プログラム起動", "プログラム終了", "プログラムエラー", "システムエラー",
    "ごみ箱を空にする", "新着メール", "着信", "目覚まし", "おはよう", "いってらっしゃい", "おかえり", "おやすみ"};
// Indexed by the event number that callers pass. Each entry is the part of the registry key
// between "Apps\" and "\.current".
constexpr const char* kEventKeys[kSystemVoiceEventCount] = {
    ".Default\\SystemStart", ".Default\\SystemExit",        ".Default\\AppGPFault", ".Default\\Open",
    ".Default\\Close",       ".Default\\SystemHand",        ".Default\\SystemExclamation",
    ".Default\\.Default",    ".Default\\MailBeep",          "Explorer\\EmptyRecycleBin"};

bool ModeTwo() { return GetApplicationMode() == 2; }

// Checks the upper end only, so a negative number has to be stopped before the call, as
// MakeFileName does.
const char* CharacterName(int character) {
    if (ModeTwo()) return character < 6 ? kModeTwoNames[character] : nullptr;
    return character < 3 ? kModeOneNames[character] : nullptr;
}

// The data folder is the install folder followed by "HD\".
std::string InstallFolder() {
    std::string data = g_DataFolder;
    constexpr std::string_view tail = "HD\\";
    // "C:\Game\HD\" becomes "C:\Game\". The comparison is case-sensitive, and a folder without
    // this tail is returned unchanged.
    if (data.size() >= tail.size() && data.compare(data.size() - tail.size(), tail.size(), tail) == 0)
        data.resize(data.size() - tail.size());
    return data;
}

bool LeadByte(char c) {
    // Plain char may be signed, in which case 0x81 would compare as a negative number and miss
    // both ranges.
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Where the file name starts: after the last '\' that is not a CP932 trail byte.
size_t FileNameStart(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        // Skips the trail byte of a double-byte character. In CP932 "ソ" is 0x83 0x5C, and its
        // second byte would otherwise pass for a '\'. A path without a separator gives 0, one
        // ending in a separator gives its full length.
        if (LeadByte(path[i])) ++i;
        else if (path[i] == '\\' || path[i] == '/') start = i + 1;
    }
    return start;
}

bool MakeFileName(char* buffer, size_t size, int character, int voice) {
    const char* name = character >= 0 ? CharacterName(character) : nullptr;
    if (!name || voice < 0 || voice >= kSystemVoiceCount) return false;
    const int n = std::snprintf(buffer, size, "%s-%s.wav", name, kVoiceLabels[voice]);
    // snprintf returns the length it needed without the terminator, so a result equal to size
    // already means a cut-off name.
    return n >= 0 && static_cast<size_t>(n) < size;
}

void ShowExportError(const char* path) {
    char text[MAX_PATH * 2 + 64];
    std::snprintf(text, sizeof text, "ファイルを書き込めませんでした。\n%s", path);
    MessageBoxA(g_MainWindow, text, kFrameworkName, MB_ICONERROR | MB_OK);
}

int CALLBACK PreselectFolder(HWND browser, UINT message, LPARAM, LPARAM folder) {
    // The dialog can take a selection only once it reports BFFM_INITIALIZED. TRUE says that the
    // parameter is a path string and not an item list; an empty folder leaves the dialog's own
    // default.
    if (message == BFFM_INITIALIZED && folder && *reinterpret_cast<const char*>(folder))
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, folder);
    return 0;
}

}  // namespace

// In mode 2, character 1 with voice 4 gives (1 + 3) * 14 + 4 = 60; in mode 1 the same pair gives
// 18.
int SystemVoiceContent(int character, int voice) { return (character + (ModeTwo() ? 3 : 0)) * kSystemVoiceCount + voice; }

bool MakeSystemVoicePath(char* buffer, size_t size, int character, int voice) {
    if (!buffer) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    int n;
    if (character < 0 || voice < 0) {
        n = std::snprintf(buffer, size, "%s%s", g_DataFolder, "wsv.bin");
    } else {
        char file[MAX_PATH];
        if (!MakeFileName(file, sizeof file, character, voice)) return false;
        // The temporary string from InstallFolder lives until the end of this statement, long
        // enough for snprintf to read it.
        n = std::snprintf(buffer, size, "%s%s%s", InstallFolder().c_str(), "システムボイス\\", file);
    }
    return n >= 0 && static_cast<size_t>(n) < size;
}

// Recurses towards the root until a path exists, then creates folders on the way back. For
// "C:\a\b\f.wav" it creates "C:\a", then "C:\a\b"; the last component is taken for the file and is
// not created.
void CreateFolderPath(const char* path) {
    if (!path || !path[0] || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;
    std::string parent = path;
    const size_t start = FileNameStart(parent);
    // 0 means no separator and 1 means a single leading one; neither leaves a parent to create.
    if (start <= 1) return;
    parent.resize(start - 1);
    // A bare drive such as "C:" ends the recursion, since it cannot be created as a folder.
    if (!parent.empty() && parent.back() == ':') return;
    CreateFolderPath(parent.c_str());
    CreateDirectoryA(parent.c_str(), nullptr);  // one that exists already is fine
}

bool ExportSystemVoice(const char* path, int archiveCharacter, int voice) {
    if (!path || archiveCharacter < 0 || voice < 0 || voice >= kSystemVoiceCount) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    char archive[MAX_PATH * 2];
    // Negative numbers ask for the path of the archive itself.
    if (!MakeSystemVoicePath(archive, sizeof archive, -1, -1)) return false;
    CreateFolderPath(path);
    COV ov;
    if (ov.ExportWave(path, archive, static_cast<DWORD>(archiveCharacter * kSystemVoiceCount + voice)) != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

bool RegisterEventSound(int event, const char* path) {
    if (event < 0 || event >= kSystemVoiceEventCount || !path) return false;
    char key[256];
    std::snprintf(key, sizeof key, "AppEvents\\Schemes\\Apps\\%s\\.current", kEventKeys[event]);
    HKEY handle = nullptr;
    // Opening does not create, so an event key that this user does not have makes the call return
    // false.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &handle) != static_cast<LONG>(ERROR_SUCCESS))
        return false;
    // The null name addresses the key's default value, and the size counts the terminator, as
    // REG_SZ requires.
    const LONG set = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                    static_cast<DWORD>(std::strlen(path) + 1));
    RegCloseKey(handle);
    return set == static_cast<LONG>(ERROR_SUCCESS);
}

bool ChooseExportFolder(char* path, size_t size) {
    if (!path || size == 0) return false;
    // Copied first, because path is both input and output and is cleared before the dialog opens.
    const std::string given = path;
    const size_t start = FileNameStart(given);
    const std::string file = given.substr(start);
    // The browser opens on the given path's folder (a file is no folder to select).
    const std::string folder = given.substr(0, start);
    char title[MAX_PATH + 64];
    std::snprintf(title, sizeof title, "「%s」を保存するフォルダを選んでください。", file.c_str());
    BROWSEINFOA info{};
    info.hwndOwner = g_MainWindow;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &PreselectFolder;
    // The dialog's callback reads this pointer, so folder must stay alive and unchanged until
    // SHBrowseForFolderA returns.
    info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    // From here on each failing return leaves the buffer empty: a cancel, an item without a file
    // system path, or a result that is too long.
    path[0] = 0;
    LPITEMIDLIST list = SHBrowseForFolderA(&info);
    if (!list) return false;
    char chosen[MAX_PATH] = {};
    const bool got = SHGetPathFromIDListA(list, chosen) != FALSE;
    LPMALLOC shell = nullptr;
    // The item list belongs to the shell's allocator. It is released before got is tested, so the
    // failing path frees it too.
    if (SUCCEEDED(SHGetMalloc(&shell))) {
        shell->Free(list);
        shell->Release();
    }
    if (!got) return false;
    std::string out = chosen;
    // Appending "x" shows whether a file name would start right at the end. "C:\" needs no
    // separator, "C:\a" does, and so does a folder whose last byte is a CP932 trail byte equal to
    // '\'. An empty string would look complete, hence the separate test.
    if (out.empty() || FileNameStart(out + "x") != out.size()) out += '\\';
    out += file;
    if (out.size() >= size) return false;
    std::memcpy(path, out.c_str(), out.size() + 1);
    return true;
}

void SaveSystemVoiceAs(int character, int voice) {
    char path[MAX_PATH * 2];
    // The buffer holds just the file name after the first call and the full path after the second.
    if (!MakeFileName(path, sizeof path, character, voice) || !ChooseExportFolder(path, sizeof path)) return;
    if (!ExportSystemVoice(path, character + (ModeTwo() ? 3 : 0), voice)) {
        Trace(TQ_HERE, kLogError, "error");
        ShowExportError(path);
    }
}

bool ExportAndRegisterSystemVoice(int character, int voice, int event, bool useDefaultPath) {
    char path[MAX_PATH * 2];
    if (useDefaultPath) {
        if (!MakeSystemVoicePath(path, sizeof path, character, voice)) return false;
    } else if (!MakeFileName(path, sizeof path, character, voice) || !ChooseExportFolder(path, sizeof path)) {
        return false;
    }
    if (!ExportSystemVoice(path, character + (ModeTwo() ? 3 : 0), voice)) {
        Trace(TQ_HERE, kLogError, "error");
        ShowExportError(path);
        return false;
    }
    // When this fails the exported file stays on disk, and the failure is traced without an error
    // box.
    if (!RegisterEventSound(event, path)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}
