/*
 * Writes a slot file from front to back and goes back to patch the values that are known only
 * later: a thumbnail's length, the offset X of the body record and the offset of the body. The
 * readers follow the same chain, from X in the header to the body record and from there to the
 * body. The steps share the file position, so most of them rely on the previous one having left it
 * at the right byte. The digest is written last because it covers the patched bytes, and
 * LocalSave_Create puts the result in place only when every step has succeeded.
 */
#include "Common/SaveControl/LocalSave/LocalSave.h"

#include <algorithm>
#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/LocalSaveFormat.h"
#include "Common/SaveControl/ReplaceFileWriter.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/MD5.h"
#include "Lib/app/TraceLog.h"

using namespace localsave;

namespace {

// Becomes 0x80071779, the code SaveFailureReason turns into its read-only line; the two must stay
// equal.
constexpr HRESULT kHrReadOnly = HRESULT_FROM_WIN32(6009);  // ERROR_FILE_READ_ONLY
constexpr DWORD kDigestBlock = 1024;

// The position is passed in from the caller, so the log names the failing line there and not this
// helper.
HRESULT Failed(const CSrcPos* where, HRESULT hr) { return TraceHr(hr, where, kLogError, "error : hr=0x%08x [%s]", static_cast<unsigned>(hr), GetHResultName(hr)); }
HRESULT BadData(const CSrcPos* where) { return TraceHr(kHrBadData, where, kLogError, "error"); }

// Lowest byte first whatever the machine's own order: 0x00010100 in 4 bytes is stored as 00 01 01
// 00.
void PutLe(BYTE* p, ULONGLONG v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// Starts at the last byte, the highest one, and shifts it up as the lower ones follow; this undoes
// PutLe.
ULONGLONG GetLe(const BYTE* p, int bytes) {
    ULONGLONG v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// With a null crc the value is written without being counted into any checksum, as for thumbnail
// lengths.
HRESULT WriteLe32(CRWFile* file, DWORD value, WORD* crc) {
    BYTE b[4];
    PutLe(b, value, 4);
    return crc ? file->WriteCRC(b, 4, crc) : file->Write(b, 4);
}

// High byte first, unlike the other numbers in the file. The readers run their CRC on over these
// two bytes before asking Crc16Damaged, so the order is part of the check.
HRESULT WriteCrcValue(CRWFile* file, WORD crc) {
    const BYTE b[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return file->Write(b, 2);
}

HRESULT SeekAbsolute(CRWFile* file, ULONGLONG position) {
    const LONGLONG d = static_cast<LONGLONG>(position);
    return file->Seek(&d, FILE_BEGIN);
}

// The eight stored fields of the summary record in file order, behind the tag.
void PackHeader(const SLocalSaveHeader& h, BYTE (&out)[kHeaderSize]) {
    BYTE* p = out;
    std::memcpy(p, kTagHeader, 4);
    p += 4;
    PutLe(p, h.reserved, 8);
    PutLe(p + 8, h.saveTime.dwLowDateTime, 4);
    PutLe(p + 12, h.saveTime.dwHighDateTime, 4);
    PutLe(p + 16, h.playTime, 8);
    p[24] = h.difficulty;
    PutLe(p + 25, h.clearCount, 4);
    // The numeric fields take 8 + 4 + 4 + 8 + 1 + 4 = 29 bytes behind the tag, so the title starts
    // at 33, the memo at 69 and the colour at 133, which ends the record at 137.
    p += 29;
    // Copies 36 of the array's 37 bytes; the terminator is not stored, and UnpackHeader supplies
    // it again.
    std::memcpy(p, h.title, kTitleBytes);
    p += kTitleBytes;
    std::memcpy(p, h.memo, kMemoBytes);
    p += kMemoBytes;
    PutLe(p, h.listColor, 4);
}

// The caller has compared the tag already. fileVersion and headerFormat are not part of the
// record, so they stay as they were.
void UnpackHeader(const BYTE (&in)[kHeaderSize], SLocalSaveHeader* h) {
    const BYTE* p = in + 4;
    h->reserved = GetLe(p, 8);
    h->saveTime.dwLowDateTime = static_cast<DWORD>(GetLe(p + 8, 4));
    h->saveTime.dwHighDateTime = static_cast<DWORD>(GetLe(p + 12, 4));
    h->playTime = GetLe(p + 16, 8);
    // Only 0, 1 and 2 exist: a larger stored value reads as the hardest.
    h->difficulty = std::min(p[24], kMaxDifficulty);
    h->clearCount = static_cast<DWORD>(GetLe(p + 25, 4));
    p += 29;
    // Clearing the whole arrays leaves a zero behind the last stored byte, so a title that fills
    // all 36 bytes still ends.
    std::memset(h->title, 0, sizeof h->title);
    std::memset(h->memo, 0, sizeof h->memo);
    std::memcpy(h->title, p, kTitleBytes);
    p += kTitleBytes;
    std::memcpy(h->memo, p, kMemoBytes);
    p += kMemoBytes;
    h->listColor = static_cast<DWORD>(GetLe(p, 4));
}

// Task message 13 to the message target; the target writes the body at the file's position.
HRESULT WriteBody(CRWFile* file) {
    if (!g_TaskController || !g_TaskController->GetMessageTarget()) return TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
    // The position before and after the message is the only sign that a body was written, so the
    // target has to write before PostToTarget returns.
    ULONGLONG before = 0, after = 0;
    HRESULT hr = file->GetPosition64(&before);
    if (FAILED(hr)) return Failed(TQ_HERE, hr);
    // Converted to IRWFile* first because the number carries no type: the receiver can only turn
    // it back into the very pointer type it was made from.
    hr = g_TaskController->PostToTarget(reinterpret_cast<LONG_PTR>(static_cast<IRWFile*>(file)));
    if (FAILED(hr)) return Failed(TQ_HERE, hr);
    if (FAILED(hr = file->GetPosition64(&after))) return Failed(TQ_HERE, hr);
    // A target that ignored the message wrote nothing: a file without body is no saved game.
    if (after == before) return TraceHr(kHrMissing, TQ_HERE, kLogError, "error : no body written");
    return S_OK;
}

// The record is the body's offset in 4 bytes and a 2-byte CRC. Reading all 6 through one running
// CRC checks both together; the offset is handed out only after that, and a null bodyOffset asks
// for the check alone.
HRESULT CheckBodyRecord(CRWFile* file, DWORD bodyRecord, DWORD* bodyOffset) {
    HRESULT hr = SeekAbsolute(file, bodyRecord);
    if (FAILED(hr)) return Failed(TQ_HERE, hr);
    BYTE record[kBodyRecordSize];
    WORD crc = 0;
    if (FAILED(hr = file->ReadCRC(record, sizeof record, &crc))) return Failed(TQ_HERE, hr);
    if (Crc16Damaged(crc)) return BadData(TQ_HERE);
    if (bodyOffset) *bodyOffset = static_cast<DWORD>(GetLe(record, 4));
    return S_OK;
}

}  // namespace

HRESULT LocalSave_CheckVersion(DWORD version) {
    // New files get kFileVersion only; files with the old number are read by the same code.
    return (version == kFileVersion || version == kFileVersionOld) ? S_OK : kHrBadData;
}

HRESULT LocalSave_WriteThumbnail(CRWFile* file, CSurface* surface, UINT width, UINT height) {
    if (!file || !surface) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    ULONGLONG q = 0, r = 0;
    HRESULT hr = file->GetPosition64(&q);
    // The PNG's length is not known yet, so 4 zero bytes hold its place.
    if (SUCCEEDED(hr)) hr = WriteLe32(file, 0, nullptr);
    const RECT rect{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // The picture goes through the raw handle, so its length can be learned only from the file
    // position afterwards.
    if (SUCCEEDED(hr)) hr = SaveSurfaceAsPng(file->Handle(), surface, &rect);
    if (SUCCEEDED(hr)) hr = file->GetPosition64(&r);
    if (SUCCEEDED(hr)) hr = SeekAbsolute(file, q);
    // The 4 is the length field itself: with q = 167 and r = 1171 the picture has 1000 bytes.
    if (SUCCEEDED(hr)) hr = WriteLe32(file, static_cast<DWORD>(r - q - 4), nullptr);
    // Back behind the picture, or the next record would overwrite it.
    if (SUCCEEDED(hr)) hr = SeekAbsolute(file, r);
    return FAILED(hr) ? Failed(TQ_HERE, hr) : S_OK;
}

HRESULT LocalSave_WriteHeader(CRWFile* file, const SLocalSaveHeader* header, bool thumbnails, CSurface* small,
                              CSurface* large) {
    if (!file || !header) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = file->Write(kMagic, sizeof kMagic);
    if (SUCCEEDED(hr)) hr = file->Write(kProduct, sizeof kProduct);
    WORD crcA = 0;
    if (SUCCEEDED(hr)) hr = file->WriteCRC(kTagLocl, 4, &crcA);
    if (SUCCEEDED(hr)) hr = WriteLe32(file, kFileVersion, &crcA);
    if (SUCCEEDED(hr)) hr = WriteLe32(file, kHeaderFormat, &crcA);
    // The CRC over tag, version and format alone. The final CRC has to be computed again from
    // here, because the running one goes on to include the placeholder.
    const WORD crcBeforeX = crcA;
    ULONGLONG p = 0;
    // Offset 22 when the file was started at 0: 10 bytes of identity and 12 of "LOCL" come before
    // it.
    if (SUCCEEDED(hr)) hr = file->GetPosition64(&p);
    // A placeholder for X and its CRC, filled in once the thumbnails are written.
    if (SUCCEEDED(hr)) hr = WriteLe32(file, 0, &crcA);
    if (SUCCEEDED(hr)) hr = WriteCrcValue(file, crcA);
    BYTE packed[kHeaderSize];
    PackHeader(*header, packed);
    WORD crcB = 0;
    if (SUCCEEDED(hr)) hr = file->WriteCRC(packed, sizeof packed, &crcB);
    if (SUCCEEDED(hr)) hr = WriteCrcValue(file, crcB);
    if (FAILED(hr)) return Failed(TQ_HERE, hr);

    if (thumbnails) {
        if (FAILED(hr = LocalSave_WriteThumbnail(file, small, kSmallWidth, kSmallHeight))) return hr;
        if (FAILED(hr = LocalSave_WriteThumbnail(file, large, kLargeWidth, kLargeHeight))) return hr;
    } else {
        // Two records of length zero stand in for the pictures, so the header still has both and X
        // becomes 167 + 8 = 175.
        if (SUCCEEDED(hr)) hr = WriteLe32(file, 0, nullptr);
        if (SUCCEEDED(hr)) hr = WriteLe32(file, 0, nullptr);
        if (FAILED(hr)) return Failed(TQ_HERE, hr);
    }

    ULONGLONG x = 0;
    if (FAILED(hr = file->GetPosition64(&x))) return Failed(TQ_HERE, hr);
    // X is stored in 32 bits, so a larger position would be cut off without notice.
    if ((p >> 32) != 0 || (x >> 32) != 0) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    crcA = crcBeforeX;
    // Overwrites just the 6 placeholder bytes, X and its CRC; the summary record right behind them
    // stays untouched.
    hr = SeekAbsolute(file, p);
    if (SUCCEEDED(hr)) hr = WriteLe32(file, static_cast<DWORD>(x), &crcA);
    if (SUCCEEDED(hr)) hr = WriteCrcValue(file, crcA);
    if (SUCCEEDED(hr)) hr = SeekAbsolute(file, x);
    return FAILED(hr) ? Failed(TQ_HERE, hr) : S_OK;
}

// Needs an empty file at position 0 that can also be read, since the digest is taken from what was
// written. After a failure the file is incomplete, and dropping it is left to the caller.
HRESULT LocalSave_WriteFile(CRWFile* file, const SLocalSaveHeader* header, CSurface* small, CSurface* large) {
    HRESULT hr = LocalSave_WriteHeader(file, header, true, small, large);
    if (FAILED(hr)) return hr;

    ULONGLONG x = 0, y = 0;
    if (FAILED(hr = file->GetPosition64(&x))) return Failed(TQ_HERE, hr);
    // Zeros hold the place of the body record at X; the body starts 6 bytes later at y, so X = 175
    // would give y = 181.
    const BYTE placeholder[kBodyRecordSize] = {};
    if (FAILED(hr = file->Write(placeholder, sizeof placeholder))) return Failed(TQ_HERE, hr);
    if (FAILED(hr = file->GetPosition64(&y))) return Failed(TQ_HERE, hr);
    // Keeps the body's offset below 2 GB, before any of the body is written.
    if (y >= 0x80000000ull) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");

    if (FAILED(hr = WriteBody(file))) return hr;

    // The body record is filled in only now, so a body that failed never gets a valid one.
    WORD crcC = 0;
    hr = SeekAbsolute(file, x);
    if (SUCCEEDED(hr)) hr = WriteLe32(file, static_cast<DWORD>(y), &crcC);
    if (SUCCEEDED(hr)) hr = WriteCrcValue(file, crcC);
    const LONGLONG zero = 0;
    // The end is taken from the file itself, since the last write was at the body record and not
    // behind the body.
    if (SUCCEEDED(hr)) hr = file->Seek(&zero, FILE_END);
    ULONGLONG end = 0;
    if (SUCCEEDED(hr)) hr = file->GetPosition64(&end);
    if (SUCCEEDED(hr)) hr = SeekAbsolute(file, 0);
    if (FAILED(hr)) return Failed(TQ_HERE, hr);

    CMD5 md5;
    md5.Init();
    BYTE block[kDigestBlock];
    for (ULONGLONG done = 0; done < end;) {
        // The last block may be shorter: 2500 bytes are read as 1024, 1024 and 452.
        const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(end - done, kDigestBlock));
        if (FAILED(hr = file->Read(block, n))) return Failed(TQ_HERE, hr);
        md5.Update(block, n);
        done += n;
    }
    BYTE digest[kDigestSize];
    if (!md5.Final(digest)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The loop has read exactly to the old end, so the digest is appended there and does not cover
    // itself.
    if (FAILED(hr = file->Write(digest, sizeof digest))) return Failed(TQ_HERE, hr);
    return S_OK;
}

HRESULT LocalSave_Create(const char* path, const SLocalSaveHeader* header, CSurface* small, CSurface* large) {
    if (!path || !header) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // WriteBody would fail without a controller anyway; asking here avoids creating a temporary
    // file first.
    if (!g_TaskController) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // The replacing rename would go past a read-only target.
    const DWORD attributes = GetFileAttributesA(path);
    // A missing file yields INVALID_FILE_ATTRIBUTES, which has every bit set, the read-only one
    // included, so it must be ruled out first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return TraceHr(kHrReadOnly, TQ_HERE, kLogError, "error : read only \"%s\"", path);
    // Any return before Commit runs the writer's destructor, which deletes the temporary file and
    // leaves the target alone.
    CReplaceFileWriter writer;
    HRESULT hr = writer.Open(path, true);
    if (FAILED(hr)) return hr;
    {
        // The inner block ends this object before Commit flushes and closes the handle it works
        // on.
        CRWFile file(writer.Handle());
        if (!file.IsOpen()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        if (FAILED(hr = LocalSave_WriteFile(&file, header, small, large))) return hr;
    }
    return writer.Commit();
}

// A picture that cannot be used still moves the position to its end, and its error is returned
// afterwards. A zero-length record passes with a null surface but is bad data with a real one.
HRESULT LocalSave_ReadThumbnail(CRWFile* file, CSSurface* surface, UINT width, UINT height) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    BYTE count[4];
    HRESULT hr = file->Read(count, sizeof count);
    if (FAILED(hr)) return Failed(TQ_HERE, hr);
    ULONGLONG start = 0, size = 0;
    if (FAILED(hr = file->GetPosition64(&start)) || FAILED(hr = file->GetSize64(&size))) return Failed(TQ_HERE, hr);
    const ULONGLONG bytes = GetLe(count, 4);
    // Compares against what is left instead of adding, so no sum can overflow: with start = 171
    // and size = 1000, a length of 900 exceeds the remaining 829.
    if (start > size || bytes > size - start)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : thumbnail of %llu bytes",
                       static_cast<unsigned long long>(bytes));
    if (surface) {
        // The picture's size from its IHDR before anything is made or decoded.
        const UINT wantW = surface->GetWidth() ? surface->GetWidth() : width;
        // Tests the width here too, so that both wanted measures come from the same source.
        const UINT wantH = surface->GetWidth() ? surface->GetHeight() : height;
        static constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        BYTE head[24] = {};
        // 24 bytes reach exactly to the end of the height: signature 8, chunk length 4, "IHDR" 4,
        // width 4, height 4.
        if (bytes < sizeof head) hr = kHrBadData;
        if (SUCCEEDED(hr)) hr = file->Read(head, sizeof head);
        // PNG stores each measure as a 32-bit big-endian number. The upper half must be 0 and the
        // lower half must match: a width of 400 is 00 00 01 90.
        if (SUCCEEDED(hr) && (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0 ||
                              ReadBigEndian16(head + 16) != 0 || ReadBigEndian16(head + 18) != wantW ||
                              ReadBigEndian16(head + 20) != 0 || ReadBigEndian16(head + 22) != wantH))
            hr = kHrBadData;
        // The decoder needs the signature again, so the position returns to the picture's first
        // byte.
        if (SUCCEEDED(hr)) hr = SeekAbsolute(file, start);
        if (SUCCEEDED(hr))
            hr = LoadPngToSurfaceChecked(surface, nullptr, file->Handle(), kSurfaceFormatBackBuffer, surface->GetWidth() == 0,
                                         nullptr, nullptr);
        if (FAILED(hr)) Failed(TQ_HERE, hr);
    }
    // Goes by the stored length and not by where the decoder stopped, so the next record is found
    // even after a failed picture.
    const HRESULT seek = SeekAbsolute(file, start + bytes);
    if (FAILED(seek)) return Failed(TQ_HERE, seek);
    return hr;
}

// Expects the file at position 0. On failure the outputs may be partly filled: bodyRecord is set
// before the summary record is checked, and the header before the thumbnails.
HRESULT LocalSave_ReadHeader(CRWFile* file, SLocalSaveHeader* header, bool thumbnails, CSSurface* small,
                             CSSurface* large, DWORD* bodyRecord) {
    if (!file || !header) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    BYTE identity[10];
    HRESULT hr = file->Read(identity, sizeof identity);
    if (FAILED(hr)) return Failed(TQ_HERE, hr);
    if (std::memcmp(identity, kMagic, 4) != 0 || std::memcmp(identity + 4, kProduct, 6) != 0) return BadData(TQ_HERE);

    BYTE locl[kLoclSize + 2];
    WORD crc = 0;
    // Reads the stored CRC along with the data, so one call covers the whole "LOCL" part.
    if (FAILED(hr = file->ReadCRC(locl, sizeof locl, &crc))) return Failed(TQ_HERE, hr);
    if (std::memcmp(locl, kTagLocl, 4) != 0 || Crc16Damaged(crc)) return BadData(TQ_HERE);
    const DWORD version = static_cast<DWORD>(GetLe(locl + 4, 4));
    const DWORD format = static_cast<DWORD>(GetLe(locl + 8, 4));
    if (FAILED(LocalSave_CheckVersion(version)) || format != kHeaderFormat)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : version=0x%08x, format=0x%08x", version, format);
    if (bodyRecord) *bodyRecord = static_cast<DWORD>(GetLe(locl + 12, 4));

    BYTE packed[kHeaderSize];
    BYTE stored[2];
    crc = 0;
    // The second read continues the same CRC over its two stored bytes; they are kept apart
    // because UnpackHeader takes an array of exactly the record's size.
    if (FAILED(hr = file->ReadCRC(packed, sizeof packed, &crc)) || FAILED(hr = file->ReadCRC(stored, 2, &crc)))
        return Failed(TQ_HERE, hr);
    if (std::memcmp(packed, kTagHeader, 4) != 0 || Crc16Damaged(crc)) return BadData(TQ_HERE);
    UnpackHeader(packed, header);

    if (thumbnails) {
        if (FAILED(hr = LocalSave_ReadThumbnail(file, small, kSmallWidth, kSmallHeight))) return hr;
        if (FAILED(hr = LocalSave_ReadThumbnail(file, large, kLargeWidth, kLargeHeight))) return hr;
    }
    header->fileVersion = version;
    header->headerFormat = format;
    return S_OK;
}

HRESULT LocalSave_OpenBody(const char* path, CRWFile* file) {
    if (!path || !file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = file->Open(path, true, false, false);
    if (FAILED(hr)) return hr;
    // LocalSave_ReadHeader refuses a null record, so the unwanted summary needs somewhere to go.
    SLocalSaveHeader scratch;
    DWORD bodyRecord = 0, body = 0;
    // The thumbnails need not be walked over, since X leads straight to the body record. Any
    // failure closes the file, so the caller gets it open only when it stands at the body.
    if (FAILED(hr = LocalSave_ReadHeader(file, &scratch, false, nullptr, nullptr, &bodyRecord)) ||
        FAILED(hr = CheckBodyRecord(file, bodyRecord, &body)) || FAILED(hr = SeekAbsolute(file, body))) {
        file->Close();
        return hr;
    }
    return S_OK;
}

HRESULT LocalSave_ReadSummary(CRWFile* file, SLocalSaveHeader* header, CSSurface* small, CSSurface* large) {
    if (!file || !header) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    DWORD bodyRecord = 0;
    HRESULT hr = LocalSave_ReadHeader(file, header, true, small, large, &bodyRecord);
    // Confirms the body record only; neither the body nor the digest is read, so damage there goes
    // unnoticed here.
    if (SUCCEEDED(hr)) hr = CheckBodyRecord(file, bodyRecord, nullptr);
    return hr;
}

HRESULT LocalSave_ReadSummaryFile(const char* path, SLocalSaveHeader* header, CSSurface* small, CSSurface* large) {
    if (!path || !header) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CRWFile file;
    HRESULT hr = file.Open(path, true, false, false);
    if (FAILED(hr)) return hr;
    return LocalSave_ReadSummary(&file, header, small, large);
}

HRESULT LocalSave_VerifyDigest(const char* path) {
    if (!path) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CRWFile file;
    HRESULT hr = file.Open(path, true, false, false);
    if (FAILED(hr)) return hr;
    ULONGLONG size = 0;
    if (FAILED(hr = file.GetSize64(&size))) return Failed(TQ_HERE, hr);
    // Without this, size - kDigestSize below would wrap around to a huge count.
    if (size < kDigestSize) return BadData(TQ_HERE);
    CMD5 md5;
    md5.Init();
    BYTE block[kDigestBlock];
    for (ULONGLONG done = 0; done < size - kDigestSize;) {
        const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(size - kDigestSize - done, kDigestBlock));
        if (FAILED(hr = file.Read(block, n))) return Failed(TQ_HERE, hr);
        md5.Update(block, n);
        done += n;
    }
    BYTE digest[kDigestSize], stored[kDigestSize];
    if (!md5.Final(digest)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The loop stopped 16 bytes before the end, which is where the stored digest begins.
    if (FAILED(hr = file.Read(stored, sizeof stored))) return Failed(TQ_HERE, hr);
    if (std::memcmp(digest, stored, kDigestSize) != 0) return BadData(TQ_HERE);
    if (FAILED(hr = SeekAbsolute(&file, 0))) return Failed(TQ_HERE, hr);
    SLocalSaveHeader scratch;
    // A matching digest shows only that the bytes are unchanged; the header check adds that they
    // are a slot file of a known version.
    return LocalSave_ReadHeader(&file, &scratch, false, nullptr, nullptr, nullptr);
}
