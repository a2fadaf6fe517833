/*
 * Checks the helpers that translate loader error codes into HRESULTs, accept or refuse format
 * identifiers, and load a picture's mosaic regions from an archive file. The archives are built in
 * memory, written to a temporary folder and read back through Windows-style paths. File names
 * matter, since the file key is derived from the name unless the caller passes key bytes.
 */
#include "Common/Utilitys/Gaf004Helpers.h"

#include "Common/Utilitys/MosaicArea.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace gaf004tool;

namespace {

TEST(Gaf004Helpers, LoaderCodesAsHResults) {
    // The casts are required: constants with the top bit set do not fit a signed HRESULT, and
    // braces reject a narrowing conversion. The last two rows show codes that end in the general
    // E_FAIL.
    struct {
        LONG code;
        HRESULT hr;
    } const cases[] = {
        {0, S_OK},
        {2, E_OUTOFMEMORY},
        {4, E_INVALIDARG},
        {5, static_cast<HRESULT>(0x8007000Du)},
        {9, static_cast<HRESULT>(0x8007049Cu)},
        {10, static_cast<HRESULT>(0x8007001Eu)},
        {16, static_cast<HRESULT>(0x80040203u)},
        {20, static_cast<HRESULT>(0x800704C7u)},
        {21, static_cast<HRESULT>(0x80070019u)},
        {38, E_NOTIMPL},
        {40, static_cast<HRESULT>(0x80070020u)},
        {41, static_cast<HRESULT>(0x80070002u)},
        {42, static_cast<HRESULT>(0x80070003u)},
        {43, E_FAIL},
        {-1, E_FAIL},
    };
    for (const auto& c : cases) EXPECT_EQ(Gaf004ErrorToHResult(c.code), c.hr) << c.code;
}

TEST(Gaf004Helpers, FormatIdentifiers) {
    for (const char* id : kGaf004FormatIds) EXPECT_TRUE(IsSupportedImageFormatId(id));
    EXPECT_FALSE(IsSupportedImageFormatId(nullptr));
    EXPECT_FALSE(IsSupportedImageFormatId("gaf"));
}

int Pixels(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = static_cast<BYTE>(p->x);
    return 0;
}
Bytes SmallPng() { return imagetest::EncodePng(4, 4, 2, Pixels); }

// Temporary folder named after the process id, so parallel test processes stay apart. It is
// removed with everything in it on destruction, and the error_code overload keeps a failed removal
// from throwing there.
struct Folder {
    fs::path host = fs::temp_directory_path() / ("mosaicinfo-" + std::to_string(getpid()));
    Folder() { fs::create_directories(host); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(host, ec);
    }
    std::string Write(const std::string& name, const Bytes& b) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller can open the path. Writing an existing name replaces its
        // content.
        std::ofstream(host / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return tqwin::ToWindowsPath((host / name).string());
    }
};

TEST(Gaf004Helpers, MosaicInfoOfPictures) {
    Folder folder;
    std::vector<SPackedPicture> pics(3);
    for (auto& p : pics) p.color = SmallPng();
    // Picture 0 keeps no mosaic block, picture 1 gets two ellipses, one with a negative x, and
    // picture 2 mixes an ellipse with a region of type 1.
    pics[1].mosaic = {{0, {100, 80, 10, 12}}, {0, {-3, 5, 4, 4}}};
    pics[2].mosaic = {{0, {1, 1, 2, 2}}, {1, {0, 0, 8, 8}}};
    const std::string path = folder.Write("bg0003.4ag", Build4ag("bg0003.4ag", pics, kGaf004DefaultFormatId));

    CEsMosaicArea area;
    ASSERT_EQ(area.Create(1, 1024, 1024), MOSAIC_OK);
    // The null key with length 0 makes the loader derive the key from the file name, so the name
    // written must be the one the archive was built with.
    ASSERT_EQ(LoadMosaicInfo(path.c_str(), 1, nullptr, 0, &area), S_OK);
    ASSERT_EQ(area.Regions().size(), 2u);
    EXPECT_EQ(area.Regions()[0].x, 100);
    EXPECT_EQ(area.Regions()[1].radiusY, 4);

    // The area still holds the two regions of picture 1 here, so finding it empty proves that the
    // call cleared it.
    EXPECT_EQ(LoadMosaicInfo(path.c_str(), 0, nullptr, 0, &area), S_FALSE);
    EXPECT_TRUE(area.IsEmpty()) << "no mosaic block: the area is emptied";
    EXPECT_EQ(LoadMosaicInfo(path.c_str(), 2, nullptr, 0, &area), static_cast<HRESULT>(0x8007049Cu))
        << "only ellipses are supported";
    // The archive has pictures 0 to 2, so index 3 is out of range.
    EXPECT_EQ(LoadMosaicInfo(path.c_str(), 3, nullptr, 0, &area), static_cast<HRESULT>(0x8007049Cu));
    EXPECT_EQ(LoadMosaicInfo(path.c_str(), 1, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(LoadMosaicInfo((path + "x").c_str(), 1, nullptr, 0, &area), static_cast<HRESULT>(0x80070002u));

    // Explicit key bytes replace the name's key.
    BYTE key[kGaf004MaxKeyLength];
    const DWORD length = DeriveArchiveFileKey("bg0003.4ag", key);
    // Built under the old name but stored under a new one, so a key derived from the path no
    // longer matches.
    const std::string renamed = folder.Write("renamed.4ag", Build4ag("bg0003.4ag", pics, kGaf004DefaultFormatId));
    EXPECT_EQ(LoadMosaicInfo(renamed.c_str(), 1, key, length, &area), S_OK);
    EXPECT_EQ(LoadMosaicInfo(renamed.c_str(), 1, nullptr, 0, &area), static_cast<HRESULT>(0x8007049Cu))
        << "header CRC under the wrong file key";

    // A container whose identifier is not accepted is refused before any picture is read.
    SContainerSpec spec;
    spec.identity = "not-an-image-id";
    spec.fileKey.resize(kGaf004MaxKeyLength);
    // The buffer is first sized to the maximum because the derivation writes into it, then cut to
    // the length it returns.
    spec.fileKey.resize(DeriveArchiveFileKey("odd.4ag", spec.fileKey.data()));
    spec.contentKey.resize(kGaf004MaxKeyLength);
    // The content key follows the identity, so the identifier itself is the only thing wrong with
    // this container.
    spec.contentKey.resize(DeriveKeyBytes(spec.identity.c_str(), spec.contentKey.data()));
    spec.pictures = {{PictureChunk(0, SmallPng()), MosaicChunk(BuildMosaicBlock({{0, {1, 1, 1, 1}}}))}};
    const std::string odd = folder.Write("odd.4ag", BuildGaf004(spec));
    EXPECT_EQ(LoadMosaicInfo(odd.c_str(), 0, nullptr, 0, &area), E_FAIL);

    // A damaged block: the parser's code through the table (6 -> 0x8007006E).
    spec.identity = kGaf004DefaultFormatId;
    spec.contentKey.resize(kGaf004MaxKeyLength);
    // The identity has changed, so its key must be derived again; the file key still holds because
    // the file name stays the same.
    spec.contentKey.resize(DeriveKeyBytes(spec.identity.c_str(), spec.contentKey.data()));
    Bytes block = BuildMosaicBlock({{0, {1, 1, 1, 1}}});
    // Flipping one bit of the last byte is enough for the block to be refused.
    block.back() ^= 1;
    spec.pictures = {{PictureChunk(0, SmallPng()), MosaicChunk(block)}};
    const std::string damaged = folder.Write("odd.4ag", BuildGaf004(spec));
    EXPECT_EQ(LoadMosaicInfo(damaged.c_str(), 0, nullptr, 0, &area), static_cast<HRESULT>(0x8007006Eu));
}

}  // namespace
