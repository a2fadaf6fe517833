// Script arguments: decoding of argument units into typed values, variable and frame-reference
// resolution against the two variable banks, the parameter stack and its saved form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/SaveStream.h"
#include "Common/ScenarioControl/TableFileFormat.h"

// Value types of decoded arguments.
enum ParamType : DWORD {
    kParamNone = 0,      // an argument unit of unknown kind
    kParamPair = 1,      // inline {word, low half of value}
    kParamRecord = 2,    // a record in the data block
    kParamInt = 3,
    kParamString = 4,
    kParamVariable = 5,
    kParamFrameRef = 6,
    kParamCell = 7,
};

struct SParamValue {
    DWORD type = kParamNone;
    LONG value = 0;                  // types 3, 5, 6, 7; writable for type 7
    const BYTE* address = nullptr;   // types 1 (the unit's word field) and 2 (data block)
    std::string text;                // type 4
};

// One decoded argument list, in argument order; owns its values.
struct SParamStackFactor {
    std::vector<SParamValue> args;
    DWORD Count() const { return static_cast<DWORD>(args.size()); }
    const SParamValue* At(DWORD i) const { return i < args.size() ? &args[i] : nullptr; }
};

using ParamList = std::unique_ptr<SParamStackFactor>;

void FreeParamArray(ParamList& list);
void FreeParamStack(std::deque<ParamList>& stack);

class CParamAccess3 {
public:
    CParamAccess3() = default;
    CParamAccess3(const CParamAccess3&) = delete;
    CParamAccess3& operator=(const CParamAccess3&) = delete;
    virtual ~CParamAccess3();

    void Bind(const CCdReader3Factor* file, const CCdReader3Factor* companion);
    void Reset();
    void Clear();
    void SetVariableBanks(LONG* global, DWORD globalCount, DWORD split, LONG* local, DWORD localCount);

    WORD GetOpcode() const { return m_main.GetTag(); }
    WORD GetHeaderWord(int i) const { return m_main.GetWord(i); }
    DWORD GetHeaderValue() const { return m_main.GetDword(1); }
    int Advance() {
        if (m_hasCompanion) m_companion.NextRecord();
        return m_main.NextRecord();
    }
    DWORD GetOffset() const { return m_main.GetOffset(); }
    void Seek(DWORD offset);
    bool GoToLabel(const char* name);
    bool GoToCallLabel(const char* name);
    CCdReader31& Cursor() { return m_main; }
    const CCdReader3Factor* File() const { return m_main.File(); }

    HRESULT ParamSetup(ParamList& out, DWORD n);
    // Lists handed back by their holders keep their storage for the next command.
    void RecycleList(ParamList& list) {
        if (!list) return;
        if (m_spareCount < kSpareLists)
            m_spare[m_spareCount++] = std::move(list);
        else
            list.reset();
    }
    // Inline for the common kinds (a number, a variable): every command reads its arguments.
    LONG GetInt(DWORD i, const SParamStackFactor* list) const {
        const SParamValue* v = list ? list->At(i) : nullptr;
        if (!v) return 0;
        switch (v->type) {
        case kParamInt:
        case kParamCell:
            return v->value;
        case kParamVariable: {
            const LONG* cell = VariableCell(static_cast<DWORD>(v->value));
            return cell ? *cell : 0;
        }
        case kParamFrameRef: {
            // Resolution never writes; the cast only shares the walk with GetArgCell.
            const LONG* cell = const_cast<CParamAccess3*>(this)->ResolveCell(const_cast<SParamValue*>(v), 0);
            return cell ? *cell : 0;
        }
        default:
            return 0;
        }
    }
    LONG* GetArgCell(DWORD i, SParamStackFactor* list) {
        if (!list || i >= list->args.size()) return nullptr;
        SParamValue& v = list->args[i];
        return v.type == kParamVariable ? VariableCell(static_cast<DWORD>(v.value)) : ResolveCell(&v, 0);
    }
    DWORD GetArgType(DWORD i, const SParamStackFactor* list) const;
    const char* GetArgString(DWORD i, const SParamStackFactor* list) const;

