/*
 * Reads a container: checks its header, finds a picture's data set through the scrambled offset
 * table, and hands out streams, texts and decoded pixels. The container must be open, and the
 * content key set, before anything inside a data set can be read. A request for a picture walks
 * its chunks afresh with ReadPictureRecord, which notes positions and sizes, and then reads only
 * the part it needs. The decoders pull their bytes through Glue, which descrambles them by file
 * position and rewinds to m_streamStart, so that field must be set before a decoder runs. These
 * paths share one file pointer, so requests on one object must not overlap.
 */
#include "Lib/user/gaf004/Gaf004Loader.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/Gaf004Keys.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char kTagDataSet[4] = {'D', 'S', 'E', 'T'};
constexpr char kTagPicture[4] = {'P', 'I', 'C', 'T'};
constexpr char kTagAlpha[4] = {'E', 'X', 'A', 'L'};
constexpr char kTagComment[4] = {'C', 'M', 'N', 'T'};
constexpr char kTagMosaic[4] = {'M', 'O', 'Z', '_'};
constexpr char kTagTag[4] = {'F', 'T', 'A', 'G'};
// Upper limit for both the chunk count of a data set and the size of a chunk.
constexpr DWORD kMaxCount = 0x80000000u;
// Format word (4 bytes) and its CRC (2 bytes), in front of a PNG or JPEG stream.
constexpr DWORD kStreamHeaderSize = 6;
// Tag, count or size (4 bytes each) and CRC (2 bytes); the data set header and the chunk headers
// share this shape.
constexpr DWORD kBlockHeaderSize = 10;

// Default callbacks, so that the decode paths can call through the pointer without testing for
// null.
int NeverCancel(void*) { return 0; }
int NoProgress(DWORD, DWORD, void*) { return 0; }

DWORD Le32(const BYTE* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24; }

DWORD Fail(DWORD code) { return TraceRet(code, TQ_HERE, kLogError, "error"); }

// The slot operations log every failure once more with its code; a cancellation was logged as such.
DWORD Logged(DWORD code) {
    if (code != GR_OK && code != GR_CANCELLED) Trace(TQ_HERE, kLogError, "gr=%u", code);
    return code;
}

// Both values count as closed: CreateFileA reports failure with INVALID_HANDLE_VALUE, while a
// caller may pass null.
bool IsOpenHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

SGaf004PictureRecord EmptyRecord() {
    SGaf004PictureRecord r{};
    // Entry numbers start at 0, so -1 marks a chunk kind the data set does not have.
    r.colorEntry = r.alphaEntry = r.mosaicEntry = -1;
    return r;
}

}  // namespace

// Callbacks handed to the decoders. `user` is the loader itself, passed along in SetSource or
// Decode; as a nested type, Glue may use the loader's private members.
struct CGaf004Loader::Glue {
    // Up to `count` of the stream's bytes at the file position, descrambled.
    static DWORD StreamRead(CGaf004Loader* self, void* buffer, DWORD count, DWORD* got) {
        if (self->m_contentKey.size() < kGaf004MinContentKey) return Fail(GR_NO_KEY);
        ULONGLONG position = 0;
        // m_streamPosition remembers where the previous stream read ended, which saves a Tell for
        // each of a decoder's many small reads. SeekTo and ReadStored clear it because they move
        // the file pointer; a stale value would descramble with the wrong part of the key.
        if (self->m_streamPosition)
            position = *self->m_streamPosition;
        else if (DWORD r = self->Tell(&position))
            return r;
        // Cleared before the read, so that after a failed ReadFile the next call asks the file for
        // its position again.
        self->m_streamPosition.reset();
        if (!ReadFile(self->m_file, buffer, count, got, nullptr)) return Fail(GR_READ_ERROR);
        // Advances by the bytes really read, which at the end of the file can be fewer than
        // `count`.
        self->m_streamPosition = position + *got;
        self->Descramble(buffer, *got, position);
        return GR_OK;
    }
    // The PNG side asks for exact amounts, so a short read is an error here; the JPEG callback
    // below instead reports the smaller number through `count`.
    static DWORD PngStreamRead(void* buffer, DWORD count, DWORD, void* user) {
        DWORD got = 0;
        if (DWORD r = StreamRead(static_cast<CGaf004Loader*>(user), buffer, count, &got)) return r;
        return got == count ? GR_OK : Fail(GR_READ_ERROR);
    }
    static DWORD JpegStreamRead(void* buffer, DWORD* count, DWORD, void* user) {
        DWORD got = 0;
        if (DWORD r = StreamRead(static_cast<CGaf004Loader*>(user), buffer, *count, &got)) return r;
        *count = got;
        return GR_OK;
    }
    static DWORD Rewind(void* user) {
        auto* self = static_cast<CGaf004Loader*>(user);
        const DWORD r = self->SeekTo(self->m_streamStart);
        // SeekTo has just cleared the remembered position; setting it again spares the first read
        // after a rewind its Tell.
        if (r == GR_OK) self->m_streamPosition = self->m_streamStart;
        return r;
    }
    // Called by the decoders for each pixel during DecodeImage, which sets m_targets and
    // m_progress beforehand. Progress is reported at the last pixel of a row, before that pixel is
    // written.
    static int WritePixel(const SDecodePixel* p, void* user) {
        auto* self = static_cast<CGaf004Loader*>(user);
        if (p->x + 1 == p->width) self->m_progress(p->y, p->height, self->m_progressData);
        // At the start of a row each cursor is set from the row number, so padding between rows is
        // skipped. With a pitch of 400, row 3 starts at byte 1200.
        if (p->x == 0)
            for (DWORD i = 0; i < self->m_targetCount; ++i) {
                SGaf004Target& t = self->m_targets[i];
                t.cursor = t.pixels + std::size_t{t.pitch} * p->y;
            }
        for (DWORD i = 0; i < self->m_targetCount; ++i) {
            SGaf004Target& t = self->m_targets[i];
            GetGaf004PixelWriter(t.kind)(p, &t);
        }
        return 0;
    }
};

