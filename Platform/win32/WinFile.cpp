/*
 * Carries out the Win32 file calls on POSIX descriptors. Names are first turned into host paths,
 * and an open file becomes an object in the handle table that owns its descriptor, its access
 * rights and its entry in a process-wide share table. Deleting and renaming ask that same table
 * before they touch the disk. Operations that add or remove a name then invalidate the index of
 * the folder concerned, and failures are reported as a last error, mostly translated from errno.
 * Searches read the whole folder up front and hand out the stored results one by one.
 */
#include "Platform/win32/WinFile.h"

#include "Platform/win32/HandleTable.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinText.h"
#include "Platform/win32/WinTime.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17u
#endif

namespace {

constexpr DWORD kDeleteAccess = 0x00010000u;  // what deleting or renaming a file asks of its open handles

// GENERIC_ALL becomes read plus write, and bits other than read, write and delete are dropped, so
// the share check and the open flags deal with three bits only.
DWORD NormalisedAccess(DWORD access) {
    if (access & GENERIC_ALL) access |= GENERIC_READ | GENERIC_WRITE;
    return access & (GENERIC_READ | GENERIC_WRITE | kDeleteAccess);
}

// ---- share modes between the handles of this process ----

using FileKey = std::pair<dev_t, ino_t>;

// One successful open; the id lets Remove find exactly this entry when several opens have the same
// access and share.
struct OpenMode {
    std::uint64_t id;
    DWORD access;
    DWORD share;
};

// The test runs both ways: each side's access must be allowed by the other side's share. With a
// reader open under FILE_SHARE_READ, a new writer fails on the first half, and a new reader with
// share 0 fails on the second.
bool Compatible(const OpenMode& a, DWORD access, DWORD share) {
    auto allows = [](DWORD access, DWORD share) {
        return (!(access & GENERIC_READ) || (share & FILE_SHARE_READ)) &&
               (!(access & GENERIC_WRITE) || (share & FILE_SHARE_WRITE)) &&
               (!(access & kDeleteAccess) || (share & FILE_SHARE_DELETE));
    };
    return allows(access, a.share) && allows(a.access, share);
}

// Emulates share modes, which POSIX opens lack, between opens made in this process. Files are
// known by device and inode, so two paths to one file meet in the same list. A duplicated handle
// adds no entry, since it shares the FileObject that owns one.
class ShareTable {
public:
    // Adds an open of the file unless an existing one forbids it; returns its id (0: refused).
    std::uint64_t Add(FileKey key, DWORD access, DWORD share) {
        std::lock_guard guard(lock_);
        std::vector<OpenMode>& opens = opens_[key];
        for (const OpenMode& m : opens)
            if (!Compatible(m, access, share)) {
                if (opens.empty()) opens_.erase(key);
                return 0;
            }
        // The counter is raised before use, so ids start at 1 and 0 stays free to mean refused.
        opens.push_back({++lastId_, access, share});
        return lastId_;
    }

    // Records nothing, which suits deleting and renaming: they need the permission of the current
    // opens but keep no open of their own.
    bool Allows(FileKey key, DWORD access, DWORD share) {
        std::lock_guard guard(lock_);
        auto it = opens_.find(key);
        if (it == opens_.end()) return true;
        return std::all_of(it->second.begin(), it->second.end(),
                           [&](const OpenMode& m) { return Compatible(m, access, share); });
    }

