// The slot file: writing a whole saved game (identity, summary record, two PNG thumbnails, body
// record, the body the adventure writes, MD5 digest), and the readers and checks of its parts.
// Every failure is logged where it happens and returned; nothing is shown to the player here.
//
// The body is asked for with task message 13 {no sender, code 0, argument: the open file as
// IRWFile*} to the task controller's message target, which writes its chunks at the file's
// position. A target that writes nothing fails the save (0x80040202).
#pragma once

#include <windows.h>

#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"

class CRWFile;
class CSurface;
class CSSurface;

// Writes the file beside the target and moves it over the target only once complete, so that a
// failed save leaves the old file as it was. A null path or record is E_INVALIDARG; before the
// task controller exists 0x80040203; a read-only target 0x80071779.
HRESULT LocalSave_Create(const char* path, const SLocalSaveHeader* header, CSurface* small, CSurface* large);
// Over an open read-write file: the header (offsets 0 to X - 1, position left at X), one
// thumbnail record, and the whole file.
HRESULT LocalSave_WriteHeader(CRWFile* file, const SLocalSaveHeader* header, bool thumbnails, CSurface* small,
                              CSurface* large);
HRESULT LocalSave_WriteThumbnail(CRWFile* file, CSurface* surface, UINT width, UINT height);
HRESULT LocalSave_WriteFile(CRWFile* file, const SLocalSaveHeader* header, CSurface* small, CSurface* large);

// Reads and checks offsets 0 to 166 into the record and, with thumbnails, both pictures (a null
// surface skips its picture); X through bodyRecord when given. Damage is 0x8007049C, a short
// file 0x80070026.
HRESULT LocalSave_ReadHeader(CRWFile* file, SLocalSaveHeader* header, bool thumbnails, CSSurface* small,
                             CSSurface* large, DWORD* bodyRecord);
// Decodes one thumbnail into the surface (created at width x height when it has no size yet; a
// picture of another size than the surface's is refused before decoding) and leaves the
// position just behind the picture.
HRESULT LocalSave_ReadThumbnail(CRWFile* file, CSSurface* surface, UINT width, UINT height);
// Opens the file for reading, checks header and body record and leaves it at the body.
HRESULT LocalSave_OpenBody(const char* path, CRWFile* file);
// Header with thumbnails and the body record's check, over a path or an open file.
HRESULT LocalSave_ReadSummaryFile(const char* path, SLocalSaveHeader* header, CSSurface* small, CSSurface* large);
HRESULT LocalSave_ReadSummary(CRWFile* file, SLocalSaveHeader* header, CSSurface* small, CSSurface* large);
// The closing MD5 digest, then the header; the result of the whole check.
HRESULT LocalSave_VerifyDigest(const char* path);
// S_OK for 0x00010000 and 0x00010100, else 0x8007049C.
HRESULT LocalSave_CheckVersion(DWORD version);