// ParseHeader and GetInfo compare against this size, so it must be set from the start and put back
// by Close.
CGaf004Loader::CGaf004Loader() { m_info.size = GAF004_INFO_SIZE; }

CGaf004Loader::~CGaf004Loader() { Close(); }

// Sets the content key, which is separate from the file key given when opening. It may be set
// before or after opening, because Close leaves it in place; FreeBuffers drops it. The bytes are
// copied.
DWORD CGaf004Loader::SetKey(const BYTE* key, DWORD length) {
    if (!key || length == 0) return Fail(GR_NULL_ARGUMENT);
    // A one-byte key would make the scramble modulus 0.
    if (length < kGaf004MinContentKey) return Fail(GR_NULL_ARGUMENT);
    try {
        m_contentKey.assign(key, key + length);
    } catch (const std::bad_alloc&) {
        // An empty key makes later reads fail with GR_NO_KEY instead of running on a partly
        // replaced one.
        m_contentKey.clear();
        return Fail(GR_OUT_OF_MEMORY);
    }
    return GR_OK;
}

void CGaf004Loader::FreeBuffers() {
    m_contentKey.clear();
    m_contentKey.shrink_to_fit();
}

// Returns the object to its unopened state and can be called repeatedly. Only a handle opened by
// OpenFile is closed; one given to OpenHandle stays with the caller. The content key survives, so
// another container can be opened with it.
void CGaf004Loader::Close() {
    if (m_ownsFile && IsOpenHandle(m_file)) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_ownsFile = false;
    m_base = 0;
    m_streamPosition.reset();
    m_info = SGaf004Info{};
    m_info.size = GAF004_INFO_SIZE;
    m_tableKey.clear();
    m_tableKey.shrink_to_fit();
    m_skip1 = m_skip2 = 0;
}

DWORD CGaf004Loader::Tell(ULONGLONG* position) {
    LARGE_INTEGER zero{}, now{};
    if (!SetFilePointerEx(m_file, zero, &now, FILE_CURRENT)) return Fail(GR_SEEK_FAILED);
    *position = static_cast<ULONGLONG>(now.QuadPart);
    return GR_OK;
}

DWORD CGaf004Loader::SeekTo(ULONGLONG position) {
    m_streamPosition.reset();
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) return Fail(GR_SEEK_FAILED);
    return GR_OK;
}

// Reads bytes as they are stored and runs them through `crc` when one is given. CRC fields are
// read through it as well: the running value then covers data and stored CRC together, and
// Crc16Damaged judges that result.
DWORD CGaf004Loader::ReadStored(void* buffer, DWORD size, WORD* crc) {
    m_streamPosition.reset();
    if (!ReadFileCrc(m_file, buffer, size, crc)) return GR_READ_ERROR;  // logged by the reader
    return GR_OK;
}

void CGaf004Loader::Descramble(void* data, DWORD size, ULONGLONG absolutePosition) const {
    // Key positions count from the container's first byte, not from the start of the file, so a
    // container embedded at m_base descrambles like one in a file of its own. Callers pass
    // absolute file positions and must have made sure that a content key is set.
    Gaf004Scramble(static_cast<BYTE*>(data), size, absolutePosition - m_base, m_contentKey.data(),
                   static_cast<DWORD>(m_contentKey.size()));
}

