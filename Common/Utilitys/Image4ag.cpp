/*
 * Answers questions about packed pictures without decoding their pixels: size, origin point, and
 * index by name. An id is split into a file name and a picture index, the name is checked and
 * placed under the data folder, and Open4agPicture then sets up a loader on the handle for the
 * query. Functions that take a file name open the file themselves and pass on to the version that
 * takes a handle. The name itself, not the full path, goes along as well, because the file key is
 * derived from it.
 */
#include "Common/Utilitys/Image4ag.h"
#include "Lib/app/Crc16.h"

#include "Common/Utilitys/Gaf004Helpers.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/PathUtil.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/Gaf004Keys.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

// The file and picture are named: a picture that is not there shows black, and the log says which.
HRESULT Mapped(DWORD code, const char* fileName, DWORD index) {
    const HRESULT hr = Gaf004ErrorToHResult(static_cast<LONG>(code));
    // The code was nonzero at each call, so the result is a failure the caller can return as it
    // stands. A null name is printed as empty text, since %s must not be given null.
    return TraceHr(hr, TQ_HERE, kLogError, "gr=%u : file=\"%s\" index=%u", code, fileName ? fileName : "", index);
}

// The pattern takes the folder first and the file number second; an empty folder gives the bare
// name. Id 1539 is 3 * 512 + 3, so with the background pattern it gives "bg0003.4ag" and index 3.
// The four digits are a minimum width: file number 12345 is written in full.
void Format(char* out, std::size_t size, const char* folder, const char* pattern, DWORD id, DWORD* index) {
    std::snprintf(out, size, pattern, folder, PackedIdFile(id));
    if (index) *index = PackedIdPicture(id);
}

// Opens a loose file of the data folder for reading.
HRESULT OpenDataFile(CRWFile* file, const char* fileName) {
    char path[MAX_PATH + 1];
    // Null names and names that lead out of the folder are refused here, before a file is opened.
    if (HRESULT hr = Make4agDataPath(path, sizeof path, fileName); FAILED(hr)) return hr;
    return file->Open(path, true, false, false);
}

}  // namespace

void MakeBustupPath(char* path, std::size_t size, DWORD* index, DWORD id) {
    Format(path, size, g_DataFolder, "%sbu%04u.4ag", id, index);
}
void MakeBustupFileName(char* name, std::size_t size, DWORD* index, DWORD id) {
    Format(name, size, "", "%sbu%04u.4ag", id, index);
}
void MakeBgPath(char* path, std::size_t size, DWORD* index, DWORD id) {
    Format(path, size, g_DataFolder, "%sbg%04u.4ag", id, index);
}
void MakeBgFileName(char* name, std::size_t size, DWORD* index, DWORD id) {
    Format(name, size, "", "%sbg%04u.4ag", id, index);
}

