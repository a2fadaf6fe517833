/*
 * Moves bytes to and from Win32 files, for a whole file or a window of one, and turns Win32
 * failures into HRESULTs. Raw-handle helpers open, seek and measure; the two file classes check
 * arguments and state before using them. TFileSlots builds the 32-bit, split and checksum variants
 * on the virtual Seek, Read, GetSize64 and GetPosition64, so a class supplies just those. The
 * current position lives in the system's file object, not in the classes.
 */
#include "Lib/app/FileObject.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/MD5.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kMax31 = 0x7FFFFFFFu;

HRESULT LoggedError(const CSrcPos* pos, HRESULT hr) {
    Trace(pos, kLogError, "error");
    return hr;
}

// Succeeds up to 0x7FFFFFFF; 0x80000000 fails and leaves *out unwritten.
HRESULT Narrow(const CSrcPos* pos, ULONGLONG value, DWORD* out) {
    if (value > kMax31) return LoggedError(pos, E_OUTOFMEMORY);
    *out = static_cast<DWORD>(value);
    return S_OK;
}

void Split(ULONGLONG value, ULARGE_INTEGER* out) { out->QuadPart = value; }

// The copy has its own lifetime but shares the file pointer: a seek or read through either handle
// moves both. On failure *out becomes INVALID_HANDLE_VALUE, which the file classes take as closed.
HRESULT DuplicateOwn(HANDLE file, HANDLE* out) {
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), out, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        *out = INVALID_HANDLE_VALUE;
        return ReportHResult(TQ_HERE, HResultFromLastError());
    }
    return S_OK;
}

// One exact read or write through the file object, then the CRC or digest over the bytes.
template <class Op>
HRESULT WithCrc(Op op, const void* bytes, DWORD size, WORD* crc) {
    // Checked before op runs, so a null crc leaves the file and its position alone.
    if (!crc) return LoggedError(TQ_HERE, E_INVALIDARG);
    HRESULT hr = op();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // For a read, op has just filled these bytes, so the checksum must follow it; a failed
    // transfer leaves the running CRC as it was.
    Crc16Update(bytes, size, crc);
    return S_OK;
}

template <class Op>
HRESULT WithMd5(Op op, const void* bytes, DWORD size, CMD5* md5) {
    if (!md5) return LoggedError(TQ_HERE, E_INVALIDARG);
    HRESULT hr = op();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (!md5->Update(bytes, size)) return LoggedError(TQ_HERE, E_FAIL);
    return S_OK;
}

}  // namespace



HRESULT OpenFileHandle(HANDLE* out, const char* path, bool read, bool write, bool truncate) {
    if (!out || !path) return LoggedError(TQ_HERE, E_INVALIDARG);
    *out = INVALID_HANDLE_VALUE;
    DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    DWORD share = write ? 0 : FILE_SHARE_READ;
    // truncate counts only together with write; a read-only open ignores it and needs an existing
    // file.
    DWORD creation = write ? (truncate ? CREATE_ALWAYS : OPEN_ALWAYS) : OPEN_EXISTING;
    if (!read && !write) return LoggedError(TQ_HERE, E_INVALIDARG);
    HANDLE h = CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The error is fetched before Trace, since calls made while logging could replace the
        // thread's last error.
        HRESULT hr = HResultFromLastError();
        Trace(TQ_HERE, kLogError, "error : hr=0x%08x, file=\"%s\" ", static_cast<DWORD>(hr), path);
        return hr;
    }
    *out = h;
    return S_OK;
}

