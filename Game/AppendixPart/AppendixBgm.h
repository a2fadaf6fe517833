// The appendix music room: three pages of music tracks as two columns of buttons; choosing one stops
// the other music and plays it looped. Screen 2 of the appendix hub.
#pragma once

#include <windows.h>

#include <array>

#include "Game/AppendixPart/AppendixCommon.h"

inline constexpr int kAppendixBgmPages = 3;
inline constexpr int kAppendixBgmPageTracks = 14;

struct SAppendixBgmPage {
    int count;
    std::array<LONG, kAppendixBgmPageTracks> tracks;
};
// The page table; null (logged) for a page of 3 or more.
const SAppendixBgmPage* GetAppendixBgmPage(int page);

class CTWork_AppendixBgm : public CTWork_AppendixScreen {
public:
    struct SButton {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        LONG track = 0;
        RECT title{};
    };
    static constexpr WORD kFirstButton = 6;

    ~CTWork_AppendixBgm() override;
    const char* GetClassName() const override { return "CTWork_AppendixBgm"; }

    HRESULT BuildPage();
    // The decided track button i.
    void Choose(int i);

    CSTexture system;
    CVTexture* video = nullptr;
    int page = 0;
    std::array<SButton, kAppendixBgmPageTracks> buttons{};
    int buttonCount = 0;
    LONG chosenTrack = 0;

protected:
    int ScreenIndex() const override { return kAppendixBgm; }
    int StateCount() const override { return 10; }
    HRESULT SetupScreen() override;
    HRESULT RunState(DWORD ms) override;
    HRESULT DrawScreen() override;
    int OnItemEvent(GsUIF::CItem* item, int event, void* data) override;

private:
    void RemoveButtons();
    void Reopen();
};

HRESULT CreateAppendixBgmTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res);
