/*
 * Gathers choices from the script, shows them in a window and stores the answer. The choices come
 * either straight from one command's arguments or from adv->pendingChoice, which
 * APS_SelectAddEntry fills over several commands and APS_SelectPending copies. Both ways put a
 * CVeskWork_Dest into the scenario work as its wait object and go through ShowChoices to
 * APS_SelectOpen, which creates the window, and then to APS_SelectWait, which polls it and
 * finishes the command. That wait object carries the state from one step to the next.
 */
#include "Game/AdvPart/ScriptHandlers/ChoiceCommands.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/VeskWork.h"
#include "Game/Text5829/Text5829History.h"
#include "Game/Text5829/Text5829Task.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr DWORD kTrayChoiceMask = 3;
constexpr DWORD kChoiceMovePriority = 15;
constexpr DWORD kChoiceDrawPriority = 0xFE000005u;
constexpr std::int32_t kGlyphTextureSize = 256;

// Refuse is for failures the handlers detect themselves and logs each one; Pass takes the result
// of a call, reports it only if it failed and otherwise returns it as it is.
HRESULT Refuse(const CSrcPos* pos, HRESULT hr) { return TraceHr(hr, pos, kLogError, "error"); }
HRESULT Pass(const CSrcPos* pos, HRESULT hr) { return FAILED(hr) ? ReportHResult(pos, hr) : hr; }

// Copies text into a choice's buffer after what it holds; false when it does not fit in 224 bytes.
bool AppendText(SVeskDestChoice& choice, const char* text) {
    // Repeated calls join their texts, and a null text counts as length 0. With 220 bytes held, 4
    // more fit and 5 do not. The terminator comes on top of kChoiceTextBytes, so the buffer needs
    // one byte more than that. A refused text leaves the buffer unchanged.
    const std::size_t have = std::strlen(choice.text), add = text ? std::strlen(text) : 0;
    if (have + add > kChoiceTextBytes) return false;
    std::memcpy(choice.text + have, text, add);
    choice.text[have + add] = 0;
    return true;
}

// Steps 1 and 2 of every showing command: the text task exists and is ready, skip and auto give
// way to the choice. False while the text task is not ready yet (the handler runs again).
HRESULT PrepareTextTask(CTWork_Adventure* adv, CTWork_Scenario* work, ScenarioCommandHandler self, bool* ready) {
    *ready = false;
    // Both early exits return S_OK with *ready false, and the callers then return at once. The
    // whole handler runs again later, so a caller must not allocate or store anything before this
    // call.
    if (!adv->textTask) {
        if (HRESULT hr = CreateText5829Task(&adv->textTask, adv->ownTask); FAILED(hr)) return Pass(TQ_HERE, hr);
        SetText5829History(&Text5829TextHistory());
        work->SetCommandCallback(self, nullptr);
        return S_OK;
    }
    if (!IsText5829Ready(adv->textTask)) {
        work->SetCommandCallback(self, nullptr);
        return S_OK;
    }
    UpdateSkipState();
    SetSkipLatch(false);
    ConsumeAutoSkipFlags();
    *ready = true;
    return S_OK;
}

// The wait object must already be set, because APS_SelectOpen looks it up and fails with
// kHrBadCast without it.
HRESULT ShowChoices(CTWork_Adventure* adv, CTWork_Scenario* work, bool* again) {
    SystemTray_SetButtonEnables(adv->trayTask, kTrayChoiceMask);
    work->SetCommandCallback(APS_SelectOpen, nullptr);
    *again = true;
    return S_OK;
}

