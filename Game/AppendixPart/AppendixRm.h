// The appendix scene replay list: a grid of scene thumbnails; a scene the player has reached is
// replayed by the adventure part on its label, after which the list comes back. Screen 1 of the
// appendix hub.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <span>

#include "Game/AppendixPart/AppendixCommon.h"

class CTextField;
class CTextFieldCharTextureBuffer;

struct SAppendixRmRow {
    DWORD scene;  // the bit of the global save's scene flags
    DWORD reserved;
    const char* scenario;
    const char* label;
    const char* title;
};
// The scene table of the current application mode; only index 0 exists (another is logged, none).
std::span<const SAppendixRmRow> GetAppendixRmTable(int index);

class CTWork_AppendixRm : public CTWork_AppendixScreen {
public:
    struct SEntry {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        BYTE isNew = 0;
        BYTE unlocked = 0;
        RECT thumbnail{};
        const SAppendixRmRow* row = nullptr;
    };
    static constexpr WORD kFirstEntry = 6;

    CTWork_AppendixRm();
    ~CTWork_AppendixRm() override;
    const char* GetClassName() const override { return "CTWork_AppendixRm"; }

    HRESULT BuildList();
    void RefreshFlags();
    HRESULT StartReplay();

    CTaskInfo* adventureTask = nullptr;  // owner slot
    CTaskInfo* fadeTask = nullptr;       // owner slot
    std::array<CSTexture, 2> systems;
    std::array<CVTexture*, 2> videos{};
    std::array<SEntry, 8> entries{};
    int entryCount = 0;
    std::span<const SAppendixRmRow> table;
    const SAppendixRmRow* chosen = nullptr;
    std::unique_ptr<CTextFieldCharTextureBuffer> glyphs;
    std::unique_ptr<CTextField> titleField;
    const char* title = nullptr;
    BYTE titleChanged = 0;

protected:
    int ScreenIndex() const override { return kAppendixRm; }
    int StateCount() const override { return 11; }
    HRESULT SetupScreen() override;
    HRESULT RunState(DWORD ms) override;
    HRESULT DrawScreen() override;
    int OnItemEvent(GsUIF::CItem* item, int event, void* data) override;
    HRESULT OnMessage(DWORD code, LPARAM parameter) override;

private:
    void ShowTitle(const char* text);
};

HRESULT CreateAppendixRmTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res);
