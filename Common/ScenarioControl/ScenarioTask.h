// The scenario interpreter: a task whose move step runs the commands of one loaded scenario file
// through an opcode-indexed handler table, frame by frame.
#pragma once

#include <windows.h>

#include <list>
#include <memory>
#include <span>
#include <vector>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Lib/app/DebugHierarchy.h"

class CTaskInfo;
class CTWork_Scenario;
class CScenarioVariable;

using ScenarioCommandHandler = HRESULT (*)(CTaskInfo* task, CTWork_Scenario* work, bool* again);
using ScenarioQueryCallback = LONG (*)(DWORD context, DWORD query);

// State a long-running command leaves on the interpreter while it waits.
class IScriptCommandWork_Core : public virtual CDebugHierarchy {
public:
    virtual const char* GetClassName() const = 0;
};
class IScriptCommandWork : public IScriptCommandWork_Core {
public:
    const char* GetClassName() const override { return "IScriptCommandWork"; }
};

struct ScenarioFileEntry {
    CCdReader3Factor file;
    CCdReader3Factor companion;  // stays empty
    char name[129] = {};
    BYTE digest[16] = {};
};

// Where scenario contents come from: the bytes of "<name>.cd3".
using ScenarioContentReader = HRESULT (*)(const char* name, std::vector<BYTE>& bytes);
// The archive "CDFiles.arc" (loose files first) is the default; tools and tests may read elsewhere.
void SetScenarioContentReader(ScenarioContentReader reader);
// True when a scenario name can safely become part of a content path: no separator, no drive
// and no "..".
bool IsSafeScenarioName(const char* name);
HRESULT LoadScenarioFile(const char* name, ScenarioFileEntry& entry);

class CScenarioFile {
public:
    virtual ~CScenarioFile() = default;
    HRESULT Get(const char* name, ScenarioFileEntry** entry, const CCdReader3Factor** companion, BYTE digest[16]);
    void Clear() { m_entries.clear(); }
    std::size_t Size() const { return m_entries.size(); }

private:
    std::list<std::unique_ptr<ScenarioFileEntry>> m_entries;  // most recently used first
};

class CTWork_Scenario : public ITaskWork {
public:
    // Commands that may run in one frame before the move step gives the frame back.
    static constexpr DWORD kMaxRoundsPerFrame = 10000;

    CTWork_Scenario();
    ~CTWork_Scenario() override;
    const char* GetClassName() const override { return "CTWork_Scenario"; }

    CParamAccess3& Reader() { return m_reader; }
    HRESULT SetVariables(CScenarioVariable* globals, CScenarioVariable* locals, DWORD split);
    void SetHandlerTable(const ScenarioCommandHandler* table, DWORD count, ScenarioCommandHandler fallback);
    void SetQueryCallback(ScenarioQueryCallback callback, DWORD context);

    IScriptCommandWork* GetWaitObject() const { return m_wait.get(); }
    void SetWaitObject(IScriptCommandWork* object) { m_wait.reset(object); }
    void SetCommandCallback(ScenarioCommandHandler callback, ScenarioCommandHandler secondary);
    ScenarioCommandHandler GetCommandCallback() const { return m_callback; }
    ScenarioCommandHandler GetSecondaryCallback() const { return m_secondary; }
    HRESULT ReturnToSecondary();
    const char* GetFileName() const { return m_fileName; }
    DWORD GetLine() const { return m_line; }
    const BYTE* GetDigest() const { return m_digest; }

    ScenarioCommandHandler GetHandler(DWORD opcode) const;
    // Inline: every command ends here; a bad opcode takes GetHandler's reports.
    void Dispatch() {
        const DWORD opcode = m_reader.GetOpcode();
        m_callback = opcode < m_count && m_table && m_table[opcode] ? m_table[opcode] : GetHandler(opcode);
        m_secondary = nullptr;
    }
    HRESULT OpenFile(const char* name);
    void RecordPosition() { *m_position = {m_reader.GetOffset(), m_line}; }
    // What NextCommand does once it has the task's work: n + 1 commands on (from the recorded
    // command when n > 0), dispatched and recorded.
    void GoToNextCommand(int* wrapped, DWORD n);
    // The command under the cursor dispatched, with no wait object, and recorded.
    void DispatchCurrent() {
        Dispatch();
        m_wait.reset();
        RecordPosition();
    }
    // GoToNextCommand with no count and no wrap report. Inline: nearly every command ends here.
    void StepToNextCommand() {
        m_reader.Advance();
        DispatchCurrent();
    }
    std::size_t CachedFiles() const { return m_cache.Size(); }

private:
    CParamAccess3 m_reader;
    char m_fileName[129] = {};
    DWORD m_line = 0;
    BYTE m_digest[16] = {};
    CScenarioFile m_cache;
    ScenarioQueryCallback m_query;
    DWORD m_queryContext = 0;
    const ScenarioCommandHandler* m_table = nullptr;
    DWORD m_count = 0;
    ScenarioCommandHandler m_callback;
    ScenarioCommandHandler m_secondary = nullptr;
    ScenarioCommandHandler m_fallback = nullptr;
    std::unique_ptr<IScriptCommandWork> m_wait;
    SScenePosition* m_position;
};

HRESULT InvalidCommandHandler(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ReturnToSecondaryHandler(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT NotImplementedCommand(CTaskInfo* task, CTWork_Scenario* work, const char* caption);
StepResult ScenarioTaskStep(CTaskInfo* task);

// The interpreter's work of a task (the exact class found without a cast search).
HRESULT ScenarioWorkOf(CTaskInfo* task, CTWork_Scenario** work);
HRESULT CreateScenarioTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, CScenarioVariable* globals,
                           CScenarioVariable* locals, DWORD split, const ScenarioCommandHandler* table, DWORD count,
                           ScenarioCommandHandler fallback, ScenarioQueryCallback query, DWORD context);
HRESULT OpenScenarioAtLabel(CTaskInfo* task, const char* fileName, const char* label, bool returnPoint);
HRESULT OpenScenarioAtOffset(CTaskInfo* task, const char* fileName, DWORD offset);
HRESULT NextCommand(CTaskInfo* task, int* wrapped, DWORD n);
HRESULT DispatchCurrentCommand(CTaskInfo* task);
HRESULT SetScenarioCommandCallback(CTaskInfo* task, ScenarioCommandHandler callback, ScenarioCommandHandler secondary);
const BYTE* GetScenarioFileDigest(CTaskInfo* task);
bool ScenarioFileChanged(CTaskInfo* task, const BYTE* digest);
HRESULT SaveScenarioState(CTaskInfo* task, HANDLE file);
HRESULT LoadScenarioState(CTaskInfo* task, HANDLE file);
HRESULT SaveScenarioState(CTaskInfo* task, tq::scn::IByteStream& out);
HRESULT LoadScenarioState(CTaskInfo* task, tq::scn::IByteStream& in);
