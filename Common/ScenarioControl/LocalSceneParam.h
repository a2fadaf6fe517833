// The one record of where the running game stands in its scenario and of the scene settings a
// saved game brings back: scene title and its stack, the running scenario's name, digest, resume
// offset and line, the restore-point name, the scene values and the interpreter's call stack.
// A save carries it as the chunks "LSNP" and "CLST" (LocalSceneParamFormat.h).
#pragma once

#include <windows.h>

#include <cstddef>

#include "Common/ScenarioControl/SaveStream.h"

struct ScenarioReturnPoint {
    char fileName[129] = {};
    char returnLabel[129] = {};
    DWORD line = 0;
    BYTE frameFlag = 0;
};

// Title (at most 36 bytes) and its stack of 10.
HRESULT LocalSceneParam_SetTitle(const char* text, std::size_t length);
// 36 bytes and a terminator into a 37-byte buffer.
void LocalSceneParam_CopyTitle(char* buffer);
const char* LocalSceneParam_GetTitle();
HRESULT LocalSceneParam_PushTitle();
HRESULT LocalSceneParam_PopTitle();
void LocalSceneParam_ClearTitleStack();
DWORD LocalSceneParam_GetTitleCount();

// Names: at most 128 bytes; a longer text is cut and fails with ERROR_INSUFFICIENT_BUFFER.
HRESULT LocalSceneParam_SetName(const char* name);
const char* LocalSceneParam_GetName();
HRESULT LocalSceneParam_SetRestorePointName(const char* name);
const char* LocalSceneParam_GetRestorePointName();
// Where a reset takes the scene name from (the application mode's start scenario); without a
// source, or when it gives none, "xxxxxxxx".
void LocalSceneParam_SetDefaultNameSource(const char* (*source)());

// Where the running scenario stands.
struct SScenePosition {
    DWORD commandOffset = 0;
    DWORD line = 0;
};

void LocalSceneParam_SetDigest(const BYTE* digest);
const BYTE* LocalSceneParam_GetDigest();
void LocalSceneParam_SetCommandOffset(DWORD offset);
DWORD LocalSceneParam_GetCommandOffset();
void LocalSceneParam_SetLine(DWORD line);
// The record's position itself, which lives as long as the program: the interpreter keeps it and
// records where it stands after every command.
SScenePosition& LocalSceneParam_Position();
DWORD LocalSceneParam_GetLine();

// Scene values.
inline constexpr DWORD kSceneValueCount = 11;
DWORD LocalSceneParam_GetValue(DWORD index);
void LocalSceneParam_SetValue1(DWORD value);
HRESULT LocalSceneParam_SetFontScale(DWORD percent);
DWORD LocalSceneParam_GetFontScale();
void LocalSceneParam_SetFontColor(DWORD color);
DWORD LocalSceneParam_GetFontColor();
void LocalSceneParam_SetFontSubColor(DWORD color);
DWORD LocalSceneParam_GetFontSubColor();
void LocalSceneParam_SetFontSubColor2(DWORD color);
DWORD LocalSceneParam_GetFontSubColor2();
HRESULT LocalSceneParam_SetTextPack(DWORD index);
DWORD LocalSceneParam_GetTextPack();
DWORD LocalSceneParam_GetTextWindow();
void LocalSceneParam_SetBustupFlags(DWORD value);
DWORD LocalSceneParam_GetBustupFlags();

// Call stack, oldest first.
HRESULT LocalSceneParam_PushCall(const ScenarioReturnPoint* entry);
HRESULT LocalSceneParam_PopCall(ScenarioReturnPoint* out);
DWORD LocalSceneParam_CallDepth();
DWORD LocalSceneParam_HasCalls();
void LocalSceneParam_ClearCalls();

// Everything back to the reset values (font scale 100, colour 0xFFFFFF, the default name).
void LocalSceneParam_Reset();

// "LSNP" then "CLST".
HRESULT LocalSceneParam_Write(HANDLE file);
HRESULT LocalSceneParam_Read(HANDLE file);
HRESULT LocalSceneParam_Write(tq::scn::IByteStream& out);
HRESULT LocalSceneParam_Read(tq::scn::IByteStream& in);

// Copies text into a fixed field of size bytes; a text that does not fit fails as the string
// copy does (ERROR_INSUFFICIENT_BUFFER) and leaves the field empty.
HRESULT CopyNameField(char* field, std::size_t size, const char* text);