    void Remove(FileKey key, std::uint64_t id) {
        std::lock_guard guard(lock_);
        auto it = opens_.find(key);
        if (it == opens_.end()) return;
        std::erase_if(it->second, [id](const OpenMode& m) { return m.id == id; });
        // Dropping the empty list keeps the map from growing with every file ever opened.
        if (it->second.empty()) opens_.erase(it);
    }

private:
    std::mutex lock_;
    std::map<FileKey, std::vector<OpenMode>> opens_;
    std::uint64_t lastId_ = 0;
};

ShareTable& Shares() {
    static ShareTable table;
    return table;
}

// A file opened by CreateFileA; every handle duplicated from it shares this object, so they share
// the descriptor and with it the file pointer.
class FileObject : public tqwin::KernelObject {
public:
    // Takes over the descriptor and the share entry, and the destructor gives both back. `shareId`
    // must come from Shares().Add with this same key.
    FileObject(int fd, DWORD access, FileKey key, std::uint64_t shareId, std::string hostPath, bool deleteOnClose)
        : fd_(fd), access_(access), key_(key), shareId_(shareId), hostPath_(std::move(hostPath)),
          deleteOnClose_(deleteOnClose) {}
    ~FileObject() override {
        // Runs when the last reference goes, so closing one of two duplicated handles does none of
        // this. The share entry is removed while the descriptor is still open: once an unlinked
        // file is closed its inode number can be reused, and a stale entry would then block an
        // unrelated file.
        Shares().Remove(key_, shareId_);
        if (deleteOnClose_ && ::unlink(hostPath_.c_str()) == 0) tqwin::InvalidateFolderIndex(ParentOf(hostPath_));
        ::close(fd_);
    }
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int fd() const { return fd_; }
    bool CanRead() const { return access_ & GENERIC_READ; }
    bool CanWrite() const { return access_ & GENERIC_WRITE; }
    // Must be held around anything that uses or moves the file pointer, because duplicated handles
    // share one pointer.
    std::mutex& io() { return io_; }
    const std::string& hostPath() const { return hostPath_; }

