// The pixel memory of surfaces and of the front buffer, zero-filled when made (but for bytes its maker
// overwrites first).
// Large blocks are pages of their own from the system: a page nobody writes (the part of a
// power-of-two texture below its picture, a render target not drawn yet) costs no memory. A freed
// block goes back to the system, except the last two (8 MiB at most), kept for the next block of
// their size: a picture loaded into a texture made for it then writes pages already in memory.
// Blocks whose rows are all drawn (render targets, the front buffer) may take pages of 2 MiB instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tqd3d {

// Bytes a block's maker writes before anything reads them: the first `rowBytes` of each of `rows`
// rows of `pitch` bytes from the block's start.
struct OverwrittenRows {
    std::size_t rowBytes = 0, pitch = 0, rows = 0;
};

class PixelMemory {
public:
    // Pages of its own or a heap block: by default pages for large blocks (never in the sanitised build).
    explicit PixelMemory(std::size_t bytes) : PixelMemory(bytes, PagesFor(bytes)) {}
    PixelMemory(std::size_t bytes, bool pages) : PixelMemory(bytes, pages, nullptr) {}
    // A reused block leaves the `overwritten` bytes as it held them: only the rest is zeroed.
    // `largePages`: pages of 2 MiB from a boundary of theirs, for a block whose rows are drawn every
    // frame: its rows then take a few entries of the processor's address cache instead of one per
    // 4 KiB (each row of a 1024-wide texture is a page of its own), whose misses cost most in a VM.
    // Not for blocks much smaller than whole large pages.
    PixelMemory(std::size_t bytes, bool pages, const OverwrittenRows* overwritten, bool largePages = false);
    ~PixelMemory();
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return bytes_; }
    bool LargePages() const { return large_; }
    // A block of the same bytes (and pages); pages that are all zero are left unwritten in the copy.
    std::shared_ptr<PixelMemory> Clone() const;
    // The bytes of the block's pages in memory (a page only read maps the shared zero page and counts
    // too); a heap block counts whole.
    std::size_t ResidentBytes() const;
    static bool PagesFor(std::size_t bytes);
    static constexpr std::size_t kLargePage = 2 * 1024 * 1024;

private:
    std::uint8_t* data_;
    std::size_t bytes_;
    bool mapped_;
    bool large_;
};

}  // namespace tqd3d