HRESULT SeekFileHandle(HANDLE file, const LONGLONG* distance, DWORD origin) {
    if (!distance) return LoggedError(TQ_HERE, E_INVALIDARG);
    LARGE_INTEGER d;
    d.QuadPart = *distance;
    if (!SetFilePointerEx(file, d, nullptr, origin)) {
        HRESULT hr = HResultFromLastError();
        return LoggedError(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT GetFilePosition64(HANDLE file, ULONGLONG* position) {
    if (!position) return LoggedError(TQ_HERE, E_INVALIDARG);
    LARGE_INTEGER zero, now;
    zero.QuadPart = 0;
    // Moving by zero from the current position reports the pointer without changing it.
    if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT)) return LoggedError(TQ_HERE, HResultFromLastError());
    *position = static_cast<ULONGLONG>(now.QuadPart);
    return S_OK;
}

HRESULT GetFileSize64(HANDLE file, ULONGLONG* size) {
    if (!size) return LoggedError(TQ_HERE, E_INVALIDARG);
    LARGE_INTEGER s;
    if (!GetFileSizeEx(file, &s)) return LoggedError(TQ_HERE, HResultFromLastError());
    *size = static_cast<ULONGLONG>(s.QuadPart);
    return S_OK;
}

// Works through the virtual slots, so on a CPartialFile it hashes the window alone. Success leaves
// the position at the end; a size above 0x7FFFFFFF fails before anything is read.
HRESULT IRFile::HashFileMD5(BYTE digest[16]) {
    if (!digest) return LoggedError(TQ_HERE, E_INVALIDARG);
    HRESULT hr = SeekTo(0, 0, FILE_BEGIN);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    DWORD size = 0;
    hr = GetSize32(&size);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CMD5 md5;
    md5.Init();
    BYTE block[1024];
    for (DWORD done = 0; done < size;) {
        // The last block is cut to what remains, because Read fails on a short count: 2500 bytes
        // go as 1024, 1024 and 452. An empty file skips the loop and yields the digest of no
        // bytes.
        DWORD n = size - done < sizeof block ? size - done : static_cast<DWORD>(sizeof block);
        hr = ReadMD5(block, n, &md5);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        done += n;
    }
    if (!md5.Final(digest)) return LoggedError(TQ_HERE, E_FAIL);
    return S_OK;
}

// ---- slots shared by every file ------------------------------------------------------------

template <class Base>
HRESULT TFileSlots<Base>::GetSize(ULARGE_INTEGER* size) {
    if (!size) return LoggedError(TQ_HERE, E_INVALIDARG);
    ULONGLONG s = 0;
    HRESULT hr = this->GetSize64(&s);
    if (FAILED(hr)) return hr;
    Split(s, size);
    return S_OK;
}

template <class Base>
HRESULT TFileSlots<Base>::GetSize32(DWORD* size) {
    if (!size) return LoggedError(TQ_HERE, E_INVALIDARG);
    ULONGLONG s = 0;
    HRESULT hr = this->GetSize64(&s);
    if (FAILED(hr)) return hr;
    return Narrow(TQ_HERE, s, size);
}

template <class Base>
HRESULT TFileSlots<Base>::GetPosition(ULARGE_INTEGER* position) {
    if (!position) return LoggedError(TQ_HERE, E_INVALIDARG);
    ULONGLONG p = 0;
    HRESULT hr = this->GetPosition64(&p);
    if (FAILED(hr)) return hr;
    Split(p, position);
    return S_OK;
}

template <class Base>
HRESULT TFileSlots<Base>::GetPosition32(DWORD* position) {
    if (!position) return LoggedError(TQ_HERE, E_INVALIDARG);
    ULONGLONG p = 0;
    HRESULT hr = this->GetPosition64(&p);
    if (FAILED(hr)) return hr;
    return Narrow(TQ_HERE, p, position);
}

template <class Base>
HRESULT TFileSlots<Base>::SeekTo(DWORD low, LONG high, DWORD origin) {
    // high passes through DWORD so that its bits shift as unsigned: high -1 with low 0xFFFFFFF0
    // makes a distance of -16.
    LONGLONG d = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low);
    HRESULT hr = this->Seek(&d, origin);
    if (FAILED(hr)) return LoggedError(TQ_HERE, hr);
    return S_OK;
}

template <class Base>
HRESULT TFileSlots<Base>::ReadCRC(void* buffer, DWORD size, WORD* crc) {
    if (!buffer) return LoggedError(TQ_HERE, E_INVALIDARG);
    return WithCrc([&] { return this->Read(buffer, size); }, buffer, size, crc);
}

template <class Base>
HRESULT TFileSlots<Base>::ReadMD5(void* buffer, DWORD size, CMD5* md5) {
    if (!buffer) return LoggedError(TQ_HERE, E_INVALIDARG);
    return WithMd5([&] { return this->Read(buffer, size); }, buffer, size, md5);
}

