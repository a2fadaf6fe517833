// tqtool qarc pack|list|extract
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Lib/app/PathUtil.h"
#include "Lib/app/QarcReader.h"
#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"
#include "tools/qarc/QarcWriter.h"

namespace fs = std::filesystem;

namespace {

// The path is made absolute first, so a relative argument is resolved against the host's current
// folder before it is mapped.
std::string WinPath(const std::string& host) { return tqwin::ToWindowsPath(fs::absolute(host).string()); }

int Pack(const std::string& folder, const std::string& archive) {
    std::error_code ec;
    // With the error_code overload a missing path gives false instead of an exception, so it gets
    // the same message as a plain file.
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "tqtool qarc: \"%s\" is not a folder\n", folder.c_str());
        return 1;
    }
    std::vector<fs::path> files;
    // Paths are kept relative to the folder, since they become the content names. Folders
    // themselves add nothing, so an empty sub-folder leaves no trace in the archive.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder));
    // Directory iteration has no specified order. Content numbers follow the order of Add, so
    // sorting gives the same files the same numbers on each run.
    std::sort(files.begin(), files.end());
    CQarcWriter writer;
    for (const auto& rel : files) {
        // "sub/a.txt" is stored as "sub\a.txt". Replacing single bytes after the conversion works
        // because '/' (0x2F) is never the second byte of a CP932 character.
        std::string name = tqwin::Utf8ToCp932(rel.generic_string());
        std::replace(name.begin(), name.end(), '/', '\\');
        std::ifstream in(fs::path(folder) / rel, std::ios::binary);
        Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string error;
        // One refused file ends the whole pack; the archive is written after this loop, so nothing
        // has reached the disk yet.
        if (!writer.Add(name, data, &error)) {
            std::fprintf(stderr, "tqtool qarc: %s: %s\n", rel.c_str(), error.c_str());
            return 1;
        }
    }
    if (writer.Count() == 0) {
        std::fprintf(stderr, "tqtool qarc: \"%s\" holds no files\n", folder.c_str());
        return 1;
    }
    if (!WriteHostFile(archive, writer.BuildSingle())) {
        std::fprintf(stderr, "tqtool qarc: cannot write \"%s\": %s\n", archive.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

// What an archive reader's code means, in words.
const char* ArchiveErrorText(UINT code) {
    switch (code) {
    case kQarcReadFailed: return "a read failed (the file ends early)";
    case kQarcOpenFailed: return "it cannot be opened";
    case kQarcNotArchive: return "not an archive (no QARC magic at its start)";
    case kQarcCrcError: return "a record fails its CRC check (the file is damaged)";
    case kQarcNoSuchName: return "no content of that name";
    case kQarcSeekFailed: return "a seek failed (the file is shorter than its directory says)";
    case kQarcBadFormat: return "an archive of a format this reader does not take";
    case kQarcBadField: return "a record of its directory is damaged or out of range";
    case kQarcAccessDenied: return "permission denied";
    case kQarcSharingViolation: return "the file is in use";
    case kQarcFileNotFound: return "no such file";
    case kQarcPathNotFound: return "no such folder";
    default: return "it cannot be read";
    }
}

// Calls visit(info, handle) for every content in number order; the handle stands at its data.
template <class Visit>
int ForEachContent(const std::string& archive, Visit visit) {
    // Two kinds of failure leave the loop. A reader code in r ends it and is put into words below,
    // while a nonzero result from visit is returned as it is, because the visitor has already
    // printed its own message. An archive with no contents returns 0 without a visit.
    const std::string win = WinPath(archive);
    SQarcArchiveInfo ai;
    UINT r = QarcReadArchiveInfo(win.c_str(), nullptr, &ai);
    for (DWORD i = 0; r == 0 && i < ai.count; ++i) {
        HANDLE h = INVALID_HANDLE_VALUE;
        SQarcContentInfo info;
        r = QarcOpenContentByIndex(&h, win.c_str(), i, nullptr, &info);
        if (r) break;
        int rc = visit(info, h);
        // The handle is closed before rc is looked at, so a failing visitor does not leak it. The
        // visitor must not close or keep it.
        CloseHandle(h);
        if (rc) return rc;
    }
    if (r) {
        std::fprintf(stderr, "tqtool qarc: \"%s\": %s (archive error %u)\n", archive.c_str(), ArchiveErrorText(r), r);
        return 1;
    }
    return 0;
}

int List(const std::string& archive) {
    // Listing needs just the directory fields, so the handle goes unused; names are converted from
    // CP932 for the console.
    return ForEachContent(archive, [](const SQarcContentInfo& info, HANDLE) {
        std::printf("%5u %10u %s\n", info.index, info.size, tqwin::Cp932ToUtf8(info.name).c_str());
        return 0;
    });
}

// A stored name becomes a path below the output folder only when the program would open it too
// (no drive, root, stream or ".." in its stored form) and it cannot leave the folder here.
bool SafeRelative(const char* stored, const fs::path& rel) {
    // The stored bytes are judged by the program's own path rule, and the converted path is then
    // judged again by the host's rules, because the two can split the same name differently.
    if (!IsContainedRelativePath(stored)) return false;
    if (rel.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return false;
    for (const auto& part : rel)
        if (part == "..") return false;
    return true;
}

int Extract(const std::string& archive, const std::string& folder) {
    return ForEachContent(archive, [&](const SQarcContentInfo& info, HANDLE h) {
        // Conversion must come before the replacement: in CP932 the second byte of a character may
        // be 0x5C, the code of '\', as in 0x95 0x5C. Replacing first would cut such a character in
        // two.
        std::string name = tqwin::Cp932ToUtf8(info.name);
        std::replace(name.begin(), name.end(), '\\', '/');
        fs::path rel(name);
        // The name is checked before a folder or file is made for it. A refusal stops the
        // extraction, and contents written before it stay on disk.
        if (!SafeRelative(info.name, rel)) {
            std::fprintf(stderr, "tqtool qarc: refusing content name \"%s\"\n", name.c_str());
            return 1;
        }
        Bytes data(info.size);
        DWORD done = 0;
        // An empty content skips the read and becomes an empty file. A read that succeeds but
        // delivers fewer bytes than the directory promised counts as a failure.
        if (info.size && (!ReadFile(h, data.data(), info.size, &done, nullptr) || done != info.size)) {
            std::fprintf(stderr, "tqtool qarc: cannot read \"%s\"\n", name.c_str());
            return 1;
        }
        fs::path out = fs::path(folder) / rel;
        fs::create_directories(out.parent_path());
        if (!WriteHostFile(out.string(), data)) {
            std::fprintf(stderr, "tqtool qarc: cannot write \"%s\"\n", out.c_str());
            return 1;
        }
        return 0;
    });
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[0] == "pack") return Pack(args[1], args[2]);
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    if (args.size() == 3 && args[0] == "extract") return Extract(args[1], args[2]);
    std::fprintf(stderr, "usage: tqtool qarc pack <folder> <archive> | list <archive> | extract <archive> <folder>\n");
    return 2;
}

const CToolCommand kQarc("qarc", "pack <folder> <archive> | list <archive> | extract <archive> <folder>", &Run);

}  // namespace