HRESULT Make4agDataPath(char* path, std::size_t size, const char* fileName) {
    if (!fileName || !IsContainedRelativePath(fileName)) {
        Trace(TQ_HERE, kLogError, "error : file=\"%s\"", fileName ? fileName : "");
        return E_INVALIDARG;
    }
    // snprintf returns the length the whole text needs, without its terminator. With a buffer of
    // 261 bytes a result of 260 still fits, while 261 means that the last character was cut, hence
    // >= and not >.
    const int n = std::snprintf(path, size, "%s%s", g_DataFolder, fileName);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

// On success the loader stays open on the handle, so the handle must outlive its use; closing the
// loader leaves the handle to the caller. Two keys are set in turn: the first opens the container,
// the second comes from the identity read through it, so these steps can't be swapped.
HRESULT Open4agPicture(CGaf004Loader* loader, HANDLE file, const char* fileName, const BYTE* key, DWORD keyLength,
                       DWORD index, SGaf004PictureInfo* info, bool inJob) {
    BYTE derived[kGaf004MaxKeyLength];
    if (!key) {
        keyLength = DeriveArchiveFileKey(fileName, derived);
        key = derived;
    }
    if (DWORD r = loader->OpenHandle(file, key, keyLength)) return Mapped(r, fileName, index);
    SGaf004Info container{};
    container.size = GAF004_INFO_SIZE;
    if (DWORD r = loader->GetInfo(&container)) return Mapped(r, fileName, index);
    const std::string id(container.identity, strnlen(container.identity, sizeof container.identity));
    if (!IsSupportedImageFormatId(id.c_str()))
        return TraceHr(inJob ? kHrInvalidData : E_FAIL, TQ_HERE, kLogError, "error : file=\"%s\"", fileName);
    BYTE contentKey[kGaf004MaxKeyLength];
    if (DWORD r = loader->SetKey(contentKey, DeriveKeyBytes(id.c_str(), contentKey))) return Mapped(r, fileName, index);
    // Without info just the container is opened, and index serves no purpose beyond the log text.
    // Find4agImageByName uses this to open once and then walk the pictures itself.
    if (!info) return S_OK;
    info->size = GAF004_PICTURE_INFO_SIZE;
    if (DWORD r = loader->GetImageInfo(index, info)) return Mapped(r, fileName, index);
    return S_OK;
}

HRESULT Get4agImageSize(HANDLE file, const char* fileName, DWORD index, SIZE* size) {
    if (!size || !fileName || file == INVALID_HANDLE_VALUE || !file)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    ULONGLONG position = 0;
    // The container is opened at the handle's current position and reading moves it, so the
    // position is noted before the loader gets the handle.
    if (HRESULT hr = GetFilePosition64(file, &position); FAILED(hr)) return hr;
    CGaf004Loader loader;
    SGaf004PictureInfo info{};
    if (HRESULT hr = Open4agPicture(&loader, file, fileName, nullptr, 0, index, &info); FAILED(hr)) return hr;
    size->cx = static_cast<LONG>(info.color.width);
    size->cy = static_cast<LONG>(info.color.height);
    // The loader is closed before the handle is moved back. The result is that of the seek: if it
    // fails the call fails, although size has already been filled.
    loader.Close();
    const LONGLONG back = static_cast<LONGLONG>(position);
    return SeekFileHandle(file, &back, FILE_BEGIN);
}

HRESULT Get4agFileImageSize(const char* fileName, DWORD index, SIZE* size) {
    CRWFile file;
    if (HRESULT hr = OpenDataFile(&file, fileName); FAILED(hr)) return hr;
    return Get4agImageSize(file.Handle(), fileName, index, size);
}

bool GetBgImageSize(DWORD id, SIZE* size) {
    if (id == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    char name[MAX_PATH];
    DWORD index = 0;
    // Ids are one-based here and the packed form is zero-based: id 513 becomes 512, which is file
    // 1, picture 0.
    MakeBgFileName(name, sizeof name, &index, id - 1);
    return SUCCEEDED(Get4agFileImageSize(name, index, size));
}

bool GetBustupImageSize(DWORD id, bool requireOrigin, SIZE* size) {
    if (id == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    char name[MAX_PATH];
    DWORD index = 0;
    MakeBustupFileName(name, sizeof name, &index, id - 1);
    // The size is written before the origin is looked at, so a false for a missing origin can
    // still leave size filled. The origin test opens the file a second time.
    if (FAILED(Get4agFileImageSize(name, index, size))) return false;
    POINT origin;
    return !requireOrigin || SUCCEEDED(Read4agFileImageOrigin(&origin, name, index, nullptr, 0));
}

HRESULT Read4agImageOrigin(POINT* origin, HANDLE file, const char* fileName, DWORD index, const BYTE* key,
                           DWORD keyLength) {
    if (!origin || !fileName || file == INVALID_HANDLE_VALUE || !file)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CGaf004Loader loader;
    SGaf004PictureInfo info{};
    if (HRESULT hr = Open4agPicture(&loader, file, fileName, key, keyLength, index, &info); FAILED(hr)) return hr;
    // The trailer is the last 14 bytes of the picture's colour block: four letters, x, y, and two
    // more bytes. A block at position 1000 with 500 bytes has it at 1486.
    const SGaf004Span& color = info.record.color;
    BYTE t[14];
    WORD crc = 0;
    // The size test has to come first: for a smaller block the subtraction in the seek would lead
    // to a place before the block. ReadBlock also delivers the crc that the last test judges.
    if (color.size < 6 + sizeof t || loader.SeekTo(color.position + color.size - sizeof t) != GR_OK ||
        loader.ReadBlock(t, sizeof t, nullptr, &crc) != GR_OK || std::memcmp(t, "ORGN", 4) != 0 || Crc16Damaged(crc))
        return TraceHr(kBadData, TQ_HERE, kLogError, "error : file=\"%s\" index=%u", fileName, index);
    // The bytes are put together lowest first, as DWORDs, so that the shift by 24 doesn't run into
    // the sign bit of an int. F0 FF FF FF gives 0xFFFFFFF0, which as a LONG is -16: origins can be
    // negative.
    origin->x = static_cast<LONG>(DWORD{t[4]} | DWORD{t[5]} << 8 | DWORD{t[6]} << 16 | DWORD{t[7]} << 24);
    origin->y = static_cast<LONG>(DWORD{t[8]} | DWORD{t[9]} << 8 | DWORD{t[10]} << 16 | DWORD{t[11]} << 24);
    return S_OK;
}

HRESULT Read4agFileImageOrigin(POINT* origin, const char* fileName, DWORD index, const BYTE* key, DWORD keyLength) {
    CRWFile file;
    if (HRESULT hr = OpenDataFile(&file, fileName); FAILED(hr)) return hr;
    return Read4agImageOrigin(origin, file.Handle(), fileName, index, key, keyLength);
}

HRESULT Find4agImageByName(DWORD* index, HANDLE file, const char* fileName, const char* pictureName, bool keepFolder,
                           const BYTE* key, DWORD keyLength) {
    if (!index || !fileName || !pictureName || file == INVALID_HANDLE_VALUE || !file)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CGaf004Loader loader;
    if (HRESULT hr = Open4agPicture(&loader, file, fileName, key, keyLength, 0, nullptr); FAILED(hr)) return hr;
    const int wanted = static_cast<int>(std::strlen(pictureName));
    // Pictures are tried in container order and the first match wins. One that has no name entry
    // is passed over, but an unreadable info or name ends the search with that error, not with
    // "not found".
    for (DWORD i = 0; i < loader.GetCount(); ++i) {
        SGaf004PictureInfo info{};
        info.size = GAF004_PICTURE_INFO_SIZE;
        if (DWORD r = loader.GetImageInfo(i, &info)) return Mapped(r, fileName, i);
        const LONG entry = info.record.colorEntry;
        // colorEntry is the number of the tag that holds the name; a negative number or one past
        // the tag count means there is no name to compare.
        if (entry < 0 || static_cast<DWORD>(entry) >= info.record.tagCount) continue;
        char name[MAX_PATH + 1] = {};
        if (DWORD r = loader.ReadTag(i, static_cast<DWORD>(entry), name, sizeof name)) return Mapped(r, fileName, i);
        const char* stored = keepFolder ? name : FindFileNamePart(name);
        // The wanted name has an explicit length and the stored one is taken up to its terminator,
        // so both must match in full; a name that merely starts the same is no match.
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, pictureName, wanted, stored, -1) == CSTR_EQUAL) {
            *index = i;
            return S_OK;
        }
    }
    return TraceHr(kHrNotFound, TQ_HERE, kLogError, "error : name=\"%s\"", pictureName);
}

HRESULT Find4agFileImageByName(DWORD* index, const char* fileName, const char* pictureName, bool keepFolder,
                               const BYTE* key, DWORD keyLength) {
    CRWFile file;
    // The handle is closed when file goes out of scope, after the loader inside the inner call is
    // gone.
    if (HRESULT hr = OpenDataFile(&file, fileName); FAILED(hr)) return hr;
    return Find4agImageByName(index, file.Handle(), fileName, pictureName, keepFolder, key, keyLength);
}