// The container is taken to start at the handle's current position. The caller keeps ownership,
// also when opening fails, and must keep the handle open while the loader uses it.
DWORD CGaf004Loader::OpenHandle(HANDLE file, const BYTE* fileKey, DWORD fileKeyLength) {
    Close();
    if (!IsOpenHandle(file)) return Logged(Fail(GR_INVALID));
    m_file = file;
    m_ownsFile = false;
    ULONGLONG base = 0;
    DWORD r = Tell(&base);
    if (r == GR_OK) {
        m_base = base;
        r = ParseHeader(fileKey, fileKeyLength);
    }
    if (r != GR_OK) Close();
    return Logged(r);
}

DWORD CGaf004Loader::OpenFile(const char* fileName, const BYTE* fileKey, DWORD fileKeyLength) {
    Close();
    // Sharing allows other readers but no writers, so the contents cannot be rewritten through
    // another handle while the container is open.
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (!IsOpenHandle(file)) {
        // GetLastError has to be read before any other call can replace its value. Codes without a
        // case of their own, such as a missing directory, end as GR_OPEN_FAILED.
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return Logged(Fail(GR_FILE_NOT_FOUND));
        case ERROR_ACCESS_DENIED: return Logged(Fail(GR_ACCESS_DENIED));
        case ERROR_SHARING_VIOLATION: return Logged(Fail(GR_SHARING_VIOLATION));
        default: return Logged(Fail(GR_OPEN_FAILED));
        }
    }
    m_file = file;
    m_ownsFile = true;
    m_base = 0;
    const DWORD r = ParseHeader(fileKey, fileKeyLength);
    if (r != GR_OK) Close();
    return Logged(r);
}

// Reads the header front to back under one running CRC, then prepares the table key. Fields such
// as m_info.version are set before the last check; both open methods call Close on failure, which
// clears them again.
DWORD CGaf004Loader::ParseHeader(const BYTE* fileKey, DWORD fileKeyLength) {
    if (m_info.size != GAF004_INFO_SIZE) return Fail(GR_WRONG_SIZE);
    if (!IsOpenHandle(m_file)) return Fail(GR_NOT_OPEN);
    if (DWORD r = SeekTo(m_base)) return r;
    WORD crc = 0;
    BYTE magic[4], version[2], identity[kGaf004IdentitySize], count[4];
    if (DWORD r = ReadStored(magic, 4, &crc)) return r;
    if (std::memcmp(magic, kGaf004Magic, 4) != 0) return Fail(GR_BAD_HEADER);
    if (DWORD r = ReadStored(version, 2, &crc)) return r;
    m_info.version = static_cast<WORD>(version[0] | version[1] << 8);
    if (m_info.version != kGaf004Version) return Fail(GR_UNSUPPORTED_VERSION);
    // Checked after magic and version, so a foreign or unsupported file is reported as such even
    // without a file key.
    if (!fileKey || fileKeyLength == 0) return Fail(GR_NO_KEY);
    if (DWORD r = ReadStored(identity, sizeof identity, &crc)) return r;
    if (DWORD r = ReadStored(count, 4, &crc)) return r;
    const DWORD n = Le32(count);
    DWORD skip1 = 0, skip2 = 0;
    // The filler lengths are not stored but follow from the file key. With a key that does not
    // belong to the container, the loop below can stop at the wrong place and the CRC check then
    // fails, so GR_BAD_HEADER need not mean damaged data.
    DeriveGaf004SkipLengths(fileKey, fileKeyLength, &skip1, &skip2);
    // Filler, offset table and filler only run through the CRC here; the table is read per picture.
    ULONGLONG rest = ULONGLONG{skip1} + 4 * ULONGLONG{n} + skip2;
    BYTE scratch[4096];
    while (rest > 0) {
        const DWORD part = static_cast<DWORD>(std::min<ULONGLONG>(rest, sizeof scratch));
        if (DWORD r = ReadStored(scratch, part, &crc)) return r;
        rest -= part;
    }
    BYTE stored[2];
    if (DWORD r = ReadStored(stored, 2, &crc)) return r;
    if (Crc16Damaged(crc)) return Fail(GR_BAD_HEADER);

    std::memcpy(m_info.identity, identity, sizeof identity);
    m_info.count = n;
    try {
        // Allocated only after the CRC has confirmed the count, so a damaged count does not lead
        // to a huge request.
        m_tableKey.assign(std::size_t{n} * 4, 0);
    } catch (const std::bad_alloc&) {
        return Fail(GR_OUT_OF_MEMORY);
    }
    DeriveGaf004TableKey(fileKey, fileKeyLength, n, m_tableKey.data());
    m_skip1 = skip1;
    m_skip2 = skip2;
    return GR_OK;
}

DWORD CGaf004Loader::GetCount() const { return IsOpenHandle(m_file) ? m_info.count : 0; }