    HRESULT PushFrame();
    void PopFrame();
    void FreeFrames() { FreeParamStack(m_frames); }
    std::size_t FrameCount() const { return m_frames.size(); }
    const SParamStackFactor* Frame(std::size_t i) const { return i < m_frames.size() ? m_frames[i].get() : nullptr; }
    DWORD GetFrameArgType(DWORD i) const;
    const char* GetFrameArgString(DWORD i) const;
    LONG GetFrameArgValue(DWORD i) const;
    const BYTE* GetFrameArgAddress(DWORD i) const;

    HRESULT WriteSavedata(HANDLE file);
    HRESULT ReadSavedata(HANDLE file);
    HRESULT WriteSavedata(tq::scn::IByteStream& out);
    HRESULT ReadSavedata(tq::scn::IByteStream& in);

    // The arguments of a command that reads a variable and then a number or a variable (nearly every
    // arithmetic command), straight from their units: the variable's cell (null outside its bank) and
    // the value, with the cursor left on the last unit as Setup leaves it. False, and nothing moved,
    // for any other kinds; Setup decodes those.
    bool ReadCellAndValue(LONG** cell, LONG* value) {
        const BYTE* u = m_hasCompanion ? nullptr : m_main.UnitsBehind(2);
        if (!u || Le16(u) != tq::cdformat::kArgVariable) return false;
        const WORD tag = Le16(u + 8);
        if (tag == tq::cdformat::kArgInt) {
            *value = static_cast<LONG>(tq::scn::GetLe32(u + 12));
        } else if (tag == tq::cdformat::kArgVariable) {
            const LONG* source = VariableCell(Le16(u + 10));
            *value = source ? *source : 0;
        } else {
            return false;
        }
        *cell = VariableCell(Le16(u + 2));
        m_main.Seek(static_cast<DWORD>(u + 8 - m_main.File()->GetCodeStart()));
        return true;
    }

    // The label of a jump whose first argument is a text and whose second a number (no file: the
    // usual goto), straight from their units: unscrambled into label (terminated; read up to a NUL
    // it is what the decoded text gives) with the cursor and the read pointer left as Setup leaves
    // them. False, and nothing moved, for any other kinds or a label of kMaxShortLabel bytes or more.
    static constexpr DWORD kMaxShortLabel = 128;
    bool ReadShortLabel(char (&label)[kMaxShortLabel]);

    // The bank cell of a variable index, or null when the index lies outside its bank.
    LONG* VariableCell(DWORD index) const {
        if (index < m_split) return index < m_globalCount ? m_global + index : nullptr;
        const DWORD local = index - m_split;
        return local < m_localCount ? m_local + local : nullptr;
    }
    // Cells from cell to the end of the bank holding it; 1 for a cell outside both banks (an
    // argument's own field).
    DWORD CellsFrom(const LONG* cell) const;

private:
    static WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
    HRESULT DecodeArguments(SParamStackFactor& list, DWORD n);
    // Cell of a value, resolving frame references from the frame at position pos outwards.
    LONG* ResolveCell(SParamValue* value, std::size_t pos);

    // Lists handed back, kept for the next commands (no allocation on the way).
    static constexpr std::size_t kSpareLists = 8;
    ParamList m_spare[kSpareLists];
    std::size_t m_spareCount = 0;
    CCdReader31b m_main;
    std::uint64_t m_boundGeneration = 0;
    bool m_hasCompanion = false;
    CCdReader31b m_companion;
    std::deque<ParamList> m_frames;  // newest first
    LONG* m_global = nullptr;
    DWORD m_globalCount = 0;
    LONG* m_local = nullptr;
    DWORD m_localCount = 0;
    DWORD m_split = 0xFFFFFFFFu;
};

class CParamCtrl3 {
public:
    explicit CParamCtrl3(CParamAccess3& access) : m_access(access) {}
    virtual ~CParamCtrl3() { m_access.RecycleList(m_list); }

    HRESULT Setup(DWORD n);
    DWORD Count() const { return m_list ? m_list->Count() : 0; }
    DWORD GetType(DWORD i) const { return m_access.GetArgType(i, m_list.get()); }
    LONG GetInt(DWORD i) const { return m_access.GetInt(i, m_list.get()); }
    const char* GetString(DWORD i) const { return m_access.GetArgString(i, m_list.get()); }
    LONG* GetVariableRef(DWORD i) { return m_access.GetArgCell(i, m_list.get()); }
    const SParamStackFactor* List() const { return m_list.get(); }
    void Free() { m_access.RecycleList(m_list); }

private:
    CParamAccess3& m_access;
    ParamList m_list;
};

