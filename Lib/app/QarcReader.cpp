/*
 * Locates one content in a QARC archive and hands back an open file handle standing at its first
 * data byte. The path runs from header and layout block through the name or number index to a
 * content record, then through the CADR entry to the DATA record. In a split archive the index
 * file is closed after the lookup and the last two steps take place in a volume file. Helpers
 * return kQarcOk, which is zero, or an error code that callers pass straight up. Stored fields are
 * checked against limits before they size a read or enter an offset.
 */
#include "Lib/app/QarcReader.h"

#include <cstdio>
#include <cstring>

#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/QarcFormat.h"
#include "Lib/app/TraceLog.h"

namespace {

// Logs at the position given by the caller and returns the code, so that a failed check stays a
// single return statement.
UINT Fail(const CSrcPos* pos, UINT code) {
    Trace(pos, kLogError, "error");
    return code;
}

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
// Each byte is widened before its shift; a top byte of 0x80 or more would otherwise be shifted
// into the sign bit of an int.
DWORD U32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
ULONGLONG U64(const BYTE* p) { return ULONGLONG(U32(p)) | ULONGLONG(U32(p + 4)) << 32; }

// XOR undoes itself, so the same loop would also scramble. Only the n stored bytes are touched;
// the terminator comes from the zeroed buffer around them. Callers run it after the CRC check,
// since the CRC covers the bytes as stored.
void Unscramble(char* text, DWORD n) {
    for (DWORD i = 0; i < n; ++i) text[i] = static_cast<char>(static_cast<BYTE>(text[i]) ^ kQarcNameScramble);
}

// A volume name is a single file name: no separators, no drive.
bool IsPlainFileName(const char* text) {
    for (const BYTE* p = reinterpret_cast<const BYTE*>(text); *p; ++p) {
        // Skips the trail byte, which may equal a backslash without being one.
        if (IsDBCSLeadByte(*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':') return false;
    }
    return true;
}

// Holds the handle of one archive or volume file and turns its failures into kQarc codes. Reads
// are sequential, and a CRC group is formed by passing the same running crc, started at zero,
// through its reads and then to CheckCrc.
class CQarcFile {
public:
    UINT Open(const char* path) {
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Fetched before Trace, which may itself make calls that change the last error.
            DWORD err = GetLastError();
            Trace(TQ_HERE, kLogError, "error : hr=0x%08x, file=\"%s\"", static_cast<DWORD>(HRESULT_FROM_WIN32(err)),
                  path);
            switch (err) {
            case ERROR_ACCESS_DENIED: return kQarcAccessDenied;
            case ERROR_SHARING_VIOLATION: return kQarcSharingViolation;
            case ERROR_FILE_NOT_FOUND: return kQarcFileNotFound;
            case ERROR_PATH_NOT_FOUND: return kQarcPathNotFound;
            default: return kQarcOpenFailed;
            }
        }
        *handle_.Out() = h;
        return kQarcOk;
    }

    // A null crc reads bytes outside any CRC group, as ExpectMagic does for the block tags.
    UINT Read(void* buffer, DWORD size, WORD* crc) {
        return ReadFileCrc(handle_.Get(), buffer, size, crc) ? kQarcOk : Fail(TQ_HERE, kQarcReadFailed);
    }

    // Reads the stored CRC of a group into the running CRC and checks the result.
    UINT CheckCrc(WORD* crc) {
        BYTE stored[2];
        if (UINT r = Read(stored, 2, crc)) return r;
        return !Crc16Damaged(*crc) ? kQarcOk : Fail(TQ_HERE, kQarcCrcError);
    }

    UINT SeekTo(ULONGLONG position) {
        // Positions come from the file as unsigned values; one above INT64_MAX would turn negative
        // in the signed seek distance.
        if (position > static_cast<ULONGLONG>(INT64_MAX)) return Fail(TQ_HERE, kQarcBadField);
        LONGLONG d = static_cast<LONGLONG>(position);
        HRESULT hr = SeekFileHandle(handle_.Get(), &d, FILE_BEGIN);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return kQarcSeekFailed;
        }
        return kQarcOk;
    }

    UINT ExpectMagic(const char (&magic)[4]) {
        char got[4];
        if (UINT r = Read(got, 4, nullptr)) return r;
        // The tags are four characters without a terminator, so they are compared by length and
        // not as strings.
        return std::memcmp(got, magic, 4) == 0 ? kQarcOk : Fail(TQ_HERE, kQarcBadField);
    }