// The template bodies live in this source file, so both bases must be instantiated here for other
// sources to link.
template class TFileSlots<IRFile>;
template class TFileSlots<IRWFile>;

// ---- CRWFile ---------------------------------------------------------------------------------

#define TQ_CHECK_OPEN()                                                  \
    do {                                                                 \
        if (file_ == INVALID_HANDLE_VALUE) return LoggedError(TQ_HERE, E_HANDLE); \
    } while (0)
// Both check macros return from the enclosing function, so they fit only functions that return
// HRESULT.
#define TQ_CHECK_PTR(p)                                                 \
    do {                                                                \
        if (!(p)) return LoggedError(TQ_HERE, E_INVALIDARG);            \
    } while (0)

CRWFile::CRWFile(HANDLE file) { AttachDuplicate(file); }

CRWFile::~CRWFile() { Close(); }

HRESULT CRWFile::Open(const char* path, bool read, bool write, bool truncate) {
    // The old file goes first, so a failed open leaves the object closed, not on the former file.
    Close();
    HRESULT hr = OpenFileHandle(&file_, path, read, write, truncate);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CRWFile::AttachDuplicate(HANDLE file) {
    // Runs before the argument check, so even a bad handle closes the current file. The argument
    // must not be this object's own handle, which is closed by now.
    Close();
    if (file == INVALID_HANDLE_VALUE || !file) return LoggedError(TQ_HERE, E_INVALIDARG);
    return DuplicateOwn(file, &file_);
}

HRESULT CRWFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return S_OK;
}

HRESULT CRWFile::GetSize64(ULONGLONG* size) {
    TQ_CHECK_PTR(size);
    TQ_CHECK_OPEN();
    return GetFileSize64(file_, size);
}

HRESULT CRWFile::GetPosition64(ULONGLONG* position) {
    TQ_CHECK_PTR(position);
    TQ_CHECK_OPEN();
    return GetFilePosition64(file_, position);
}

HRESULT CRWFile::Seek(const LONGLONG* distance, DWORD origin) {
    TQ_CHECK_PTR(distance);
    TQ_CHECK_OPEN();
    if (origin > FILE_END) return LoggedError(TQ_HERE, E_INVALIDARG);
    HRESULT hr = SeekFileHandle(file_, distance, origin);
    if (FAILED(hr)) return LoggedError(TQ_HERE, hr);
    return S_OK;
}

HRESULT CRWFile::Read(void* buffer, DWORD size) {
    TQ_CHECK_PTR(buffer);
    TQ_CHECK_OPEN();
    DWORD done = 0;
    if (!ReadFile(file_, buffer, size, &done, nullptr)) return HResultFromLastError();
    // ReadFile succeeds with a smaller count at the end of the file, so only the count shows it.
    // The position has then already moved past the bytes read.
    if (done != size) return LoggedError(TQ_HERE, kHrHandleEof);
    return S_OK;
}

HRESULT CRWFile::Write(const void* data, DWORD size) {
    TQ_CHECK_PTR(data);
    TQ_CHECK_OPEN();
    DWORD done = 0;
    if (!WriteFile(file_, data, size, &done, nullptr)) return HResultFromLastError();
    if (done != size) return LoggedError(TQ_HERE, E_FAIL);
    return S_OK;
}

HRESULT CRWFile::WriteCRC(const void* data, DWORD size, WORD* crc) {
    TQ_CHECK_PTR(data);
    TQ_CHECK_OPEN();
    return WithCrc([&] { return Write(data, size); }, data, size, crc);
}

HRESULT CRWFile::WriteMD5(const void* data, DWORD size, CMD5* md5) {
    TQ_CHECK_PTR(data);
    TQ_CHECK_OPEN();
    return WithMd5([&] { return Write(data, size); }, data, size, md5);
}

// ---- CPartialFile ----------------------------------------------------------------------------

CPartialFile::~CPartialFile() { Close(); }

