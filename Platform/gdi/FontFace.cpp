#include "Platform/gdi/FontFace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace tqgdi {

// A font file mapped read-only, whole. Files are told apart by what they are on disk, so a link
// to a font (fontconfig may name either) shares the font's mapping; a file rewritten since it was
// mapped is mapped anew, and faces of the old contents keep theirs.
class MappedFontFile {
public:
    static std::shared_ptr<const MappedFontFile> Open(const std::string& path);
    ~MappedFontFile() { munmap(data_, size_); }
    MappedFontFile(const MappedFontFile&) = delete;
    MappedFontFile& operator=(const MappedFontFile&) = delete;

    const FT_Byte* data() const { return static_cast<const FT_Byte*>(data_); }
    size_t size() const { return size_; }
    bool Unchanged(const struct stat& st) const {
        return st.st_size == id_.st_size && st.st_mtim.tv_sec == id_.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == id_.st_mtim.tv_nsec;
    }

private:
    MappedFontFile(void* data, size_t size, const struct stat& id) : data_(data), size_(size), id_(id) {}

    void* data_;
    size_t size_;
    struct stat id_;
};

std::shared_ptr<const MappedFontFile> MappedFontFile::Open(const std::string& path) {
    static std::mutex mutex;
    static auto& files = *new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const MappedFontFile>>;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        return nullptr;
    }
    std::lock_guard lock(mutex);
    std::weak_ptr<const MappedFontFile>& entry = files[{st.st_dev, st.st_ino}];
    std::shared_ptr<const MappedFontFile> file = entry.lock();
    if (!file || !file->Unchanged(st)) {
        const auto size = static_cast<size_t>(st.st_size);
        void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        file = data == MAP_FAILED ? nullptr : std::shared_ptr<const MappedFontFile>(new MappedFontFile(data, size, st));
        entry = file;
    }
    close(fd);  // a mapping outlives its descriptor
    return file;
}

std::unique_ptr<FontFace> FontFace::Open(FT_Library library, const std::string& path, int faceIndex) {
    if (!library) return nullptr;
    std::shared_ptr<const MappedFontFile> file = MappedFontFile::Open(path);
    if (!file) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, file->data(), static_cast<FT_Long>(file->size()), faceIndex, &face) != 0)
        return nullptr;
    return std::unique_ptr<FontFace>(new FontFace(std::move(file), face));
}

FontFace::~FontFace() { FT_Done_Face(face_); }

}  // namespace tqgdi