    UINT Size(ULONGLONG* size) {
        return SUCCEEDED(GetFileSize64(handle_.Get(), size)) ? kQarcOk : Fail(TQ_HERE, kQarcReadFailed);
    }

    // Gives the open handle up to the caller, who must close it from then on; its file position is
    // kept.
    HANDLE Release() { return handle_.Release(); }
    void Close() { handle_.Reset(); }

private:
    CScopedHandle handle_;
};

// Header and archive info.
UINT ReadHeaderInfo(CQarcFile& f, DWORD* format, SQarcArchiveInfo* info) {
    WORD crc = 0;
    BYTE header[8];
    if (UINT r = f.Read(header, 8, &crc)) return r;
    // Tested before the CRC so that a file of another kind is reported as not an archive and not
    // as a damaged one.
    if (std::memcmp(header, kQarcMagic, 4) != 0) return Fail(TQ_HERE, kQarcNotArchive);
    if (UINT r = f.CheckCrc(&crc)) return r;
    *format = U32(header + 4);
    // Tested after the CRC, so a damaged format field is reported as damage and not as an
    // unsupported format.
    if (*format != kQarcFormat) return Fail(TQ_HERE, kQarcBadFormat);

    crc = 0;
    BYTE rec[10];
    if (UINT r = f.Read(rec, 10, &crc)) return r;
    if (U16(rec) != kQarcRecordVersion) return Fail(TQ_HERE, kQarcBadField);
    info->flags = U32(rec + 2);
    info->count = U32(rec + 6);
    // An archive without contents is refused here, so the searches and CADR lookups can rely on a
    // count of at least one.
    if (info->count == 0) return Fail(TQ_HERE, kQarcBadField);
    return f.CheckCrc(&crc);
}

// Header, archive info and layout block; *layoutEnd is where the name index begins.
UINT ReadHead(CQarcFile& f, DWORD* format, SQarcArchiveInfo* info, ULONGLONG* layoutEnd) {
    if (UINT r = ReadHeaderInfo(f, format, info)) return r;
    WORD crc = 0;
    switch (info->flags & kQarcLayoutMask) {
    case kQarcLayoutSingle: {
        crc = 0;
        BYTE block[12];
        if (UINT r = f.Read(block, 12, &crc)) return r;
        if (std::memcmp(block, kQarcLayoutMagic, 4) != 0) return Fail(TQ_HERE, kQarcBadField);
        // The field is signed in the file. Negative values are refused because OpenContent later
        // casts the offset to unsigned.
        info->cadrOffset = static_cast<LONGLONG>(U64(block + 4));
        if (info->cadrOffset < 0) return Fail(TQ_HERE, kQarcBadField);
        if (UINT r = f.CheckCrc(&crc)) return r;
        *layoutEnd = kQarcHeaderSize + kQarcInfoSize + kQarcLayout0Size;
        return kQarcOk;
    }
    case kQarcLayoutSplit: {
        crc = 0;
        BYTE block[10];
        if (UINT r = f.Read(block, 10, &crc)) return r;
        if (std::memcmp(block, kQarcLayoutMagic, 4) != 0) return Fail(TQ_HERE, kQarcBadField);
        DWORD b = U16(block + 4), e = U16(block + 6);
        info->digits = U16(block + 8);
        // The two lengths size the reads into volumeBase and volumeExt, so they are limited before
        // anything is read with them; digits later becomes a print width.
        if (b > kQarcMaxName || e > kQarcMaxName || info->digits > kQarcMaxDigits) return Fail(TQ_HERE, kQarcBadField);
        if (UINT r = f.CheckCrc(&crc)) return r;
        crc = 0;
        // The stored names carry no terminator; the zeros left behind them end the strings.
        std::memset(info->volumeBase, 0, sizeof info->volumeBase);
        std::memset(info->volumeExt, 0, sizeof info->volumeExt);
        // One CRC covers both names, so it runs on from the first read to the second and is
        // checked once, before either is unscrambled.
        if (UINT r = f.Read(info->volumeBase, b, &crc)) return r;
        if (UINT r = f.Read(info->volumeExt, e, &crc)) return r;
        if (UINT r = f.CheckCrc(&crc)) return r;
        Unscramble(info->volumeBase, b);
        Unscramble(info->volumeExt, e);
        *layoutEnd = kQarcHeaderSize + kQarcInfoSize + 10 + 2 + b + e + 2;
        // With a 4-byte base and a 3-byte extension the name index begins at 10 + 12 + 12 + 7 + 2
        // = 43.
        return kQarcOk;
    }
    case kQarcLayoutVolume:
        // A volume has no layout block and no indexes: its CADR block follows the archive info at
        // offset 22.
        info->dataOffset = kQarcVolumeCadrOffset;
        *layoutEnd = kQarcVolumeCadrOffset;
        return kQarcOk;
    default:
        return Fail(TQ_HERE, kQarcBadField);
    }
}