// Opcodes 100 and 101: N texts, or N pairs of text and condition.
HRESULT SelectFromArguments(CTaskInfo* task, CTWork_Scenario* work, bool* again, bool withConditions,
                            ScenarioCommandHandler self) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    bool ready = false;
    if (HRESULT hr = PrepareTextTask(adv, work, self, &ready); FAILED(hr) || !ready) return hr;
    auto* dest = new (std::nothrow) CVeskWork_Dest();
    if (!dest) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    // From here on the work holds dest, which is why the refusals below do not delete it.
    work->SetWaitObject(dest);
    const DWORD argCount = work->Reader().GetHeaderWord(1);
    // With conditions, 6 arguments make 3 choices: texts at 0, 2 and 4, conditions at 1, 3 and 5.
    // An odd last argument makes no choice.
    const DWORD n = withConditions ? argCount / 2 : argCount;
    if (n > kMaxChoices) return Refuse(TQ_HERE, E_FAIL);
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, argCount); FAILED(hr)) return hr;
    // Errors are collected rather than returned at once, so one run reports every bad choice in
    // the command.
    bool failed = false;
    for (DWORD i = 0; i < n; ++i) {
        SVeskDestChoice& choice = dest->choices[i];
        if (!AppendText(choice, a.GetString(withConditions ? 2 * i : i))) {
            REPORT("選択肢のテキストが不正です。");
            failed = true;
        }
        if (withConditions) {
            choice.condition = U(a, 2 * i + 1);
            if (choice.condition > kDestHidden) {
                REPORT("条件の値が不正です。 usage=%u", static_cast<unsigned>(choice.condition));
                failed = true;
            }
        }
    }
    if (failed) return Refuse(TQ_HERE, E_FAIL);
    // Kept for APS_SelectWait, which passes it on when it completes the command.
    dest->argumentCount = argCount;
    dest->choiceCount = n;
    dest->textLineCount = GetText5829Line(adv->textTask);
    return ShowChoices(adv, work, again);
}

// Gives null both when there is no wait object and when it is of another type; the two
// continuations refuse either case.
CVeskWork_Dest* DestWork(CTWork_Scenario* work) { return dynamic_cast<CVeskWork_Dest*>(work->GetWaitObject()); }

}  // namespace

HRESULT APS_Select(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return SelectFromArguments(task, work, again, false, APS_Select);
}

HRESULT APS_SelectCond(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return SelectFromArguments(task, work, again, true, APS_SelectCond);
}

HRESULT APS_SelectAddEntry(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // The first entry creates the list, and later commands add to it until APS_SelectWait drops
    // it.
    if (!adv->pendingChoice) adv->pendingChoice.reset(new (std::nothrow) CVeskDest_Values);
    if (!adv->pendingChoice) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    const DWORD argCount = work->Reader().GetHeaderWord(1);
    CParamCtrl3 a(work->Reader());
    if (argCount > 0)
        if (HRESULT hr = SetupArgs(a, argCount); FAILED(hr)) return hr;
    CVeskDest_Values& list = *adv->pendingChoice;
    // Tested before the count goes up, so the index taken from it stays below kMaxChoices.
    if (list.choiceCount >= kMaxChoices) return Refuse(TQ_HERE, E_FAIL);
    SVeskDestChoice& entry = list.choices[list.choiceCount++];
    // AppendText adds to what the slot holds, so the slot has to start empty.
    entry = SVeskDestChoice{};
    // Each argument becomes one line of a single entry: "A" and "B" give "A\nB". In the trace,
    // param tells what did not fit: for i = 2, 12 means the line break and 2 the text.
    for (DWORD i = 0; i < argCount; ++i) {
        if (i > 0 && !AppendText(entry, "\n"))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i + 10),
                           static_cast<int>(i + 10));
        if (!AppendText(entry, a.GetString(i)))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i),
                           static_cast<int>(i));
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_SelectPending(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    bool ready = false;
    if (HRESULT hr = PrepareTextTask(adv, work, APS_SelectPending, &ready); FAILED(hr) || !ready) return hr;
    if (!adv->pendingChoice) return kHrInvalidData;
    const DWORD argCount = work->Reader().GetHeaderWord(1);
    CParamCtrl3 a(work->Reader());
    if (argCount > 0)
        if (HRESULT hr = SetupArgs(a, argCount); FAILED(hr)) return hr;
    (void)a.GetInt(0);
    adv->pendingChoice->textLineCount = U(a, 1) + GetText5829Line(adv->textTask);
    auto* dest = new (std::nothrow) CVeskWork_Dest();
    if (!dest) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    // A copy, not a move: the pending list has to last until the automatic save in APS_SelectWait.
    static_cast<CVeskDest_Values&>(*dest) = *adv->pendingChoice;
    dest->argumentCount = 0;
    work->SetWaitObject(dest);
    return ShowChoices(adv, work, again);
}

