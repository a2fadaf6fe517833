// The extras on the task controller with a fake clock: the title world's data folder filled with
// the four extras pictures (each texel coded with its own position and its picture's number), a CG
// list of the test's choice and background pictures for the CGs; helpers that enter the extras on
// a sub-screen and click at screen points.
#pragma once

#include "tests/Game/TitlePart/TitleWorld.h"

#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Game/AppendixPart/AppendixPart.h"
#include "Game/AppendixPart/ExtraBGM.h"
#include "Game/AppendixPart/ExtraCG.h"
#include "Game/AppendixPart/ExtraCommon.h"
#include "Game/AppendixPart/ExtraMemory.h"
#include "tools/boottables/LayoutFileBuilder.h"

namespace extrastest {

namespace fs = std::filesystem;

// Picture k codes texel (x, y) as red x, green y (modulo 256) and blue k << 4 | the high bits.
template <int K>
int CodedK(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x);
    p->pixel[1] = static_cast<BYTE>(p->y);
    p->pixel[2] = static_cast<BYTE>(K << 4 | (p->x >> 8) << 2 | p->y >> 8);
    p->pixel[3] = 255;
    return 0;
}
inline std::uint32_t CodeOf(int k, int x, int y) {
    return static_cast<std::uint32_t>((x & 255) << 16 | (y & 255) << 8 | (k << 4 | (x >> 8) << 2 | y >> 8));
}
// Picture numbers of the fixture.
enum { kCommonPic = 1, kCgAtlasPic = 2, kCgSheetPic = 3, kMemoryPic = 4, kBgmPic = 5, kTitlesPic = 6, kCgPic = 8 };

struct SCgEntry {
    std::int32_t voice;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> variants;
};

class World : public titletest::World {
protected:
    void SetUp() override {
        titletest::World::SetUp();
        if (HasFatalFailure()) return;
        StartupServices().titlePartEnter = TitleMarker;
        for (const auto& [bit, vk] : {std::pair<DWORD, UINT>{0x20, VK_LEFT}, {0x40, VK_RIGHT}, {0x100, VK_ESCAPE},
                                     {0x20000, VK_TAB}})
            MainInput().Assign(bit, 0, vk);
        WritePack("ExtraCommon.4ag", {Png<kCommonPic>(256)});
        WritePack("ExtraCG.4ag", {Png<kCgAtlasPic>(1024), Png<kCgSheetPic>(1024)});
        WritePack("ExtraMemory.4ag", {Png<kMemoryPic>(1024), Png<kMemoryPic>(64)});
        WritePack("ExtraBGM.4ag", {Png<kBgmPic>(1024), Png<kTitlesPic>(512)});
        // CG n is background picture n - 1: pictures coded 8 + n.
        std::vector<gaf004tool::SPackedPicture> cgs(4);
        cgs[0].color = imagetest::EncodePng(1024, 1024, 6, CodedK<kCgPic + 1>);
        cgs[1].color = imagetest::EncodePng(800, 600, 6, CodedK<kCgPic + 2>);
        cgs[2].color = imagetest::EncodePng(800, 600, 6, CodedK<kCgPic + 3>);
        cgs[3].color = imagetest::EncodePng(800, 600, 6, CodedK<kCgPic + 4>);
        const auto bytes = gaf004tool::Build4ag("bg0000.4ag", cgs, kGaf004DefaultFormatId);
        std::ofstream(host_ / "bg0000.4ag", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        SetScenarioFrameInput({});
        // The music requests of the screens go to a manager on this world's controller.
        ASSERT_EQ(AdvSound::g_SoundManager.Init(&controller_, true), S_OK);
    }
    void TearDown() override {
        AdvSound::g_SoundManager.Clear();
        titletest::World::TearDown();
        ReleaseExtraCGInfo();
        SetScenarioFrameInput({});
    }
    static StepResult TitleMarker(CTaskInfo*) { return kStepDone; }

    template <int K>
    static imagetest::Bytes Png(int edge) {
        return imagetest::EncodePng(edge, edge, 6, CodedK<K>);
    }
    void WritePack(const char* name, std::vector<imagetest::Bytes> images) {
        std::vector<gaf004tool::SPackedPicture> pictures(images.size());
        for (std::size_t i = 0; i < images.size(); ++i) pictures[i].color = std::move(images[i]);
        Write(name, gaf004tool::Build4ag(name, pictures, kGaf004DefaultFormatId));
    }
    // One group of entries, each in its own cell from 0; 4 x 3 slots a page from (262, 110).
    void WriteCgList(const std::vector<SCgEntry>& entries) {
        tq::boot::LayoutFileBuilder b;
        b.U32s({1, 110, 82, 1, 1, 8, 8, 262, 110, 14, 12, 4, 3});
        b.Unit(1000);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            b.Unit(static_cast<std::uint16_t>(1001 + i));
            b.U32(0).I32(entries[i].voice).I32(0).I32(static_cast<std::int32_t>(i));
            for (auto [kind, number] : entries[i].variants) b.U8(kind).U32(number);
        }
        ASSERT_TRUE(tq::boot::WriteLooseContent(host_, "tq5810.bin", "ExtraCG.CGInfo.cd3", b.Build()));
        ASSERT_EQ(LoadExtraCGInfo(), S_OK);
    }

    CTWork_AppendixPart* PartWork() const { return dynamic_cast<CTWork_AppendixPart*>(root_->GetWork()); }
    CTaskInfo* ExtrasTask() const { return PartWork() ? PartWork()->extrasTask : nullptr; }
    TWork_CExtra* Extra() const {
        return ExtrasTask() ? dynamic_cast<TWork_CExtra*>(ExtrasTask()->GetWork()) : nullptr;
    }
    // The sub-screen shown now (the first one, or the one a switch started).
    CTaskInfo* SubScreen() const {
        for (CTaskInfo* t = controller_.FirstTopLevel(); t; t = controller_.NextTopLevel(t))
            if (dynamic_cast<TWork_CExtraCommon*>(t->GetWork()) && IsTaskAlive(t)) return t;
        return nullptr;
    }
    template <class W>
    W* Sub() const {
        CTaskInfo* t = SubScreen();
        return t ? dynamic_cast<W*>(t->GetWork()) : nullptr;
    }
    // The root enters the extras on a mode; frames until the sub-screen takes input.
    bool EnterExtras(LONG mode) {
        const TaskProc steps[4] = {nullptr, AppendixPart_EnterCg, AppendixPart_EnterMemory, AppendixPart_EnterBgm};
        SetTaskProc(root_, steps[mode], nullptr);
        return WaitForInput();
    }
    // Frames of 0 ms while the pictures load, then until the entry fade (if any) has ended.
    bool WaitForInput() {
        for (int i = 0; i < 3000; ++i) {
            if (!Step(0)) return false;
            CTaskInfo* s = SubScreen();
            if (s && IsTaskVisible(s)) return Frames(40);
            Sleep(1);
        }
        return false;
    }
    // The pointer moved to (x, y) in one frame, clicked there in the next (pointer mode on).
    bool ClickAt(LONG x, LONG y) {
        g_PointerMode = true;
        return Step(16, {}, x, y) && Step(16, {VK_LBUTTON}, x, y) && Step(16, {}, x, y);
    }
    bool HoverAt(LONG x, LONG y) {
        g_PointerMode = true;
        return Step(16, {}, x, y);
    }
    std::uint32_t ScreenAt(int x, int y) {
        const auto s = Screen();
        return At(s, x, y);
    }
};

}  // namespace extrastest
