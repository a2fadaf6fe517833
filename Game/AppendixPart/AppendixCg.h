// The appendix CG list: one tab per character, pages of up to 16 thumbnails; a thumbnail whose
// entry has an unlocked picture opens the viewer (`CTWork_AppendixCgViewer`): the entry's pictures
// full screen with a small panel, previous and next, dragging, panning with the keys and, for a
// tall picture, one scroll down and back by itself. Screen 0 of the appendix hub.
#pragma once

#include <windows.h>

#include <array>
#include <span>
#include <vector>

#include "Game/AppendixPart/AppendixCommon.h"

inline constexpr int kAppendixCgSlots = 20;       // CG numbers of an entry
inline constexpr int kAppendixCgPageEntries = 16;  // 4 x 4

struct SAppendixCgEntry {
    int type = 0;  // 1 and 2: a picture of two 800 x 600 parts, one above the other
    int reserved = 0;
    std::array<DWORD, kAppendixCgSlots> cgs{};  // background picture numbers, ended by 0
};
struct SAppendixCgPage {
    DWORD thumbnailImage = 0;  // image of "ApxCgThumb.4ag"
    std::vector<SAppendixCgEntry> entries;
};
struct SAppendixCgData {
    std::vector<SAppendixCgPage> pages;
};

// The CG data of tab k in the current application mode; null when there is none.
const SAppendixCgData* GetAppendixCgData(int tab);
// Tests put their own tables in place (empty: the game's own again).
void SetAppendixCgTables(std::span<const SAppendixCgData> tables);

// The entry's CG numbers (up to the first 0, at most 20), its parts per picture and its pictures.
int AppendixCgNumberCount(const SAppendixCgEntry& e);
int AppendixCgParts(const SAppendixCgEntry& e);
int AppendixCgPictureCount(const SAppendixCgEntry& e);
bool AppendixCgPictureUnlocked(const SAppendixCgEntry& e, int picture);
bool AppendixCgPictureNew(const SAppendixCgEntry& e, int picture);

class CTWork_AppendixCg : public CTWork_AppendixScreen {
public:
    struct STab {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        int index = 0;
        const SAppendixCgData* data = nullptr;
        AppendixImageTable table{};
    };
    struct SThumb {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        BYTE available = 0;
        BYTE isNew = 0;
        RECT source{};
    };

    ~CTWork_AppendixCg() override;
    const char* GetClassName() const override { return "CTWork_AppendixCg"; }
    static constexpr const char* kScreenFile = "ApxCg.4ag";
    static constexpr const char* kThumbFile = "ApxCgThumb.4ag";

    WORD FirstThumbId() const { return static_cast<WORD>(6 + tabCount); }
    HRESULT BuildTab();
    HRESULT BuildPage();
    const SAppendixCgPage* PageInUse() const { return pageInUse; }

    CTaskInfo* viewerTask = nullptr;  // owner slot
    std::array<CSTexture, 3> systems;
    std::array<CVTexture*, 3> videos{};
    CSTexture thumbSystem;
    CVTexture* thumbVideo = nullptr;
    std::array<STab, 6> tabs{};
    std::array<SThumb, kAppendixCgPageEntries> thumbs{};
    int thumbCount = 0;
    int tabCount = 0;
    int currentTab = 0;
    const SAppendixCgData* currentData = nullptr;
    int pageCount = 0;
    int currentPage = 0;
    const SAppendixCgPage* pageInUse = nullptr;
    int chosenEntry = -1;

protected:
    int ScreenIndex() const override { return kAppendixCg; }
    int StateCount() const override { return 13; }
    HRESULT SetupScreen() override;
    HRESULT RunState(DWORD ms) override;
    HRESULT DrawScreen() override;
    int OnItemEvent(GsUIF::CItem* item, int event, void* data) override;

private:
    void RemoveThumbs();
    void Reopen();
    void Decide(GsUIF::CItem* item);
    void TurnPage(int step);
    CVTexture* ScreenImage() const;
};

class CTWork_AppendixCgViewer : public CTWork_AppendixScreen {
public:
    struct SButton {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        const AppendixImageTable* table = nullptr;
        BYTE disabled = 0;
    };
    struct SPictureButton {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        BYTE unlocked = 0;
        BYTE isNew = 0;
    };

    ~CTWork_AppendixCgViewer() override;
    const char* GetClassName() const override { return "CTWork_AppendixCgViewer"; }

    HRESULT LoadPicture(bool secondPart);
    int NextUnlocked(int from, int step) const;

    CTWork_AppendixCg* list = nullptr;
    SAppendixCgEntry entry{};
    int picture = 0;
    int parts = 1;
    std::array<CSTexture, 2> systems;
    std::array<CVTexture*, 2> videos{};
    float x = 0, y = 0, minX = 0, minY = 0;
    int alpha = 0;
    DWORD fadeTime = 0;
    LONG dragMouseX = 0, dragMouseY = 0;
    float dragX = 0, dragY = 0;
    std::array<SButton, 4> panel{};
    std::array<SPictureButton, kAppendixCgSlots> pictures{};
    int pictureCount = 0;
    BYTE severalUnlocked = 0;
    BYTE usedMouse = 0;
    BYTE panelHidden = 0;

    int entryIndex = 0;

protected:
    int ScreenIndex() const override { return -1; }
    WORD RootId() const override { return 1201; }
    int StateCount() const override { return 18; }
    HRESULT SetupScreen() override;
    HRESULT RunState(DWORD ms) override;
    HRESULT DrawScreen() override;
    int OnItemEvent(GsUIF::CItem* item, int event, void* data) override;

private:
    bool SkipInput() const;
    void Leave();
    void Select(int next);
    void Pan(DWORD ms);
};

HRESULT CreateAppendixCgTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res);
HRESULT CreateAppendixCgViewerTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTWork_AppendixCg* list, int entry);
