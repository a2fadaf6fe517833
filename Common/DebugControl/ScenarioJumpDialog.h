// The scenario jump dialog of the development tools: a scenario file of the data and one of its
// labels, with a tree of things to clear on the jump (shown; only scenario and label come back).
// Nothing in the game opens it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SScenarioJumpRecord {
    char scenario[129] = {};
    char label[129] = {};
};

// The scenario names: every "CDFiles\*.cd3" file of the data folder and every ".cd3" content of
// "CDFiles.arc", without extension, sorted, each once.
std::vector<std::string> ScenarioJump_CollectNames();

INT_PTR ScenarioJumpDialog_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterScenarioJumpTemplate();
// IDOK with the record filled, IDCANCEL, or -1.
INT_PTR ScenarioJumpDialog_Run(HINSTANCE instance, HWND owner, SScenarioJumpRecord* record);
