/*
 * Takes pictures through a full round trip: pixels are set in memory, saved to a temporary file,
 * loaded into a second object and compared byte by byte. The picture class gets Windows-style
 * paths and handles, while the tests reach the same file by its host path. Callbacks for rows and
 * data write into a shared record, which shows the row order, gaps in the stream positions and how
 * often the stream was started again. The last tests feed cut, shifted and closed sources and look
 * at the error codes.
 */
#include "Lib/user/gaf004/Png.h"

#include "Platform/win32/PathMap.h"
#include "tests/Lib/user/gaf004/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One file under two names, host path and Windows path. The process id keeps parallel runs apart
// and the counter keeps files within a run apart. Nothing is created here, so removal uses the
// error_code form, which does not throw from the destructor when the file is missing.
struct TempFile {
    fs::path host = fs::temp_directory_path() / ("cpng-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::string win = tqwin::ToWindowsPath(host.string());
    ~TempFile() {
        std::error_code ec;
        fs::remove(host, ec);
    }
    static inline int serial = 0;
};

struct Hooks {
    std::vector<DWORD> rows;
    DWORD bytes = 0;
    DWORD nextPosition = 0;
    bool contiguous = true;
    int passes = 0;  // every operation reads the stream again from its start
    // This value stands for "no data seen yet"; the first Data call replaces it.
    DWORD firstPosition = 0xFFFFFFFF;
};
int Progress(DWORD row, DWORD height, void* data) {
    // Packs both arguments into one number, so a wrong height shows up as well: row 2 of 3 gives
    // 203.
    static_cast<Hooks*>(data)->rows.push_back(row * 100 + height);
    return 0;
}
void Data(BYTE*, DWORD count, DWORD position, void* data) {
    auto* h = static_cast<Hooks*>(data);
    if (h->firstPosition == 0xFFFFFFFF) h->firstPosition = position;
    // Position 0 starts a new pass. Without resetting the expected position, the second pass of a
    // load would be taken for a gap.
    if (position == 0) {
        ++h->passes;
        h->nextPosition = 0;
    }
    h->contiguous = h->contiguous && position == h->nextPosition;
    h->nextPosition = position + count;
    h->bytes += count;
}

TEST(Png, SavesAClippedRectangleAndLoadsItBack) {
    CPng png;
    EXPECT_EQ(png.CreateImage(0, 5), GR_NULL_ARGUMENT);
    EXPECT_EQ(png.SetFormat(4), GR_NULL_ARGUMENT);
    TempFile file;
    EXPECT_EQ(png.SaveToFile(file.win.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), GR_NO_PICTURE);
    ASSERT_EQ(png.CreateImage(6, 4), GR_OK);
    EXPECT_EQ(png.GetPitch(), 24u);
    // The product wraps at 256, so byte 85 holds 255 and byte 86 holds 2. No two of the 96 bytes
    // are equal, so a shifted copy cannot pass.
    for (DWORD i = 0; i < 6 * 4 * 4; ++i) png.GetPixels()[i] = static_cast<BYTE>(i * 3);
    const std::vector<BYTE> original(png.GetPixels(), png.GetPixels() + 96);

    Hooks saved;
    const RECT rect{-2, 1, 4, 9};  // clipped to (0, 1, 4, 4)
    ASSERT_EQ(png.SaveToFile(file.win.c_str(), &rect, Progress, &saved, Data, &saved), GR_OK);
    EXPECT_EQ(saved.rows, (std::vector<DWORD>{3, 103, 203}));
    EXPECT_TRUE(saved.contiguous);
    // Together with contiguous and a single pass, this sum shows that each byte of the file was
    // reported once.
    EXPECT_EQ(saved.bytes, fs::file_size(file.host));

    CPng back;
    Hooks loaded;
    ASSERT_EQ(back.LoadFromFile(file.win.c_str(), Progress, &loaded, Data, &loaded), GR_OK);
    EXPECT_EQ(back.GetWidth(), 4u);
    EXPECT_EQ(back.GetHeight(), 3u);
    EXPECT_EQ(back.GetFormat(), static_cast<DWORD>(PNG_FORMAT_RGBA));
    EXPECT_EQ(loaded.rows, (std::vector<DWORD>{3, 103, 203}));
    EXPECT_TRUE(loaded.contiguous);
    EXPECT_EQ(loaded.passes, 2) << "header read, then decode";
    EXPECT_EQ(saved.passes, 1);
    // The clip begins at row 1 and column 0, so loaded row y is original row y + 1 with no shift
    // in x: the first loaded byte is original[24].
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 16; ++x) ASSERT_EQ(back.GetPixels()[y * 16 + x], original[(y + 1) * 24 + x]);