// What OpenHead learns about a file. After a failure the members hold whatever was read up to that
// point; format stays 0 until the header's CRC has passed.
struct SHead {
    DWORD format = 0;
    SQarcArchiveInfo info;
    ULONGLONG layoutEnd = 0;
};

UINT OpenHead(CQarcFile& f, const char* path, SHead* head) {
    if (UINT r = f.Open(path)) return r;
    return ReadHead(f, &head->format, &head->info, &head->layoutEnd);
}

// One content as found through an index. The name buffer has room for the longest stored name, 260
// bytes, and its terminator.
struct SEntry {
    WORD volume = 0;
    WORD cadrIndex = 0;
    char name[MAX_PATH + 1] = {};
};

// Index entry i of the table at p, and its content record.
UINT ReadEntry(CQarcFile& f, ULONGLONG p, ULONGLONG i, SEntry* entry) {
    // Here p is the first entry, just after the index tag. The seek is needed on every call
    // because the previous one left the file at a content record.
    if (UINT r = f.SeekTo(p + kQarcIndexEntrySize * i)) return r;
    WORD crc = 0;
    BYTE idx[6];
    if (UINT r = f.Read(idx, 6, &crc)) return r;
    if (U16(idx) != kQarcRecordVersion) return Fail(TQ_HERE, kQarcBadField);
    if (UINT r = f.CheckCrc(&crc)) return r;
    // The offset of a content record is absolute in the index file and 32 bits wide.
    if (UINT r = f.SeekTo(U32(idx + 2))) return r;
    crc = 0;
    BYTE rec[8];
    if (UINT r = f.Read(rec, 8, &crc)) return r;
    if (U16(rec) != kQarcRecordVersion) return Fail(TQ_HERE, kQarcBadField);
    DWORD n = U16(rec + 6);
    // Must come before the name is read: n is the number of bytes written into entry->name.
    if (n > kQarcMaxName) return Fail(TQ_HERE, kQarcBadField);
    if (UINT r = f.CheckCrc(&crc)) return r;
    entry->volume = U16(rec + 2);
    entry->cadrIndex = U16(rec + 4);
    // A binary search reuses the same entry for each probe, so without clearing, a shorter name
    // would keep the tail of a longer one before it.
    std::memset(entry->name, 0, sizeof entry->name);
    crc = 0;
    if (UINT r = f.Read(entry->name, n, &crc)) return r;
    if (UINT r = f.CheckCrc(&crc)) return r;
    Unscramble(entry->name, n);
    return kQarcOk;
}

// Entry 3 lies at block + 4 + 12 * 3 = block + 40. The position is returned as stored: relative to
// the data area in a volume, absolute in a single file.
UINT ReadCadr(CQarcFile& f, ULONGLONG block, WORD cadrIndex, ULONGLONG* position) {
    if (UINT r = f.SeekTo(block)) return r;
    if (UINT r = f.ExpectMagic(kQarcCadrMagic)) return r;
    if (UINT r = f.SeekTo(block + 4 + ULONGLONG{kQarcCadrEntrySize} * cadrIndex)) return r;
    WORD crc = 0;
    BYTE rec[10];
    if (UINT r = f.Read(rec, 10, &crc)) return r;
    if (U16(rec) != kQarcRecordVersion) return Fail(TQ_HERE, kQarcBadField);
    if (UINT r = f.CheckCrc(&crc)) return r;
    *position = U64(rec + 2);
    return kQarcOk;
}

UINT ReadData(CQarcFile& f, ULONGLONG position, SQarcContentInfo* info) {
    if (UINT r = f.SeekTo(position)) return r;
    WORD crc = 0;
    BYTE rec[28];
    // The 28 bytes are the tag, the value at 4, eight words from 8 and the size at 24. With the
    // 2-byte CRC they make the 30 bytes added to position for dataOffset.
    if (UINT r = f.Read(rec, 28, &crc)) return r;
    if (std::memcmp(rec, kQarcDataMagic, 4) != 0) return Fail(TQ_HERE, kQarcBadField);
    info->value = U32(rec + 4);
    for (int i = 0; i < 8; ++i) info->words[i] = U16(rec + 8 + 2 * i);
    info->size = U32(rec + 24);
    // At most 2 GiB. Together with the limit in SeekTo this keeps the sum of dataOffset and size
    // from wrapping in 64 bits.
    if (info->size > kQarcMaxDataSize) return Fail(TQ_HERE, kQarcBadField);
    if (UINT r = f.CheckCrc(&crc)) return r;
    info->dataOffset = position + kQarcDataRecordSize;
    return kQarcOk;
}

