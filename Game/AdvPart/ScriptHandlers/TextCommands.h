// The adventure's text commands: the text command that puts a page on the screen (its text drawn
// by the text task over the message window, its voice started, the page added to the text
// history, the read flag set when the player goes on), the page breaks and new lines, the window's
// open, close and motion commands, and the ruby, font, colour, character, skin and position
// commands that fill the window's text state.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

// Text command, opcodes 1 and 60, and the steps it runs through.
HRESULT APS_Text(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextWindowOpenWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextBegin(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextShow(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextClickWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextPageEndEnter(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextPageEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);
// Page breaks: 80 and 81 fail once their click has come, 82 ends like a text page.
HRESULT APS_TextBreak(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextBreakPage(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextNewLine(CTaskInfo* task, CTWork_Scenario* work, bool* again);

// Window commands, opcodes 61 to 66 and 340.
HRESULT APS_WindowOpen(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowClose(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowShow(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowAnimWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowAnimFinish(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TrayShow(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_ScriptWindowClose(CTaskInfo* task, CTWork_Scenario* work, bool* again);

// Text-state commands, opcodes 67 to 78, 83 and 84.
HRESULT APS_RubyAdd(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_RubyDelete(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FontSet(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FontFace(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FontEntry(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextTarget(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowTextMode(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextIgnored2(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextIgnored1(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextNothing(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowSkin(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_WindowPosition(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextClear(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TextCharacter(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
