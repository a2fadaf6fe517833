// The adventure text task: each text command hands it one block; it appends the block to the
// page, renders its characters and ruby into its own 1024 x 1024 texture, reveals them character by
// character at the settings' text speed, stops at the click-wait codes and draws the revealed part
// at (136, 100) with 24-pixel cells and 40-pixel lines (a page whose name line the message window
// shows leaves that line out and is drawn one line higher); a child task animates the click-wait
// indicator from "TextState.png" of "wnd.arc". Its page is saved with the adventure.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"
#include "Game/Text5829/Text5829Page.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/MrvTexture.h"
#include "Game/morviutility/TextureLoader.h"

#include <memory>
#include <string>
#include <vector>

class CFrameTimer;
class CParamAccess3;
class CTextRubyInfoBuffer;

inline constexpr DWORD k5829MovePriority = 11;
inline constexpr DWORD k5829DrawPriority = 0xFE002739u;
inline constexpr DWORD k5829StateMovePriority = 12;
inline constexpr DWORD k5829StateDrawPriority = 0xFE00273Au;
inline constexpr LONG k5829OriginX = 136, k5829OriginY = 100, k5829LinePitch = 40;
inline constexpr DWORD k5829ItemCapacity = 70, k5829ImageCapacity = 230, k5829RubyCapacity = 100;
inline constexpr DWORD k5829MaxBlocks = 20;
inline constexpr DWORD k5829FadeMs = 2000;
inline constexpr DWORD k5829GlobalWorkType = 3;

// States of the task.
inline constexpr DWORD k5829Idle = 0;       // a reveal may start
inline constexpr DWORD k5829MoreItems = 1;  // more items follow a passed stop
inline constexpr DWORD k5829Revealing = 2;
inline constexpr DWORD k5829AtStop = 3;     // waiting at a click-wait code
inline constexpr DWORD k5829AtEnd = 4;      // the items ran out

// Where the text history stands for the newest block.
struct S5829HistoryCursor {
    DWORD lines = 0;  // history lines written for the block
    DWORD stop = 0;   // item index after the last passed stop
};

// The text history as the task uses it (the adventure's history implements it).
class IText5829History {
public:
    virtual HRESULT AddEmptyLines(DWORD n) = 0;
    // Replaces the lines written for this block before and writes up to the first stop not yet passed.
    virtual HRESULT AppendPageText(const S5829Block& block, S5829HistoryCursor* cursor) = 0;
    virtual void BumpSerial() = 0;

protected:
    ~IText5829History() = default;
};

// Hand-over points: the frame timer whose running time the task's timers and indicator read (tests
// hand in their own) and the history that empty lines go to when a stop is passed.
void SetText5829FrameTimer(const CFrameTimer* timer);
void SetText5829History(IText5829History* history);

class TWork_CText5829State;

class TWork_CText5829 : public ITaskWork {
public:
    TWork_CText5829() = default;
    ~TWork_CText5829() override;
    const char* GetClassName() const override { return "TWork_CText5829"; }

    HRESULT Init();
    HRESULT PushBlock(std::unique_ptr<S5829Block> block);
    HRESULT LayoutBlock(const S5829Block& block);
    HRESULT LayoutBlockRuby(const S5829Block& block);
    void ClearPage();
    // Decides from the page's current item; runs until something has to wait.
    HRESULT NextItem();

    POINT textCursor{0, 0};
    POINT rubyCursor{0, k5829RubyTop};
    DWORD state = k5829Idle;
    DWORD stopKind = 0;
    std::vector<std::unique_ptr<S5829Block>> blocks;
    DWORD savedHistoryStop = 0, savedHistoryNewPage = 0;
    bool restored = false;
    bool indicatorShown = false;
    CTaskInfo* indicator = nullptr;
    bool ready = false;
    STexturePair texture;
    CText5829 page;
    CRuby5829 ruby;
    S5829HistoryCursor history;
    DWORD historyNewPage = 0;
    // Items of the page's name line that the message window shows instead (0: none); the page is
    // then drawn one line higher, so that its first text line takes the text area's top.
    DWORD nameItems = 0;
    // Range being faded in or shown.
    BYTE rangeAlpha = 255;
    DWORD rangeItems = 0, rangeLine = 0, rangeColumn = 0;
    bool rangeActive = false;
    bool rangeShowWaited = false;
    // The one timer, on the running time of the frame timer.
    DWORD timerStart = 0, timerLength = 0;
    bool timerRunning = false;
    bool timerForItem = false;  // a wait item's timer (the item is passed when it runs out)
    CQarcMulTextureLoader loader;
    CVTexture* indicatorImage = nullptr;  // owned by the loader
};

