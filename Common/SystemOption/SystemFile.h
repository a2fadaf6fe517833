// The settings file: the "SYSM" block of the settings record followed by the key assignment.
#pragma once

#include <windows.h>

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/KeyAssignInfo.h"

inline constexpr char kSystemFileName[] = "tq5830-Sys.bin";

HRESULT SystemFile_Write(HANDLE file, const CGameSystemInf* record, const CKeyAssignInfo* keys, DWORD* size);
HRESULT SystemFile_Read(HANDLE file, CGameSystemInf* record, CKeyAssignInfo* keys, DWORD* size);
// Written through a temporary file that replaces the old one only when complete.
HRESULT SystemFile_SaveToPath(const char* path, const CGameSystemInf* record, const CKeyAssignInfo* keys,
                              DWORD* size);
HRESULT SystemFile_LoadFromPath(const char* path, CGameSystemInf* record, CKeyAssignInfo* keys, DWORD* size);

// The global record and key assignment against the save folder's settings file.
HRESULT SaveSystemSettings();
HRESULT LoadSystemSettings();
bool ResetSystemSettings();
