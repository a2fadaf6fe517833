/*
 * Checks the object model without looking at pixels: property records, module lists, the manager's
 * state image and the chunk file around it. Some tests use bare CObject instances, the others a
 * live manager from the fixture. The save tests assemble the expected or deliberately damaged
 * bytes by hand, so the layout is checked independently of the code that writes it. State runs
 * from live objects into a file, from there into a stored manager that only holds bytes, and back
 * into live objects through CopyStateFrom.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Common/AdvObject/Module/ModuleTypes.h"
#include "Common/AdvObject/Module/MotionModules.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/AdvObject/AdvObjectFixture.h"

using namespace AdvObject;
using advtest::CountLog;
using advtest::Image;
using LiveManager = advtest::LiveManager;

namespace {

// A module whose update finishes it at once, counting the updates it saw.
class CFinishingModule : public CModule_Null {
public:
    // Both counters are shared by every instance and survive from test to test, so a test has to
    // zero them before it counts.
    static inline int updates = 0;
    static inline int destroyed = 0;
    // One function serves as both creator and destroyer: null asks for a new module, a module
    // pointer asks for its deletion and yields null.
    static CModule* Create(CModule* m) {
        if (!m) return new CFinishingModule();
        ++destroyed;
        delete m;
        return nullptr;
    }
    bool Update(DWORD) override {
        ++updates;
        SetFinished();
        return true;
    }
};

// A temporary file opened for writing and then for reading through the Win32 layer.
class TempChunkFile {
public:
    // The process id keeps parallel test runs apart, and the counter keeps several files within
    // one run apart.
    TempChunkFile() {
        static int serial = 0;
        host_ = std::filesystem::temp_directory_path() /
                ("advm-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".bin");
        path_ = tqwin::ToWindowsPath(host_.string());
    }
    // The error_code overload is used so that a file which was never created, or cannot be
    // removed, does not throw out of the destructor.
    ~TempChunkFile() {
        std::error_code ec;
        std::filesystem::remove(host_, ec);
    }
    // Opened with share mode 0, so the caller closes the handle before opening the file again.
    // Writing starts from an empty file; reading needs an existing one.
    HANDLE Open(bool write) {
        return CreateFileA(path_.c_str(), write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Reads through the host path, past the Win32 layer, so the bytes are checked independently of
    // it. file_size throws if the file does not exist, and a short read gives an empty vector.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out(std::filesystem::file_size(host_));
        FILE* f = std::fopen(host_.c_str(), "rb");
        if (f) {
            if (std::fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
            std::fclose(f);
        }
        return out;
    }
    // Replaces the whole content, so a damaged copy carries nothing over from the one before.
    void Write(const std::vector<std::uint8_t>& bytes) const {
        FILE* f = std::fopen(host_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::filesystem::path host_;
    std::string path_;
};

}  // namespace

TEST(ObjectRecord, SurvivesThe127Bytes) {
    CObject a;
    a.SetId(37);
    // Bit 0x200 is the re-use request. It is set here on purpose and must be gone after loading:
    // 0x1F3B comes back as 0x1D3B.
    a.SetAttributes(0x1F3B);
    a.SetPositionXY(-5, 700);
    const LONG anchor[2] = {11, -12}, origin[2] = {13, 14};
    a.SetAnchorPoint(anchor);
    a.SetOrigin(origin);
    // Only the low 24 bits are kept, so 0x12345678 is stored as 0x345678. The byte above them is
    // where a task's draw priority carries the band.
    a.SetDrawOrder(0x12345678);
    a.SetSizeWH(640, 480);
    a.SetClipRect(RECT{1, 2, 3, 4});
    a.SetImage(20000513, false);
    a.SetFrame(9);
    a.SetScaleXY(150, -50);
    a.SetAngle(-3599);
    a.SetOpacity(128);
    ASSERT_TRUE(a.SetBlendMode(20));
    a.SetColor(0xABCDEF);
    // 31 characters plus the closing zero make 32 bytes; the comparison at the end shows that no
    // character is cut.
    const std::string name31(31, 'n');
    a.SetName(name31.c_str());

    BYTE bytes[127];
    a.SaveProperties(bytes);
    EXPECT_EQ(bytes[126], 0) << "the name field always ends with a zero byte";
    EXPECT_EQ(bytes[90], 20);
    EXPECT_EQ(bytes[32] | bytes[33] << 8 | bytes[34] << 16 | bytes[35] << 24, 0x345678) << "24-bit draw order";

    // A fresh object, so the values checked below can only come from the bytes.
    CObject b;
    ASSERT_TRUE(b.LoadProperties(bytes));
    const SObjectRecord& r = b.Record();
    EXPECT_EQ(r.id, 37u);
    EXPECT_EQ(r.attributes, 0x1D3Bu) << "the re-use bit is never stored";
    EXPECT_EQ(r.x, -5);
    EXPECT_EQ(r.y, 700);
    EXPECT_EQ(r.anchorX, 11);
    EXPECT_EQ(r.anchorY, -12);
    EXPECT_EQ(r.originX, 13);
    EXPECT_EQ(r.originY, 14);
    EXPECT_EQ(r.drawOrder, 0x345678u);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.clip.left, 1);
    EXPECT_EQ(r.clip.bottom, 4);
    EXPECT_EQ(r.imageId, 20000513u);
    EXPECT_EQ(r.frame, 9u);
    EXPECT_EQ(r.scaleX, 150);
    EXPECT_EQ(r.scaleY, -50);
    EXPECT_EQ(r.angle, -3599);
    EXPECT_EQ(r.opacity, 128);
    EXPECT_EQ(r.blend, 20);
    EXPECT_EQ(r.color, 0xABCDEFu);
    EXPECT_EQ(std::string(b.GetName()), name31);
}

TEST(ObjectRecord, SaveDataOutsideWhatSettersStoreIsClampedOrRefused) {
    CObject source;
    source.SetName("x");
    BYTE good[127];
    source.SaveProperties(good);
    // Each case overwrites a few bytes of a valid record at the given offset, so a refusal can
    // only be due to that one field.
    struct Case {
        int offset;
        std::vector<BYTE> bytes;
        bool accepted;
        WORD opacity;
    };
    // The fields are little-endian: 0x2C, 0x01 is 0x012C = 300, and 0x80, 0xC3, 0xC9, 0x01 is
    // 30000000, which divided by 10,000,000 gives bank 3. An opacity outside the range is clamped,
    // while the other fields here make the whole load fail.
    const Case cases[] = {
        {88, {0x00, 0x80}, true, 0},       // opacity 0x8000 reads as negative: 0
        {88, {0x2C, 0x01}, true, 255},     // 300 is held at 255
        {90, {21}, false, 0},              // blend 21 and above cannot be set
        {36, {0xFF, 0xFF, 0xFF, 0xFF}, false, 0},  // negative width
        {40, {0x01, 0x04, 0, 0}, false, 0},        // height 1025 cannot fit a block
        {4, {0x00, 0xC0, 0, 0}, false, 0},         // both double-picture layouts
        {60, {0x80, 0xC3, 0xC9, 0x01}, false, 0},  // image bank 3
    };
    for (const Case& c : cases) {
        BYTE bytes[127];
        std::memcpy(bytes, good, sizeof bytes);
        std::memcpy(bytes + c.offset, c.bytes.data(), c.bytes.size());
        CObject o;
        // 77 is a marker: after a refused load it must still be there, which shows that opacity
        // was not touched before the refusal.
        o.SetOpacity(77);
        EXPECT_EQ(o.LoadProperties(bytes), c.accepted) << "offset " << c.offset;
        EXPECT_EQ(o.Record().opacity, c.accepted ? c.opacity : 77) << "offset " << c.offset;
    }
}

TEST(ObjectProperties, LayoutCodesAndClamps) {
    CObject o;
    // 0x4000 and 0x8000 are two exclusive layouts. Both together, or a bit outside the pair, are
    // invalid; setting the current layout again gives S_FALSE; choosing the other one replaces the
    // first instead of adding to it.
    EXPECT_EQ(o.SetPictureLayout(0xC000), E_INVALIDARG);
    EXPECT_EQ(o.SetPictureLayout(0x10000), E_INVALIDARG);
    EXPECT_EQ(o.SetPictureLayout(0), S_FALSE);
    EXPECT_EQ(o.SetPictureLayout(0x4000), S_OK);
    EXPECT_EQ(o.SetPictureLayout(0x4000), S_FALSE);
    EXPECT_EQ(o.SetPictureLayout(0x8000), S_OK);
    EXPECT_EQ(o.GetAttributes() & 0xC000, 0x8000u);
    o.SetOpacity(300);
    EXPECT_EQ(o.GetOpacity(), 255);
    o.SetOpacity(-5);
    EXPECT_EQ(o.GetOpacity(), 0);
    EXPECT_FALSE(o.SetBlendMode(21));
    EXPECT_TRUE(o.SetBlendMode(4));
    EXPECT_FALSE(o.SetSizeWH(-1, 3));
    EXPECT_FALSE(o.GetPosition(nullptr));
    o.SetSizeWH(101, 51);
    // With these two bits the pivot is measured from the middle of the object. For 101 x 51 that
    // is 101 / 2 = 50 and 51 / 2 = 25 before the origin is added.
    o.SetAttributes(1 | 4);
    o.SetOriginXY(3, 4);
    LONG pivot[2];
    o.GetPivot(pivot);
    EXPECT_EQ(pivot[0], 50 + 3) << "half the width, rounded down, plus the origin";
    EXPECT_EQ(pivot[1], 25 + 4);
}

TEST(ObjectProperties, SaveabilityTable) {
    struct Case {
        DWORD attributes;
        DWORD imageId;
        bool notSaveableModule;
        bool saveable;
    };
    // An object without an image can be saved, but ids 0 and 5000 cannot, while the ids tried from
    // 10,000,000 up can. The not-saved attribute blocks saving by itself, and the last row has an
    // otherwise saveable image held back by its module alone.
    const Case cases[] = {{0, kNoImage, false, true},         {kAttrNotSaved, kNoImage, false, false},
                          {0, 0, false, false},              {0, 5000, false, false},
                          {0, 60000000, false, true},        {0, 10000001, false, true},
                          {0, 20000000, true, false}};
    for (const Case& c : cases) {
        CObject o;
        o.SetAttributes(c.attributes);
        o.SetImage(c.imageId, false);
        struct CPinned : CModule_Null {
            DWORD GetAttributes() override { return kModuleNotSaveable; }
        };
        CPinned* pinned = nullptr;
        if (c.notSaveableModule) {
            pinned = new CPinned();
            // The module is made with new instead of by a manager, so it gets its creator here;
            // the creator is also what deletes a module.
            pinned->SetCreator(CreateModuleOf<CPinned>);
            ASSERT_TRUE(o.AddModule(3, pinned));
        }
        EXPECT_EQ(o.IsSaveable(), c.saveable) << c.attributes << " " << c.imageId;
    }
}

TEST(ObjectModules, KeysAreUniqueAndOrdersKept) {
    CObject o;
    // Makes a module with the two orders given. The creator is set by hand because
    // DestroyThroughCreator relies on it further down.
    auto make = [](DWORD render, DWORD update) {
        CModule* m = CModule_Null::Create(nullptr);
        m->SetCreator(CModule_Null::Create);
        m->SetRenderOrder(render);
        m->SetUpdateOrder(update);
        return m;
    };
    CModule* a = make(5, 1);
    CModule* b = make(1, 1);
    CModule* c = make(5, 0);
    ASSERT_TRUE(o.AddModule(30, a));
    ASSERT_TRUE(o.AddModule(10, b));
    ASSERT_TRUE(o.AddModule(20, c));
    CModule* refused = make(0, 0);
    EXPECT_FALSE(o.AddModule(20, refused)) << "a key that is taken";
    // A refused module does not pass to the object, so the test still owns it and destroys it.
    refused->DestroyThroughCreator();
    EXPECT_FALSE(o.AddModule(40, a)) << "a module already attached";
    // Three views of the same modules. By key: 10, 20, 30. By render order: b has 1, then a and c
    // share 5 and a came first. By update order: c has 0, then a and b share 1 and again a came
    // first.
    EXPECT_EQ(o.ModulesByKey(), (std::vector<CModule*>{b, c, a}));
    EXPECT_EQ(o.ModulesByRender(), (std::vector<CModule*>{b, a, c})) << "equal orders keep their arrival";
    EXPECT_EQ(o.ModulesByUpdate(), (std::vector<CModule*>{c, a, b}));
    EXPECT_EQ(a->GetOwner(), &o);
    EXPECT_TRUE(o.DetachModule(a));
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_FALSE(o.DetachModule(a));
    // Detaching hands the module back to the caller, who then has to destroy it.
    a->DestroyThroughCreator();
}

TEST_F(LiveManager, AFinishedModuleIsRemovedInTheSameUpdate) {
    ASSERT_EQ(manager_.RegisterModuleCreator(90, CFinishingModule::Create), S_OK);
    CObject* o = manager_.CreateObject(1, 0, 0, "bg-1");
    ASSERT_NE(o, nullptr);
    CModule* m = manager_.CreateModule(90);
    ASSERT_TRUE(o->AddModule(5, m));
    // Zeroed only now, so that the counts cover nothing but the single Update below.
    CFinishingModule::updates = CFinishingModule::destroyed = 0;
    ASSERT_EQ(o->Update(16), S_OK);
    EXPECT_EQ(CFinishingModule::updates, 1);
    // The object destroys the finished module through its creator within Update, so the pointer m
    // must not be used after that call.
    EXPECT_EQ(CFinishingModule::destroyed, 1);
    EXPECT_EQ(o->FindModule(5), nullptr);
}

TEST_F(LiveManager, CreateObjectReusesOnlyWhenAsked) {
    CObject* o = manager_.CreateObject(12, 7, 0x30 | 0x400 | 0x0F | 0x200, "bustup-2");
    ASSERT_NE(o, nullptr);
    // Of the 0x63F passed in, 0x430 remains: the low four bits and the re-use bit 0x200 are
    // dropped, and visibility is added by the manager.
    EXPECT_EQ(o->GetAttributes(), 0x430u | kAttrVisible) << "only band and not-saved bits are kept";
    EXPECT_EQ(std::string(o->GetTask()->GetName()), "AdvObject-12[\"bustup-2\"]");
    // The band bits 0x30 give the top byte 0xFE, and the draw order 7 fills the low 24 bits.
    EXPECT_EQ(GetTaskDrawPriority(o->GetTask()), 0xFE000007u);
    EXPECT_EQ(GetTaskMovePriority(o->GetTask()), 10u);
    // The id is taken and bit 0x200 is not given, so nothing is created. With the bit, the next
    // call returns the existing object.
    EXPECT_EQ(manager_.CreateObject(12, 1, 0, "again"), nullptr);
    CObject* again = manager_.CreateObject(12, 0x1000005, 0x10 | 0x200, "ignored");
    EXPECT_EQ(again, o);
    EXPECT_STREQ(o->GetName(), "bustup-2");
    // The re-used object takes the new band and order but keeps its name. Band 0x10 gives
    // 0x4000000, and 0x1000005 cut to 24 bits leaves 5.
    EXPECT_EQ(GetTaskDrawPriority(o->GetTask()), 0x4000005u);
    EXPECT_TRUE(manager_.DeleteObject(12));
    EXPECT_FALSE(manager_.DeleteObject(12));
}

TEST_F(LiveManager, AWorkDirtyAreaLivesWithTheManager) {
    ASSERT_NE(manager_.GetWorkDirtyArea(), nullptr);
    const RECT r{10, 10, 20, 20};
    ASSERT_TRUE(manager_.GetWorkDirtyArea()->SetSize(SIZE{800, 600}));
    EXPECT_TRUE(manager_.GetWorkDirtyArea()->AddRect(&r));
    // Release drops the dirty area and the next Initialize makes one again, so a pointer to it
    // must not be kept across a Release.
    manager_.Release();
    EXPECT_EQ(manager_.GetWorkDirtyArea(), nullptr);
    ASSERT_EQ(manager_.Initialize(800, 600, &tasks_, &g_Graphics, 10), S_OK);
    EXPECT_NE(manager_.GetWorkDirtyArea(), nullptr);
}

TEST_F(LiveManager, UnregisteredModuleTypeIsReported) {
    EXPECT_EQ(manager_.CreateModule(101), nullptr);
    EXPECT_EQ(CountLog("指定されたモジュールは登録されていません。: Type=101"), 1);
}

TEST_F(LiveManager, EmptyImageIsTwentyBytes) {
    std::vector<BYTE> image;
    ASSERT_EQ(manager_.SerializeState(&image), S_OK);
    Image expected;
    // Each header is 10 bytes: a 4-byte tag, a 4-byte count and a 2-byte CRC over those 8. CrcFrom
    // takes the offset where its range starts, hence 10 for the second header.
    expected.Tag("AdPr").U32(0).CrcFrom(0);
    expected.Tag("AdvO").U32(0).CrcFrom(10);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), expected.b);

    CManager stored;
    // A manager that was never initialised works on stored bytes and can be reset to the empty
    // image. The live one refuses that call, and it also refuses itself as a copy source.
    ASSERT_EQ(stored.ResetStoredState(), S_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(stored.StoredBytes().begin(), stored.StoredBytes().end()), expected.b);
    EXPECT_EQ(manager_.ResetStoredState(), kHrNoManager);
    EXPECT_EQ(manager_.CopyStateFrom(&manager_), E_INVALIDARG);
}

TEST_F(LiveManager, EmptyChunkByteImage) {
    Image image;
    image.Tag("AdPr").U32(0).CrcFrom(0).Tag("AdvO").U32(0).CrcFrom(10);
    Image chunk;
    // The chunk wraps the image in 12 bytes: tag, length and CRC make 10 in front, and a 2-byte
    // CRC follows. With the empty image of 20 that gives 32.
    chunk.Tag("AdvM").U32(20).CrcFrom(0);
    chunk.b.insert(chunk.b.end(), image.b.begin(), image.b.end());
    // The trailing CRC continues from the CRC of the tag rather than starting afresh, and it is
    // written high byte first.
    const std::uint16_t crc = advtest::Crc(image.b, advtest::Crc({'A', 'd', 'v', 'M'}));
    chunk.U8(crc >> 8).U8(crc & 0xFF);
    ASSERT_EQ(chunk.b.size(), 32u);

    TempChunkFile file;
    HANDLE out = file.Open(true);
    ASSERT_EQ(manager_.SaveChunk(out), S_OK);
    CloseHandle(out);
    EXPECT_EQ(file.Bytes(), chunk.b);
    // Loading into a live manager replaces its objects, so this one has to disappear when the
    // empty chunk is read.
    manager_.CreateObject(4, 0, 0, "bg-4");
    HANDLE in = file.Open(false);
    ASSERT_EQ(manager_.LoadChunk(in), S_OK);
    CloseHandle(in);
    EXPECT_TRUE(manager_.Objects().empty());
    CManager never;
    out = file.Open(true);
    ASSERT_EQ(never.SaveChunk(out), S_OK);
    CloseHandle(out);
    EXPECT_EQ(file.Bytes().size(), 12u) << "a stored manager that never got bytes writes N = 0";
    in = file.Open(false);
    // A chunk with length 0 can be written but not loaded: the 20 bytes of the empty image are the
    // least there must be.
    EXPECT_EQ(manager_.LoadChunk(in), kHrBadSaveData);
    CloseHandle(in);
}

TEST_F(LiveManager, ChunkOfObjectsAndModulesRoundTrips) {
    CObject* bg = manager_.CreateObject(1, 3, 0x10, "bg-1");
    CObject* bu = manager_.CreateObject(11, 4, 0, "bustup-1");
    // Marked as not saved, so it is left out of the file; that leaves two objects in the size sum
    // and null for id 12 after the copy.
    CObject* hidden = manager_.CreateObject(12, 4, kAttrNotSaved, "kept-out");
    ASSERT_TRUE(bg && bu && hidden);
    bg->SetPositionXY(10, 20);
    bu->SetOpacity(99);
    CModule* color = manager_.CreateModule(kModuleFilterColor);
    const BYTE params[8] = {0xFF, 0, 0, 0, 0x11, 0x22, 0x33, 0};
    ASSERT_TRUE(color->SetParams(params, 8));
    EXPECT_FALSE(color->SetParams(params, 7)) << "the in-memory block is 8 bytes";
    // Non-zero orders, so that a lost order would show. 6 also places this module last in update
    // order, although the null module is attached after it.
    color->SetRenderOrder(4);
    color->SetUpdateOrder(6);
    ASSERT_TRUE(bg->AddModule(2, color));
    CModule* null = manager_.CreateModule(kModuleNull);
    ASSERT_TRUE(bg->AddModule(1, null));

    TempChunkFile file;
    HANDLE out = file.Open(true);
    ASSERT_EQ(manager_.SaveChunk(out), S_OK);
    CloseHandle(out);
    const auto bytes = file.Bytes();
    // 12 around the image; 20 + two objects of 137, the colour module 7 + 18 + 7, the null 7 + 18.
    ASSERT_EQ(bytes.size(), 12u + 20 + 2 * 137 + 32 + 25);

    CManager stored;
    HANDLE in = file.Open(false);
    ASSERT_EQ(stored.LoadChunk(in), S_OK);
    CloseHandle(in);
    // Empties the manager first, so whatever is found afterwards was built from the stored bytes.
    manager_.DeleteAllObjects();
    ASSERT_EQ(manager_.CopyStateFrom(&stored), S_OK);
    EXPECT_EQ(manager_.Objects().size(), 2u);
    CObject* bg2 = manager_.FindObject(1);
    ASSERT_NE(bg2, nullptr);
    LONG pos[2];
    bg2->GetPosition(pos);
    EXPECT_EQ(pos[0], 10);
    EXPECT_EQ(GetTaskDrawPriority(bg2->GetTask()), 0x4000003u);
    ASSERT_EQ(bg2->ModulesByKey().size(), 2u);
    CModule* color2 = bg2->FindModule(2);
    ASSERT_NE(color2, nullptr);
    EXPECT_EQ(color2->GetTypeId(), kModuleFilterColor);
    EXPECT_EQ(color2->GetRenderOrder(), 4u);
    EXPECT_EQ(color2->GetUpdateOrder(), 6u);
    EXPECT_EQ(bg2->ModulesByUpdate().back(), color2);
    BYTE back[8] = {};
    ASSERT_TRUE(color2->GetParams(back, 8));
    EXPECT_EQ(std::memcmp(back + 4, params + 4, 4), 0);
    EXPECT_EQ(manager_.FindObject(11)->GetOpacity(), 99);
    EXPECT_EQ(manager_.FindObject(12), nullptr);
    EXPECT_EQ(manager_.CopyStateFrom(&manager_), E_INVALIDARG);
    CManager otherLive;
    // Copying does not use up the stored bytes: a second copy works, this time over live objects
    // with the same ids.
    EXPECT_EQ(manager_.CopyStateFrom(&stored), S_OK);
}

TEST_F(LiveManager, DamagedChunkLeavesTheObjectsOnScreen) {
    CObject* bg = manager_.CreateObject(1, 3, 0, "bg-1");
    ASSERT_NE(bg, nullptr);
    ASSERT_TRUE(bg->AddModule(1, manager_.CreateModule(kModuleNull)));
    TempChunkFile file;
    HANDLE out = file.Open(true);
    ASSERT_EQ(manager_.SaveChunk(out), S_OK);
    CloseHandle(out);
    const auto good = file.Bytes();
    // The file is 12 + 20 + 137 + 25 = 194 bytes. The offsets hit the chunk tag, the first tag of
    // the image, the object's record, its module count (194 - 30 = 164) and the closing CRC.
    for (std::size_t at : {std::size_t{2}, std::size_t{12}, std::size_t{40}, good.size() - 30, good.size() - 1}) {
        auto bad = good;
        bad[at] ^= 0x01;
        file.Write(bad);
        HANDLE in = file.Open(false);
        EXPECT_EQ(manager_.LoadChunk(in), kHrBadSaveData) << "byte " << at;
        CloseHandle(in);
        // Compares the pointer, not just the id: the object must be the very same one, not one
        // rebuilt after the failure.
        EXPECT_EQ(manager_.FindObject(1), bg) << "byte " << at;
    }
}

TEST_F(LiveManager, StateImagesRefusedBeforeAnythingChanges) {
    manager_.CreateObject(5, 0, 0, "bg-5");
    CObject probe;
    probe.SetId(3);
    probe.SetName("dup");
    BYTE props[127];
    probe.SaveProperties(props);
    // Appends one object block with id 3. The CRC range starts at the block's own tag, so the
    // current size is taken before anything is appended; the two helpers below do the same.
    auto header = [&](Image& img, std::uint32_t modules) {
        const std::size_t at = img.b.size();
        img.Tag("OBJC");
        img.b.insert(img.b.end(), props, props + 127);
        img.U32(modules).CrcFrom(at);
    };
    auto omod = [](Image& img, std::uint8_t type) {
        const std::size_t at = img.b.size();
        img.Tag("OMod").U8(type).CrcFrom(at);
    };
    // The first word is the module's key, 7, followed by its two orders. For the bad variant the
    // last CRC byte is flipped after the CRC was computed.
    auto modl = [](Image& img, bool badCrc) {
        const std::size_t at = img.b.size();
        img.Tag("Modl").U32(7).U32(0).U32(0).CrcFrom(at);
        if (badCrc) img.b.back() ^= 1;
    };
    struct Case {
        const char* what;
        HRESULT hr;
        std::function<void(Image&)> body;
    };
    // Unless the case is about a CRC, the CRCs are correct, so the refusal comes from the content.
    // Type 101 is well formed but has no creator, which gives E_FAIL and a log line, while type
    // 106 counts as bad data. The last case announces one object and then ends.
    const Case cases[] = {
        {"the same id twice", kHrBadSaveData, [&](Image& i) { i.Tag("AdvO").U32(2).CrcFrom(10); header(i, 0); header(i, 0); }},
        {"a module CRC", kHrBadSaveData, [&](Image& i) { i.Tag("AdvO").U32(1).CrcFrom(10); header(i, 1); omod(i, 0); modl(i, true); }},
        {"an OMod CRC", kHrBadSaveData, [&](Image& i) { i.Tag("AdvO").U32(1).CrcFrom(10); header(i, 1); omod(i, 0); i.b.back() ^= 1; modl(i, false); }},
        {"type 106", kHrBadSaveData, [&](Image& i) { i.Tag("AdvO").U32(1).CrcFrom(10); header(i, 1); omod(i, 106); modl(i, false); }},
        {"type 101", E_FAIL, [&](Image& i) { i.Tag("AdvO").U32(1).CrcFrom(10); header(i, 1); omod(i, 101); modl(i, false); }},
        {"a wrong AdvO tag", E_FAIL, [&](Image& i) { i.Tag("AdvX").U32(0).CrcFrom(10); }},
        {"cut short", kHrBadSaveData, [&](Image& i) { i.Tag("AdvO").U32(1).CrcFrom(10); }},
    };
    for (const Case& c : cases) {
        Image img;
        img.Tag("AdPr").U32(0).CrcFrom(0);
        c.body(img);
        const std::vector<BYTE> bytes(img.b.begin(), img.b.end());
        EXPECT_EQ(manager_.DeserializeState(&bytes), c.hr) << c.what;
        // After each refusal the old object is still there and the new one has not appeared, not
        // even in the cases where its block was read before the error.
        EXPECT_NE(manager_.FindObject(5), nullptr) << c.what;
        EXPECT_EQ(manager_.FindObject(3), nullptr) << c.what;
    }
    EXPECT_GE(CountLog("指定されたモジュールは登録されていません。: Type=101"), 1);
    // The same building blocks without damage are accepted, which shows that the refusals above
    // come from the damage. Here object 5 gives way to object 3.
    Image ok;
    ok.Tag("AdPr").U32(0).CrcFrom(0).Tag("AdvO").U32(1).CrcFrom(10);
    header(ok, 1);
    omod(ok, 0);
    modl(ok, false);
    const std::vector<BYTE> bytes(ok.b.begin(), ok.b.end());
    ASSERT_EQ(manager_.DeserializeState(&bytes), S_OK);
    EXPECT_EQ(manager_.FindObject(5), nullptr);
    ASSERT_NE(manager_.FindObject(3), nullptr);
    EXPECT_NE(manager_.FindObject(3)->FindModule(7), nullptr);
}

TEST_F(LiveManager, PresetModuleFollowsItsSet) {
    CObject* o = manager_.CreateObject(1, 0, 0, "bg-1");
    CModule* preset = manager_.CreateModule(kModulePreset);
    const DWORD number = 9;
    ASSERT_TRUE(preset->SetParams(&number, 4));
    EXPECT_FALSE(preset->SetParams(&number, 3));
    ASSERT_TRUE(o->AddModule(0, preset));
    ASSERT_EQ(preset->Start(), S_OK);
    RECT r{};
    // The parameter is just the number of a set. While no set has that number, the module has
    // nothing to redraw and reports itself as a filter.
    EXPECT_EQ(preset->GetDirtyRect(&r), kDirtyNothing);
    EXPECT_EQ(preset->GetAttributes(), kModuleFilter);
    char text[64];
    ASSERT_TRUE(preset->Describe(text, sizeof text));
    EXPECT_STREQ(text, "Preset=9(not found)");

    auto set = std::make_unique<CPresetModuleSet>();
    set->SetId(9);
    CModule* motion = manager_.CreateModule(kModuleKeyFrameMotion);
    ASSERT_TRUE(set->AddModule(1, motion));
    // The set moves into the manager. The module looks its set up when asked, so the answers below
    // change without a new Start or SetParams.
    ASSERT_EQ(manager_.AddPresetSet(std::move(set)), S_OK);
    EXPECT_EQ(preset->GetDirtyRect(&r), kDirtyWhole);
    EXPECT_EQ(preset->GetAttributes(), kModuleAnimation) << "a member without the filter bit takes it away";
    ASSERT_TRUE(preset->Describe(text, sizeof text));
    EXPECT_STREQ(text, "Preset=9(exist)");
    CModule* null = manager_.CreateModule(kModuleNull);
    EXPECT_TRUE(null->SetParams(nullptr, 123)) << "a null module takes any block";
    EXPECT_EQ(null->GetSavedSize(), 18u) << "only the base words";
    // Never attached to an object, so the test has to destroy it itself.
    null->DestroyThroughCreator();
}
