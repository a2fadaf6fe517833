/*
 * Packs small generated PNG and JPEG pictures into a ".4ag" archive and reads them back with the
 * program's own loader. Gray supplies the pixels and Append collects the encoded bytes, so no
 * image files are needed. ReadBack opens an archive in two key steps and gathers what the tests
 * compare: size, format, name, origin, alpha and mosaic. One test calls the builder directly; the
 * other goes through the registered command handler and also tries arguments it must refuse.
 */
#include "tools/gaf004/Gaf004Writer.h"

#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"
#include "Lib/user/gaf004/JpegWriter.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace gaf004tool;

namespace {

// The pixel callback for both writers. The first byte depends on both coordinates and wraps at
// 256: x 19 and y 9 give 313, stored as 57.
int Gray(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x * 16 + p->y);
    p->pixel[1] = static_cast<BYTE>(p->y * 20);
    p->pixel[2] = 77;
    p->pixel[3] = 200;
    return 0;
}
// Output callback: sink is the Bytes vector passed when the writer was set up, and each block is
// added at its end.
DWORD Append(const void* data, DWORD n, DWORD, void* sink) {
    auto* out = static_cast<Bytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    return 0;
}
DWORD Done(void*) { return 0; }

Bytes Png(LONG w, LONG h, DWORD colorType) {
    Bytes out;
    CPngWriter writer;
    writer.SetOutput(Append, Done, 0, 0, &out);
    const RECT r{0, 0, w, h};
    // Fatal assertions need a function returning void, so a failed write is only recorded here and
    // the bytes are still returned.
    EXPECT_EQ(writer.Write(&r, Gray, nullptr, colorType), 0u);
    return out;
}

Bytes Jpeg(LONG w, LONG h) {
    Bytes out;
    CJpegWriter writer;
    writer.Init(Append, Done, &out, 0, 0, 0);
    const RECT r{0, 0, w, h};
    EXPECT_EQ(writer.Write(&r, Gray, nullptr, 2, 90), 0u);
    return out;
}

