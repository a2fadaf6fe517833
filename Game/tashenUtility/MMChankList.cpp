/*
 * Lists the chunks of a region by stepping from one 8-byte header to the next. One walk serves
 * both sources: the file version seeks to each header and reads it, the memory version copies it
 * out of the block. Lookups then move a cursor through the finished list without touching the
 * source. Entry pointers lead into the list itself, so they end with the next build or clear.
 */
#include "Game/tashenUtility/MMChankList.h"

#include <cstring>
#include <new>

#include "Game/tashenUtility/SceneFileFormat.h"

namespace {

DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

bool SetPosition(HANDLE file, unsigned long long position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

}  // namespace

// Sizes and offsets in 64 bits: a data size near 4 GiB must neither wrap nor pass the region.
template <class ReadHeader>
int CMMChankList::Walk(unsigned long long regionSize, ReadHeader read) {
    try {
        unsigned long long offset = 0;
        BYTE header[wed::kChunkHeaderBytes];
        while (regionSize - offset >= wed::kChunkHeaderBytes && read(offset, header)) {
            const unsigned long long data = Le32(header + 4);
            const unsigned long long size = wed::kChunkHeaderBytes + data;
            if (size > regionSize - offset) break;
            m_entries.push_back({Le32(header), static_cast<DWORD>(size), static_cast<DWORD>(offset)});
            // Odd data is followed by a pad byte: 5 bytes give a size of 13 and the next header 14
            // bytes on.
            offset += size + (data & 1);
            // The pad byte may lie past the region: 3 data bytes in a region of 11 move offset to
            // 12, and 11 - 12 would wrap in the loop condition.
            if (offset >= regionSize) break;
        }
    } catch (const std::bad_alloc&) {
        m_entries.clear();
        return -4;
    }
    return 0;
}

int CMMChankList::Build(HANDLE file, DWORD regionSize) {
    Clear();
    m_file = file;
    LARGE_INTEGER here{};
    if (file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT)) return 0;
    m_start = static_cast<unsigned long long>(here.QuadPart);
    return Walk(regionSize, [&](unsigned long long offset, BYTE* header) {
        DWORD done = 0;
        return SetPosition(file, m_start + offset) && ReadFile(file, header, wed::kChunkHeaderBytes, &done, nullptr) &&
               done == wed::kChunkHeaderBytes;
    });
}

const SChankEntry* CMMChankList::Find(DWORD tag) {
    m_cursor = -1;
    return FindNext(tag);
}

const SChankEntry* CMMChankList::FindNext(DWORD tag) {
    const auto count = static_cast<std::ptrdiff_t>(m_entries.size());
    // A cursor already past the end stays there, so further calls keep returning null until Find
    // rewinds it.
    if (m_cursor >= count) return nullptr;
    for (++m_cursor; m_cursor < count; ++m_cursor)
        if (tag == 0 || m_entries[m_cursor].tag == tag) return &m_entries[m_cursor];
    return nullptr;
}

// offset counts from the chunk's header, so 8 leads to its first data byte.
HANDLE CMMChankList::Seek(const SChankEntry* entry, DWORD offset) {
    if (m_file == INVALID_HANDLE_VALUE || !entry) return INVALID_HANDLE_VALUE;
    if (!SetPosition(m_file, m_start + entry->offset + offset)) return INVALID_HANDLE_VALUE;
    return m_file;
}

void CMMChankList::Clear() {
    m_entries.clear();
    m_cursor = -1;
    m_file = INVALID_HANDLE_VALUE;
    m_start = 0;
}

int CMMChankCheck::Build(const BYTE* block, long long size) {
    if (!block || size <= 0) return -1;
    Clear();
    return WalkBlock(block, static_cast<std::size_t>(size));
}

int CMMChankCheck::BuildOwned(std::vector<BYTE> block) {
    if (block.empty()) return -1;
    Clear();
    // Clear empties m_owned, so the new block may only move in after it.
    m_owned = std::move(block);
    return WalkBlock(m_owned.data(), m_owned.size());
}

int CMMChankCheck::WalkBlock(const BYTE* block, std::size_t size) {
    m_block = block;
    m_size = size;
    return Walk(size, [&](unsigned long long offset, BYTE* header) {
        // Walk asks for a header only while 8 bytes remain, which keeps this copy inside the
        // block.
        std::memcpy(header, m_block + offset, wed::kChunkHeaderBytes);
        return true;
    });
}

const BYTE* CMMChankCheck::GetData(const SChankEntry* entry) const {
    if (!m_block || !entry) return nullptr;
    return m_block + entry->offset + wed::kChunkHeaderBytes;
}

void CMMChankCheck::Clear() {
    CMMChankList::Clear();
    m_block = nullptr;
    m_size = 0;
    m_owned.clear();
}
