/*
 * Sets up a scenario interpreter without a window and drives it frame by frame. A harness puts its
 * own task controller in g_TaskController, resets the program-wide scene, skip and input state,
 * and creates the interpreter task on the first Start or StartAt. Contents and variables have to
 * be in place before the start, since the task is made with the banks and the command table of
 * that moment. Step then runs one frame, RunUntilIdle repeats it until nothing moves, and Var,
 * Cell and FormatVariables read the results from the shared banks.
 */
#include "tools/scenario-runner/ScenarioHarness.h"

#include <cstdio>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/ScenarioControl/StandardCommands.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

namespace {

// The content reader is a plain function that gets no harness, so the contents lie in one map that
// outlives each harness; the destructor has to empty it.
std::map<std::string, std::vector<BYTE>>& Files() {
    static std::map<std::string, std::vector<BYTE>> files;
    return files;
}

// Added contents win over the archive: the archive is read only for a name that was not added, and
// only with a data folder set. Otherwise the caller gets ERROR_FILE_NOT_FOUND.
HRESULT ReadFromMemory(const char* name, std::vector<BYTE>& bytes) {
    const auto it = Files().find(name);
    // A scenario given as a file runs with the data folder's others.
    if (it == Files().end() && g_DataFolder[0])
        return ReadArchiveContentBytes("CDFiles.arc", (std::string(name) + ".cd3").c_str(), bytes);
    if (it == Files().end()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    bytes = it->second;
    return S_OK;
}

}  // namespace

CScenarioHarness::CScenarioHarness() {
    static bool logReady = false;
    if (!logReady) {
        InitLog();
        logReady = true;
    }
    SetMainThread();
    // The task API works on the global controller: this harness's while it lives.
    m_previousController = g_TaskController;
    g_TaskController = &m_controller;
    m_controller.Initialize(&m_host);
    SetTaskProc(m_controller.GetRoot(), EmptyTaskStep, nullptr);
    LocalSceneParam_Reset();
    SetSkipLatch(false);
    SetSkipModeFlag(0);
    SetAutoModeFlag(0);
    SetScenarioFrameInput({});
    SetSkipSettings({});
}

// The tasks go first, while g_TaskController still points at the controller that owns them; only
// then does the previous controller come back.
CScenarioHarness::~CScenarioHarness() {
    m_controller.ReleaseAll();
    g_TaskController = m_previousController;
    EndScenarioSystem();
    Files().clear();
    SetScenarioContentReader(nullptr);
    LocalSceneParam_Reset();
}

// Adding a name again replaces its bytes. The reader is installed here and not in the constructor,
// so a harness without added files keeps the default reader.
void CScenarioHarness::AddFile(const std::string& name, std::vector<BYTE> bytes) {
    Files()[name] = std::move(bytes);
    SetScenarioContentReader(ReadFromMemory);
}

HRESULT CScenarioHarness::LoadVariables(const std::vector<BYTE>& definitionFile) {
    tq::scn::CMemoryStream in(definitionFile);
    CVeskVariableDataBase set;
    const HRESULT hr = ReadScenarioVariableDefs(&in, &set);
    return FAILED(hr) ? hr : BuildScenarioBanks(set);
}

void CScenarioHarness::SetOpcodeTable(const ScenarioCommandHandler* table, DWORD count) {
    m_table = table;
    m_tableCount = count;
}

// Does nothing once a task is there, so a second Start reopens a scenario in the same interpreter,
// and a task taken by Follow is used as it is.
HRESULT CScenarioHarness::Create() {
    if (m_task) return S_OK;
    const ScenarioCommandHandler* table = m_table ? m_table : GetAdventureOpcodeTable();
    const DWORD count = m_table ? m_tableCount : GetAdventureOpcodeCount();
    const HRESULT hr = CreateScenarioTask(&m_task, m_controller.GetRoot(), 100, &GlobalSave_Variables(),
                                          &LocalScenarioVariables(), kVariableSplit, table, count, Cmd_Default,
                                          nullptr, 0);
    // A newly registered task sits out the frame it was registered for; let that frame pass.
    if (SUCCEEDED(hr) && !m_controller.Frame()) return E_FAIL;
    return hr;
}

HRESULT CScenarioHarness::Start(const char* file, const char* label) {
    const HRESULT hr = Create();
    return FAILED(hr) ? hr : OpenScenarioAtLabel(m_task, file, label, false);
}

HRESULT CScenarioHarness::StartAt(const char* file, DWORD offset) {
    const HRESULT hr = Create();
    return FAILED(hr) ? hr : OpenScenarioAtOffset(m_task, file, offset);
}

StepResult CScenarioHarness::Step(DWORD elapsedMs) {
    if (m_frameHook) m_frameHook();
    SetScenarioFrameElapsed(elapsedMs);
    return m_controller.Frame() ? kStepDone : kStepError;
}

// Needs a task from Start, StartAt or Follow. The count includes the frame that showed the
// standstill: a scenario that moves in frames 1 and 2 and rests in frame 3 returns 3.
int CScenarioHarness::RunUntilIdle(int maxFrames, const std::function<bool()>& stop,
                                   const std::function<bool()>& hold) {
    for (int frame = 1; frame <= maxFrames; ++frame) {
        CTWork_Scenario* work = Work();
        const DWORD offsetBefore = work->Reader().GetOffset();
        const ScenarioCommandHandler before = work->GetCommandCallback();
        if (Step() != kStepDone) return -1;
        if (stop && stop()) return frame;
        // A timed wait keeps offset and callback unchanged while it counts down, so without this
        // test it would pass for a standstill.
        const bool waiting = work->GetCommandCallback() == WaitCountdownCallback || (hold && hold());
        if (!waiting && work->Reader().GetOffset() == offsetBefore && work->GetCommandCallback() == before)
            return frame;
    }
    return maxFrames;
}

CTWork_Scenario* CScenarioHarness::Work() const {
    CTWork_Scenario* work = nullptr;
    return m_task && SUCCEEDED(GetTaskWork<CTWork_Scenario>(m_task, &work)) ? work : nullptr;
}

LONG* CScenarioHarness::Cell(const char* name) const { return FindScenarioVariable(name); }

LONG CScenarioHarness::Var(const char* name) const {
    const LONG* v = Cell(name);
    return v ? *v : 0;
}

std::string CScenarioHarness::FormatVariables() const {
    std::string out;
    for (CScenarioVariable* bank : {&GlobalSave_Variables(), &LocalScenarioVariables()}) {
        for (const auto& [name, index] : bank->Names()) {
            char line[160];
            std::snprintf(line, sizeof line, "%s = %d\n", name.c_str(), static_cast<int>(bank->Values()[index]));
            out += line;
        }
    }
    return out;
}
