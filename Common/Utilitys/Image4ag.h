// Packed ".4ag" pictures: packed ids, file names and keys, and the questions answered without
// decoding (size, origin point, index by name). A packed id is file number << 9 | picture index;
// backgrounds live in "bg%04d.4ag", bust-ups in "bu%04d.4ag" under the data folder.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Loader.h"

#include <cstddef>

inline constexpr DWORD k4agPicturesPerFile = 512;
inline DWORD PackedIdFile(DWORD id) { return id >> 9; }
inline DWORD PackedIdPicture(DWORD id) { return id & 0x1FF; }

// Data folder + "bu%04d.4ag" of the id's file, and the picture index.
void MakeBustupPath(char* path, std::size_t size, DWORD* index, DWORD id);
// The same without the folder.
void MakeBustupFileName(char* name, std::size_t size, DWORD* index, DWORD id);
void MakeBgPath(char* path, std::size_t size, DWORD* index, DWORD id);
void MakeBgFileName(char* name, std::size_t size, DWORD* index, DWORD id);

// Loose files of the data folder: data folder + name, refused (E_INVALIDARG) when the name would
// leave the folder.
HRESULT Make4agDataPath(char* path, std::size_t size, const char* fileName);

// Opens the container at the handle's position (file key from the file name unless key bytes are
// given), checks its format identifier (E_FAIL, or 0x8007000D with inJob), sets the content key and,
// with info given, reads the picture info of `index`.
HRESULT Open4agPicture(CGaf004Loader* loader, HANDLE file, const char* fileName, const BYTE* key, DWORD keyLength,
                       DWORD index, SGaf004PictureInfo* info, bool inJob = false);

// Width and height of a picture; the handle's position is restored after a successful read.
HRESULT Get4agImageSize(HANDLE file, const char* fileName, DWORD index, SIZE* size);
HRESULT Get4agFileImageSize(const char* fileName, DWORD index, SIZE* size);
// One-based ids (0: no picture): true and the size, false for id 0 or on any failure. With
// requireOrigin the bust-up must also carry a readable origin trailer.
bool GetBgImageSize(DWORD id, SIZE* size);
bool GetBustupImageSize(DWORD id, bool requireOrigin, SIZE* size);

// The origin (x, y) of a picture's "ORGN" trailer; 0x8007049C when there is none or it is damaged.
HRESULT Read4agImageOrigin(POINT* origin, HANDLE file, const char* fileName, DWORD index, const BYTE* key,
                           DWORD keyLength);
HRESULT Read4agFileImageOrigin(POINT* origin, const char* fileName, DWORD index, const BYTE* key, DWORD keyLength);

// Index of the first picture whose name equals pictureName (ignoring case; without keepFolder only
// the stored name's part behind its folder counts); 0x80070490 when none does.
HRESULT Find4agImageByName(DWORD* index, HANDLE file, const char* fileName, const char* pictureName, bool keepFolder,
                           const BYTE* key, DWORD keyLength);
HRESULT Find4agFileImageByName(DWORD* index, const char* fileName, const char* pictureName, bool keepFolder,
                               const BYTE* key, DWORD keyLength);
