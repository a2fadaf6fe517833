// The base of a loader of a tagged binary file: a u32 tag, a u32 version and 8 more header bytes,
// then records of one size. Nothing in the game derives from it yet; its virtual slots keep the
// documented order.
#pragma once

#include <windows.h>

class ILsBinaryLoader {
public:
    ILsBinaryLoader() = default;
    ILsBinaryLoader(const ILsBinaryLoader&) = delete;
    ILsBinaryLoader& operator=(const ILsBinaryLoader&) = delete;

    virtual bool CheckTag(DWORD) { return true; }
    virtual bool CheckVersion(DWORD) { return true; }
    virtual DWORD GetRecordSize() const = 0;
    // The bytes from the end of the header to the end of the file.
    virtual void SetDataSize(DWORD) {}
    // Reads the tag and the version and asks the two checks; skips the other 8 bytes.
    virtual HRESULT ReadHeader(HANDLE file);
    virtual HRESULT ReadRecord(HANDLE file) = 0;
    // Reads the header and the record of the given index. The file is closed afterwards, whatever
    // the result.
    virtual HRESULT Load(HANDLE file, DWORD index);
    virtual ~ILsBinaryLoader() = default;
    virtual DWORD GetExtra() const { return 0; }
};