// The caller must set info->size before the call. Without an open container the call still
// succeeds and reports a count of 0.
DWORD CGaf004Loader::GetInfo(SGaf004Info* info) {
    if (!info) return Logged(Fail(GR_NULL_ARGUMENT));
    if (info->size != GAF004_INFO_SIZE) return Logged(Fail(GR_WRONG_SIZE));
    *info = m_info;
    return GR_OK;
}

// Leaves the file pointer at the picture's data set header; the caller reads on from there.
DWORD CGaf004Loader::SeekToPicture(DWORD index) {
    if (!IsOpenHandle(m_file)) return Fail(GR_NOT_OPEN);
    if (index >= m_info.count) return Fail(GR_OUT_OF_RANGE);
    // With a first filler of 12, the entry of picture 2 lies at 74 + 12 + 8 = 94. In a container
    // of 3 pictures the table key has 12 bytes and a cycle of 11, so descrambling starts at key
    // byte 94 mod 11 = 6.
    const ULONGLONG entryPosition = kGaf004HeaderFixedSize + ULONGLONG{m_skip1} + 4 * ULONGLONG{index};
    if (DWORD r = SeekTo(m_base + entryPosition)) return r;
    BYTE entry[4];
    // No CRC is needed here: the header CRC covered the whole table when the container was opened.
    if (DWORD r = ReadStored(entry, 4, nullptr)) return r;
    Gaf004Scramble(entry, 4, entryPosition, m_tableKey.data(), static_cast<DWORD>(m_tableKey.size()));
    // Table entries count from the container's start, hence the added base.
    return SeekTo(m_base + Le32(entry));
}

// The file pointer must already stand at chunkPosition; afterwards it stands at the first stream
// byte.
DWORD CGaf004Loader::ReadStreamHeader(ULONGLONG chunkPosition, DWORD* format) {
    BYTE header[kStreamHeaderSize];
    WORD crc = 0;
    if (DWORD r = ReadStored(header, sizeof header, &crc)) return r;
    if (Crc16Damaged(crc)) return Fail(GR_DAMAGED);
    // The CRC covers stored bytes, so it had to be checked before this step changes them. It
    // therefore says nothing about the content key; a key that does not fit shows up as a bad
    // format word below.
    Descramble(header, 4, chunkPosition);
    *format = Le32(header);
    // The low 16 bits must be 0 in the file, as GetStreamInfo puts its own alpha flag there:
    // 0x10000 is accepted, 0x10002 is not.
    if ((*format & 0xFFFF) != 0) return Fail(GR_DAMAGED);
    return GR_OK;
}

// Walks all chunks of a data set and notes where their data lies, without reading more than
// headers. `record` is written only on success. Positions in it are absolute file positions.
DWORD CGaf004Loader::ReadPictureRecord(DWORD index, SGaf004PictureRecord* record) {
    // Without a content key nothing of a data set can be read.
    if (m_contentKey.size() < kGaf004MinContentKey) return Fail(GR_NO_KEY);
    if (DWORD r = SeekToPicture(index)) return r;
    ULONGLONG position = 0;
    if (DWORD r = Tell(&position)) return r;
    BYTE block[kBlockHeaderSize];
    WORD crc = 0;
    if (DWORD r = ReadStored(block, sizeof block, &crc)) return r;
    if (Crc16Damaged(crc)) return Fail(GR_DAMAGED);
    Descramble(block, 8, position);
    const DWORD chunks = Le32(block + 4);
    // Data set headers pass their CRC with any content key, so the descrambled tag is what reveals
    // a key that does not fit.
    if (std::memcmp(block, kTagDataSet, 4) != 0 || chunks > kMaxCount) return Fail(GR_DAMAGED);
    position += kBlockHeaderSize;

    SGaf004PictureRecord rec = EmptyRecord();
    // Numbers the PICT, EXAL and MOZ_ chunks in file order; comments and tags do not count. The
    // order PICT, CMNT, EXAL, MOZ_ gives 0, 1 and 2.
    LONG nextEntry = 0;
    for (DWORD c = 0; c < chunks; ++c) {
        crc = 0;
        if (DWORD r = ReadStored(block, sizeof block, &crc)) return r;
        if (Crc16Damaged(crc)) return Fail(GR_DAMAGED);
        Descramble(block, 8, position);
        const DWORD size = Le32(block + 4);
        if (size > kMaxCount) return Fail(GR_BAD_HEADER);
        // For a chunk header at 1010 the data starts at 1020; with a size of 500 the next header
        // is at 1520.
        const ULONGLONG data = position + kBlockHeaderSize;
        // A nonzero size means that the kind was already found, so the first chunk wins and
        // repeats are passed over.
        const bool picture = std::memcmp(block, kTagPicture, 4) == 0 && rec.color.size == 0;
        const bool alpha = std::memcmp(block, kTagAlpha, 4) == 0 && rec.alpha.size == 0;
        if (picture || alpha) {
            // The stream header must fit in the chunk (the data is skipped behind it).
            if (size < kStreamHeaderSize) return Fail(GR_DAMAGED);
            DWORD format = 0;
            if (DWORD r = ReadStreamHeader(data, &format)) return r;
            if (picture) {
                rec.color = {data, size};
                rec.colorFormat = format;
                rec.colorEntry = nextEntry++;
            } else {
                rec.alpha = {data, size};
                rec.alphaFormat = format;
                rec.alphaEntry = nextEntry++;
            }
        } else if (std::memcmp(block, kTagComment, 4) == 0 && rec.comment.size == 0) {
            rec.comment = {data, size};
        } else if (std::memcmp(block, kTagMosaic, 4) == 0 && rec.mosaic.size == 0) {
            rec.mosaic = {data, size};
            // Further tags after the third and chunks with other tags are ignored, not refused.
            rec.mosaicEntry = nextEntry++;
        } else if (std::memcmp(block, kTagTag, 4) == 0 && rec.tagCount < 3) {
            rec.tags[rec.tagCount++] = {data, size};
        }
        position = data + size;
        // Needed for each kind of chunk, since at this point the file pointer stands either at the
        // data or just behind a stream header.
        if (DWORD r = SeekTo(position)) return r;
    }
    *record = rec;
    return GR_OK;
}

