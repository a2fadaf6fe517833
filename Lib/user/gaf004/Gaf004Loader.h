// gaf004 container reader: reads a container from a file handle (a loose file, or an archive content
// whose file pointer stands at the container's first byte), answers questions about its pictures and
// decodes a picture straight into caller memory through the embedded PNG and JPEG readers.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Result.h"
#include "Lib/user/gaf004/JpegLoader.h"
#include "Lib/user/gaf004/PixelRowConverter.h"
#include "Lib/user/gaf004/PngLoader.h"

#include <optional>
#include <vector>

// Size fields of the records below: layout tags that callers store.
inline constexpr DWORD GAF004_INFO_SIZE = 80;
inline constexpr DWORD GAF004_PICTURE_INFO_SIZE = 128;

struct SGaf004Info {
    DWORD size;  // GAF004_INFO_SIZE
    WORD version;
    WORD reserved;
    DWORD count;
    char identity[64];
};

// Positions are absolute file positions of the chunk data; sizes are the chunks' data sizes (0: absent).
struct SGaf004Span {
    ULONGLONG position;
    DWORD size;
};

struct SGaf004PictureRecord {
    SGaf004Span color;
    SGaf004Span alpha;
    SGaf004Span comment;
    SGaf004Span mosaic;
    SGaf004Span tags[3];
    DWORD tagCount;
    LONG colorEntry;   // sub-entry numbers, -1 when absent
    LONG alphaEntry;
    LONG mosaicEntry;
    DWORD colorFormat;  // stream format words
    DWORD alphaFormat;
};

struct SGaf004StreamInfo {
    DWORD streamSize;  // data size - 6
    DWORD width;
    DWORD height;
    DWORD format;      // stream format word, + kGaf004StreamHasAlpha for a PNG with alpha
    DWORD colorType;   // PNG colour type or JPEG colour space
};

struct SGaf004PictureInfo {
    DWORD size;  // GAF004_PICTURE_INFO_SIZE
    DWORD index;
    SGaf004StreamInfo color;
    SGaf004StreamInfo alpha;
    SGaf004PictureRecord record;
};

// Called at the last pixel of every row of a per-pixel decode; the result is not used.
using Gaf004ProgressCallback = int (*)(DWORD row, DWORD height, void* progressData);

class IGaf004Loader {
public:
    virtual ~IGaf004Loader() = default;
    virtual DWORD SetKey(const BYTE* key, DWORD length) = 0;
    virtual void FreeBuffers() = 0;
    virtual DWORD OpenHandle(HANDLE file, const BYTE* fileKey, DWORD fileKeyLength) = 0;
    virtual DWORD OpenFile(const char* fileName, const BYTE* fileKey, DWORD fileKeyLength) = 0;
    virtual DWORD GetCount() const = 0;
    virtual DWORD GetInfo(SGaf004Info* info) = 0;
    virtual DWORD GetImageInfo(DWORD index, SGaf004PictureInfo* info) = 0;
    virtual DWORD ReadComment(DWORD index, void* buffer, DWORD capacity) = 0;
    virtual DWORD DecodeImage(DWORD index, SGaf004Target* targets, DWORD count, Gaf004ProgressCallback progress,
                              void* progressData) = 0;
    virtual DWORD DecodeTo(DWORD index, SGaf004Target* targets, DWORD count, Gaf004CancelCallback cancel,
                           void* cancelData) = 0;
    virtual void Close() = 0;
    virtual DWORD ReadMosaic(DWORD index, void* buffer, DWORD capacity) = 0;
    virtual DWORD ReadPictureStream(DWORD index, void* buffer, DWORD capacity) = 0;
    virtual DWORD ReadAlphaStream(DWORD index, void* buffer, DWORD capacity) = 0;
    virtual DWORD ReadTag(DWORD index, DWORD tag, void* buffer, DWORD capacity) = 0;
};