HRESULT APS_SelectRefused(CTaskInfo*, CTWork_Scenario*, bool*) { return E_NOTIMPL; }

HRESULT APS_SelectOpen(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CVeskWork_Dest* dest = DestWork(work);
    if (!dest) return Refuse(TQ_HERE, kHrBadCast);
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    const std::int32_t sizes[] = {kGlyphTextureSize};
    if (HRESULT hr = dest->glyphs.Create(&g_Graphics, 1, sizes); FAILED(hr)) return Pass(TQ_HERE, hr);
    SDestChoice choices[kDestMaxChoices];
    for (DWORD i = 0; i < dest->choiceCount && i < kMaxChoices; ++i) {
        std::memcpy(choices[i].text, dest->choices[i].text, sizeof choices[i].text);
        choices[i].condition = dest->choices[i].condition;
    }
    // The window receives &dest->chosen as an int pointer, which works only while LONG and int
    // have the same size.
    static_assert(sizeof(LONG) == sizeof(int));
    // The window task gets pointers to glyphs and chosen inside dest, so dest must remain the
    // work's wait object while that task lives.
    HRESULT hr = Dest_Create(&adv->choiceTask, adv->ownTask, kChoiceMovePriority, kChoiceDrawPriority,
                             static_cast<int>(dest->choiceCount), choices, &dest->glyphs,
                             reinterpret_cast<int*>(&dest->chosen), static_cast<int>(dest->textLineCount), adv->trayTask);
    if (FAILED(hr)) return Pass(TQ_HERE, hr);
    adv->SetWaitIconFallback(false);
    if (FAILED(hr = adv->SetTextWaitType(0))) return Pass(TQ_HERE, hr);
    if (FAILED(hr = adv->UpdateWaitIcon(GetAutoModeFlag() != 0, GetSkipModeFlag() != 0, IsFastKeyHeld())))
        return Pass(TQ_HERE, hr);
    // Set only once the window exists, so APS_SelectWait can take a choice task that is no longer
    // alive as a finished choice.
    work->SetCommandCallback(APS_SelectWait, nullptr);
    return S_OK;
}

HRESULT APS_SelectWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CVeskWork_Dest* dest = DestWork(work);
    if (!dest) return Refuse(TQ_HERE, kHrBadCast);
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (IsTaskAlive(adv->choiceTask)) {
        HRESULT menu = S_OK;
        // System menu commands are looked at only while the window is not busy; when one is
        // handled, its own result is returned.
        if (!Dest_IsBusy(adv->choiceTask) && adv->OnSystemMenuCommand(&menu, again, 1, APS_SelectWait, 0)) return menu;
        return S_OK;
    }
    // Saved before "rv" is set and with the pending list still there: loading it shows the same
    // choice again.
    if (HRESULT hr = adv->TakeAutoSave(kAutoSaveChoice); FAILED(hr)) return hr;
    // Done for directly given choices as well, so the next APS_SelectAddEntry starts a new list.
    adv->pendingChoice.reset();
    SystemTray_SetButtonEnables(adv->trayTask, kTrayChoiceMask);
    // Unlike in the battle command, a missing "rv" is an error here. The stored answer counts from
    // 1: chosen = 0 gives 1.
    LONG* rv = FindScenarioVariable("rv");
    if (!rv) return Refuse(TQ_HERE, E_FAIL);
    *rv = dest->chosen + 1;
    adv->SetWaitIconFallback(false);
    return CompleteSameFrame(task, again, dest->argumentCount);
}

}  // namespace AdvPart
