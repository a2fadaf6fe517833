/*
 * Shares this process's top-level windows with the user's other processes through a per-user
 * folder that holds a text list and a datagram socket for each process. ServePeerWindows drives
 * the owner's side: its first call sets up the socket, later calls rewrite the list when it
 * changed and carry out requests received. On the other side FindPeerWindow reads the lists and
 * packs the owner's process id and window value into one tagged handle, which PeerWindowState and
 * SendPeerRequest unpack again. The owner's state sits in one PeerState under its own lock, taken
 * before KernelLock and released before a request touches a window.
 */
#include "Platform/win32/PeerWindows.h"

#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinWindow.h"
#include "Platform/win32/Window.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tqwin {
namespace {

namespace fs = std::filesystem;

// Bit 62 marks a peer handle, the bits from 32 up carry the process id and the low 32 bits the
// owner's handle value. Process 0x1234 with window 0x10 gives 0x4000123400000010.
constexpr std::uint64_t kPeerTag = 1ull << 62;
// A list file above this size is ignored whole, not cut.
constexpr std::uintmax_t kListLimit = 64 * 1024;
constexpr std::size_t kEntryLimit = 64;
constexpr char kMagic[4] = {'T', 'Q', 'W', 'R'};
// Sender and receiver run on the same machine, so the integers travel in host byte order: 4 + 4 +
// 8 bytes.
constexpr std::size_t kRequestSize = 16;  // magic, u32 request, u64 window

constexpr unsigned kVisible = 1;
constexpr unsigned kMinimised = 2;

struct Entry {
    std::uint32_t window;  // the owner's handle value
    unsigned flags;
    std::string className;
    std::string title;
};

// The owner's side only; finding and asking peers doesn't use it. `started` with socket -1 means
// that setup failed, and it isn't tried again until StopServingPeerWindows clears the flag.
struct PeerState {
    std::mutex lock;
    int socket = -1;
    std::string published;  // the list as last written
    bool started = false;
    fs::path folder;
    std::chrono::steady_clock::time_point lastServed;
    std::chrono::steady_clock::time_point lastListed;
};

// Requests wait at most this long; a pump runs far more often.
constexpr auto kServeInterval = std::chrono::milliseconds(50);
// Once windows are published, changes to them are looked for this often: making the list costs far
// more than looking for requests, and a change seen a little later costs a peer nothing.
constexpr auto kListInterval = std::chrono::milliseconds(500);

// Allocated once and never deleted, so the state stays valid for calls made while static objects
// are being destroyed.
PeerState& Peers() {
    static auto& state = *new PeerState;
    return state;
}

// The per-user folder, made when missing; nothing when it is not safely ours.
std::optional<fs::path> Folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path base = runtime && runtime[0] == '/' ? fs::path(runtime) : fs::path("/tmp");
    const fs::path folder = base / ("tq-windows-" + std::to_string(getuid()));
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is ignored because the folder normally exists already; this check
    // decides instead. lstat doesn't follow a symbolic link, so a link in the folder's place fails
    // S_ISDIR. Mode 0700 passes, 0750 doesn't.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

// An empty string becomes "-", so a list line keeps its four words; "Ab" becomes "4162". Encoding
// also keeps spaces and line breaks in titles from splitting a line.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// Reverses Hex and accepts just what it writes: upper-case digits or an odd length give nothing.
std::optional<std::string> Unhex(std::string_view hex) {
    if (hex == "-") return std::string();
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (char c : hex.substr(i, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9') value |= c - '0';
            else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
            else return std::nullopt;
        }
        out += static_cast<char>(value);
    }
    return out;
}

// The words are views into `line`, which must outlive them. Two spaces in a row yield an empty
// word between them.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        words.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return words;
}

// Parses lines such as "2a 1 4162 -": window 0x2a, visible, class "Ab", empty title. A malformed
// line is skipped without giving up the rest, and a missing file reads as an empty list.
std::vector<Entry> ReadList(const fs::path& file) {
    std::vector<Entry> entries;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > kListLimit) return entries;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (entries.size() < kEntryLimit && std::getline(in, line)) {
        const auto words = Split(line);
        if (words.size() != 4) continue;
        char* end = nullptr;
        const std::string handle(words[0]);
        const unsigned long long window = std::strtoull(handle.c_str(), &end, 16);
        const std::string flagText(words[1]);
        char* flagEnd = nullptr;
        const unsigned long flags = std::strtoul(flagText.c_str(), &flagEnd, 16);
        auto className = Unhex(words[2]);
        auto title = Unhex(words[3]);
        // The end pointers reject trailing characters after a number. The range check comes before
        // the cast, as a larger value would be cut to a different window's 32 bits.
        if (!end || *end || !flagEnd || *flagEnd || window == 0 || window > 0xFFFFFFFFull || !className || !title) continue;
        entries.push_back(Entry{static_cast<std::uint32_t>(window), static_cast<unsigned>(flags), *className, *title});
    }
    return entries;
}

