// The appendix scene replay list on the sample's pictures: the list under a stand-in hub, and a
// replay with the real adventure.
#include "tests/Game/AppendixPart/AppendixWorld.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Common/TextControl/FontTable.h"
#include "Game/AppendixPart/AppendixRm.h"

namespace {

using namespace appendixtest;

class AppendixRmList : public World {
protected:
    void SetUp() override {
        World::SetUp();
        if (HasFatalFailure()) return;
        // The default face the title is set in.
        SFontFace face;
        face.faceId = 0;
        std::strcpy(face.faceName, "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[0] = face;
    }
    void TearDown() override {
        g_FontTable.Faces().erase(0);
        World::TearDown();
    }
    // State 3 is the one in which this list takes input.
    bool OpenList() {
        if (CreateAppendixRmTask(&screen_, hub_, &res_) != S_OK) return false;
        list_ = Screen<CTWork_AppendixRm>();
        return list_ && Open(3);
    }
    // A point inside entry i of a grid two wide, with steps of 230 and 156 pixels. For i = 3 it is
    // (506, 339).
    POINT EntryAt(int i) const { return {196 + 230 * (i % 2) + 80, 123 + 156 * (i / 2) + 60}; }
    CTWork_AppendixRm* list_ = nullptr;
};

TEST_F(AppendixRmList, ALockedEntryShowsNoTitleAndDoesNotStartButPlaysSoundOne) {
    // Here the second flag means reached and the first one viewed. Entry 0 is reached only, so it
    // is new; entry 1 has neither and stays locked.
    GlobalSave_SetFlag2(0);
    GlobalSave_SetFlag2(2);
    GlobalSave_SetFlag(2);  // reached and viewed: not new
    ASSERT_TRUE(OpenList());
    ASSERT_EQ(list_->entryCount, 4);
    EXPECT_STREQ(list_->entries[0].row->label, "rm001");
    EXPECT_TRUE(list_->entries[0].unlocked && list_->entries[0].isNew);
    EXPECT_FALSE(list_->entries[1].unlocked);
    EXPECT_TRUE(list_->entries[2].unlocked);
    EXPECT_FALSE(list_->entries[2].isNew);
    EXPECT_EQ(list_->entries[1].item->GetX(), 196 + 230);
    EXPECT_EQ(list_->entries[2].item->GetY(), 123 + 156);
    EXPECT_EQ(list_->entries[0].item->GetLink(0), 1u);  // up from the top row: the bar's tab
    // Up from the bar wraps to the last entry: the ids start at 6, so the fourth has 9.
    EXPECT_EQ(list_->bar.Entry(0).item->GetLink(0), 9u);
    EXPECT_EQ(g_UIControl.GetFocusItem()->GetId(), 6);
    // The title follows the focus, which is on entry 0 after opening.
    EXPECT_STREQ(list_->title, "朝の部屋");
    ASSERT_TRUE(Frames(2));
    SavePng("AppendixRm.png");
    const POINT locked = EntryAt(1);
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, locked.x, locked.y); }), 0);
    // Pointing at a locked entry clears the title instead of keeping the last one.
    EXPECT_EQ(list_->title, nullptr);
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, locked.x, locked.y));
    // The release plays sound 1, yet the state and the empty choice below show that nothing
    // started.
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, locked.x, locked.y); }), 1);
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(list_->GetState(), 3);
    EXPECT_FALSE(list_->chosen);
    // Leaving the entries clears the title at once.
    const POINT open = EntryAt(2);
    ASSERT_TRUE(Step(16, {}, open.x, open.y));
    EXPECT_STREQ(list_->title, "夕暮れの庭");
    ASSERT_TRUE(Step(16, {}, 30, 30));
    EXPECT_EQ(list_->title, nullptr);
}

TEST_F(AppendixRmList, OnlyTableZeroExists) {
    EXPECT_EQ(GetAppendixRmTable(0).size(), 4u);
    EXPECT_TRUE(GetAppendixRmTable(1).empty());
    // The application mode picks the contents of table 0: four entries before, six in mode 2. The
    // mode is global, so it is set to 1 again at the end.
    SetApplicationMode(2);
    EXPECT_EQ(GetAppendixRmTable(0).size(), 6u);
    EXPECT_STREQ(GetAppendixRmTable(0)[0].label, "rm005");
    SetApplicationMode(1);
}

}  // namespace
