// QARC archives, single files and split ones: part 0 is the archive (or the index file of a split
// archive), the parts after it are its volumes "vol00.dat", "vol01.dat", ...
#include <windows.h>

#include "Lib/app/QarcReader.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/qarc/QarcWriter.h"

namespace {

// Splits the input into an archive and its volumes, writes them side by side, and reads contents
// through to the end, first by index and then by name. An archive whose info cannot be read ends
// the run before any lookup. The stem "vol", the extension "dat" and the two digits must be the
// same here and in the split seed, or its index would not find its volumes.
constexpr DWORD kMaxLookups = 8;

// Takes over the handle and closes it however the reading ends. A size of 10000 is read as 4096,
// 4096 and 1808 bytes; a failed or empty read stops the loop, so a claimed size larger than the
// data cannot keep it running.
void ReadWhole(HANDLE file, DWORD size) {
    BYTE buffer[4096];
    for (DWORD left = size; left;) {
        DWORD done = 0;
        const DWORD n = left < sizeof buffer ? left : sizeof buffer;
        if (!ReadFile(file, buffer, n, &done, nullptr) || done == 0) break;
        left -= done;
    }
    CloseHandle(file);
}

CQarcWriter Contents() {
    CQarcWriter w;
    w.Add("start.cd3", FuzzText("scenario bytes"));
    SQarcContent c;
    c.name = "Sub\\Picture.4AG";
    c.data = FuzzText("picture");
    c.value = 0x12345678;
    c.words = {1, 2, 3, 4, 5, 6, 7, 8};
    w.Add(std::move(c));
    w.Add("empty.bin", {});
    w.Add("ソース.txt", FuzzText("double-byte name"));
    return w;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    // Without this, volumes left by an earlier input could be picked up by this one.
    folder.Clear();
    const auto parts = FuzzSplit(input);
    const std::string archive = folder.Write("test.arc", parts[0]);
    // Part 1 is volume 0, "vol00.dat".
    for (std::size_t v = 1; v < parts.size(); ++v)
        folder.Write(CQarcWriter::VolumeName("vol", "dat", 2, static_cast<unsigned>(v - 1)), parts[v]);

    DWORD format = 0;
    SQarcArchiveInfo info;
    if (QarcReadArchiveInfo(archive.c_str(), &format, &info) != kQarcOk) return;
    for (DWORD i = 0; i < kMaxLookups; ++i) {
        HANDLE file = INVALID_HANDLE_VALUE;
        DWORD count = 0;
        SQarcContentInfo content;
        if (QarcOpenContentByIndex(&file, archive.c_str(), i, &count, &content) == kQarcOk)
            ReadWhole(file, content.size);
        // Written as i + 1 so that a count of 0, as left by an open that never set it, ends the
        // loop instead of wrapping round.
        if (i + 1 >= count) break;
    }
    // The second name differs from the stored "Sub\Picture.4AG" in case only, and the last one is
    // in no seed.
    for (const char* name : {"start.cd3", "sub\\picture.4ag", "ソース.txt", "missing"}) {
        HANDLE file = INVALID_HANDLE_VALUE;
        SQarcContentInfo content;
        if (QarcOpenContentByName(&file, archive.c_str(), name, nullptr, &content) == kQarcOk)
            ReadWhole(file, content.size);
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    const CQarcWriter w = Contents();
    std::vector<FuzzSeed> seeds{{"single", w.BuildSingle()}};
    const SQarcSplit split = w.BuildSplit("vol", "dat", 2, 2);
    std::vector<FuzzBytes> parts{split.index};
    // The index goes first and the volumes follow in order, as FuzzOne expects.
    parts.insert(parts.end(), split.volumes.begin(), split.volumes.end());
    seeds.push_back({"split", FuzzJoin(parts)});
    return seeds;
}
