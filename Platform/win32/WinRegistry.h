// The per-user registry (HKEY_CURRENT_USER only), kept in a text file of the user's config folder
// ($XDG_CONFIG_HOME or ~/.config, "tq5830/registry"). Keys are opened, never created: a key absent
// from the file fails to open, as a missing key does on Windows. Names compare with ASCII letters
// folded. Only REG_SZ values are stored.
#pragma once

#include <string>

#include "Platform/win32/WinTypes.h"

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_ALL_ACCESS 0xF003Fu
#define KEY_WRITE 0x20006u
#define KEY_READ 0x20019u

#define REG_SZ 1u

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
// An empty or null name sets the key's default value.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);

namespace tqwin {

// The host path of the store file.
std::string RegistryStorePath();

}  // namespace tqwin
