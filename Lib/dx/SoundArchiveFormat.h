// Layout of a sound archive (".bin"): a version word, then one 16-byte entry per content up to the
// first content; every content is a complete Ogg Vorbis stream. All values little-endian u32.
#pragma once

#include <cstdint>

namespace SoundArchive {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kHeaderBytes = 4;
inline constexpr std::uint32_t kEntryBytes = 16;
// Within an entry.
inline constexpr std::uint32_t kEntrySize = 0;       // bytes of the content
inline constexpr std::uint32_t kEntryOffset = 4;     // from the start of the file
inline constexpr std::uint32_t kEntryLoopStart = 8;  // sample frames of the decoded stream
inline constexpr std::uint32_t kEntryLength = 12;    // sample frames, 0: the decoder's total

// Entries in an archive whose first content starts at offset0 (unsigned division).
inline constexpr std::uint32_t EntryCount(std::uint32_t offset0) {
    return (offset0 - kHeaderBytes) / kEntryBytes;
}

}  // namespace SoundArchive
