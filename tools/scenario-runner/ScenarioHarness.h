// Runs scenarios headless: a task controller with a frame host that does nothing, scenario
// contents from memory or from the data folder, the variable banks, and one interpreter task.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"

// Draws nothing, but lets the controller run its draw pass.
class CHeadlessFrameHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

// The scenario layer's state is program-wide (banks, scene record, contents): one harness at a
// time owns it; a nested one takes it over until it ends.
class CScenarioHarness {
public:
    CScenarioHarness();
    ~CScenarioHarness();
    CScenarioHarness(const CScenarioHarness&) = delete;
    CScenarioHarness& operator=(const CScenarioHarness&) = delete;

    // The command table the interpreter task is made with (default: the adventure's); call before
    // Start. The table must outlive the harness.
    void SetOpcodeTable(const ScenarioCommandHandler* table, DWORD count);
    // Scenario contents by name (without ".cd3"); with none added, the data folder is used.
    void AddFile(const std::string& name, std::vector<BYTE> bytes);
    // Builds both variable banks from a variable-definition file.
    HRESULT LoadVariables(const std::vector<BYTE>& definitionFile);
    HRESULT Start(const char* file, const char* label);
    HRESULT StartAt(const char* file, DWORD offset);

    // Runs before every frame (the runner clears the back buffer there).
    void SetFrameHook(std::function<void()> hook) { m_frameHook = std::move(hook); }
    // One frame of the task controller (and so of the interpreter) with the given frame time.
    StepResult Step(DWORD elapsedMs = 16);
    // Frames until the scenario stands still (the same command and callback after a frame, not a
    // running timed wait, and not while hold() holds), stop() holds after a frame, or maxFrames
    // have run. Returns the frames run; -1 after a failed step.
    int RunUntilIdle(int maxFrames, const std::function<bool()>& stop = {}, const std::function<bool()>& hold = {});

    // Follows an interpreter task made elsewhere (the adventure's) instead of making one.
    void Follow(CTaskInfo* interpreter) { m_task = interpreter; }
    CTaskInfo* Task() const { return m_task; }
    CTWork_Scenario* Work() const;
    LONG Var(const char* name) const;
    LONG* Cell(const char* name) const;
    // "name = value" lines of every registered variable, global bank first.
    std::string FormatVariables() const;

private:
    HRESULT Create();

    CHeadlessFrameHost m_host;
    CTaskController m_controller;
    CTaskInfo* m_task = nullptr;
    CTaskController* m_previousController = nullptr;
    const ScenarioCommandHandler* m_table = nullptr;
    DWORD m_tableCount = 0;
    std::function<void()> m_frameHook;
};
