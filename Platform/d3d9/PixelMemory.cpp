#include "Platform/d3d9/PixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace tqd3d {

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQ_PIXELS_ON_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TQ_PIXELS_ON_HEAP 1
#endif

// Below this the allocator's own zeroed blocks are cheaper than a mapping each. The sanitised build
// keeps every block on the heap, where overruns of pixel memory are caught.
#ifdef TQ_PIXELS_ON_HEAP
constexpr std::size_t kMappedFrom = SIZE_MAX;
#else
constexpr std::size_t kMappedFrom = 64 * 1024;
#endif

std::size_t PageSize() {
    static const std::size_t page = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return page;
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        any |= v;
    }
    for (; i < n; ++i) any |= p[i];
    return any == 0;
}

}  // namespace

bool PixelMemory::PagesFor(std::size_t bytes) { return bytes >= kMappedFrom; }

PixelMemory::PixelMemory(std::size_t bytes, bool pages) : bytes_(bytes), mapped_(pages && bytes > 0) {
    if (mapped_) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        // Where huge pages are always on, one written byte would bring in 2 MiB of a large texture.
        madvise(p, bytes, MADV_NOHUGEPAGE);
        data_ = static_cast<std::uint8_t*>(p);
    } else {
        data_ = new std::uint8_t[bytes > 0 ? bytes : 1]();
    }
}

PixelMemory::~PixelMemory() {
    if (mapped_)
        munmap(data_, bytes_);
    else
        delete[] data_;
}

std::shared_ptr<PixelMemory> PixelMemory::Clone() const {
    auto copy = std::make_shared<PixelMemory>(bytes_, mapped_);
    if (!mapped_) {
        std::memcpy(copy->data_, data_, bytes_);
        return copy;
    }
    // Reading a page never written maps the shared zero page; writing it would give the copy a page.
    const std::size_t page = PageSize();
    for (std::size_t at = 0; at < bytes_; at += page) {
        const std::size_t n = std::min(page, bytes_ - at);
        if (!AllZero(data_ + at, n)) std::memcpy(copy->data_ + at, data_ + at, n);
    }
    return copy;
}

std::size_t PixelMemory::ResidentBytes() const {
    if (!mapped_) return bytes_;
    const std::size_t page = PageSize();
    std::vector<unsigned char> in((bytes_ + page - 1) / page);
    if (mincore(data_, bytes_, in.data()) != 0) return bytes_;
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return std::min(bytes_, n * page);
}

}  // namespace tqd3d
