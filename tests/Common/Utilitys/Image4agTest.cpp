/*
 * Writes small containers into a temporary data folder and checks the functions that name those
 * files and read sizes, origins and picture numbers from them. The fixture points the global
 * g_DataFolder at that folder before a test and restores the old value afterwards, so a lookup by
 * bare file name lands on its files. Well-formed containers come from Build4ag, while the damaged
 * and the refused one are put together by hand from chunks and keys. The last test also routes
 * trace output into a list to see what a failed lookup logs.
 */
#include "Common/Utilitys/Image4ag.h"

#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace gaf004tool;

namespace {

int Pixels(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x);
    p->pixel[1] = static_cast<BYTE>(p->y);
    p->pixel[2] = 9;
    return 0;
}
Bytes Png(LONG w, LONG h) { return imagetest::EncodePng(w, h, 2, Pixels); }

// A data folder of 4ag files; g_DataFolder points at it while the fixture lives.
class Image4agTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's files.
        host_ = fs::temp_directory_path() / ("image4ag-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        // The trailing backslash is part of the value, because the path functions put the file
        // name directly behind g_DataFolder.
        const std::string win = tqwin::ToWindowsPath(host_.string()) + "\\";
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", win.c_str());

        // Picture 0 has an origin but no name and picture 1 a name but no origin, so a test
        // reaches the found or the missing case just by choosing the index.
        std::vector<SPackedPicture> bg(2);
        bg[0].color = Png(100, 50);
        bg[0].origin = POINT{-7, 420};
        bg[1].color = Png(30, 20);
        bg[1].name = "chara\\face01.png";
        Write("bg0000.4ag", Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        std::vector<SPackedPicture> bu(1);
        bu[0].color = Png(12, 34);
        Write("bu0000.4ag", Build4ag("bu0000.4ag", bu, kGaf004FormatIds[1]));

        // A trailer whose CRC does not check, and a container with an identifier not accepted.
        Bytes bad = Png(5, 5);
        Bytes trailer = OriginTrailer(1, 2);
        // One flipped bit spoils the trailer while the PNG in front of it stays whole, so an
        // origin query on this picture fails because of the trailer.
        trailer[13] ^= 1;
        bad.insert(bad.end(), trailer.begin(), trailer.end());
        Write("bu0001.4ag", Spec("bu0001.4ag", kGaf004DefaultFormatId, {{PictureChunk(0, bad)}}));
        Write("odd.4ag", Spec("odd.4ag", "imagesomething", {{PictureChunk(0, Png(2, 2))}}));
    }
    void TearDown() override {
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
    }
    void Write(const std::string& name, const Bytes& b) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Builds a container from raw chunks with keys that agree with each other: the file key
    // follows the file name, the content key the identity. This way "odd.4ag" is consistent in
    // itself and is refused for its identifier. The derive functions write into a buffer of
    // maximum length and return the length used, to which the vector is then cut.
    static Bytes Spec(const char* name, const char* identity, std::vector<SPicture> pictures) {
        SContainerSpec spec;
        spec.identity = identity;
        spec.fileKey.resize(kGaf004MaxKeyLength);
        spec.fileKey.resize(DeriveArchiveFileKey(name, spec.fileKey.data()));
        spec.contentKey.resize(kGaf004MaxKeyLength);
        spec.contentKey.resize(DeriveKeyBytes(identity, spec.contentKey.data()));
        spec.pictures = std::move(pictures);
        return BuildGaf004(spec);
    }
    std::string WinPath(const char* name) const { return tqwin::ToWindowsPath((host_ / name).string()); }

    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
};

TEST_F(Image4agTest, PackedIdsNameFilesAndPictures) {
    // The low nine bits of an id are the picture and the rest is the file number. 0x2A05 is 10757
    // = 21 * 512 + 5, so it means picture 5 of file 0021, and 0x1FF is still file 0000 with
    // picture 511.
    struct {
        DWORD id;
        const char* bg;
        const char* bu;
        DWORD index;
    } const cases[] = {
        {0x000, "bg0000.4ag", "bu0000.4ag", 0},
        {0x200, "bg0001.4ag", "bu0001.4ag", 0},
        {0x1FF, "bg0000.4ag", "bu0000.4ag", 511},
        {0x2A05, "bg0021.4ag", "bu0021.4ag", 5},
    };
    for (const auto& c : cases) {
        char name[MAX_PATH];
        DWORD index = 99;
        MakeBgFileName(name, sizeof name, &index, c.id);
        EXPECT_STREQ(name, c.bg);
        EXPECT_EQ(index, c.index);
        MakeBustupFileName(name, sizeof name, &index, c.id);
        EXPECT_STREQ(name, c.bu);
        MakeBustupPath(name, sizeof name, &index, c.id);
        EXPECT_EQ(std::string(name), std::string(g_DataFolder) + c.bu);
    }
}