// A loaded page waiting for the task to exist (the global work of type 3).
struct S5829SavedPage {
    DWORD current = 0, line = 0, column = 0, markLine = 0, markColumn = 0;
    POINT textCursor{0, 0}, rubyCursor{0, k5829RubyTop};
    DWORD state = 0, stopKind = 0;
    DWORD historyStop = 0, historyNewPage = 0;
    std::vector<std::unique_ptr<S5829Block>> blocks;
};

// The waiting page, held in the global work table as `CGW_BootText5829` (type 3) until the next
// creation of the task takes it; null when none waits.
std::unique_ptr<S5829SavedPage> TakeText5829SavedPage();
const S5829SavedPage* PeekText5829SavedPage();
// Reads one saved state (the flag, then the page and its CRC) into a record; the reader of the saved
// form, shared by LoadText5829State and the fuzz target.
HRESULT ReadText5829State(HANDLE file, std::unique_ptr<S5829SavedPage>* out);

HRESULT CreateText5829Task(CTaskInfo** slot, CTaskInfo* parent);
bool IsText5829Ready(CTaskInfo* task);
// Decodes the interpreter's current text command and appends it; ignored while busy.
HRESULT SetText5829Lines(CTaskInfo* task, CParamAccess3& access, const CTextRubyInfoBuffer* commandRuby);
// The same for a block decoded already.
HRESULT SetText5829Block(CTaskInfo* task, std::unique_ptr<S5829Block> block);
const S5829Block* GetText5829Text(CTaskInfo* task);
HRESULT RecordText5829History(CTaskInfo* task, IText5829History* history);
HRESULT StartText5829Reveal(CTaskInfo* task);
HRESULT AdvanceText5829(CTaskInfo* task);
bool IsText5829Waiting(CTaskInfo* task);
HRESULT ShowText5829Indicator(CTaskInfo* task);
HRESULT FinishText5829Stop(CTaskInfo* task);
HRESULT ContinueText5829(CTaskInfo* task);
// After the click at a stop: true when the command's block goes on past it (the text command runs
// again for that portion), false at its end (or at a stop that clears the page).
bool NextText5829Page(CTaskInfo* task);
// After the last portion of a command: the page state reset for the next command.
inline HRESULT FinishText5829Command(CTaskInfo* task) { return ContinueText5829(task); }
HRESULT ClearText5829(CTaskInfo* task);
// Hands the page's name line to the message window: when the page's one block starts with a name
// line, its bytes (the text before the block's first new line); the task no longer draws that line.
// S_FALSE, with nothing changed, when the page has no such line.
HRESULT TakeText5829NameLine(CTaskInfo* task, std::string* name);
// Whether the page still leaves a name line to the message window (false for a missing task).
bool HasText5829NameLine(CTaskInfo* task);
DWORD GetText5829Line(CTaskInfo* task);
HRESULT ShowRestoredText5829(CTaskInfo* task);
bool IsText5829Busy(CTaskInfo* task, bool ignoreRestored);
// The task's state as part of the adventure's save (task may be null).
HRESULT SaveText5829State(CTaskInfo* task, HANDLE file);
HRESULT LoadText5829State(HANDLE file);

// The block of the interpreter's current text command: items and ruby of the script, then the
// entries of the window's command ruby table.
HRESULT DecodeText5829Block(CParamAccess3& access, const CTextRubyInfoBuffer* commandRuby,
                            std::unique_ptr<S5829Block>* out);

StepResult Text5829LoadStep(CTaskInfo* task);
StepResult Text5829PollStep(CTaskInfo* task);
StepResult Text5829IdleStep(CTaskInfo* task);
StepResult Text5829RevealStep(CTaskInfo* task);
StepResult Text5829DrawStep(CTaskInfo* task);