fs::path TempDir() {
    static int serial = 0;
    // The process id separates parallel runs and the counter separates calls within one run.
    fs::path p = fs::temp_directory_path() / ("gaf004tool-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(p);
    return p;
}

void WriteFile(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// What ReadBack learns about one picture. The origin has a meaning only when hasOrigin is set, and
// an empty name or mosaic means the archive holds none.
struct Picture {
    DWORD width = 0, height = 0, format = 0;
    bool alpha = false;
    std::string name;
    bool hasOrigin = false;
    POINT origin{};
    Bytes mosaic;
};

// Reads a ".4ag" back the way the program does: keys from the file name and from the identifier.
DWORD ReadBack(const fs::path& file, const std::string& keyName, std::string* identity, std::vector<Picture>* out) {
    HANDLE h = CreateFileA(tqwin::ToWindowsPath(file.string()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 6;
    BYTE key[kGaf004MaxKeyLength];
    CGaf004Loader loader;
    // The derive call fills the key buffer and its result goes on as the last argument. Arguments
    // are evaluated before the call, so the key is ready when OpenHandle runs.
    DWORD r = loader.OpenHandle(h, key, DeriveArchiveFileKey(keyName.c_str(), key));
    SGaf004Info info{};
    info.size = GAF004_INFO_SIZE;
    if (r == 0) r = loader.GetInfo(&info);
    if (r == 0) {
        *identity = std::string(info.identity, strnlen(info.identity, 64));
        // The second key is derived from the identifier in the header, so GetInfo has to succeed
        // under the first key before this step, and the pictures can be read only after it.
        r = loader.SetKey(key, DeriveKeyBytes(identity->c_str(), key));
    }
    // The first error ends the loop and is returned, so pictures read before it stay in the
    // output.
    for (DWORD i = 0; r == 0 && i < info.count; ++i) {
        SGaf004PictureInfo pi{};
        pi.size = GAF004_PICTURE_INFO_SIZE;
        r = loader.GetImageInfo(i, &pi);
        if (r) break;
        Picture p;
        p.width = pi.color.width;
        p.height = pi.color.height;
        p.format = pi.color.format;
        p.alpha = pi.alpha.width != 0;
        // An entry that is negative or not below the tag count means the picture has no name, and
        // the name stays empty.
        if (pi.record.colorEntry >= 0 && static_cast<DWORD>(pi.record.colorEntry) < pi.record.tagCount) {
            // The buffer is zeroed and one byte longer than the size passed, so the text is
            // terminated even when it fills MAX_PATH.
            char text[MAX_PATH + 1] = {};
            r = loader.ReadTag(i, static_cast<DWORD>(pi.record.colorEntry), text, MAX_PATH);
            p.name = text;
        }
        // The origin trailer: the last 14 bytes of the colour chunk's data, CRC over the plain bytes.
        BYTE t[14];
        WORD crc = 0;
        // The 14 bytes are the 4-byte mark, x, y and a 2-byte CRC. Running the CRC over data
        // followed by its own CRC ends at 0, which is the test here. A picture without the trailer
        // is not an error, so r is left alone.
        if (r == 0 && loader.SeekTo(pi.record.color.position + pi.record.color.size - 14) == 0 &&
            loader.ReadBlock(t, 14, nullptr, &crc) == 0 && crc == 0 && std::memcmp(t, "ORGN", 4) == 0) {
            p.hasOrigin = true;
            std::memcpy(&p.origin.x, t + 4, 4);
            std::memcpy(&p.origin.y, t + 8, 4);
        }
        if (pi.record.mosaic.size) {
            p.mosaic.resize(pi.record.mosaic.size);
            r = loader.ReadMosaic(i, p.mosaic.data(), static_cast<DWORD>(p.mosaic.size()));
        }
        out->push_back(p);
    }
    // The loader reads through this handle, so it is closed first.
    loader.Close();
    CloseHandle(h);
    return r;
}

TEST(Gaf004Tool, PackedPicturesReadBackWithNamesOriginsAlphaAndMosaic) {
    const fs::path dir = TempDir();
    std::vector<SPackedPicture> pics(3);
    pics[0].color = Png(20, 10, 6);
    pics[0].name = "chara\\face01.png";
    pics[0].origin = POINT{-12, 345};
    pics[0].mosaic = {{0, {5, 5, 2, 3}}};
    pics[1].color = Jpeg(16, 16);
    pics[1].alpha = Png(16, 16, 0);
    pics[1].comment = "jpeg with a separate alpha";
    pics[2].color = Png(3, 2, 2);
    const Bytes file = Build4ag("bu0002.4ag", pics, kGaf004FormatIds[2]);
    ASSERT_FALSE(file.empty());
    WriteFile(dir / "bu0002.4ag", file);

    std::string identity;
    std::vector<Picture> back;
    // The archive was built as "bu0002.4ag" and is opened with a folder and capitals in the name:
    // both spellings must lead to the same file key.
    ASSERT_EQ(ReadBack(dir / "bu0002.4ag", "HD\\BU0002.4AG", &identity, &back), 0u);
    EXPECT_EQ(identity, kGaf004FormatIds[2]);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].width, 20u);
    EXPECT_EQ(back[0].name, "chara\\face01.png");
    EXPECT_TRUE(back[0].hasOrigin);
    EXPECT_EQ(back[0].origin.x, -12);
    EXPECT_EQ(back[0].origin.y, 345);
    // The expected block is built from the same ellipse, so the comparison covers the stored bytes
    // as a whole.
    EXPECT_EQ(back[0].mosaic, BuildMosaicBlock({{0, {5, 5, 2, 3}}}));
    EXPECT_EQ(back[1].format & 0xF0000, kGaf004StreamJpeg);
    EXPECT_TRUE(back[1].alpha);
    EXPECT_FALSE(back[1].hasOrigin);
    EXPECT_TRUE(back[2].name.empty());
    EXPECT_FALSE(back[2].hasOrigin) << "no trailer";

    // The file key comes from the name: under another name the header no longer checks.
    std::vector<Picture> other;
    EXPECT_EQ(ReadBack(dir / "bu0002.4ag", "bu0003.4ag", &identity, &other), GR_BAD_HEADER);

    std::string error;
    SPackedPicture junk;
    junk.color = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_TRUE(Build4ag("x.4ag", {junk}, kGaf004DefaultFormatId, &error).empty());
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}

// Finds the handler in the tool's registry and calls it in this process. If it is missing, the
// recorded failure still fails the tests that expect a non-zero result, which -1 alone would
// satisfy.
int RunTool(std::vector<std::string> args) {
    for (const SToolEntry& e : CToolCommand::All())
        if (std::strcmp(e.format, "4ag") == 0) return e.handler(args);
    ADD_FAILURE() << "4ag is not registered";
    return -1;
}

TEST(Gaf004Tool, CommandLinePacksAndLists) {
    const fs::path dir = TempDir();
    WriteFile(dir / "face.png", Png(8, 8, 6));
    WriteFile(dir / "room.jpg", Jpeg(24, 16));
    WriteFile(dir / "mask.png", Png(24, 16, 0));
    const std::string out = (dir / "bg0001.4ag").string();
    // An option applies to the picture named before it: the origin and ellipse go to face.png, the
    // alpha and name to room.jpg. The identifier belongs to the whole archive.
    ASSERT_EQ(RunTool({"pack", out, "--id", kGaf004FormatIds[1], (dir / "face.png").string(), "--origin", "10,-20",
                       "--ellipse", "4,4,2,2", (dir / "room.jpg").string(), "--alpha", (dir / "mask.png").string(),
                       "--name", "room"}),
              0);
    std::string identity;
    std::vector<Picture> back;
    ASSERT_EQ(ReadBack(out, "bg0001.4ag", &identity, &back), 0u);
    EXPECT_EQ(identity, kGaf004FormatIds[1]);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "face.png") << "a picture is named after its file by default";
    EXPECT_TRUE(back[0].hasOrigin);
    EXPECT_EQ(back[0].origin.y, -20);
    EXPECT_FALSE(back[0].mosaic.empty());
    EXPECT_EQ(back[1].name, "room");
    EXPECT_TRUE(back[1].alpha);
    EXPECT_EQ(RunTool({"list", out}), 0);

    const std::string png = (dir / "face.png").string();
    // Among the cases are a pack without pictures, an origin given before any picture, one or
    // three origin values where two are needed, a zero in the ellipse, an option without its
    // value, and an unknown command.
    const std::vector<std::vector<std::string>> refused = {
        {"pack", out},
        {"pack", out, "--origin", "1,2", png},
        {"pack", out, png, "--origin", "1"},
        {"pack", out, png, "--origin", "1,2,3"},
        {"pack", out, png, "--ellipse", "1,2,0,3"},
        {"pack", out, png, "--frobnicate", "x"},
        {"pack", out, "--id", "{not-an-id}", png},
        {"pack", out, (dir / "missing.png").string()},
        {"pack", out, png, "--alpha"},
        {"pack", out, png, "--alpha", (dir / "mask.png").string()},  // 24 x 16 behind an 8 x 8 picture
        {"list", (dir / "missing.4ag").string()},
        {"unpack"},
    };
    for (const auto& args : refused) EXPECT_NE(RunTool(args), 0) << args.size() << " " << args.back();
    fs::remove_all(dir);
}

}  // namespace
