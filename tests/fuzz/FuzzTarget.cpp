/*
 * Cuts fuzz inputs into parts or into a choice and its data, builds seeds in the same two shapes,
 * and keeps the scratch folder for parsers that need real files. Splitting and choosing return
 * views into the caller's input and copy nothing, so that input must outlive them. The folder is
 * one object per process; its contents are reached by a host path on our side and by a Windows
 * path on the program's side.
 */
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <windows.h>

#include "Platform/win32/PathMap.h"

// Returns at least one part, even for an empty input. The last part keeps any further markers:
// with maxParts 2, the parts A, B and C joined come back as A and "B, marker, C".
std::vector<FuzzInput> FuzzSplit(FuzzInput input, std::size_t maxParts) {
    std::vector<FuzzInput> parts;
    const auto* marker = reinterpret_cast<const std::uint8_t*>(kFuzzPartMarker.data());
    auto rest = input;
    while (parts.size() + 1 < maxParts) {
        const auto at = std::search(rest.begin(), rest.end(), marker, marker + kFuzzPartMarker.size());
        if (at == rest.end()) break;
        const auto n = static_cast<std::size_t>(at - rest.begin());
        parts.push_back(rest.first(n));
        rest = rest.subspan(n + kFuzzPartMarker.size());
    }
    parts.push_back(rest);
    return parts;
}

FuzzBytes FuzzJoin(const std::vector<FuzzBytes>& parts) {
    FuzzBytes out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The marker goes only between parts, so FuzzSplit gives them back if none contains it and
        // the limit is high enough.
        if (i) out.insert(out.end(), kFuzzPartMarker.begin(), kFuzzPartMarker.end());
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

FuzzChoice FuzzChoose(FuzzInput input, unsigned n) {
    // An empty span has no first byte to read. n must not be 0, as it divides below.
    if (input.empty()) return {0, input};
    return {input[0] % n, input.subspan(1)};
}

FuzzBytes FuzzPrefixed(std::uint8_t which, const FuzzBytes& data) {
    FuzzBytes out{which};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

CFuzzFolder& CFuzzFolder::Get() {
    static CFuzzFolder folder;
    return folder;
}

CFuzzFolder::CFuzzFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const auto base = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers that run side by side out of each other's files.
    m_host = base / ("tq-fuzz-" + std::to_string(GetCurrentProcessId()));
    Clear();
}

CFuzzFolder::~CFuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_host, ec);
}

void CFuzzFolder::Clear() {
    std::error_code ec;
    std::filesystem::remove_all(m_host, ec);
    std::filesystem::create_directories(m_host, ec);
}

std::string CFuzzFolder::Write(const std::string& relative, FuzzInput bytes) {
    const auto path = m_host / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The stream is a temporary, so the file is flushed and closed before its path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string win = Win() + relative;
    std::replace(win.begin(), win.end(), '/', '\\');
    return win;
}

std::string CFuzzFolder::Win() const { return tqwin::ToWindowsPath(m_host.string()) + "\\"; }

FuzzBytes FuzzText(std::string_view text) { return FuzzBytes(text.begin(), text.end()); }

FuzzBytes FuzzReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an exception.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