// A content lies inside its file and ends where the next content's DATA record begins (the writer
// lays them out in CADR order); a size that reaches past either is refused. The handle is left at
// the content's first data byte. base: what CADR positions are relative to.
UINT CheckContentBounds(CQarcFile& f, ULONGLONG cadrBlock, WORD cadrIndex, DWORD cadrCount, ULONGLONG base,
                        ULONGLONG record, const SQarcContentInfo& info) {
    ULONGLONG fileSize = 0;
    if (UINT r = f.Size(&fileSize)) return r;
    const ULONGLONG end = info.dataOffset + info.size;
    if (end > fileSize) return Fail(TQ_HERE, kQarcBadField);
    // The last entry has no successor, so only the end of the file limits it.
    if (DWORD{cadrIndex} + 1 < cadrCount) {
        ULONGLONG next = 0;
        if (UINT r = ReadCadr(f, cadrBlock, static_cast<WORD>(cadrIndex + 1), &next)) return r;
        // With base 0, a record at 1000 and size 200, data runs from 1030 to 1230: a next record
        // at 1230 is accepted, one at 1200 refused. The first test keeps base + next from
        // overflowing, and a neighbour that does not lie after this record sets no limit.
        if (next <= static_cast<ULONGLONG>(INT64_MAX) - base && base + next > record && end > base + next)
            return Fail(TQ_HERE, kQarcBadField);
    }
    // Needed because reading the neighbour's CADR entry moved the file position.
    return f.SeekTo(info.dataOffset);
}

// Binary search of the name index; *found is the entry of the name.
UINT FindByName(CQarcFile& f, const SQarcArchiveInfo& ai, ULONGLONG layoutEnd, const char* name, SEntry* found) {
    if (UINT r = f.SeekTo(layoutEnd)) return r;
    if (UINT r = f.ExpectMagic(kQarcNameIndexMagic)) return r;
    ULONGLONG p = layoutEnd + 4;
    // Signed, because hi drops to -1 when the name sorts before the first entry. At 64 bits the
    // sum lo + hi cannot overflow for a 32-bit count.
    LONGLONG lo = 0, hi = static_cast<LONGLONG>(ai.count) - 1;
    while (lo <= hi) {
        LONGLONG mid = (lo + hi) / 2;
        if (UINT r = ReadEntry(f, p, static_cast<ULONGLONG>(mid), found)) return r;
        // The comparison has to order names as the index was sorted; under another rule the search
        // could drop the half that holds the name.
        int c = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, -1, found->name, -1);
        // Zero means that the call failed. Equality is CSTR_EQUAL, a different value, which ends
        // in the last branch.
        if (c == 0) return Fail(TQ_HERE, kQarcCompareFailed);
        if (c == CSTR_LESS_THAN)
            hi = mid - 1;
        else if (c == CSTR_GREATER_THAN)
            lo = mid + 1;
        else
            return kQarcOk;
    }
    // Not logged here, since a missing name can be an ordinary answer, as for QarcFindContent. On
    // this return *found holds the last entry probed, not a match.
    return kQarcNoSuchName;
}

UINT FindByIndex(CQarcFile& f, const SQarcArchiveInfo& ai, ULONGLONG layoutEnd, DWORD index, SEntry* found) {
    if (index >= ai.count) return Fail(TQ_HERE, kQarcBadNumber);
    // The number index follows the name index directly. With layoutEnd 36 and 3 contents its tag
    // is at 36 + 4 + 24 = 64 and its entries start at 68.
    ULONGLONG edix = layoutEnd + 4 + ULONGLONG{kQarcIndexEntrySize} * ai.count;
    if (UINT r = f.SeekTo(edix)) return r;
    if (UINT r = f.ExpectMagic(kQarcNumberIndexMagic)) return r;
    return ReadEntry(f, edix + 4, index, found);
}

// Refuses text that does not fit with its terminator instead of cutting it, since a shortened path
// could name another file.
bool CopyBounded(char* out, size_t size, const char* text) {
    size_t n = std::strlen(text);
    if (n >= size) return false;
    std::memcpy(out, text, n + 1);
    return true;
}