TEST_F(Image4agTest, SizesByOneBasedIds) {
    SIZE size{};
    // These ids are one higher than the packed ids above, which leaves 0 free to mean no picture.
    // Id 1 is picture 0 of file 0000, and 0x201 becomes 0x200, picture 0 of file 0001.
    EXPECT_FALSE(GetBgImageSize(0, &size));
    ASSERT_TRUE(GetBgImageSize(1, &size));
    EXPECT_EQ(size.cx, 100);
    EXPECT_EQ(size.cy, 50);
    ASSERT_TRUE(GetBgImageSize(2, &size));
    EXPECT_EQ(size.cx, 30);
    EXPECT_FALSE(GetBgImageSize(3, &size)) << "picture 2 of a file of two";
    EXPECT_FALSE(GetBgImageSize(0x201, &size)) << "bg0001.4ag does not exist";

    ASSERT_TRUE(GetBustupImageSize(1, false, &size));
    EXPECT_EQ(size.cy, 34);
    EXPECT_FALSE(GetBustupImageSize(1, true, &size)) << "no origin trailer";
    EXPECT_FALSE(GetBustupImageSize(0, false, &size));
    EXPECT_FALSE(GetBustupImageSize(0x201, true, &size)) << "damaged trailer";

    EXPECT_EQ(Get4agFileImageSize("..\\bg0000.4ag", 0, &size), E_INVALIDARG) << "names stay in the data folder";
    EXPECT_EQ(Get4agFileImageSize("odd.4ag", 0, &size), E_FAIL) << "identifier not accepted";
    EXPECT_EQ(Get4agFileImageSize("missing.4ag", 0, &size), static_cast<HRESULT>(0x80070002u));
}

TEST_F(Image4agTest, SizeQueryRestoresTheHandlePosition) {
    HANDLE h = CreateFileA(WinPath("bg0000.4ag").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SIZE size{};
    ASSERT_EQ(Get4agImageSize(h, "bg0000.4ag", 1, &size), S_OK);
    // The query reads through the caller's handle, so it has to put the position back to 0, where
    // it stood; otherwise a following read would start in the middle of the container.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0u);
    EXPECT_EQ(size.cy, 20);
    EXPECT_EQ(Get4agImageSize(h, "bg0000.4ag", 2, &size), static_cast<HRESULT>(0x8007049Cu));
    EXPECT_EQ(Get4agImageSize(h, "other.4ag", 0, &size), static_cast<HRESULT>(0x8007049Cu))
        << "the file key follows the name given";
    CloseHandle(h);
}

TEST_F(Image4agTest, OriginTrailers) {
    POINT p{};
    ASSERT_EQ(Read4agFileImageOrigin(&p, "bg0000.4ag", 0, nullptr, 0), S_OK);
    EXPECT_EQ(p.x, -7);
    EXPECT_EQ(p.y, 420);
    // A picture without a trailer and one whose trailer fails its CRC give the same code, so a
    // caller can't tell the two apart by it.
    EXPECT_EQ(Read4agFileImageOrigin(&p, "bg0000.4ag", 1, nullptr, 0), static_cast<HRESULT>(0x8007049Cu));
    EXPECT_EQ(Read4agFileImageOrigin(&p, "bu0001.4ag", 0, nullptr, 0), static_cast<HRESULT>(0x8007049Cu));
    EXPECT_EQ(Read4agFileImageOrigin(nullptr, "bg0000.4ag", 0, nullptr, 0), E_INVALIDARG);
    BYTE key[kGaf004MaxKeyLength];
    const DWORD length = DeriveArchiveFileKey("bg0000.4ag", key);
    HANDLE h = CreateFileA(WinPath("bg0000.4ag").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    // The name "renamed.4ag" would lead to a different file key, so success here shows that key
    // bytes passed in take precedence over the name.
    EXPECT_EQ(Read4agImageOrigin(&p, h, "renamed.4ag", 0, key, length), S_OK) << "explicit key bytes";
    CloseHandle(h);
}

// Names compare without regard to case. With false the last part of the stored path is enough, so
// "FACE01.PNG" finds "chara\face01.png"; with true the folder must match too. The extension counts
// in both cases, which is why "face01" finds nothing.
TEST_F(Image4agTest, PicturesByName) {
    DWORD index = 77;
    ASSERT_EQ(Find4agFileImageByName(&index, "bg0000.4ag", "FACE01.PNG", false, nullptr, 0), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(Find4agFileImageByName(&index, "bg0000.4ag", "FACE01.PNG", true, nullptr, 0),
              static_cast<HRESULT>(0x80070490u));
    ASSERT_EQ(Find4agFileImageByName(&index, "bg0000.4ag", "Chara\\Face01.png", true, nullptr, 0), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(Find4agFileImageByName(&index, "bg0000.4ag", "face01", false, nullptr, 0),
              static_cast<HRESULT>(0x80070490u));
    EXPECT_EQ(Find4agFileImageByName(&index, "bg0000.4ag", nullptr, false, nullptr, 0), E_INVALIDARG);
}

}  // namespace

namespace {

// The trace hook is a plain function without a user pointer, so it reaches the running test's list
// through this global.
std::vector<std::string>* g_lines = nullptr;
int KeepLine(DWORD, const char* line) {
    if (g_lines) g_lines->push_back(line);
    return 0;
}

// A picture that is not there is logged with its file and number, a file that is not there by its name.
TEST_F(Image4agTest, AMissingPictureIsLoggedWithItsFile) {
    // The list is local, so it is set before the hook goes in and the hook is removed before the
    // pointer is cleared. The checks in between are EXPECT rather than ASSERT, because an early
    // return would leave the hook pointing at a dead list.
    std::vector<std::string> lines;
    g_lines = &lines;
    SetTraceOutputHook(KeepLine);
    SIZE size{};
    EXPECT_FALSE(GetBgImageSize(3, &size));
    EXPECT_EQ(Get4agFileImageSize("missing.4ag", 0, &size), static_cast<HRESULT>(0x80070002u));
    SetTraceOutputHook(nullptr);
    g_lines = nullptr;
    const auto logged = [&](const std::string& text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("file=\"bg0000.4ag\" index=2")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(logged("missing.4ag")) << ::testing::PrintToString(lines);
}

}  // namespace
