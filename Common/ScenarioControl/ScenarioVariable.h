// Named 32-bit scenario variables: the banks, the variable-definition file read at start-up, and
// the "SVAR" chunk each bank is saved as.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Common/ScenarioControl/SaveStream.h"

class CScenarioVariable {
public:
    CScenarioVariable() = default;
    CScenarioVariable(const CScenarioVariable&) = delete;
    CScenarioVariable& operator=(const CScenarioVariable&) = delete;
    virtual ~CScenarioVariable() = default;

    HRESULT Allocate(DWORD n);
    void Free();
    void Clear();
    DWORD Count() const { return static_cast<DWORD>(m_values.size()); }
    LONG* Values() { return m_values.empty() ? nullptr : m_values.data(); }
    bool HasMap() const { return m_hasMap; }
    std::size_t NameCount() const { return m_names.size(); }
    const std::map<std::string, DWORD>& Names() const { return m_names; }

    HRESULT Register(const char* name, DWORD index);
    int IndexOf(const char* name) const;
    LONG* Find(const char* name);
    LONG* GetByIndex(DWORD index);

    HRESULT Save(HANDLE file, DWORD* bytes = nullptr);
    HRESULT Load(HANDLE file, DWORD* bytes = nullptr);
    HRESULT Save(tq::scn::IByteStream& out, DWORD* bytes = nullptr);
    HRESULT Load(tq::scn::IByteStream& in, DWORD* bytes = nullptr);

private:
    bool m_hasMap = false;
    std::map<std::string, DWORD> m_names;
    std::vector<LONG> m_values;
};

// One entry of the definition file: variable number (bit 15 = local) and name.
struct ScenarioVariableDef {
    WORD number = 0;
    char name[66] = {};
};

class CVeskVariableDataBase {
public:
    virtual ~CVeskVariableDataBase() = default;
    void Clear() { m_entries.clear(); m_iter = m_entries.end(); }
    HRESULT Add(const ScenarioVariableDef* entry);
    const ScenarioVariableDef* Find(const char* name) const;
    bool First(ScenarioVariableDef* out);
    bool Next(ScenarioVariableDef* out);
    std::size_t Size() const { return m_entries.size(); }

private:
    std::map<std::string, ScenarioVariableDef> m_entries;
    std::map<std::string, ScenarioVariableDef>::const_iterator m_iter = m_entries.end();
};

inline constexpr DWORD kGlobalVariableSlots = 20;
inline constexpr DWORD kLocalVariableSlots = 300;
inline constexpr DWORD kVariableSplit = 0x8000;

HRESULT ReadScenarioVariableDefs(tq::scn::IByteStream* reader, CVeskVariableDataBase* set);
// Builds both banks from a definition set (steps after reading the file).
HRESULT BuildScenarioBanks(CVeskVariableDataBase& set);
HRESULT InitScenarioSystem();
void EndScenarioSystem();
LONG* FindScenarioVariable(const char* name);
// The local bank, owned by the scenario layer.
CScenarioVariable& LocalScenarioVariables();
