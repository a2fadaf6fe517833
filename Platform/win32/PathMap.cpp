#include "Platform/win32/PathMap.h"

#include "Platform/win32/WinText.h"

#include <dirent.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tqwin {
namespace {

std::string FoldAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The entries of one folder by folded name; the value is the spelling that wins for that key
// (the first in byte order). The folder's identity and change time tell a stale index.
struct FolderIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    // File times come from a coarse clock: a change made in the same tick as the reading leaves
    // the time as it was, so an index read in its folder's last tick is re-read on a miss.
    bool settled = false;
    std::map<std::string, std::string> byFolded;
};

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

class IndexCache {
public:
    // The entry of `folder` whose name folds like `name`, or "" when there is none.
    std::string Find(const std::string& folder, std::string_view name) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        std::string key = FoldAscii(name);
        std::lock_guard guard(lock_);
        auto it = indexes_.find(folder);
        bool stale = it == indexes_.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
                     it->second.mtime.tv_sec != st.st_mtim.tv_sec || it->second.mtime.tv_nsec != st.st_mtim.tv_nsec;
        for (int pass = 0; pass < 2; ++pass) {
            if (stale) {
                FolderIndex index;
                if (!Build(folder, st, index)) return {};
                it = indexes_.insert_or_assign(folder, std::move(index)).first;
            }
            auto hit = it->second.byFolded.find(key);
            if (hit != it->second.byFolded.end() && Exists(folder + "/" + hit->second)) return hit->second;
            if (stale || it->second.settled) return {};
            stale = true;
        }
        return {};
    }

    void Drop(std::string_view folder) {
        std::lock_guard guard(lock_);
        indexes_.erase(std::string(folder));
    }

private:
    static bool Build(const std::string& folder, const struct stat& st, FolderIndex& index) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return false;
        index.dev = st.st_dev;
        index.ino = st.st_ino;
        index.mtime = st.st_mtim;
        index.settled = Before(st.st_mtim, now);
        while (dirent* e = ::readdir(dir)) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            auto [slot, fresh] = index.byFolded.try_emplace(FoldAscii(name), name);
            if (!fresh && name < slot->second) slot->second = std::string(name);
        }
        ::closedir(dir);
        return true;
    }

    std::mutex lock_;
    std::unordered_map<std::string, FolderIndex> indexes_;
};

IndexCache& Cache() {
    static IndexCache cache;
    return cache;
}

}  // namespace

std::string CurrentHostFolder() {
    std::vector<char> buf(512);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > 65536) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string ToHostPath(std::string_view winPath, bool forCreate) {
    (void)forCreate;  // a missing last component is kept as spelt either way
    if (winPath.empty()) return {};
    // Convert first: a trail byte 0x5C must not be taken for a separator.
    std::string text = Cp932ToUtf8(winPath);
    for (char& c : text)
        if (c == '\\') c = '/';
    std::string_view rest = text;
    bool absolute = false;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        rest.remove_prefix(2);
        absolute = true;  // every drive is the host root
    }
    if (!rest.empty() && rest[0] == '/') absolute = true;
    std::string base = absolute ? std::string() : CurrentHostFolder();

    std::vector<std::string> parts;
    // The leading parts taken as the host spells them: the current folder, less what ".." left.
    std::size_t fixed = 0;
    auto addParts = [&parts, &fixed](std::string_view s, bool resolveDots) {
        while (!s.empty()) {
            std::size_t cut = s.find('/');
            std::string_view part = s.substr(0, cut);
            s = cut == std::string_view::npos ? std::string_view() : s.substr(cut + 1);
            if (part.empty() || part == ".") continue;
            if (part == ".." && resolveDots) {
                if (!parts.empty()) parts.pop_back();
                if (parts.size() < fixed) fixed = parts.size();
                continue;
            }
            parts.emplace_back(part);
        }
    };
    addParts(base, false);
    fixed = parts.size();
    addParts(rest, true);

    std::string host;
    bool matching = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string candidate = host + "/" + parts[i];
        if (matching && i >= fixed && !Exists(candidate)) {
            std::string found = Cache().Find(host.empty() ? "/" : host, parts[i]);
            if (!found.empty()) {
                candidate = host + "/" + found;
            } else {
                matching = false;  // below a missing folder nothing can match
            }
        }
        host = std::move(candidate);
    }
    if (host.empty()) host = "/";
    if (text.back() == '/' && host != "/") host += '/';
    return host;
}

std::string ToWindowsPath(std::string_view hostPath) {
    std::string out = Utf8ToCp932(hostPath);
    // After conversion a 0x2F byte is always a separator (CP932 trail bytes start at 0x40).
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

void InvalidateFolderIndex(std::string_view hostFolder) {
    while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.remove_suffix(1);
    Cache().Drop(hostFolder.empty() ? "/" : hostFolder);
}

}  // namespace tqwin