// This process's top-level windows as the list line format has them.
std::string CurrentList() {
    std::string list;
    // The window table is guarded by this lock, which isn't recursive: a caller of
    // ServePeerWindows must not hold it already.
    std::lock_guard guard(KernelLock());
    for (auto& w : AllWindowsLocked()) {
        const auto value = reinterpret_cast<std::uintptr_t>(w->handle);
        // A handle above 32 bits can't be packed beside a process id, so such a window isn't
        // published.
        if ((w->style & WS_CHILD) || w->destroying || value > 0xFFFFFFFFu) continue;
        const unsigned flags = ((w->style & WS_VISIBLE) ? kVisible : 0) | ((w->style & WS_MINIMIZE) ? kMinimised : 0);
        char head[32];
        std::snprintf(head, sizeof head, "%llx %x ", static_cast<unsigned long long>(value), flags);
        list += head;
        list += Hex(w->windowClass ? w->windowClass->name : std::string()) + ' ' + Hex(w->text) + '\n';
    }
    return list;
}

// Writes a temporary file beside the list and renames it over the old one, so a peer reading
// meanwhile gets either the old list or the new one, not a half-written mix.
bool WriteList(const fs::path& folder, const std::string& list) {
    const fs::path file = folder / (std::to_string(getpid()) + ".windows");
    const fs::path temporary = folder / (std::to_string(getpid()) + ".windows.new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << list;
        if (!out) return false;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    return !error;
}

// Stores the descriptor in `s` only once bind succeeded; on failure the socket stays -1.
bool OpenSocket(PeerState& s, const fs::path& folder) {
    const std::string path = (folder / (std::to_string(getpid()) + ".sock")).string();
    sockaddr_un address{};
    // The path needs room for its terminating zero too, hence >= and not >.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(path.c_str());  // a stale socket of an earlier process with this id
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    s.socket = fd;
    return true;
}

// Runs a received datagram without the PeerState lock. Anything of the wrong size or magic is
// dropped silently, and so is a request for a window that went away after it was listed.
void CarryOut(const unsigned char* bytes, std::size_t size) {
    if (size != kRequestSize || std::memcmp(bytes, kMagic, 4) != 0) return;
    std::uint32_t request;
    std::uint64_t value;
    std::memcpy(&request, bytes + 4, 4);
    std::memcpy(&value, bytes + 8, 8);
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    auto w = LookupWindow(window);
    if (!w || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return;
    if (request == static_cast<unsigned>(PeerRequest::Restore)) {
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    } else if (request == static_cast<unsigned>(PeerRequest::Raise)) {
        SetForegroundWindow(window);
    }
}

// Bit 63 must be clear, so all-ones values such as INVALID_HANDLE_VALUE aren't taken for peers.
// 0x4000123400000010 yields process 0x1234 and window 0x10.
std::optional<std::pair<pid_t, std::uint32_t>> Decode(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    if ((value & kPeerTag) == 0 || (value >> 63)) return std::nullopt;
    return std::make_pair(static_cast<pid_t>((value & ~kPeerTag) >> 32), static_cast<std::uint32_t>(value));
}

// Signal 0 delivers nothing and only tests for the process; EPERM still proves that it exists.
// Zero and negative ids are excluded because kill would address process groups.
bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Reads the owner's list afresh on each call, so the answer is as recent as the owner's last
// publishing.
std::optional<Entry> FindEntry(HWND window) {
    auto decoded = Decode(window);
    auto folder = Folder();
    if (!decoded || !folder || !Alive(decoded->first)) return std::nullopt;
    for (Entry& e : ReadList(*folder / (std::to_string(decoded->first) + ".windows")))
        if (e.window == decoded->second) return e;
    return std::nullopt;
}

// Entries "<pid>.windows", "<pid>.windows.new" and "<pid>.sock" of processes that ended without
// removing them (killed ones): a start clears them away.
void RemoveStaleEntries(const fs::path& folder) {
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        const std::size_t digits = name.find_first_not_of("0123456789");
        // At most nine digits, so the number fits pid_t: "1234.sock" splits into 1234 and ".sock".
        if (digits == 0 || digits == std::string::npos || digits > 9) continue;
        const std::string rest = name.substr(digits);
        if (rest != ".windows" && rest != ".windows.new" && rest != ".sock") continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name.substr(0, digits)));
        std::error_code ignored;
        if (pid != getpid() && !Alive(pid)) fs::remove(item.path(), ignored);
    }
}

}  // namespace

