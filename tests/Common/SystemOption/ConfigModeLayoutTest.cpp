/*
 * Builds a layout file in memory, stores it in the test's data folder and checks what the
 * config-mode loader makes of it. ConfigFile writes the sections in the order the loader reads
 * them, with start values chosen so that a field's value tells which record it came from. The
 * fixture's Load writes that file and calls the loader, which fills one global layout; the tests
 * read it through GetConfigModeLayout and TearDown frees it. Shape bends the file into the forms
 * that must be refused.
 */
#include "Common/SystemOption/ConfigModeLayout.h"

#include <gtest/gtest.h>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

void Image(LayoutFileBuilder& b, std::uint32_t v) { b.U32s({v, v + 1, v + 2, v + 3, v + 4, v + 5}); }
// Starts lie 10 apart, so the six values of neighbouring images never overlap: base 2000 gives
// 2000..2005, then 2010..2015.
void Images(LayoutFileBuilder& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Image(b, v + 10 * i);
}
void Rect(LayoutFileBuilder& b, std::uint32_t v) { b.U32s({v, v + 1, v + 2, v + 3}); }

struct Shape {
    // Total number of Unit calls in the file. The loader accepts 6; the tests expect 5 and 7 to be
    // refused.
    int units = 6;
    std::uint8_t radioOptions = 2;
    // Ends the file right after the toggle images, before the first radio group.
    bool cut = false;
};

std::vector<std::uint8_t> ConfigFile(const Shape& s) {
    LayoutFileBuilder b;
    const std::uint32_t counts[4] = {1, 2, 0, 1};
    b.Unit(0).Repeat32(5, kRcLayoutValues);
    for (int list = 0; list < 4; ++list) {
        // The opening Unit and these add up to `units`: with 6, all four lists get one and the
        // line after the loop adds the sixth; with 5, that sixth is left out.
        if (list < s.units - 1) b.Unit(0);
        Images(b, 1000 * (list + 1), static_cast<int>(counts[list]));
    }
    if (s.units > 5) b.Unit(0);
    for (int i = 6; i < s.units; ++i) b.Unit(0);
    b.Repeat32(6, kRcLayoutValues).Repeat32(7, kRcLayoutValues);
    for (int button = 0; button < 4; ++button) {
        Rect(b, 100 * button);
        Images(b, 100 * button + 50, 4);
        b.Text("button");
    }
    b.U32s({40, 50, 30, 4});
    for (int tab = 0; tab < 3; ++tab) {
        Images(b, 70 + tab, 4);
        b.Text("tab");
    }
    Images(b, 300, 4);
    Images(b, 400, 4);
    for (int slider = 0; slider < 4; ++slider) {
        Rect(b, 500);
        Images(b, 510, 4);
        Rect(b, 600);
        Images(b, 610, 4);
        Rect(b, 700 + slider);
    }
    b.U8(1);
    Images(b, 800, 8);
    if (s.cut) return b.Build();
    for (int radio = 0; radio < 2; ++radio) {
        b.U8(s.radioOptions);
        for (int o = 0; o < s.radioOptions; ++o) {
            Rect(b, 900 + o);
            Images(b, 910, 8);
        }
    }
    for (int item = 0; item < kConfigBasicItems; ++item) {
        Rect(b, 10 + item);
        b.Text("item");
    }
    b.U32s({60, 120, 44});
    Rect(b, 1);
    b.Text("play");
    Rect(b, 2);
    b.Text("volume");
    Rect(b, 3);
    return b.Build();
}

class ConfigModeLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void TearDown() override { ConfigMode_FreeLayout(); }
    HRESULT Load(const Shape& s) {
        EXPECT_TRUE(data.Write("wnd.arc", "Config1.rcinfo.cd3", ConfigFile(s)));
        return ConfigMode_LoadLayout();
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(ConfigModeLayoutTest, ReadsEverySectionInOrder) {
    ASSERT_EQ(Load({}), S_OK);
    const SConfigModeLayout& l = GetConfigModeLayout();
    EXPECT_EQ(l.background.slices[0], 5);
    ASSERT_EQ(l.lists[0].size(), 1u);
    ASSERT_EQ(l.lists[1].size(), 2u);
    EXPECT_TRUE(l.lists[2].empty());
    ASSERT_EQ(l.lists[3].size(), 1u);
    EXPECT_EQ(l.lists[1][1].x, 2010);
    EXPECT_EQ(l.lists[3][0].height, 4005);
    EXPECT_EQ(l.focusFrame.inset[3], 6);
    EXPECT_EQ(l.highlightFrame.slices[0], 7);
    // A button state image takes its size from the button.
    EXPECT_EQ(l.buttons[1].rect.x, 100);
    // Button 1 starts its images at 150, so state 2 starts at 170 and its third value, the source
    // x, is 172. The width 102 is the third value of the button's own rect.
    EXPECT_EQ(l.buttons[1].states[2].sourceX, 172);
    EXPECT_EQ(l.buttons[1].states[2].width, 102);
    EXPECT_EQ(l.buttons[3].description, "button");
    EXPECT_EQ(l.tabGap, 4);
    EXPECT_EQ(l.tabs[2].states[0].x, 72);
    EXPECT_EQ(l.sliderThumb[3].x, 430);
    EXPECT_EQ(l.basic.sliders[3].r3.x, 703);
    EXPECT_TRUE(l.basic.toggle.toggle);
    EXPECT_EQ(l.basic.toggle.on[3].x, 870);
    ASSERT_EQ(l.basic.screenMode.size(), 2u);
    EXPECT_EQ(l.basic.screenMode[1].hit.x, 901);
    EXPECT_EQ(l.basic.optionalWait[0].images[7].x, 980);
    EXPECT_EQ(l.basic.items[13].rect.x, 23);
    EXPECT_EQ(l.voice.rowPitch, 44);
    EXPECT_EQ(l.voice.volume.description, "volume");
    EXPECT_EQ(l.description.height, 6);
}

TEST_F(ConfigModeLayoutTest, RefusedFiles) {
    EXPECT_EQ(ConfigMode_LoadLayout(), kHrFileNotFound);
    struct Case {
        const char* what;
        Shape shape;
        HRESULT result;
    } cases[] = {
        {"five units", {5, 2, false}, kHrBadData},
        {"seven units", {7, 2, false}, kHrBadData},
        {"four radio options", {6, 4, false}, E_INVALIDARG},
        {"cut after the toggle parts", {6, 2, true}, kHrBadData},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.shape), c.result) << c.what;
    // The cut file held a complete first list, so an empty list here means a failed load leaves
    // nothing of what it had read.
    EXPECT_TRUE(GetConfigModeLayout().lists[0].empty());
}

}  // namespace
