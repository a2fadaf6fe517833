// Chunk lists of the scene file: `CMMChankList` over a region of an open file, `CMMChankCheck` over
// a block of memory. Each entry is {tag, chunk size with its 8-byte header and without the pad byte,
// offset of the header from the region's start}. A chunk whose end would pass the end of its region
// is not listed and ends the walk, so every listed chunk lies wholly inside its region.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

struct SChankEntry {
    DWORD tag = 0;
    DWORD size = 0;    // header and data, without the pad byte
    DWORD offset = 0;  // of the header, from the region's start
    DWORD DataSize() const { return size - 8; }
};

class CMMChankList {
public:
    CMMChankList() = default;
    virtual ~CMMChankList() = default;
    CMMChankList(const CMMChankList&) = delete;
    CMMChankList& operator=(const CMMChankList&) = delete;

    // Walks regionSize bytes from the file's current position: 0, or -4 (empty list) without memory.
    int Build(HANDLE file, DWORD regionSize);
    // The first entry with the tag (the cursor moves to it), or null.
    const SChankEntry* Find(DWORD tag);
    // The next entry after the cursor with the tag (any entry for 0), or null at the end.
    const SChankEntry* FindNext(DWORD tag);
    // File position region start + entry offset + offset; the handle, or an invalid one.
    HANDLE Seek(const SChankEntry* entry, DWORD offset);
    void Clear();

    std::size_t Count() const { return m_entries.size(); }
    HANDLE File() const { return m_file; }

protected:
    // Walks a region whose headers come from read(offset, header): appends the chunks that fit.
    template <class ReadHeader>
    int Walk(unsigned long long regionSize, ReadHeader read);

    std::vector<SChankEntry> m_entries;
    // Index of the cursor's entry; -1 before the first one, Count() past the last.
    std::ptrdiff_t m_cursor = -1;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    unsigned long long m_start = 0;
};

class CMMChankCheck : public CMMChankList {
public:
    // Walks a block the caller keeps: -1 for a null block or a size of 0 or less, else as Build.
    int Build(const BYTE* block, long long size);
    // Takes the block over (freed on Clear).
    int BuildOwned(std::vector<BYTE> block);
    // The entry's data inside the block, or null.
    const BYTE* GetData(const SChankEntry* entry) const;
    void Clear();

    const BYTE* Block() const { return m_block; }
    std::size_t BlockSize() const { return m_size; }

private:
    int WalkBlock(const BYTE* block, std::size_t size);

    std::size_t m_size = 0;
    const BYTE* m_block = nullptr;
    std::vector<BYTE> m_owned;
};