// A bad handle leaves an open window untouched, while later failures leave it closed. The file
// pointer already stands at the window's start, so no seek is needed.
HRESULT CPartialFile::Open(HANDLE file, DWORD size) {
    if (file == INVALID_HANDLE_VALUE || !file) return LoggedError(TQ_HERE, E_INVALIDARG);
    Close();
    ULONGLONG fileSize = 0, position = 0;
    HRESULT hr = GetFileSize64(file, &fileSize);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = GetFilePosition64(file, &position);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The first test keeps the subtraction from wrapping. In a 1000-byte file at position 900, a
    // size of 100 is accepted and 101 refused.
    if (position > fileSize || fileSize - position < size) return LoggedError(TQ_HERE, E_INVALIDARG);
    hr = DuplicateOwn(file, &file_);
    if (FAILED(hr)) return hr;
    start_ = position;
    size_ = size;
    return S_OK;
}

HRESULT CPartialFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    start_ = 0;
    size_ = 0;
    return S_OK;
}

HRESULT CPartialFile::GetSize64(ULONGLONG* size) {
    TQ_CHECK_PTR(size);
    TQ_CHECK_OPEN();
    *size = size_;
    return S_OK;
}

HRESULT CPartialFile::GetPosition64(ULONGLONG* position) {
    TQ_CHECK_PTR(position);
    TQ_CHECK_OPEN();
    ULONGLONG absolute = 0;
    HRESULT hr = GetFilePosition64(file_, &absolute);
    if (FAILED(hr)) return hr;
    // Another handle sharing the pointer may have moved it out of the window, so both edges are
    // checked; standing exactly at the end is valid and gives size_.
    if (absolute < start_) return LoggedError(TQ_HERE, kHrNegativeSeek);
    if (absolute - start_ > size_) return LoggedError(TQ_HERE, kHrHandleEof);
    *position = absolute - start_;
    return S_OK;
}

// Turns the request into an absolute target, checks it against the window, then seeks from the
// file's beginning. With start_ 4096 and size_ 100, -10 from FILE_END gives 4186; the end itself,
// 4196, is allowed and 4197 is not.
HRESULT CPartialFile::Seek(const LONGLONG* distance, DWORD origin) {
    TQ_CHECK_PTR(distance);
    TQ_CHECK_OPEN();
    LONGLONG base;
    switch (origin) {
    case FILE_BEGIN:
        base = static_cast<LONGLONG>(start_);
        break;
    case FILE_CURRENT: {
        ULONGLONG absolute = 0;
        HRESULT hr = GetFilePosition64(file_, &absolute);
        if (FAILED(hr)) return hr;
        base = static_cast<LONGLONG>(absolute);
        break;
    }
    case FILE_END:
        base = static_cast<LONGLONG>(start_ + size_);
        break;
    default:
        return LoggedError(TQ_HERE, E_INVALIDARG);
    }
    // Window offsets stay far below 2^62, so the sum cannot overflow for any sane distance;
    // refuse the ones that would.
    if ((*distance > 0 && base > INT64_MAX - *distance) || (*distance < 0 && base < INT64_MIN - *distance))
        return LoggedError(TQ_HERE, kHrHandleEof);
    LONGLONG target = base + *distance;
    if (target < static_cast<LONGLONG>(start_)) return LoggedError(TQ_HERE, kHrNegativeSeek);
    if (target > static_cast<LONGLONG>(start_ + size_)) return LoggedError(TQ_HERE, kHrHandleEof);
    HRESULT hr = SeekFileHandle(file_, &target, FILE_BEGIN);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CPartialFile::Read(void* buffer, DWORD size) {
    TQ_CHECK_PTR(buffer);
    TQ_CHECK_OPEN();
    ULONGLONG position = 0;
    HRESULT hr = GetPosition64(&position);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The sum is 64-bit, so it cannot wrap. At 96 in a 100-byte window, 4 bytes pass and 5 fail
    // with the position unmoved.
    if (position + size > size_) return LoggedError(TQ_HERE, kHrHandleEof);
    DWORD done = 0;
    if (!ReadFile(file_, buffer, size, &done, nullptr)) return LoggedError(TQ_HERE, HResultFromLastError());
    if (done != size) return LoggedError(TQ_HERE, E_FAIL);
    return S_OK;
}