class CGaf004Loader final : public IGaf004Loader {
public:
    CGaf004Loader();
    ~CGaf004Loader() override;
    CGaf004Loader(const CGaf004Loader&) = delete;
    CGaf004Loader& operator=(const CGaf004Loader&) = delete;

    DWORD SetKey(const BYTE* key, DWORD length) override;
    void FreeBuffers() override;
    DWORD OpenHandle(HANDLE file, const BYTE* fileKey, DWORD fileKeyLength) override;
    DWORD OpenFile(const char* fileName, const BYTE* fileKey, DWORD fileKeyLength) override;
    DWORD GetCount() const override;
    DWORD GetInfo(SGaf004Info* info) override;
    DWORD GetImageInfo(DWORD index, SGaf004PictureInfo* info) override;
    DWORD ReadComment(DWORD index, void* buffer, DWORD capacity) override;
    DWORD DecodeImage(DWORD index, SGaf004Target* targets, DWORD count, Gaf004ProgressCallback progress,
                      void* progressData) override;
    DWORD DecodeTo(DWORD index, SGaf004Target* targets, DWORD count, Gaf004CancelCallback cancel,
                   void* cancelData) override;
    void Close() override;
    DWORD ReadMosaic(DWORD index, void* buffer, DWORD capacity) override;
    DWORD ReadPictureStream(DWORD index, void* buffer, DWORD capacity) override;
    DWORD ReadAlphaStream(DWORD index, void* buffer, DWORD capacity) override;
    DWORD ReadTag(DWORD index, DWORD tag, void* buffer, DWORD capacity) override;

    // Reads length bytes at the file pointer: the stored bytes go into *storedCrc, are descrambled
    // with the content key by position, and the plain bytes go into *plainCrc (either may be null).
    DWORD ReadBlock(void* buffer, DWORD length, WORD* storedCrc, WORD* plainCrc);
    // Moves the file pointer to an absolute file position.
    DWORD SeekTo(ULONGLONG position);

    struct Glue;

private:
    friend struct Glue;
    DWORD ParseHeader(const BYTE* fileKey, DWORD fileKeyLength);
    DWORD SeekToPicture(DWORD index);
    DWORD ReadPictureRecord(DWORD index, SGaf004PictureRecord* record);
    DWORD ReadStreamHeader(ULONGLONG chunkPosition, DWORD* format);
    DWORD GetStreamInfo(const SGaf004Span& chunk, SGaf004StreamInfo* info);
    DWORD CheckAlphaSize(const SGaf004StreamInfo& color, const SGaf004StreamInfo& alpha);
    DWORD DecodeStream(DWORD format, SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel,
                       void* cancelData);
    DWORD ReadCrcGuarded(ULONGLONG position, DWORD size, void* buffer);
    DWORD ReadStream(const SGaf004Span& chunk, void* buffer, DWORD capacity);
    DWORD Tell(ULONGLONG* position);
    DWORD ReadStored(void* buffer, DWORD size, WORD* crc);
    void Descramble(void* data, DWORD size, ULONGLONG absolutePosition) const;

    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_ownsFile = false;
    ULONGLONG m_base = 0;
    SGaf004Info m_info{};
    std::vector<BYTE> m_contentKey;
    std::vector<BYTE> m_tableKey;
    DWORD m_skip1 = 0;
    DWORD m_skip2 = 0;
    // The running per-pixel decode.
    SGaf004Target* m_targets = nullptr;
    DWORD m_targetCount = 0;
    Gaf004ProgressCallback m_progress = nullptr;
    void* m_progressData = nullptr;
    ULONGLONG m_streamStart = 0;
    // Where the file stands while a stream is read from its rewind on: the reads need not ask.
    std::optional<ULONGLONG> m_streamPosition;
    CPngLoader m_png;
    CJpegLoader m_jpeg;
};

// 0 and a new loader, or 3/25 (version), 5 (null out pointer), 2 (no memory, null stored).
DWORD CreateGaf004Loader(DWORD version, IGaf004Loader** loader);
void DestroyGaf004Loader(IGaf004Loader* loader);
