#include "Platform/d3d9/PixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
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

// Pages of the block in memory, one flag a page; false when the system cannot tell.
bool ResidentPages(const std::uint8_t* data, std::size_t bytes, std::vector<unsigned char>& in) {
    const std::size_t page = PageSize();
    in.resize((bytes + page - 1) / page);
    return mincore(const_cast<std::uint8_t*>(data), bytes, in.data()) == 0;
}

bool AnyByte(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 64)
        if (!AllZero(p + i, std::min<std::size_t>(64, n - i))) return true;
    return false;
}

// The length of a block's mapping: large pages are mapped whole.
std::size_t MappedBytes(std::size_t bytes, bool large) {
    constexpr std::size_t page = PixelMemory::kLargePage;
    return large ? (bytes + page - 1) / page * page : bytes;
}

// Freed large blocks kept for the next block of the same size. A picture loaded into a texture made
// for it would otherwise fault in every page it writes and unmap them all again when released, which
// costs as much as decoding it. Bounded so that what is kept stays small beside the program's pixels.
class FreedBlocks {
public:
    static constexpr std::size_t kBlocks = 2;
    static constexpr std::size_t kBytes = 8 * 1024 * 1024;

    // A kept block of exactly `bytes` on such pages, zero again but for the overwritten bytes, or nullptr.
    std::uint8_t* Take(std::size_t bytes, bool large, const OverwrittenRows* overwritten) {
        std::uint8_t* data = nullptr;
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < count_; ++i) {
                if (kept_[i].bytes != bytes || kept_[i].large != large) continue;
                data = kept_[i].data;
                std::copy(kept_ + i + 1, kept_ + count_, kept_ + i);
                --count_;
                break;
            }
        }
        if (data) Zero(data, bytes, overwritten);
        return data;
    }

    // Keeps a freed block, giving back the oldest ones past the bounds.
    void Keep(std::uint8_t* data, std::size_t bytes, bool large) {
        Block out[kBlocks + 1];
        std::size_t outs = 0;
        {
            const std::lock_guard lock(mutex_);
            kept_[count_++] = {data, bytes, large};
            std::size_t total = 0;
            for (std::size_t i = 0; i < count_; ++i) total += kept_[i].bytes;
            while (count_ > kBlocks || total > kBytes) {
                total -= kept_[0].bytes;
                out[outs++] = kept_[0];
                std::copy(kept_ + 1, kept_ + count_, kept_);
                --count_;
            }
        }
        for (std::size_t i = 0; i < outs; ++i) munmap(out[i].data, MappedBytes(out[i].bytes, out[i].large));
    }

private:
    struct Block {
        std::uint8_t* data;
        std::size_t bytes;
        bool large;
    };

    // Only pages in memory can hold bytes; writing the others (or a page that only maps the shared
    // zero page) would bring them in for nothing. Overwritten bytes stay.
    static void Zero(std::uint8_t* data, std::size_t bytes, const OverwrittenRows* overwritten) {
        // Rows that fill the block leave nothing to zero (nor to ask the system about).
        if (overwritten && overwritten->rowBytes == overwritten->pitch && overwritten->rows * overwritten->pitch >= bytes)
            return;
        const std::size_t page = PageSize();
        std::vector<unsigned char> in;
        const bool known = ResidentPages(data, bytes, in);
        const std::size_t rowsEnd = overwritten ? std::min(bytes, overwritten->rows * overwritten->pitch) : 0;
        for (std::size_t at = 0, i = 0; at < bytes; at += page, ++i) {
            const std::size_t n = std::min(page, bytes - at);
            if (known && !(in[i] & 1)) continue;
            std::size_t from = at;
            if (at < rowsEnd) {
                from = std::min(at + n, rowsEnd);
                ZeroBesideRows(data, at, from, *overwritten);
            }
            if (from < at + n && AnyByte(data + from, at + n - from)) std::memset(data + from, 0, at + n - from);
        }
    }
    // Zeroes [from, to) inside the rows but for each row's overwritten start. Rows no longer than a
    // page put overwritten bytes into every page, which is then written anyway: its other bytes are
    // cleared without being looked at first (reading them would cost more, out of the cache).
    static void ZeroBesideRows(std::uint8_t* data, std::size_t from, std::size_t to, const OverwrittenRows& rows) {
        const bool written = rows.rowBytes > 0 && rows.pitch <= PageSize();
        for (std::size_t at = from; at < to;) {
            const std::size_t start = at - at % rows.pitch;
            if (at < start + rows.rowBytes) {
                at = std::min(to, start + rows.rowBytes);
                continue;
            }
            const std::size_t end = std::min(to, start + rows.pitch);
            if (written || AnyByte(data + at, end - at)) std::memset(data + at, 0, end - at);
            at = end;
        }
    }

    std::mutex mutex_;
    Block kept_[kBlocks + 1] = {};
    std::size_t count_ = 0;
};

