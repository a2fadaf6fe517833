// The system-voice export screen of the appendix set: the characters' fourteen system voices as
// two columns of event buttons, the character buttons beside them (page keys switch too), and
// play, stop, register (the voice written into the install folder and set as the desktop event's
// sound, after a confirmation) and save as (into a folder the player picks). Nothing in the game
// opens it; `CreateAppendixWssTask` makes it like the hub makes its screens.
#pragma once

#include <windows.h>

#include <array>

#include "Game/AppendixPart/AppendixCommon.h"
#include "Lib/dx/OV.h"

inline constexpr int kWssEventRows = 14;
inline constexpr int kWssMaxCharacters = 6;

// One row of the event table: the voice it plays, the desktop event it registers (-1: none) and
// where its label is cut from the screen image.
struct SWssEventRow {
    int voice, event;
    LONG labelX, labelY, sourceX, sourceY, width, height, reserved;
};
const SWssEventRow& GetWssEventRow(int row);

class CTWork_AppendixWss : public CTWork_AppendixScreen {
public:
    static constexpr WORD kPlay = 6, kStop = 7, kRegister = 8, kSaveAs = 9, kFirstCharacter = 10;
    struct SCharacterButton {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        const AppendixImageTable* table = nullptr;
        int reserved = 0;
    };
    struct SEventButton {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
    };
    struct SActionButton {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        const AppendixImageTable* table = nullptr;
        bool disabled = false;
    };

    ~CTWork_AppendixWss() override;
    const char* GetClassName() const override { return "CTWork_AppendixWss"; }

    WORD FirstEventId() const { return static_cast<WORD>(kFirstCharacter + characterCount); }
    // The event buttons for the current character (their side links lead to its button).
    HRESULT BuildEvents();
    // Plays the selected row's voice of the current character.
    void Preview();

    std::array<CSTexture, 2> system;
    std::array<CVTexture*, 2> video{};
    std::array<SCharacterButton, kWssMaxCharacters> characters{};
    int characterCount = 3;
    int current = 0;
    std::array<SEventButton, kWssEventRows> events{};
    std::array<SActionButton, 4> actions{};
    int selectedRow = 0;
    int answer = 0;
    COV preview;

protected:
    // The bar of the music room's place: back and the tabs to the CG list and the replay list.
    int ScreenIndex() const override { return kAppendixBgm; }
    int StateCount() const override { return 16; }
    HRESULT SetupScreen() override;
    HRESULT RunState(DWORD ms) override;
    HRESULT DrawScreen() override;
    int OnItemEvent(GsUIF::CItem* item, int event, void* data) override;

private:
    void Decide(WORD id);
    void Reopen();
    void SwitchCharacter(int to);
    void RemoveEvents();
    CTexture* Screen() const;
};

HRESULT CreateAppendixWssTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res);