    const RECT outside{10, 10, 20, 20};
    EXPECT_EQ(png.SaveToFile(file.win.c_str(), &outside, nullptr, nullptr, nullptr, nullptr), GR_EMPTY_RECT);
    EXPECT_EQ(back.LoadFromFile((file.win + "x").c_str(), nullptr, nullptr, nullptr, nullptr), GR_OPEN_FAILED);
}

TEST(Png, FormatsFollowTheColourType) {
    struct {
        DWORD format;
        DWORD channels;
    } const cases[] = {{PNG_FORMAT_GRAY, 1}, {PNG_FORMAT_GRAY_ALPHA, 2}, {PNG_FORMAT_RGB, 3}, {PNG_FORMAT_RGBA, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CPng png;
        ASSERT_EQ(png.CreateImage(3, 2), GR_OK);
        // Values run from 10 to 33, so no alpha byte is 255 by chance.
        for (DWORD i = 0; i < 24; ++i) png.GetPixels()[i] = static_cast<BYTE>(10 + i);
        ASSERT_EQ(png.SetFormat(c.format), GR_OK);
        TempFile file;
        ASSERT_EQ(png.SaveToFile(file.win.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), GR_OK);
        CPng back;
        ASSERT_EQ(back.LoadFromFile(file.win.c_str(), nullptr, nullptr, nullptr, nullptr), GR_OK);
        EXPECT_EQ(back.GetFormat(), c.format);
        const BYTE* s = png.GetPixels();
        const BYTE* d = back.GetPixels();
        // Pixels take four bytes in memory whatever the format. The first pixel, 10 11 12 13,
        // comes back as 10 10 10 255 for gray, 10 10 10 13 for gray with alpha and 10 11 12 255
        // for RGB.
        for (DWORD p = 0; p < 6; ++p) {
            const BYTE* sp = s + 4 * p;
            const BYTE* dp = d + 4 * p;
            const BYTE r = sp[0], g = c.channels >= 3 ? sp[1] : sp[0], b = c.channels >= 3 ? sp[2] : sp[0];
            const BYTE a = c.channels == 2 || c.channels == 4 ? sp[3] : 255;
            EXPECT_EQ(dp[0], r);
            EXPECT_EQ(dp[1], g);
            EXPECT_EQ(dp[2], b);
            EXPECT_EQ(dp[3], a);
        }
    }
}

TEST(Png, LoadsFromTheHandlesPositionAndReleasesAFailedPicture) {
    const codectest::Bytes stream = codectest::EncodePng(codectest::MakePicture(5, 5, 3), 2);
    TempFile file;
    {
        std::ofstream out(file.host, std::ios::binary);
        out.write("0123456789", 10);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size() - 20));
    }
    HANDLE h = CreateFileA(file.win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, 10, nullptr, FILE_BEGIN);
    CPng png;
    // The object holds a picture before the load, so the null pointer afterwards shows a release
    // and not just an untouched new object.
    ASSERT_EQ(png.CreateImage(2, 2), GR_OK);
    Hooks hooks;
    EXPECT_EQ(png.LoadFromHandle(h, nullptr, nullptr, Data, &hooks, 1000), GR_READ_ERROR) << "stream cut short";
    EXPECT_EQ(png.GetPixels(), nullptr) << "a failed load releases the picture";
    EXPECT_EQ(hooks.firstPosition, 1000u) << "positions count from the handle's position, plus the bias";
    EXPECT_EQ(png.GetWidth(), 0u);
    CloseHandle(h);
}

TEST(Png, HandleSourceCallbacks) {
    const codectest::Bytes stream = codectest::EncodePng(codectest::MakePicture(7, 3, 3), 2);
    TempFile file;
    {
        std::ofstream out(file.host, std::ios::binary);
        out.write("abcdef", 6);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    HANDLE h = CreateFileA(file.win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SPngHandleSource source{h, 6};
    CPngLoader loader;
    ASSERT_EQ(loader.SetSource(PngReadFromHandle, PngRewindHandle, 0, 0, &source), GR_OK);
    ASSERT_EQ(loader.ReadInfo(), GR_OK);
    EXPECT_EQ(loader.GetWidth(), 7u);
    std::vector<DWORD> mem(21);
    SDecodeTarget t = codectest::Argb32Target(mem, 7);
    EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_OK);
    // The loader was given the address of source, so a changed start applies to the next ReadInfo
    // without another SetSource.
    source.start = 7;  // one byte into the signature
    EXPECT_EQ(loader.ReadInfo(), GR_DAMAGED);
    // Four bytes are left from here, fewer than the eight of a PNG signature.
    source.start = static_cast<DWORD>(6 + stream.size() - 4);
    EXPECT_EQ(loader.ReadInfo(), GR_READ_ERROR) << "a short read";
    CloseHandle(h);
    BYTE b[4];
    EXPECT_EQ(PngReadFromHandle(b, 4, 0, &source), GR_READ_ERROR) << "closed handle";
    EXPECT_EQ(PngRewindHandle(&source), GR_SEEK_FAILED);
}

}  // namespace
