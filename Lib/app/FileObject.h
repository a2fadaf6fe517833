// File objects over Win32 handles. Every transfer is of the exact count asked for or fails, and
// every operation returns an HRESULT. CRWFile is a whole file; CPartialFile is a window of a file
// (how an archive content, or the loose file standing for one, is read).
#pragma once

#include <windows.h>

class CMD5;

class IRFile {
public:
    virtual ~IRFile() = default;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetSize64(ULONGLONG* size) = 0;
    virtual HRESULT GetSize(ULARGE_INTEGER* size) = 0;
    // E_OUTOFMEMORY when the size is above 0x7FFFFFFF.
    virtual HRESULT GetSize32(DWORD* size) = 0;
    virtual HRESULT GetPosition64(ULONGLONG* position) = 0;
    virtual HRESULT GetPosition(ULARGE_INTEGER* position) = 0;
    virtual HRESULT GetPosition32(DWORD* position) = 0;
    // origin: FILE_BEGIN, FILE_CURRENT or FILE_END.
    virtual HRESULT Seek(const LONGLONG* distance, DWORD origin) = 0;
    virtual HRESULT SeekTo(DWORD low, LONG high, DWORD origin) = 0;
    virtual HRESULT Read(void* buffer, DWORD size) = 0;
    virtual HRESULT ReadCRC(void* buffer, DWORD size, WORD* crc) = 0;
    virtual HRESULT ReadMD5(void* buffer, DWORD size, CMD5* md5) = 0;

    // MD5 of the whole file, read from its start in blocks of 1024 bytes.
    HRESULT HashFileMD5(BYTE digest[16]);
};

class IRWFile : public IRFile {
public:
    virtual HRESULT Write(const void* data, DWORD size) = 0;
    virtual HRESULT WriteCRC(const void* data, DWORD size, WORD* crc) = 0;
    virtual HRESULT WriteMD5(const void* data, DWORD size, CMD5* md5) = 0;
};

// The slots that follow from the size, position, seek and read slots, the same for every file.
template <class Base>
class TFileSlots : public Base {
public:
    HRESULT GetSize(ULARGE_INTEGER* size) override;
    HRESULT GetSize32(DWORD* size) override;
    HRESULT GetPosition(ULARGE_INTEGER* position) override;
    HRESULT GetPosition32(DWORD* position) override;
    HRESULT SeekTo(DWORD low, LONG high, DWORD origin) override;
    HRESULT ReadCRC(void* buffer, DWORD size, WORD* crc) override;
    HRESULT ReadMD5(void* buffer, DWORD size, CMD5* md5) override;
};

class CRWFile : public TFileSlots<IRWFile> {
public:
    CRWFile() = default;
    // Attaches a duplicate of the handle; a failure is only logged and leaves the object closed.
    explicit CRWFile(HANDLE file);
    ~CRWFile() override;
    CRWFile(const CRWFile&) = delete;
    CRWFile& operator=(const CRWFile&) = delete;

    // read+write: no sharing, create-always with truncate else open-always; read only: shared
    // reading, open-existing; write only: no sharing, as read+write.
    HRESULT Open(const char* path, bool read, bool write, bool truncate);
    HRESULT AttachDuplicate(HANDLE file);
    HANDLE Handle() const { return file_; }
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    HRESULT Close() override;
    HRESULT GetSize64(ULONGLONG* size) override;
    HRESULT GetPosition64(ULONGLONG* position) override;
    HRESULT Seek(const LONGLONG* distance, DWORD origin) override;
    HRESULT Read(void* buffer, DWORD size) override;
    HRESULT Write(const void* data, DWORD size) override;
    HRESULT WriteCRC(const void* data, DWORD size, WORD* crc) override;
    HRESULT WriteMD5(const void* data, DWORD size, CMD5* md5) override;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

class CPartialFile : public TFileSlots<IRFile> {
public:
    CPartialFile() = default;
    ~CPartialFile() override;
    CPartialFile(const CPartialFile&) = delete;
    CPartialFile& operator=(const CPartialFile&) = delete;

    // A window of size bytes from the handle's current position, over a duplicate of the handle
    // (the caller may close its own afterwards).
    HRESULT Open(HANDLE file, DWORD size);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    ULONGLONG WindowStart() const { return start_; }
    DWORD WindowSize() const { return size_; }
    // The window's own handle (loaders that read a content through the Win32 calls use it).
    HANDLE Handle() const { return file_; }

    HRESULT Close() override;
    HRESULT GetSize64(ULONGLONG* size) override;
    HRESULT GetPosition64(ULONGLONG* position) override;
    HRESULT Seek(const LONGLONG* distance, DWORD origin) override;
    HRESULT Read(void* buffer, DWORD size) override;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    ULONGLONG start_ = 0;
    DWORD size_ = 0;
};

// The window that the data-file lookup fills.
class CArchiveReader : public CPartialFile {};

// Raw-handle helpers (each logs "error" on failure and returns the Win32 error's HRESULT).
HRESULT OpenFileHandle(HANDLE* out, const char* path, bool read, bool write, bool truncate);
HRESULT SeekFileHandle(HANDLE file, const LONGLONG* distance, DWORD origin);
HRESULT GetFilePosition64(HANDLE file, ULONGLONG* position);
HRESULT GetFileSize64(HANDLE file, ULONGLONG* size);

// Closes a Win32 handle when it goes out of scope, unless released.
class CScopedHandle {
public:
    CScopedHandle() = default;
    explicit CScopedHandle(HANDLE h) : h_(h) {}
    ~CScopedHandle() { Reset(); }
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;
    HANDLE Get() const { return h_; }
    HANDLE* Out() {
        Reset();
        return &h_;
    }
    HANDLE Release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void Reset() {
        if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};
