// The question text: a task that shows a quiz question line by line in a message text, each line
// revealed at the player's text speed and held for its own time before the next one follows.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TextControl/AdvText.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/Utilitys/CountDown.h"
#include "Lib/user/VbtsStream.h"

class CAdvTextInfoPack;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

struct SQuestionTextLine {
    WORD blankAfter = 0;  // non-zero: an empty line follows
    WORD duration = 0;    // ms of frame time before the next line
    const char* text = nullptr;
};

struct SQuestionTextParam {
    LONG movePriority = 0;
    LONG drawPriority = 0;
    GsUIF::CControl* control = nullptr;  // may be null
    WORD itemValue = 0;
    BYTE links = 0;
    DWORD lineCapacity = 0;
    CAdvTextInfoPack* textPack = nullptr;  // must outlive the task
};

class CQuizTextWork : public ITaskWork {
public:
    CQuizTextWork() = default;
    ~CQuizTextWork() override { Release(); }
    const char* GetClassName() const override { return "CQuizTextWork"; }

    HRESULT Init(CTaskInfo* task, const SQuestionTextParam* param);
    void Release();
    HRESULT MoveStep(DWORD elapsedMs);
    void DrawStep();
    void SetLines(const SQuestionTextLine* lines, DWORD count);
    void SetPosition(LONG x, LONG y);
    void ClearText();

    CAdvText& Text() { return text_; }
    CAdvTextInfoPack* Pack() const { return pack_; }
    int LineState() const { return lineState_; }
    DWORD NextLine() const { return nextLine_; }
    DWORD Flags() const { return flags_; }

private:
    HRESULT RunFade();
    HRESULT RunLines(DWORD elapsedMs);
    HRESULT ShowLine();

    CVbtsStream store_;
    CTaskInfo* task_ = nullptr;
    CAdvText text_;
    CTextFieldCharTextureBuffer glyphs_;
    CAdvTextInfoPack* pack_ = nullptr;
    DWORD flags_ = 0;  // 0x1 the text is drawn, 0x4 the task is to end itself
    GsUIF::CControl* control_ = nullptr;
    GsUIF::CItem* item_ = nullptr;
    LONG x_ = 0, y_ = 0;
    DWORD lineCount_ = 0;
    const SQuestionTextLine* lines_ = nullptr;
    DWORD nextLine_ = 0;
    int lineState_ = 0;
    CCountDown lineTimer_;
    CCountDown fadeTimer_;
    LONG alpha_ = 255;
    int fadeState_ = 0;
};

HRESULT CreateQuestionText(CTaskInfo** slot, CTaskInfo* parent, const SQuestionTextParam* param);
// E_INVALIDARG for 0 lines or no list.
HRESULT SetQuestionTextLines(CTaskInfo* task, const SQuestionTextLine* lines, DWORD count);
HRESULT SetQuestionTextPosition(CTaskInfo* task, const POINT* point);
HRESULT ClearQuestionText(CTaskInfo* task);