// The volume's path: the folder of the index file, then the volume's file name.
UINT MakeVolumePath(const char* archive, const SQarcArchiveInfo& ai, WORD volume, char* out, size_t size) {
    // The names come out of the archive; without separators or a colon the volume stays in the
    // folder of the index file.
    if (!IsPlainFileName(ai.volumeBase) || !IsPlainFileName(ai.volumeExt)) return Fail(TQ_HERE, kQarcBadField);
    char file[2 * MAX_PATH + 32];
    // Base "data", 3 digits, volume 7 and extension "bin" give "data007.bin". The width is a
    // minimum, so volume 1234 is still written in full.
    int n = ai.volumeExt[0] ? std::snprintf(file, sizeof file, "%s%0*u.%s", ai.volumeBase,
                                            static_cast<int>(ai.digits), volume, ai.volumeExt)
                            : std::snprintf(file, sizeof file, "%s%0*u", ai.volumeBase, static_cast<int>(ai.digits),
                                            volume);
    if (n < 0 || static_cast<size_t>(n) >= sizeof file) return Fail(TQ_HERE, kQarcBadField);
    // Stays 0 when the archive path has no separator; the volume name is then used alone, relative
    // to the current directory.
    size_t folder = 0;
    for (const BYTE* p = reinterpret_cast<const BYTE*>(archive); *p; ++p) {
        if (IsDBCSLeadByte(*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/') folder = static_cast<size_t>(p - reinterpret_cast<const BYTE*>(archive)) + 1;
    }
    // The first test leaves room for the terminator in the caller's buffer; the second limits the
    // path to MAX_PATH characters even when the buffer is larger.
    if (folder + std::strlen(file) >= size || folder + std::strlen(file) > MAX_PATH) return Fail(TQ_HERE, kQarcBadField);
    std::memcpy(out, archive, folder);
    std::strcpy(out + folder, file);
    return kQarcOk;
}

UINT OpenContent(HANDLE* out, const char* archive, const char* name, DWORD index, DWORD* count,
                 SQarcContentInfo* infoOut) {
    if (!out || !archive) return Fail(TQ_HERE, kQarcNoArgument);
    *out = INVALID_HANDLE_VALUE;
    // Filled locally and copied out at the very end, so after an error the caller's info and count
    // are unchanged and *out is INVALID_HANDLE_VALUE.
    SQarcContentInfo info;
    if (!CopyBounded(info.path, sizeof info.path, archive)) return Fail(TQ_HERE, kQarcNoArgument);
    CQarcFile f;
    SHead head;
    if (UINT r = OpenHead(f, archive, &head)) return r;
    const SQarcArchiveInfo& ai = head.info;
    const ULONGLONG layoutEnd = head.layoutEnd;
    DWORD layout = ai.flags & kQarcLayoutMask;
    // A volume opened directly has no name or number index to search.
    if (layout == kQarcLayoutVolume) return Fail(TQ_HERE, kQarcNotArchive);

    SEntry entry;
    UINT r = name ? FindByName(f, ai, layoutEnd, name, &entry) : FindByIndex(f, ai, layoutEnd, index, &entry);
    if (r) return r;
    // A lookup by name does not learn the content's number, so the field is set to all ones.
    info.index = name ? 0xFFFFFFFFu : index;
    std::memcpy(info.name, entry.name, sizeof info.name);

    ULONGLONG position = 0;
    if (layout == kQarcLayoutSingle) {
        if (UINT e = ReadCadr(f, static_cast<ULONGLONG>(ai.cadrOffset), entry.cadrIndex, &position)) return e;
        if (UINT e = ReadData(f, position, &info)) return e;
        if (UINT e = CheckContentBounds(f, static_cast<ULONGLONG>(ai.cadrOffset), entry.cadrIndex, ai.count, 0,
                                        position, info))
            return e;
        *out = f.Release();
    } else {
        CQarcFile vol;
        if (UINT e = MakeVolumePath(archive, ai, entry.volume, info.path, sizeof info.path)) return e;
        // The index file is finished with: the entry and the archive info are already in memory.
        f.Close();
        if (UINT e = vol.Open(info.path)) return e;
        DWORD vformat = 0;
        SQarcArchiveInfo vi;
        // Only header and info are read, because the CADR block of a volume has a fixed offset.
        if (UINT e = ReadHeaderInfo(vol, &vformat, &vi)) return e;
        DWORD vlayout = vi.flags & kQarcLayoutMask;
        if (vlayout < kQarcLayoutVolume) return Fail(TQ_HERE, kQarcNotArchive);
        if (vlayout > kQarcLayoutVolume) return Fail(TQ_HERE, kQarcBadField);
        // Checked against the volume's own count, as its CADR entries are numbered within that
        // volume.
        if (entry.cadrIndex >= vi.count) return Fail(TQ_HERE, kQarcBadField);
        if (UINT e = ReadCadr(vol, kQarcVolumeCadrOffset, entry.cadrIndex, &position)) return e;
        ULONGLONG area = QarcVolumeDataArea(vi.count);
        // With 2 entries the data area starts at 22 + 4 + 24 = 50, so position 100 means a record
        // at 150. The test keeps that sum within the signed 64-bit range.
        if (position > static_cast<ULONGLONG>(INT64_MAX) - area) return Fail(TQ_HERE, kQarcBadField);
        if (UINT e = ReadData(vol, area + position, &info)) return e;
        if (UINT e = CheckContentBounds(vol, kQarcVolumeCadrOffset, entry.cadrIndex, vi.count, area, area + position,
                                        info))
            return e;
        *out = vol.Release();
    }
    // The count of the whole archive, also when the content came from a volume.
    if (count) *count = ai.count;
    if (infoOut) *infoOut = info;
    return kQarcOk;
}

}  // namespace

UINT QarcOpenContentByName(HANDLE* file, const char* archive, const char* name, DWORD* count,
                           SQarcContentInfo* info) {
    // OpenContent takes a null name as a request by number, so a null name has to be refused here;
    // *file is not written in that case.
    UINT r = name ? OpenContent(file, archive, name, 0, count, info) : Fail(TQ_HERE, kQarcNoArgument);
    if (r) Trace(TQ_HERE, kLogError, "xr=%u", r);
    return r;
}

UINT QarcOpenContentByIndex(HANDLE* file, const char* archive, DWORD index, DWORD* count, SQarcContentInfo* info) {
    // The null name selects the lookup by number, which starts at 0.
    UINT r = OpenContent(file, archive, nullptr, index, count, info);
    if (r) Trace(TQ_HERE, kLogError, "xr=%u", r);
    return r;
}

UINT QarcFindContent(const char* archive, const char* name) {
    if (!archive || !name) return Fail(TQ_HERE, kQarcNoArgument);
    CQarcFile f;
    SHead head;
    if (UINT r = OpenHead(f, archive, &head)) return r;
    SEntry entry;
    // Stops at the content record: the result says that the name is in the index, not that its
    // data can be read.
    return FindByName(f, head.info, head.layoutEnd, name, &entry);
}

UINT QarcReadArchiveInfo(const char* archive, DWORD* format, SQarcArchiveInfo* info) {
    if (!archive) return Fail(TQ_HERE, kQarcNoArgument);
    CQarcFile f;
    SHead head;
    UINT r = OpenHead(f, archive, &head);
    // Passed on even after a failure, so a caller can see which format was found when it is
    // unsupported; it is 0 if the header could not be read. The info is copied only on success.
    if (format) *format = head.format;
    if (r == kQarcOk && info) *info = head.info;
    return r;
}

HRESULT QarcErrorToHResult(UINT code) {
    // Indexed directly by the code, so the entries must stay in the numeric order of the kQarc
    // codes. Code 0 gives S_OK, and codes from 24 up become E_FAIL.
    static constexpr DWORD kTable[24] = {
        0x00000000u, 0x80004005u, 0x800704C7u, 0x80004005u, 0x8007001Eu, 0x8007001Du,
        0x8007006Eu, 0x8007000Eu, 0x80070057u, 0x80004005u, 0x8007049Cu, 0x8007049Cu,
        0x8007049Cu, 0x80004005u, 0x80004005u, 0x80004005u, 0x80070019u, 0x80004005u,
        0x8007049Cu, 0x8007000Du, 0x80070005u, 0x80070020u, 0x80070002u, 0x80070003u,
    };
    return code < 24 ? static_cast<HRESULT>(kTable[code]) : E_FAIL;
}

bool QarxContentNameLess(const CQarxContentInfo& a, const CQarxContentInfo& b) {
    // Compares bytes and is case-sensitive, unlike the name index, so a list sorted with it can
    // differ from index order. Equal names give false, as sorting requires.
    return std::strcmp(a.name, b.name) < 0;
}
