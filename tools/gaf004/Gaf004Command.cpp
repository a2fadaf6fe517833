// tqtool 4ag pack|list: packs PNG/JPEG files (with optional alpha pictures, origins, names, mosaic
// ellipses and comments) into a ".4ag" file, and lists one back through the reader.
#include <windows.h>

#include "Lib/app/Crc16.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"
#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace gaf004tool;

namespace {

constexpr const char* kUsage =
    "pack OUT.4ag [--id TEXT] PICTURE [--alpha FILE] [--origin X,Y] [--name NAME] [--ellipse CX,CY,RX,RY]... "
    "[--comment TEXT] [PICTURE ...] | list FILE.4ag";

// Fails only when the file cannot be opened; an empty file gives empty bytes and true.
bool ReadHost(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Accepts exactly count integers parted by commas and nothing after them. For a count of 2,
// "10,-5" passes, while "10", "10," and "10,5,7" fail.
bool ParseInts(const std::string& text, std::vector<int>* out, std::size_t count) {
    out->clear();
    std::size_t pos = 0;
    while (out->size() < count) {
        std::size_t used = 0;
        // stoi throws both for text without digits and for numbers out of range; either one means
        // a malformed option.
        try {
            out->push_back(std::stoi(text.substr(pos), &used));
        } catch (...) {
            return false;
        }
        pos += used;
        if (out->size() < count) {
            if (pos >= text.size() || text[pos] != ',') return false;
            ++pos;
        }
    }
    return pos == text.size();
}

// Returns the exit code 1, so a caller can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tqtool 4ag: %s\n", message.c_str());
    return 1;
}

// Reads the command line from left to right: a plain argument starts a new picture, and the
// options after it apply to that picture until the next one. The output file is opened only after
// the whole container has been built, so a bad argument leaves an existing file untouched.
int Pack(const std::vector<std::string>& args) {
    if (args.size() < 3) return Fail("pack needs an output file and at least one picture");
    const std::string out = args[1];
    std::string formatId = kGaf004DefaultFormatId;
    std::vector<SPackedPicture> pictures;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Every option takes one value, so this single check covers each args[++i] below.
        if (a.rfind("--", 0) == 0 && !hasValue) return Fail(a + " needs a value");
        // The identifier belongs to the whole file, so it is handled before the check for a first
        // picture and may stand anywhere. The last one given counts.
        if (a == "--id") {
            formatId = args[++i];
            if (!IsGaf004FormatId(formatId)) return Fail("\"" + formatId + "\" is not an accepted format identifier");
            continue;
        }
        if (a.rfind("--", 0) == 0 && pictures.empty()) return Fail(a + " before the first picture");
        // Fetched anew for each argument because push_back may move the pictures. It is null only
        // while there are none, and options were refused above in that case.
        SPackedPicture* last = pictures.empty() ? nullptr : &pictures.back();
        std::vector<int> v;
        if (a == "--alpha") {
            if (!ReadHost(args[++i], &last->alpha)) return Fail("cannot read \"" + args[i] + "\"");
        } else if (a == "--origin") {
            if (!ParseInts(args[++i], &v, 2)) return Fail("--origin takes X,Y");
            last->origin = POINT{v[0], v[1]};
        } else if (a == "--name") {
            last->name = tqwin::Utf8ToCp932(args[++i]);
        } else if (a == "--ellipse") {
            if (!ParseInts(args[++i], &v, 4) || v[2] <= 0 || v[3] <= 0)
                return Fail("--ellipse takes CX,CY,RX,RY with positive radii");
            // Repeated ellipses add up, while a repeated --name, --origin, --alpha or --comment
            // replaces the earlier value.
            last->mosaic.push_back(SMosaicShape{0, {v[0], v[1], v[2], v[3]}});
        } else if (a == "--comment") {
            last->comment = tqwin::Utf8ToCp932(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            return Fail("unknown option " + a);
        } else {
            SPackedPicture p;
            if (!ReadHost(a, &p.color)) return Fail("cannot read \"" + a + "\"");
            // The file name without its directory is the default; a later --name replaces it.
            p.name = tqwin::Utf8ToCp932(fs::path(a).filename().string());
            pictures.push_back(std::move(p));
        }
    }
    std::string error;
    const Bytes file = Build4ag(tqwin::Utf8ToCp932(fs::path(out).filename().string()), pictures, formatId, &error);
    // An empty result means failure, with the reason in error.
    if (file.empty()) return Fail(error);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!o) return Fail("cannot write \"" + out + "\"");
    return 0;
}