// Lets the matching decoder read the stream's own header to learn size and colour type. No pixels
// are decoded.
DWORD CGaf004Loader::GetStreamInfo(const SGaf004Span& chunk, SGaf004StreamInfo* info) {
    *info = SGaf004StreamInfo{};
    // A missing chunk is no error: the zeroed info is returned, and CheckAlphaSize takes it as "no
    // alpha picture".
    if (chunk.position == 0 || chunk.size <= 5) return GR_OK;
    if (DWORD r = SeekTo(chunk.position)) return r;
    DWORD format = 0;
    if (DWORD r = ReadStreamHeader(chunk.position, &format)) return r;
    m_streamStart = chunk.position + kStreamHeaderSize;
    switch (format & 0xF0000) {
    case kGaf004StreamPng: {
        if (DWORD r = m_png.SetSource(Glue::PngStreamRead, Glue::Rewind, 0, 0, this)) return r;
        if (DWORD r = m_png.ReadInfo()) return r;
        if (m_png.HasAlpha()) format |= kGaf004StreamHasAlpha;
        info->width = m_png.GetWidth();
        info->height = m_png.GetHeight();
        info->colorType = m_png.GetColorType();
        break;
    }
    case kGaf004StreamJpeg: {
        if (DWORD r = m_jpeg.SetSource(Glue::JpegStreamRead, Glue::Rewind, 0, 0, this)) return r;
        if (DWORD r = m_jpeg.ReadHeader()) return r;
        info->width = m_jpeg.GetWidth();
        info->height = m_jpeg.GetHeight();
        info->colorType = m_jpeg.GetColorSpace();
        break;
    }
    default:
        return Fail(GR_UNSUPPORTED_STREAM);
    }
    info->format = format;
    info->streamSize = chunk.size - kStreamHeaderSize;
    return GR_OK;
}

// The caller must set info->size. An existing alpha picture without a colour picture fails in
// CheckAlphaSize, because the colour size is then 0 x 0.
DWORD CGaf004Loader::GetImageInfo(DWORD index, SGaf004PictureInfo* info) {
    if (!info) return Logged(Fail(GR_NULL_ARGUMENT));
    if (!IsOpenHandle(m_file)) return Logged(Fail(GR_NOT_OPEN));
    if (index >= m_info.count) return Logged(Fail(GR_ABSENT));
    if (info->size != GAF004_PICTURE_INFO_SIZE) return Logged(Fail(GR_WRONG_SIZE));
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    info->index = index;
    if (DWORD r = GetStreamInfo(rec.color, &info->color)) return Logged(r);
    if (DWORD r = GetStreamInfo(rec.alpha, &info->alpha)) return Logged(r);
    if (DWORD r = CheckAlphaSize(info->color, info->alpha)) return Logged(r);
    info->record = rec;
    return GR_OK;
}

// Targets are sized from the colour picture: an alpha picture of another size would write past them.
DWORD CGaf004Loader::CheckAlphaSize(const SGaf004StreamInfo& color, const SGaf004StreamInfo& alpha) {
    if (alpha.streamSize == 0 && alpha.width == 0) return GR_OK;
    if (alpha.width != color.width || alpha.height != color.height) return Fail(GR_DAMAGED);
    return GR_OK;
}