void ServePeerWindows() {
    PeerState& s = Peers();
    std::unique_lock guard(s.lock);
    if (s.socket < 0) {
        if (s.started) return;  // it could not be set up; nothing is shared
        // Set before the steps that can fail, so a failed setup isn't repeated on each pump.
        s.started = true;
        auto folder = Folder();
        if (folder) RemoveStaleEntries(*folder);
        if (!folder || !OpenSocket(s, *folder)) return;
        s.folder = *folder;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastServed < kServeInterval) return;
    s.lastServed = now;
    // While nothing is published the list is made at every serving, so a first window shows up to
    // peers soon; after that the longer interval applies.
    if (s.published.empty() || now - s.lastListed >= kListInterval) {
        s.lastListed = now;
        const std::string list = CurrentList();
        // `published` changes only after a successful write, so a failed one is tried again at the
        // next listing.
        if (list != s.published && WriteList(s.folder, list)) s.published = list;
    }
    std::vector<std::vector<unsigned char>> requests;
    unsigned char buffer[64];
    // Takes at most 16 datagrams per call, so a flood can't hold up the pump; the rest wait in the
    // socket.
    for (int i = 0; i < 16; ++i) {
        const ssize_t n = ::recv(s.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) break;
        requests.emplace_back(buffer, buffer + n);
    }
    // Showing or raising a window can run window code that pumps again and re-enters this
    // function, which would deadlock on the held lock.
    guard.unlock();
    for (auto& r : requests) CarryOut(r.data(), r.size());
}

// Closing a Unix socket leaves its file behind, so both files are removed by name. Resetting
// `started` lets a later ServePeerWindows set everything up anew.
void StopServingPeerWindows() {
    PeerState& s = Peers();
    std::lock_guard guard(s.lock);
    if (s.socket >= 0) {
        ::close(s.socket);
        s.socket = -1;
    }
    if (!s.folder.empty()) {
        std::error_code error;
        fs::remove(s.folder / (std::to_string(getpid()) + ".windows"), error);
        fs::remove(s.folder / (std::to_string(getpid()) + ".sock"), error);
    }
    s.published.clear();
    s.started = false;
}

// Returns the first match in directory order, which is unspecified, and clears away entries of
// ended processes on the way.
HWND FindPeerWindow(const char* className, const char* title) {
    auto folder = Folder();
    if (!folder) return nullptr;
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(*folder, error)) {
        const fs::path name = item.path().filename();
        // The extension of "1234.windows.new" is ".new", so unfinished lists are passed over.
        if (name.extension() != ".windows") continue;
        const std::string stem = name.stem().string();
        if (stem.empty() || stem.size() > 9 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(stem));
        if (pid == getpid()) continue;
        if (!Alive(pid)) {
            std::error_code ignored;
            fs::remove(item.path(), ignored);
            fs::remove(*folder / (stem + ".sock"), ignored);
            continue;
        }
        for (const Entry& e : ReadList(item.path())) {
            if (className && FoldAscii(e.className) != FoldAscii(className)) continue;
            if (title && FoldAscii(e.title) != FoldAscii(title)) continue;
            // Nine digits stay below 2^30, so the shifted process id can't reach the tag bit.
            const std::uint64_t value = kPeerTag | (static_cast<std::uint64_t>(pid) << 32) | e.window;
            return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
        }
    }
    return nullptr;
}

// Looks at the handle's bits alone; the window may be gone already.
bool IsPeerWindow(HWND window) { return Decode(window).has_value(); }

// Leaves both outputs untouched when it returns false.
bool PeerWindowState(HWND window, bool& visible, bool& minimised) {
    auto entry = FindEntry(window);
    if (!entry) return false;
    visible = (entry->flags & kVisible) != 0;
    minimised = (entry->flags & kMinimised) != 0;
    return true;
}

// True means that the datagram was handed to the owner's socket, not that the owner has acted on
// it; that happens when its pump next serves. It fails when no socket is bound at the path.
bool SendPeerRequest(HWND window, PeerRequest request) {
    auto decoded = Decode(window);
    auto folder = Folder();
    if (!decoded || !folder) return false;
    const std::string path = (*folder / (std::to_string(decoded->first) + ".sock")).string();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unsigned char message[kRequestSize];
    const auto code = static_cast<std::uint32_t>(request);
    // The owner gets its own handle value back, without tag and process id, as it looks the window
    // up in its own table.
    const std::uint64_t value = decoded->second;
    std::memcpy(message, kMagic, 4);
    std::memcpy(message + 4, &code, 4);
    std::memcpy(message + 8, &value, 8);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool sent = ::sendto(fd, message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) == static_cast<ssize_t>(sizeof message);
    ::close(fd);
    return sent;
}

}  // namespace tqwin