    // "/a/b" gives "/a", "/a" gives "/", and "a" gives ".". A trailing slash counts as the cut, so
    // "/a/b/" gives "/a/b"; callers that may have one strip it first.
    static std::string ParentOf(const std::string& path) {
        std::size_t cut = path.find_last_of('/');
        return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    }

private:
    int fd_;
    DWORD access_;
    FileKey key_;
    std::uint64_t shareId_;
    std::string hostPath_;
    bool deleteOnClose_;
    std::mutex io_;
};

std::string ParentOf(const std::string& path) { return FileObject::ParentOf(path); }

// A missing entry is "file not found" when its folder exists, else "path not found".
DWORD MissingError(const std::string& host) {
    std::string parent = ParentOf(host);
    struct stat st;
    return (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The error is passed by value because the stat inside MissingError can overwrite errno.
void FailWithErrno(int err, const std::string& host) {
    SetLastError(err == ENOENT ? MissingError(host) : tqwin::Win32ErrorFromErrno(err));
}

// The returned pointer keeps the file open for the length of the call, even if another thread
// closes the handle meanwhile. A null result comes with the last error set.
std::shared_ptr<FileObject> FileFromHandle(HANDLE h) {
    auto file = tqwin::LookupHandleAs<FileObject>(h);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// True means the name is unusable and the last error is already set: a null name is an invalid
// parameter, an empty one a path not found.
bool BadName(LPCSTR name) {
    if (name && *name) return false;
    SetLastError(name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return true;
}

FILETIME ToFileTime(const timespec& t) { return tqwin::FileTimeFromUnix(t.tv_sec, t.tv_nsec); }

// Read-only is the absence of the owner's write bit, so mode 0444 reports FILE_ATTRIBUTE_READONLY.
// Folders report only that they are folders, whatever their mode.
DWORD AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// Moves the pointer; false with the last error set.
bool Seek(FileObject& file, std::int64_t distance, DWORD method, std::int64_t& position) {
    // The caller holds the file's io() lock, or another thread could move the pointer between
    // reading the base and setting the new position.
    std::int64_t base;
    switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = ::lseek(file.fd(), 0, SEEK_CUR); break;
    case FILE_END: {
        struct stat st;
        base = ::fstat(file.fd(), &st) == 0 ? st.st_size : -1;
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    // A base of -1 comes from a failed lseek or fstat, whose errno is still in place here.
    if (base < 0) {
        tqwin::SetLastErrorFromErrno();
        return false;
    }
    // The first test keeps the addition from overflowing; a negative distance cannot overflow, as
    // the base is never negative here. Base 10 with distance -11 gives -1 and is refused, while a
    // position past the end of the file is accepted.
    if ((distance > 0 && base > INT64_MAX - distance) || base + distance < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    position = base + distance;
    if (::lseek(file.fd(), position, SEEK_SET) < 0) {
        tqwin::SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Copies a result into a caller's buffer with the usual size rule: the length without the
// terminator when it fits, else the size needed with it.
DWORD ReturnString(const std::string& s, DWORD size, LPSTR buffer) {
    // For "abc" a size of 4 copies and returns 3; a size of 3 copies nothing and returns 4. A
    // result below the given size therefore means success.
    if (buffer && size > s.size()) {
        std::memcpy(buffer, s.c_str(), s.size() + 1);
        return static_cast<DWORD>(s.size());
    }
    return static_cast<DWORD>(s.size() + 1);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits program-form text at its separators, stepping over double-byte characters.
std::vector<std::string> SplitCp932(std::string_view s) {
    // Starts with one empty part, so a text with n separators yields n + 1 parts. "a\" gives "a"
    // and "", and GetFullPathNameA recognises a final separator by that empty last part.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The second byte of a double-byte character can be 0x5C, the code of the backslash, so
        // both bytes are taken together. A lead byte at the very end has no partner and is handled
        // as a single byte.
        if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size()) {
            parts.back() += s.substr(i, 2);
            ++i;
        } else if (IsSeparator(s[i])) {
            parts.emplace_back();
        } else {
            parts.back() += s[i];
        }
    }
    return parts;
}

bool HasDrive(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// ---- wildcard matching of find patterns (UTF-8 names, ASCII letters folded) ----

std::size_t Utf8Length(unsigned char lead) {
    // A stray continuation byte (0x80 to 0xBF) counts as length 1, so the matcher still moves
    // forward on malformed names.
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool SameLetter(char a, char b) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return fold(a) == fold(b);
}

// Walks both texts once and remembers only the latest star. On a mismatch that star swallows one
// more character and matching resumes behind it. "*b" against "abab" first matches the b at index
// 1, finds name left over, lets the star grow, and succeeds with the b at index 3.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the letter comparison, so a star in the pattern is not used up by a
        // literal star in the name. It begins by matching nothing.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            // A question mark takes a whole UTF-8 character, cut off at the end of the name if its
            // bytes are incomplete.
            n += std::min(Utf8Length(static_cast<unsigned char>(name[n])), name.size() - n);
            continue;
        }
        if (p < pattern.size() && SameLetter(pattern[p], name[n])) {
            ++p;
            ++n;
            continue;
        }
        if (starP == std::string_view::npos) return false;
        p = starP + 1;
        // The star grows by whole characters, so a following question mark does not start in the
        // middle of one.
        starN += Utf8Length(static_cast<unsigned char>(name[starN]));
        n = std::min(starN, name.size());
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only stars may be left over once the name is used up: "a*" matches "a", "a?" does not.
    return p == pattern.size();
}

// A finished list of search results with a read position. It was filled before the handle existed,
// so later changes in the folder do not show up in a running search.
class FindObject : public tqwin::KernelObject {
public:
    explicit FindObject(std::vector<WIN32_FIND_DATAA> entries) : entries_(std::move(entries)) {}
    bool Next(WIN32_FIND_DATAA& out) {
        // Threads sharing the search handle each get a different entry, since reading and
        // advancing happen under one lock.
        std::lock_guard guard(lock_);
        if (next_ >= entries_.size()) return false;
        out = entries_[next_++];
        return true;
    }

private:
    std::mutex lock_;
    std::vector<WIN32_FIND_DATAA> entries_;
    std::size_t next_ = 0;
};

}  // namespace

// ---- handles ------------------------------------------------------------------------------------------

BOOL CloseHandle(HANDLE hObject) {
    // Gives up this handle only. The file closes in the FileObject destructor, once no other
    // handle and no running call holds the object.
    if (!tqwin::UnregisterHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
    (void)hSourceProcessHandle;
    (void)hTargetProcessHandle;
    (void)dwDesiredAccess;
    (void)bInheritHandle;
    // Both handles end up on the same object, so a read through one also moves the file pointer
    // seen through the other.
    std::shared_ptr<tqwin::KernelObject> object = tqwin::LookupHandle(hSourceHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Comes before the check of the target pointer, so the source is closed even when the call
    // then fails. The local `object` keeps the file alive between the two handles.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) tqwin::UnregisterHandle(hSourceHandle);
    if (!lpTargetHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpTargetHandle = tqwin::RegisterHandle(std::move(object));
    return TRUE;
}

// ---- files ----------------------------------------------------------------------------------------------

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    (void)lpSecurityAttributes;
    (void)hTemplateFile;
    if (BadName(lpFileName)) return INVALID_HANDLE_VALUE;
    DWORD access = NormalisedAccess(dwDesiredAccess);
    // The range test relies on the five dispositions being consecutive numbers. Truncating an
    // existing file is refused unless write access is asked for.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool creates = dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING;
    std::string host = tqwin::ToHostPath(lpFileName, creates);

    int flags = O_CLOEXEC;
    // With neither read nor write asked for, the file is still opened O_RDONLY, but CanRead and
    // CanWrite stay false; such a handle can be asked for the size yet not read.
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) flags |= O_RDWR;
    else if (access & GENERIC_WRITE) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    // Applies only to a file created here. The descriptor returned by that same open can still
    // write, even with mode 0444.
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // Open without truncating first: a refused share must leave the file as it was.
    int fd = -1;
    bool existed = true;
    // A plain open comes first and an exclusive create second, so `existed` is known for certain;
    // O_CREAT alone would not tell the two apart. The loop repeats only if the file was missing
    // for the first open and present for the second, and it gives up after eight rounds.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        if (dwCreationDisposition == CREATE_NEW) {
            fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, mode);
            existed = false;
            break;
        }
        fd = ::open(host.c_str(), flags);
        // Stops on success, on an error other than a missing file, and when the disposition may
        // not create one.
        if (fd >= 0 || errno != ENOENT || !creates) break;
        fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, mode);
        existed = false;
        if (fd < 0 && errno == EEXIST) existed = true;  // made by someone else meanwhile: open it again
        else break;
    }
    if (fd < 0) {
        int err = errno;
        if (err == EEXIST && dwCreationDisposition == CREATE_NEW) SetLastError(ERROR_FILE_EXISTS);
        else FailWithErrno(err, host);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // The identity is taken from the descriptor, not the path, so the share key belongs to the
    // file really opened even if the name has since moved to another one.
    if (::fstat(fd, &st) != 0) {
        tqwin::SetLastErrorFromErrno();
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // A folder can be opened only when the caller passes FILE_FLAG_BACKUP_SEMANTICS.
    if (S_ISDIR(st.st_mode) && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    FileKey key{st.st_dev, st.st_ino};
    std::uint64_t shareId = Shares().Add(key, access, dwShareMode);
    if (!shareId) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // From here the object owns the descriptor and the share entry, so the early return below
    // releases both through its destructor.
    auto file = std::make_shared<FileObject>(fd, access, key, shareId, host,
                                             (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    bool truncate = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING);
    // Waits until the share check has passed. CREATE_ALWAYS with read access only leaves a
    // descriptor that ftruncate rejects, hence the second try by path. An empty file needs no call
    // at all.
    if (truncate && st.st_size != 0 && ::ftruncate(fd, 0) != 0 && ::truncate(host.c_str(), 0) != 0) {
        tqwin::SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    // Opening an existing file changes no folder entry, so only a newly made name makes the index
    // stale.
    if (!existed) tqwin::InvalidateFolderIndex(ParentOf(host));
    HANDLE handle = tqwin::RegisterHandle(std::move(file));
    bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    // The last error is set on success too: CREATE_ALWAYS and OPEN_ALWAYS use it to tell the
    // caller that the file was already there.
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

namespace {

// ReadFile and WriteFile: the whole count unless the end of the file (reading) or an error stops it.
BOOL Transfer(HANDLE hFile, char* buffer, DWORD count, LPDWORD transferred, LPOVERLAPPED overlapped, bool write) {
    // Cleared first, so the early failures below report zero bytes moved.
    if (transferred) *transferred = 0;
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto file = FileFromHandle(hFile);
    if (!file) return FALSE;
    if (!(write ? file->CanWrite() : file->CanRead())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A null buffer is accepted when the count is zero, as nothing is then read from it or written
    // to it.
    if (!buffer && count) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // Held for the whole loop, so transfers by two threads through the same file do not interleave
    // between partial reads or writes.
    std::lock_guard guard(file->io());
    DWORD done = 0;
    // The system may move less than asked. For 100 bytes, reads of 60 and 40 complete the count;
    // 60 followed by 0 means the end of the file and returns TRUE with 60.
    while (done < count) {
        ssize_t n = write ? ::write(file->fd(), buffer + done, count - done) : ::read(file->fd(), buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && !write) break;  // end of file: success with what was there
        if (n <= 0) {
            // A write of zero bytes sets no errno and would otherwise repeat for ever, so it is
            // reported as a full disk.
            if (n == 0) errno = ENOSPC;
            tqwin::SetLastErrorFromErrno();
            // Bytes moved before the failure are still reported, since the file pointer has
            // already passed them.
            if (transferred) *transferred = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (transferred) *transferred = done;
    return TRUE;
}

}  // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    return Transfer(hFile, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, false);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    // Transfer only reads from the buffer when writing.
    return Transfer(hFile, const_cast<char*>(static_cast<const char*>(lpBuffer)), nNumberOfBytesToWrite,
                    lpNumberOfBytesWritten, lpOverlapped, true);
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto file = FileFromHandle(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    // With a high part the two halves form one signed 64-bit distance: high 1 and low 0 give
    // 0x100000000. The low half goes through DWORD so that its sign does not spread into the high
    // half. Without a high part the low one is signed by itself, so -1 moves back one byte.
    std::int64_t distance = lpDistanceToMoveHigh
                                ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                                            static_cast<DWORD>(lDistanceToMove))
                                : static_cast<std::int64_t>(lDistanceToMove);
    std::lock_guard guard(file->io());
    // Remembered because the result is checked only after Seek has moved the pointer; an oversized
    // result has to be undone.
    off_t before = ::lseek(file->fd(), 0, SEEK_CUR);
    std::int64_t position;
    if (!Seek(*file, distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
    if (!lpDistanceToMoveHigh && position > 0xFFFFFFFFLL) {
        ::lseek(file->fd(), before, SEEK_SET);  // without a high part the result must fit 32 bits
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // The same variable is input and output: it held the high half of the distance and now
    // receives that of the new position. On failure it is left unchanged.
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    // All ones is a valid low part: callers tell it from a failure by the last error.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    auto file = FileFromHandle(hFile);
    if (!file) return FALSE;
    std::lock_guard guard(file->io());
    std::int64_t position;
    // The position travels in 64 bits here, so there is no size limit to check and no move to
    // undo.
    if (!Seek(*file, liDistanceToMove.QuadPart, dwMoveMethod, position)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    (void)dwFlags;  // one kind of name here: the host path the file was opened by
    auto file = FileFromHandle(hFile);
    if (!file) return 0;
    const std::string& path = file->hostPath();
    // The comparison includes equality because the terminator needs one more byte. The size
    // returned then counts that byte, while the length returned on success does not.
    if (!lpszFilePath || cchFilePath <= path.size()) return static_cast<DWORD>(path.size() + 1);
    std::memcpy(lpszFilePath, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    // A size of 0x100000005 gives a high part of 1 and a low part of 5. Without the pointer the
    // caller gets the low part only.
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size.QuadPart) >> 32);
    SetLastError(NO_ERROR);  // as for SetFilePointer: all ones can be a real size
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = FileFromHandle(hFile);
    if (!file) return FALSE;
    if (!lpFileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    // fstat neither uses nor moves the file pointer, so the io() lock is not needed.
    if (::fstat(file->fd(), &st) != 0) {
        tqwin::SetLastErrorFromErrno();
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile) {
    auto file = FileFromHandle(hFile);
    if (!file) return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Keeps the pointer still between reading it and cutting there. If it stands past the end,
    // ftruncate extends the file with zero bytes instead.
    std::lock_guard guard(file->io());
    off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd(), position) != 0) {
        tqwin::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    auto file = FileFromHandle(hFile);
    if (!file) return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // EINVAL means the descriptor refers to something that cannot be synchronised, which counts as
    // success.
    if (::fsync(file->fd()) != 0 && errno != EINVAL) {
        tqwin::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// ---- names ------------------------------------------------------------------------------------------------

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (BadName(lpFileName)) return FALSE;
    std::string host = tqwin::ToHostPath(lpFileName);
    struct stat st;
    // Looks at the link itself rather than its target, matching unlink, which removes the link.
    if (::lstat(host.c_str(), &st) != 0) {
        FailWithErrno(errno, host);
        return FALSE;
    }
    // unlink asks only for write permission on the folder, so without this test a file marked
    // read-only would be deleted.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);  // folders, and files marked read-only
        return FALSE;
    }
    // The request itself shares everything, so the outcome depends on the existing opens alone:
    // each must have been made with FILE_SHARE_DELETE.
    if (!Shares().Allows({st.st_dev, st.st_ino}, kDeleteAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(host.c_str()) != 0) {
        FailWithErrno(errno, host);
        return FALSE;
    }
    tqwin::InvalidateFolderIndex(ParentOf(host));
    return TRUE;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    HANDLE in = CreateFileA(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return FALSE;
    // Share 0 also protects a file copied onto itself: the source handle shares reading only, so
    // this open is refused before CREATE_ALWAYS can truncate it.
    HANDLE out = CreateFileA(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        // Saved and set again, so the caller sees why the open failed whatever closing the source
        // does to the last error.
        DWORD err = GetLastError();
        CloseHandle(in);
        SetLastError(err);
        return FALSE;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) { ok = false; break; }
        // A successful read of zero bytes is how ReadFile reports the end of the file.
        if (got == 0) break;
        if (!WriteFile(out, buffer.data(), got, &put, nullptr)) { ok = false; break; }
    }
    DWORD err = GetLastError();
    // Must come before the DeleteFileA below: the output handle shares nothing, so while open it
    // would make that delete fail with a sharing violation.
    CloseHandle(out);
    CloseHandle(in);
    if (!ok) {
        DeleteFileA(lpNewFileName);  // no half copy is left behind
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (BadName(lpExistingFileName) || BadName(lpNewFileName)) return FALSE;
    std::string from = tqwin::ToHostPath(lpExistingFileName);
    std::string to = tqwin::ToHostPath(lpNewFileName, true);
    struct stat src, dst;
    if (::lstat(from.c_str(), &src) != 0) {
        FailWithErrno(errno, from);
        return FALSE;
    }
    constexpr DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Renaming takes the name away from the file, so opens of the source must have allowed
    // deletion, just as in DeleteFileA.
    if (!Shares().Allows({src.st_dev, src.st_ino}, kDeleteAccess, kAnyShare)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (::lstat(to.c_str(), &dst) == 0) {
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return TRUE;  // the same entry
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // Only files can be replaced; an existing folder as target is refused even with
        // MOVEFILE_REPLACE_EXISTING.
        if (S_ISDIR(dst.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The replaced file loses its name as well, so its opens are asked in the same way as
        // those of the source.
        if (!Shares().Allows({dst.st_dev, dst.st_ino}, kDeleteAccess, kAnyShare)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    int r;
    if (replace) {
        r = ::rename(from.c_str(), to.c_str());
    } else {
        // The flag makes the kernel refuse a target that appeared after the lstat above, which a
        // plain rename would silently overwrite.
        r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL) {  // a file system without the flag: checked above already
            r = ::rename(from.c_str(), to.c_str());
        }
    }
    if (r != 0) {
        int err = errno;
        // A rename cannot cross file systems, so a regular file is copied and then deleted if the
        // caller allows it. When only the deletion fails, the call returns FALSE and both files
        // exist.
        if (err == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && S_ISREG(src.st_mode)) {
            if (!CopyFileA(lpExistingFileName, lpNewFileName, replace ? FALSE : TRUE)) return FALSE;
            return DeleteFileA(lpExistingFileName);
        }
        if (err == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
        else if (err == EXDEV) SetLastError(ERROR_NOT_SAME_DEVICE);
        else FailWithErrno(err, err == ENOENT ? to : from);
        return FALSE;
    }
    tqwin::InvalidateFolderIndex(ParentOf(from));
    tqwin::InvalidateFolderIndex(ParentOf(to));
    // A moved folder may have an index of its own under the old path, and that is stale too.
    if (S_ISDIR(src.st_mode)) tqwin::InvalidateFolderIndex(from);
    // Syncing the target's folder brings the new name itself to disk. This is best effort: a
    // failure here does not undo the move or change the result.
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        int dir = ::open(ParentOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    (void)lpSecurityAttributes;
    if (BadName(lpPathName)) return FALSE;
    std::string host = tqwin::ToHostPath(lpPathName, true);
    if (::mkdir(host.c_str(), 0777) != 0) {
        FailWithErrno(errno, host);
        return FALSE;
    }
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    // The trailing slashes are gone by now; with them ParentOf would return the new folder itself
    // instead of the one whose contents changed. A lone "/" is kept.
    tqwin::InvalidateFolderIndex(ParentOf(host));
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    if (BadName(lpPathName)) return FALSE;
    std::string host = tqwin::ToHostPath(lpPathName);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct stat st;
    // A link to a folder is seen as a link and fails the folder test below.
    if (::lstat(host.c_str(), &st) != 0) {
        FailWithErrno(errno, host);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (::rmdir(host.c_str()) != 0) {
        FailWithErrno(errno, host);
        return FALSE;
    }
    // Both the removed folder's own index and its parent's listing are out of date after this.
    tqwin::InvalidateFolderIndex(host);
    tqwin::InvalidateFolderIndex(ParentOf(host));
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (BadName(lpFileName)) return INVALID_FILE_ATTRIBUTES;
    std::string host = tqwin::ToHostPath(lpFileName);
    struct stat st;
    // Follows links, unlike the delete and move calls, so a link reports the attributes of its
    // target and a dangling one counts as missing.
    if (::stat(host.c_str(), &st) != 0) {
        FailWithErrno(errno, host);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

// ---- finding files ---------------------------------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view full = lpFileName;
    // The folder is everything up to the last separator (double-byte aware).
    std::size_t cut = std::string_view::npos;
    // The second byte of a double-byte character is skipped, as it may look like a backslash and
    // would cut the name in two.
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(full[i])) && i + 1 < full.size()) ++i;
        else if (IsSeparator(full[i])) cut = i;
    }
    std::string folder = cut == std::string_view::npos ? "." : std::string(full.substr(0, cut + 1));
    // For "C:*.txt" there is no separator: the folder becomes "C:\" and the cut is set on the
    // colon, leaving "*.txt" as the pattern.
    if (cut == std::string_view::npos && HasDrive(full)) {
        folder = std::string(full.substr(0, 2)) + "\\";
        cut = 1;
    }
    // The pattern is converted because the names from readdir are matched as UTF-8.
    std::string pattern = tqwin::Cp932ToUtf8(cut == std::string_view::npos ? full : full.substr(cut + 1));
    // A name ending in a separator, such as "dir\", leaves nothing to search for.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // By Windows custom "*.*" also finds names without a dot. Only this exact text is special;
    // "a*.*" still needs one.
    if (pattern == "*.*") pattern = "*";

    std::string hostFolder = tqwin::ToHostPath(folder);
    DIR* dir = ::opendir(hostFolder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : tqwin::Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct Found {
        std::string cp932;
        WIN32_FIND_DATAA data;
    };
    std::vector<Found> found;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (!WildcardMatch(pattern, name)) continue;
        std::string cp932 = tqwin::Utf8ToCp932(name);
        // The name must fit cFileName together with its terminator, so longer ones are left out
        // rather than cut.
        if (cp932.size() >= MAX_PATH) continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;  // vanished or a dangling link
        WIN32_FIND_DATAA data{};
        data.dwFileAttributes = AttributesOf(st);
        data.ftLastWriteTime = ToFileTime(st.st_mtim);
        // The stat structure used here carries no creation time, so the last write time stands in
        // for it.
        data.ftCreationTime = data.ftLastWriteTime;
        data.ftLastAccessTime = ToFileTime(st.st_atim);
        // Folders keep the zero size that `data{}` gave them.
        if (!S_ISDIR(st.st_mode)) {
            auto size = static_cast<std::uint64_t>(st.st_size);
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
        }
        std::memcpy(data.cFileName, cp932.c_str(), cp932.size() + 1);
        found.push_back({std::move(cp932), data});
    }
    ::closedir(dir);
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    // readdir promises no order, so results are sorted: ".", then "..", then by name. Names that
    // compare equal are decided by their bytes, which keeps the order the same from run to run.
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        if (rank(a.cp932) != rank(b.cp932)) return rank(a.cp932) < rank(b.cp932);
        int c = tqwin::CompareCp932(a.cp932, b.cp932, true);
        return c != 0 ? c < 0 : a.cp932 < b.cp932;
    });
    std::vector<WIN32_FIND_DATAA> entries;
    entries.reserve(found.size());
    for (const Found& f : found) entries.push_back(f.data);
    auto search = std::make_shared<FindObject>(std::move(entries));
    // The list is not empty at this point, so this always fills the caller's structure, and
    // FindNextFileA continues with the second entry.
    search->Next(*lpFindFileData);
    return tqwin::RegisterHandle(std::move(search));
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto search = tqwin::LookupHandleAs<FindObject>(hFindFile);
    if (!search || !lpFindFileData) {
        SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!search->Next(*lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    // Checks the kind of handle first, so a file handle passed here by mistake is refused instead
    // of closed.
    if (!tqwin::LookupHandleAs<FindObject>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hFindFile);
}

// ---- program-form paths --------------------------------------------------------------------------------

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    // Works on the text alone and does not ask whether the file exists. "C:a\..\b" keeps "C:"
    // aside, splits the rest into a, .. and b, drops a again, and gives "C:\b".
    if (lpFilePart) *lpFilePart = nullptr;
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string_view name = lpFileName;
    std::string drive;
    if (HasDrive(name)) {
        drive = std::string(name.substr(0, 2));
        name.remove_prefix(2);  // "X:name" is taken from the drive's root: there is no per-drive folder
    }
    std::string text;
    // Only a name with neither drive nor leading separator is relative to the current folder.
    if (drive.empty() && (name.empty() || !IsSeparator(name[0]))) {
        text = tqwin::ToWindowsPath(tqwin::CurrentHostFolder()) + "\\";
    }
    text += name;
    std::vector<std::string> parts;
    for (std::string& part : SplitCp932(text)) {
        // Empty parts come from doubled, leading or final separators and vanish here. A ".." with
        // nothing before it is ignored, so "\..\a" gives "\a".
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    // The last byte may be a trail byte 0x5C: only a split tells a final separator.
    bool trailing = !name.empty() && SplitCp932(name).back().empty() && !parts.empty();
    std::string result = drive;
    for (const std::string& part : parts) result += "\\" + part;
    // A bare root needs its separator ("C:" becomes "C:\"), and a final separator in the input is
    // kept: "C:\a\" stays as it is.
    if (result.size() == drive.size() || trailing) result += "\\";
    DWORD r = ReturnString(result, nBufferLength, lpBuffer);
    // A result equal to the length means the text was really copied, so a pointer into the buffer
    // is valid. In "C:\b" the last part starts at 4 - 1 = 3. A path ending in a separator has no
    // file part and leaves null.
    if (r == result.size() && lpFilePart && !trailing && !parts.empty())
        *lpFilePart = lpBuffer + (result.size() - parts.back().size());
    return r;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    return ReturnString(tqwin::ToWindowsPath(tqwin::CurrentHostFolder()), nBufferLength, lpBuffer);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const char* env = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path; unset, empty or relative values fall back to
    // /tmp. The text is therefore never empty when its last character is looked at.
    std::string folder = (env && env[0] == '/') ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return ReturnString(tqwin::ToWindowsPath(folder), nBufferLength, lpBuffer);
}