// Decodes the stream that m_streamStart points to. There is no seek here: the file pointer is
// wherever earlier reads left it, and the Rewind callback brings it to the stream.
DWORD CGaf004Loader::DecodeStream(DWORD format, SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel,
                                  void* cancelData) {
    switch (format & 0xF0000) {
    case kGaf004StreamPng: {
        if (DWORD r = m_png.SetSource(Glue::PngStreamRead, Glue::Rewind, 0, 0, this)) return Logged(r);
        if (cancel(cancelData)) return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
        const DWORD r = m_png.DecodeTo(targets, count, cancel, cancelData);
        if (r == GR_CANCELLED) return TraceRet(r, TQ_HERE, kLogDisplayOnly, "cancel");
        return Logged(r);
    }
    case kGaf004StreamJpeg: {
        if (DWORD r = m_jpeg.SetSource(Glue::JpegStreamRead, Glue::Rewind, 0, 0, this)) return Logged(r);
        if (cancel(cancelData)) return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
        const DWORD r = m_jpeg.DecodeTo(targets, count, cancel, cancelData);
        if (r != GR_OK) Trace(TQ_HERE, kLogError, "gr=%u", r);
        return r;
    }
    default:
        return Fail(GR_UNSUPPORTED_STREAM);
    }
}

// Decodes into the targets row by row, in one or two passes: first the colour picture, then the
// alpha picture if there is one. A cancellation or a failure between them can leave targets with
// colour but unfinished alpha.
DWORD CGaf004Loader::DecodeTo(DWORD index, SGaf004Target* targets, DWORD count, Gaf004CancelCallback cancel,
                              void* cancelData) {
    if (!cancel) cancel = NeverCancel;
    if (!targets && count != 0) return Logged(Fail(GR_NULL_ARGUMENT));
    std::vector<SDecodeTarget> rows;
    try {
        // The space covers both passes, because each adds at most one row target per caller
        // target; the later push_back calls therefore need no memory.
        rows.reserve(count);
    } catch (const std::bad_alloc&) {
        return Logged(Fail(GR_OUT_OF_MEMORY));
    }
    for (DWORD i = 0; i < count; ++i) {
        if (targets[i].size != GAF004_TARGET_SIZE) return Logged(Fail(GR_WRONG_SIZE));
        if (targets[i].kind != GAF004_TARGET_MASKED) return Logged(Fail(GR_NULL_ARGUMENT));
    }
    auto cancelled = [&] { return cancel(cancelData) != 0; };
    if (cancelled()) return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    if (cancelled()) return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
    if (rec.color.size == 0) return Logged(Fail(GR_ABSENT));
    // Both sizes are compared before any pixel is written, so a mismatch leaves the targets
    // untouched.
    if (rec.alpha.size != 0) {
        SGaf004StreamInfo colorInfo, alphaInfo;
        if (DWORD r = GetStreamInfo(rec.color, &colorInfo)) return Logged(r);
        if (DWORD r = GetStreamInfo(rec.alpha, &alphaInfo)) return Logged(r);
        if (DWORD r = CheckAlphaSize(colorInfo, alphaInfo)) return Logged(r);
    }

    auto toRowTarget = [](const SGaf004Target& t, bool alphaOnly) {
        SDecodeTarget d{};
        d.size = DECODE_TARGET_SIZE;
        d.pixels = t.pixels;
        d.pitch = t.pitch;
        d.kind = DECODE_TARGET_PIXELS;
        d.bytesPerPixel = t.bytesPerPixel;
        d.redMask = alphaOnly ? 0 : t.red;
        d.greenMask = alphaOnly ? 0 : t.green;
        d.blueMask = alphaOnly ? 0 : t.blue;
        d.alphaMask = t.alpha;
        // Channel 0 selects the first component as the source; -1 goes with the normal colour
        // masks.
        d.channel = alphaOnly ? 0 : -1;
        return d;
    };
    // Colour pass: every target that takes colour, or its alpha from the colour picture.
    const bool hasAlphaPicture = rec.alpha.size != 0;
    for (DWORD i = 0; i < count; ++i) {
        const SGaf004Target& t = targets[i];
        // With an alpha picture present, a target that has only an alpha mask and no flag waits
        // for the second pass. One flagged GAF004_TARGET_COLOR_ALPHA is served here alone.
        if (!hasAlphaPicture || (t.flags & GAF004_TARGET_COLOR_ALPHA) || t.red || t.green || t.blue)
            rows.push_back(toRowTarget(t, false));
    }
    if (!rows.empty()) {
        m_streamStart = rec.color.position + kStreamHeaderSize;
        if (cancelled()) return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
        if (DWORD r = DecodeStream(rec.colorFormat, rows.data(), static_cast<DWORD>(rows.size()), cancel, cancelData))
            return r;
    }
    if (!hasAlphaPicture) return GR_OK;
    // Alpha pass: the alpha picture's first component feeds the alpha bits; the colour bits stay.
    if (cancelled()) return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
    rows.clear();
    for (DWORD i = 0; i < count; ++i) {
        const SGaf004Target& t = targets[i];
        if (!(t.flags & GAF004_TARGET_COLOR_ALPHA) && t.alpha) rows.push_back(toRowTarget(t, true));
    }
    if (rows.empty()) return GR_OK;
    m_streamStart = rec.alpha.position + kStreamHeaderSize;
    return DecodeStream(rec.alphaFormat, rows.data(), static_cast<DWORD>(rows.size()), cancel, cancelData);
}

