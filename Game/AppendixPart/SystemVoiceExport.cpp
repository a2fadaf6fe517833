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

namespace {

constexpr const char* kModeOneNames[] = {"ミサキ", "ユウ", "ソウタ"};
constexpr const char* kModeTwoNames[] = {"ミサキ", "ユウ", "ソウタ", "レン", "アオイ", "ハル"};
constexpr const char* kVoiceLabels[kSystemVoiceCount] = {
    "Windows起動", "Windows終了", "プログラム起動", "プログラム終了", "プログラムエラー", "システムエラー",
    "ごみ箱を空にする", "新着メール", "着信", "目覚まし", "おはよう", "いってらっしゃい", "おかえり", "おやすみ"};
constexpr const char* kEventKeys[kSystemVoiceEventCount] = {
    ".Default\\SystemStart", ".Default\\SystemExit",        ".Default\\AppGPFault", ".Default\\Open",
    ".Default\\Close",       ".Default\\SystemHand",        ".Default\\SystemExclamation",
    ".Default\\.Default",    ".Default\\MailBeep",          "Explorer\\EmptyRecycleBin"};

bool ModeTwo() { return GetApplicationMode() == 2; }

const char* CharacterName(int character) {
    if (ModeTwo()) return character < 6 ? kModeTwoNames[character] : nullptr;
    return character < 3 ? kModeOneNames[character] : nullptr;
}

// The data folder is the install folder followed by "HD\".
std::string InstallFolder() {
    std::string data = g_DataFolder;
    constexpr std::string_view tail = "HD\\";
    if (data.size() >= tail.size() && data.compare(data.size() - tail.size(), tail.size(), tail) == 0)
        data.resize(data.size() - tail.size());
    return data;
}

}  // namespace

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
        const char* name = CharacterName(character);
        if (!name || voice >= kSystemVoiceCount) return false;
        n = std::snprintf(buffer, size, "%s%s%s-%s.wav", InstallFolder().c_str(), "システムボイス\\", name,
                          kVoiceLabels[voice]);
    }
    return n >= 0 && static_cast<size_t>(n) < size;
}

void CreateFolderPath(const char* path) {
    if (!path || !path[0] || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;
    std::string parent = path;
    // The cut goes at the last '\' that is not a CP932 trail byte.
    size_t cut = std::string::npos;
    for (size_t i = 0; i < parent.size(); ++i) {
        const auto c = static_cast<unsigned char>(parent[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ++i;
        else if (c == '\\' || c == '/') cut = i;
    }
    if (cut == std::string::npos || cut == 0) return;
    parent.resize(cut);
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
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &handle) != static_cast<LONG>(ERROR_SUCCESS))
        return false;
    const LONG set = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                    static_cast<DWORD>(std::strlen(path) + 1));
    RegCloseKey(handle);
    return set == static_cast<LONG>(ERROR_SUCCESS);
}

bool ExportAndRegisterSystemVoice(int character, int voice, int event, bool useDefaultPath) {
    char path[MAX_PATH * 2];
    // The folder browser is not offered here: a chosen folder is not supported, the default is used.
    if (!useDefaultPath || !MakeSystemVoicePath(path, sizeof path, character, voice)) return false;
    if (!ExportSystemVoice(path, character + (ModeTwo() ? 3 : 0), voice)) {
        Trace(TQ_HERE, kLogError, "error");
        char text[MAX_PATH * 2 + 64];
        std::snprintf(text, sizeof text, "ファイルを書き込めませんでした。\n%s", path);
        MessageBoxA(g_MainWindow, text, kFrameworkName, MB_ICONERROR | MB_OK);
        return false;
    }
    if (!RegisterEventSound(event, path)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}