// Never destroyed: blocks may be freed by other objects' destructors at exit.
static_assert(std::is_trivially_destructible_v<FreedBlocks>);
FreedBlocks& Freed() {
    static FreedBlocks blocks;
    return blocks;
}

}  // namespace

bool PixelMemory::PagesFor(std::size_t bytes) { return bytes >= kMappedFrom; }

PixelMemory::PixelMemory(std::size_t bytes, bool pages, const OverwrittenRows* overwritten, bool largePages)
    : bytes_(bytes), mapped_(pages && bytes > 0),
      // Not where whole large pages would waste more than an eighth of the block (a small render target).
      large_(mapped_ && largePages && MappedBytes(bytes, true) - bytes <= bytes / 8) {
    if (overwritten && (overwritten->pitch == 0 || overwritten->rowBytes > overwritten->pitch)) overwritten = nullptr;
    if (mapped_ && (data_ = Freed().Take(bytes, large_, overwritten)) != nullptr) return;
    if (large_) {
        // Whole large pages from one of their boundaries: mapped with a page to spare, the ends given back.
        const std::size_t length = MappedBytes(bytes, true);
        void* p = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        auto* raw = static_cast<std::uint8_t*>(p);
        const std::size_t head = (kLargePage - reinterpret_cast<std::uintptr_t>(raw) % kLargePage) % kLargePage;
        if (head > 0) munmap(raw, head);
        munmap(raw + head + length, kLargePage - head);
        data_ = raw + head;
        madvise(data_, length, MADV_HUGEPAGE);
    } else if (mapped_) {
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
        Freed().Keep(data_, bytes_, large_);
    else
        delete[] data_;
}

std::shared_ptr<PixelMemory> PixelMemory::Clone() const {
    if (!mapped_) {
        auto copy = std::make_shared<PixelMemory>(bytes_, false);
        std::memcpy(copy->data_, data_, bytes_);
        return copy;
    }
    // Each page of the copy is written once below, so a reused block is taken as it is (zeroing it
    // first would write it twice): the source's pages with bytes are copied, and of the others only
    // those in memory in the copy, holding bytes, are cleared. A page never written in the copy is
    // left so: reading a page never written maps the shared zero page, writing it would take memory.
    const OverwrittenRows whole{bytes_, bytes_, 1};
    auto copy = std::make_shared<PixelMemory>(bytes_, true, &whole, large_);
    const std::size_t page = PageSize();
    std::vector<unsigned char> in;
    const bool known = ResidentPages(copy->data_, bytes_, in);
    for (std::size_t at = 0, i = 0; at < bytes_; at += page, ++i) {
        const std::size_t n = std::min(page, bytes_ - at);
        std::uint8_t* to = copy->data_ + at;
        if (!AllZero(data_ + at, n))
            std::memcpy(to, data_ + at, n);
        else if ((!known || (in[i] & 1)) && AnyByte(to, n))
            std::memset(to, 0, n);
    }
    return copy;
}

std::size_t PixelMemory::ResidentBytes() const {
    if (!mapped_) return bytes_;
    const std::size_t page = PageSize();
    std::vector<unsigned char> in;
    if (!ResidentPages(data_, bytes_, in)) return bytes_;
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return std::min(bytes_, n * page);
}

}  // namespace tqd3d