// The pixel by pixel way: decodes the colour picture only and leaves an alpha picture aside. The
// targets are borrowed for the length of the call, and their cursors are changed.
DWORD CGaf004Loader::DecodeImage(DWORD index, SGaf004Target* targets, DWORD count, Gaf004ProgressCallback progress,
                                 void* progressData) {
    // The count is 0 while nothing is open, so this also turns away a closed loader.
    if (!targets || count == 0 || index >= GetCount()) return Logged(Fail(GR_NULL_ARGUMENT));
    m_targets = targets;
    m_targetCount = count;
    m_progress = progress ? progress : NoProgress;
    m_progressData = progressData;
    SGaf004PictureRecord rec;
    // Failures are collected in r instead of returning at once, so that the members pointing to
    // the caller's targets are always cleared below.
    DWORD r = ReadPictureRecord(index, &rec);
    for (DWORD i = 0; r == GR_OK && i < count; ++i) {
        if (targets[i].size != GAF004_TARGET_SIZE)
            r = Fail(GR_WRONG_SIZE);
        else if (!progress && targets[i].kind != GAF004_TARGET_MASKED)
            r = Fail(GR_INVALID);
        else if (DWORD p = PrepareGaf004Target(&targets[i]))
            r = Fail(p);
    }
    if (r == GR_OK && rec.color.size == 0) r = Fail(GR_ABSENT);
    if (r == GR_OK) {
        m_streamStart = rec.color.position + kStreamHeaderSize;
        switch (rec.colorFormat & 0xF0000) {
        case kGaf004StreamPng:
            r = m_png.SetSource(Glue::PngStreamRead, Glue::Rewind, 0, 0, this);
            if (r == GR_OK) r = m_png.Decode(Glue::WritePixel, this);
            break;
        case kGaf004StreamJpeg:
            r = m_jpeg.SetSource(Glue::JpegStreamRead, Glue::Rewind, 0, 0, this);
            if (r == GR_OK) r = m_jpeg.Decode(Glue::WritePixel, this);
            break;
        default:
            r = Fail(GR_UNSUPPORTED_STREAM);
        }
    }
    m_targets = nullptr;
    m_targetCount = 0;
    m_progress = nullptr;
    return Logged(r);
}

// Reads data that ends in its own CRC; `size` includes those 2 bytes, the buffer needs size - 2.
// The caller checks the capacity. On GR_DAMAGED the buffer holds bytes that are still scrambled.
DWORD CGaf004Loader::ReadCrcGuarded(ULONGLONG position, DWORD size, void* buffer) {
    if (size < 2) return Fail(GR_DAMAGED);
    if (DWORD r = SeekTo(position)) return r;
    WORD crc = 0;
    BYTE stored[2];
    if (DWORD r = ReadStored(buffer, size - 2, &crc)) return r;
    if (DWORD r = ReadStored(stored, 2, &crc)) return r;
    if (Crc16Damaged(crc)) return Fail(GR_DAMAGED);
    Descramble(buffer, size - 2, position);
    return GR_OK;
}

DWORD CGaf004Loader::ReadComment(DWORD index, void* buffer, DWORD capacity) {
    if (!IsOpenHandle(m_file)) return Logged(Fail(GR_NOT_OPEN));
    if (!buffer) return Logged(Fail(GR_NULL_ARGUMENT));
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    if (rec.comment.size == 0) return Logged(Fail(GR_ABSENT));
    // The test for 2 keeps the subtraction from wrapping; a shorter chunk goes on to
    // ReadCrcGuarded, which reports it as damaged. No terminating zero is written.
    if (rec.comment.size >= 2 && capacity < rec.comment.size - 2) return Logged(Fail(GR_BUFFER_TOO_SMALL));
    return Logged(ReadCrcGuarded(rec.comment.position, rec.comment.size, buffer));
}