// Origin trailer of a picture, read the way the program reads it.
bool ReadOrigin(CGaf004Loader& loader, const SGaf004PictureRecord& rec, POINT* origin) {
    // The trailer is the last 14 bytes of the color data. The size check comes first so that the
    // subtraction cannot go below zero. A false return means only that there is no usable origin,
    // and List then leaves it out.
    if (rec.color.size < 6 + 14 || loader.SeekTo(rec.color.position + rec.color.size - 14) != 0) return false;
    BYTE t[14];
    WORD crc = 0;
    if (loader.ReadBlock(t, sizeof t, nullptr, &crc) != 0 || crc != 0 || std::memcmp(t, "ORGN", 4) != 0) return false;
    // Little-endian. The top byte is widened to DWORD before its shift, and the cast to LONG
    // brings negative values back: FF FF FF FF gives -1.
    origin->x = static_cast<LONG>(t[4] | t[5] << 8 | t[6] << 16 | static_cast<DWORD>(t[7]) << 24);
    origin->y = static_cast<LONG>(t[8] | t[9] << 8 | t[10] << 16 | static_cast<DWORD>(t[11]) << 24);
    return true;
}

// Opening takes two keys in a fixed order. The one derived from the file name opens the container;
// its info then supplies the identifier from which the second key is derived, and that key is set
// before any picture is read.
int List(const std::vector<std::string>& args) {
    if (args.size() != 2) return Fail("list needs one file");
    const std::string win = tqwin::ToWindowsPath(fs::absolute(args[1]).string());
    HANDLE h = CreateFileA(win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail("cannot open \"" + args[1] + "\"");
    BYTE fileKey[kGaf004MaxKeyLength];
    // Only the name without its directory enters the key, so the folder does not matter but
    // renaming the file gives another key.
    const DWORD fileKeyLength =
        DeriveArchiveFileKey(tqwin::Utf8ToCp932(fs::path(args[1]).filename().string()).c_str(), fileKey);
    CGaf004Loader loader;
    int rc = 0;
    SGaf004Info info{};
    info.size = GAF004_INFO_SIZE;
    if (DWORD r = loader.OpenHandle(h, fileKey, fileKeyLength); r != 0 || loader.GetInfo(&info) != 0) {
        rc = Fail("not a readable container (code " + std::to_string(r) + ")");
    } else {
        // The length is bounded by the array, so an identifier that fills it without a terminator
        // is still read correctly.
        const std::string id(info.identity, strnlen(info.identity, sizeof info.identity));
        BYTE key[kGaf004MaxKeyLength];
        loader.SetKey(key, DeriveKeyBytes(id.c_str(), key));
        std::printf("%s: %u pictures, identifier %s\n", args[1].c_str(), info.count, id.c_str());
        // The first picture that cannot be read ends the listing with code 1; lines already
        // printed stay.
        for (DWORD i = 0; i < info.count && rc == 0; ++i) {
            SGaf004PictureInfo pi{};
            pi.size = GAF004_PICTURE_INFO_SIZE;
            if (DWORD r = loader.GetImageInfo(i, &pi)) {
                rc = Fail("picture " + std::to_string(i) + ": code " + std::to_string(r));
                break;
            }
            std::string name;
            // The index is checked against the tag count before use; a negative or too large one
            // leaves the name empty.
            if (pi.record.colorEntry >= 0 && static_cast<DWORD>(pi.record.colorEntry) < pi.record.tagCount) {
                // One byte longer than the length passed to ReadTag and filled with zeros, so even
                // a text of MAX_PATH bytes stays terminated.
                char text[MAX_PATH + 1] = {};
                if (loader.ReadTag(i, static_cast<DWORD>(pi.record.colorEntry), text, MAX_PATH) == 0)
                    name = tqwin::Cp932ToUtf8(text);
            }
            POINT origin{};
            const bool hasOrigin = ReadOrigin(loader, pi.record, &origin);
            // Any bit set in 0xF0000 of the format prints as jpeg, otherwise png; a nonzero alpha
            // width shows that there is an alpha picture.
            std::printf("%5u %4ux%-4u %s%s %s", i, pi.color.width, pi.color.height,
                        (pi.color.format & 0xF0000) ? "jpeg" : "png", pi.alpha.width ? "+alpha" : "", name.c_str());
            if (hasOrigin) std::printf(" origin=%d,%d", static_cast<int>(origin.x), static_cast<int>(origin.y));
            if (pi.record.mosaic.size) std::printf(" mosaic");
            std::printf("\n");
        }
    }
    // Failures after the file was opened only set rc, so they all arrive here. The loader is
    // closed before the handle it was given.
    loader.Close();
    CloseHandle(h);
    return rc;
}

// The subcommand stays in args[0], which is why Pack and List count their own arguments from 1.
// Code 2 marks wrong usage, as opposed to 1 from Fail.
int Run(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "pack") return Pack(args);
    if (!args.empty() && args[0] == "list") return List(args);
    std::fprintf(stderr, "usage: tqtool 4ag %s\n", kUsage);
    return 2;
}

const CToolCommand kRegistration("4ag", kUsage, Run);

}  // namespace
