// tqtool snd pack|list
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Lib/dx/OV.h"
#include "Platform/dsound/AudioOutput.h"
#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"
#include "tools/snd/SoundArchiveWriter.h"

namespace {

constexpr char kUsage[] = "pack OUT.bin FILE.ogg[:LOOP[:LENGTH]]... | list ARCHIVE.bin | play ARCHIVE.bin INDEX [SECONDS]";

// FILE.ogg[:LOOP[:LENGTH]]
bool ParseInput(const std::string& arg, std::string* file, std::uint32_t* loop, std::uint32_t* length) {
    *loop = *length = 0;
    // Splitting by hand keeps empty parts: "a.ogg::500" becomes "a.ogg", "" and "500", which means
    // loop 0 and length 500.
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = arg.find(':', from)) != std::string::npos; from = at + 1) parts.push_back(arg.substr(from, at - from));
    parts.push_back(arg.substr(from));
    // The push after the loop guarantees one part, so parts[0] exists even for an empty argument.
    if (parts.size() > 3 || parts[0].empty()) return false;
    *file = parts[0];
    char* end = nullptr;
    if (parts.size() > 1) {
        *loop = static_cast<std::uint32_t>(std::strtoul(parts[1].c_str(), &end, 10));
        // strtoul leaves end at the first character it did not take, so "12x" is refused while an
        // empty part passes as 0.
        if (*end) return false;
    }
    if (parts.size() > 2) {
        *length = static_cast<std::uint32_t>(std::strtoul(parts[2].c_str(), &end, 10));
        if (*end) return false;
    }
    return true;
}

// Takes args[1] as the output and the rest as inputs, whose order becomes the entry order in the
// archive. Writing waits until the whole list has been read, so a bad input leaves an existing
// output file untouched.
int Pack(const std::vector<std::string>& args) {
    CSoundArchiveWriter writer;
    for (size_t i = 2; i < args.size(); ++i) {
        std::string file;
        std::uint32_t loop = 0, length = 0;
        if (!ParseInput(args[i], &file, &loop, &length)) {
            std::fprintf(stderr, "tqtool snd: bad input \"%s\" (FILE.ogg[:LOOP[:LENGTH]])\n", args[i].c_str());
            return 2;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tqtool snd: cannot read \"%s\": %s\n", file.c_str(), std::strerror(errno));
            return 1;
        }
        // istreambuf_iterator copies raw bytes; a formatted read would drop those that look like
        // white space.
        std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        writer.Add(std::move(data), loop, length);
    }
    std::string error;
    if (!writer.Write(args[1], &error)) {
        std::fprintf(stderr, "tqtool snd: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Lists through the engine's own reader: number, size, offset, loop start, length.
int List(const std::string& archive) {
    // There is no count to run to: the loop asks for the next index until the reader refuses one.
    // The file is reopened for each entry, so each read begins at its start.
    for (DWORD index = 0;; ++index) {
        SoundSource source;
        source.file = std::fopen(archive.c_str(), "rb");
        if (!source.file) {
            std::fprintf(stderr, "tqtool snd: cannot read \"%s\": %s\n", archive.c_str(), std::strerror(errno));
            return 1;
        }
        const int r = ReadSoundArchiveEntry(&source, index);
        std::fclose(source.file);
        // A refusal at index 0 means that nothing could be read; at a later index it is the normal
        // end of the list.
        if (r != 0) {
            if (index == 0) {
                std::fprintf(stderr, "tqtool snd: \"%s\" is no sound archive\n", archive.c_str());
                return 1;
            }
            return 0;
        }
        std::printf("%u\t%u\t%u\t%u\t%u\n", index, source.size, source.offset, source.loopStart, source.length);
    }
}

// Plays one content through the program's own output (SDL audio) for up to the given seconds and
// prints the frames the device took and their peak.
int Play(const std::string& archive, DWORD index, DWORD seconds) {
    if (!CreateDirectSound(nullptr)) {
        std::fprintf(stderr, "tqtool snd: no audio output\n");
        return 1;
    }
    COV player;
    int result = 0;
    if (player.OpenFile(tqwin::ToWindowsPath(archive).c_str(), index) != 0 || player.Play() != 0) {
        std::fprintf(stderr, "tqtool snd: cannot play content %u of \"%s\"\n", index, archive.c_str());
        result = 1;
    } else {
        // Time is counted in 10 ms sleeps, so 5 seconds is at most 500 rounds; the loop ends
        // sooner once the player is no longer active.
        for (DWORD waited = 0; waited < seconds * 1000 && player.IsActive(); waited += 10) Sleep(10);
        player.Stop();
        player.Wait(INFINITE);
        const tqds::SOutputStats stats = tqds::GetOutputStats();
        std::printf("frames %llu peak %d\n", stats.frames, stats.peak);
    }
    // A failed open also comes through here, which is why it sets result instead of returning: the
    // player is released first, then the output it plays through.
    player.Release();
    ReleaseDirectSound();
    return result;
}

// The exit status is 2 for bad usage, 1 for a failed operation and 0 for success.
int Run(const std::vector<std::string>& args) {
    if (args.size() >= 3 && args[0] == "pack") return Pack(args);
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "play")
        return Play(args[1], static_cast<DWORD>(std::strtoul(args[2].c_str(), nullptr, 10)),
                    args.size() == 4 ? static_cast<DWORD>(std::strtoul(args[3].c_str(), nullptr, 10)) : 5);
    std::fprintf(stderr, "usage: tqtool snd %s\n", kUsage);
    return 2;
}

const CToolCommand kSnd("snd", kUsage, &Run);

}  // namespace