DWORD CGaf004Loader::ReadTag(DWORD index, DWORD tag, void* buffer, DWORD capacity) {
    if (!IsOpenHandle(m_file)) return Logged(Fail(GR_NOT_OPEN));
    if (!buffer) return Logged(Fail(GR_NULL_ARGUMENT));
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    if (rec.tagCount == 0) return Logged(Fail(GR_ABSENT));
    if (tag >= rec.tagCount) return Logged(Fail(GR_OUT_OF_RANGE));
    const SGaf004Span& t = rec.tags[tag];
    // Room for the text and the caller's terminating zero.
    if (t.size >= 2 && capacity < t.size - 1) return Logged(Fail(GR_BUFFER_TOO_SMALL));
    return Logged(ReadCrcGuarded(t.position, t.size, buffer));
}

DWORD CGaf004Loader::ReadMosaic(DWORD index, void* buffer, DWORD capacity) {
    if (!IsOpenHandle(m_file)) return Logged(Fail(GR_NOT_OPEN));
    if (!buffer) return Logged(Fail(GR_NULL_ARGUMENT));
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    if (rec.mosaic.size == 0) return Logged(Fail(GR_ABSENT));
    // The whole chunk is delivered, as its CRCs belong to the block inside and cover plain bytes;
    // checking them is up to the caller.
    if (capacity < rec.mosaic.size) return Logged(Fail(GR_BUFFER_TOO_SMALL));
    if (DWORD r = SeekTo(rec.mosaic.position)) return Logged(r);
    if (DWORD r = ReadStored(buffer, rec.mosaic.size, nullptr)) return Logged(r);
    Descramble(buffer, rec.mosaic.size, rec.mosaic.position);
    return GR_OK;
}

// Copies the stream without decoding it, including a trailer behind the picture if the chunk has
// one. The subtraction relies on ReadPictureRecord having refused stream chunks shorter than 6
// bytes.
DWORD CGaf004Loader::ReadStream(const SGaf004Span& chunk, void* buffer, DWORD capacity) {
    if (capacity < chunk.size - kStreamHeaderSize) return Fail(GR_BUFFER_TOO_SMALL);
    if (DWORD r = SeekTo(chunk.position + kStreamHeaderSize)) return r;
    return Glue::PngStreamRead(buffer, chunk.size - kStreamHeaderSize, 0, this);
}

DWORD CGaf004Loader::ReadPictureStream(DWORD index, void* buffer, DWORD capacity) {
    if (!IsOpenHandle(m_file)) return Logged(Fail(GR_NOT_OPEN));
    if (!buffer) return Logged(Fail(GR_NULL_ARGUMENT));
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    if (rec.color.size == 0) return Logged(Fail(GR_ABSENT));
    return Logged(ReadStream(rec.color, buffer, capacity));
}

DWORD CGaf004Loader::ReadAlphaStream(DWORD index, void* buffer, DWORD capacity) {
    if (!IsOpenHandle(m_file)) return Logged(Fail(GR_NOT_OPEN));
    if (!buffer) return Logged(Fail(GR_NULL_ARGUMENT));
    SGaf004PictureRecord rec;
    if (DWORD r = ReadPictureRecord(index, &rec)) return Logged(r);
    if (rec.alpha.size == 0) return Logged(Fail(GR_ABSENT));
    return Logged(ReadStream(rec.alpha, buffer, capacity));
}

// Reads on from the current file position, for callers that work through a data set themselves. It
// descrambles whatever it reads, so it does not suit the CRC fields that are stored plain. Both
// CRCs continue from the values passed in: one over the stored bytes, one over the descrambled
// bytes.
DWORD CGaf004Loader::ReadBlock(void* buffer, DWORD length, WORD* storedCrc, WORD* plainCrc) {
    if (!buffer) return Fail(GR_NULL_ARGUMENT);
    if (!IsOpenHandle(m_file)) return Fail(GR_NOT_OPEN);
    if (m_contentKey.size() < kGaf004MinContentKey) return Fail(GR_NO_KEY);
    ULONGLONG position = 0;
    if (DWORD r = Tell(&position)) return r;
    if (DWORD r = ReadStored(buffer, length, storedCrc)) return r;
    Descramble(buffer, length, position);
    if (plainCrc) Crc16Update(buffer, length, plainCrc);
    return GR_OK;
}

// On success the caller owns the object and gives it back through DestroyGaf004Loader. When memory
// runs out, *loader is null.
DWORD CreateGaf004Loader(DWORD version, IGaf004Loader** loader) {
    if (DWORD r = CheckGaf004InterfaceVersion(version)) return r;
    if (!loader) return GR_INVALID;
    *loader = new (std::nothrow) CGaf004Loader;
    return *loader ? GR_OK : GR_OUT_OF_MEMORY;
}

// Deleting null does nothing, so a failed creation needs no special case.
void DestroyGaf004Loader(IGaf004Loader* loader) { delete loader; }
