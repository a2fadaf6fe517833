/*
 * Runs a scenario script as a task: each step calls the work's current command handler, and
 * repeats while the handler asks for it and the round limit allows. Opening a scenario gets the
 * file from the cache, binds the reader to it, moves the cursor and dispatches. The free functions
 * find the work through its task and then act on its reader and callbacks. Variable banks and the
 * handler table have to be set before a file is opened, because both setters put
 * InvalidCommandHandler back as the current callback.
 */
#include "Common/ScenarioControl/ScenarioTask.h"

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/MD5.h"

using namespace tq;

namespace {

// Used in place of a null query callback by the constructor and the setter, so m_query can be
// called without a test.
LONG NoQuery(DWORD, DWORD) { return 0; }

HRESULT ReadFromDataArchive(const char* name, std::vector<BYTE>& bytes) {
    const std::string content = std::string(name) + ".cd3";
    return ReadArchiveContentBytes("CDFiles.arc", content.c_str(), bytes);
}

// One reader for the whole process: replacing it affects later loads of every scenario task, while
// entries already cached stay as they are.
ScenarioContentReader g_contentReader = ReadFromDataArchive;

// Lead-byte ranges of Shift_JIS double-byte characters.
bool IsLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

HRESULT ScenarioWorkOf(CTaskInfo* task, CTWork_Scenario** work) {
    if (!task) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    // The exact class is the common case and needs no cast search; anything else takes the checked lookup.
    ITaskWork* any = task->GetWork();
    // The null test has to come first, since typeid on a dereferenced null pointer to a
    // polymorphic class throws std::bad_typeid.
    if (any && typeid(*any) == typeid(CTWork_Scenario)) {
        *work = static_cast<CTWork_Scenario*>(any);
        return S_OK;
    }
    return GetTaskWork<CTWork_Scenario>(task, work);
}

void SetScenarioContentReader(ScenarioContentReader reader) {
    g_contentReader = reader ? reader : ReadFromDataArchive;
}

// Refuses null, an empty name, and a name with a separator, a colon or two dots in a row. A single
// dot passes: "a.b" is accepted, "a..b" is not.
bool IsSafeScenarioName(const char* name) {
    if (!name || !*name) return false;
    const auto* p = reinterpret_cast<const BYTE*>(name);
    for (std::size_t i = 0; p[i]; ++i) {
        // A trail byte of a double-byte character may be 0x5C; it is not a separator.
        if (IsLead(p[i]) && p[i + 1]) {
            // With the loop's own increment this steps over both bytes, so 0x95 0x5C counts as one
            // character. The test for a nonzero second byte keeps a lone lead byte at the end from
            // carrying the index past the terminator.
            ++i;
            continue;
        }
        if (p[i] == '\\' || p[i] == '/' || p[i] == ':') return false;
        if (p[i] == '.' && p[i + 1] == '.') return false;
    }
    return true;
}

// Fills an entry from whatever the current content reader returns. File, companion and digest are
// cleared before the name is checked, so a refused name leaves no data of an earlier load behind.
// The entry's name is written last, once parsing and the digest have succeeded.
HRESULT LoadScenarioFile(const char* name, ScenarioFileEntry& entry) {
    entry.file.Clear();
    entry.companion.Clear();
    std::memset(entry.digest, 0, sizeof entry.digest);
    if (!IsSafeScenarioName(name)) {
        scn::Log(TQ_HERE, 0, "error : scenario name \"%s\" refused", name ? name : "");
        return E_INVALIDARG;
    }
    std::vector<BYTE> bytes;
    HRESULT hr = g_contentReader(name, bytes);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    hr = entry.file.LoadFromMemory(bytes);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    CMD5 md5;
    if (!md5.Init() || !md5.Update(bytes.data(), static_cast<DWORD>(bytes.size())) || !md5.Final(entry.digest)) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    return CopyNameField(entry.name, sizeof entry.name, name);
}

// Looks the name up without regard to case and loads it on a miss. The returned entry stays owned
// by the cache, so the pointer is good only until a later miss evicts it or the cache is cleared.
HRESULT CScenarioFile::Get(const char* name, ScenarioFileEntry** entry, const CCdReader3Factor** companion,
                           BYTE digest[16]) {
    if (!name || std::strlen(name) > 128 || !IsSafeScenarioName(name)) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    auto it = m_entries.begin();
    for (; it != m_entries.end(); ++it)
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, (*it)->name, -1, name, -1) == CSTR_EQUAL) break;
    if (it != m_entries.end()) {
        // Splicing relinks the list node without moving the entry, so pointers to its file stay
        // valid.
        m_entries.splice(m_entries.begin(), m_entries, it);
    } else {
        // Each miss drops an entry before adding one, so this method never grows the list beyond
        // one: asking for "a" and then "b" frees "a". The drop comes before the load, so the old
        // file is gone even if the new one fails.
        if (!m_entries.empty()) m_entries.pop_back();
        std::unique_ptr<ScenarioFileEntry> fresh(new (std::nothrow) ScenarioFileEntry);
        if (!fresh) {
            scn::Log(TQ_HERE, 0, "error");
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = LoadScenarioFile(name, *fresh);
        if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
        m_entries.push_front(std::move(fresh));
    }
    ScenarioFileEntry* e = m_entries.front().get();
    if (entry) *entry = e;
    if (companion) *companion = nullptr;
    if (digest) std::memcpy(digest, e->digest, 16);
    return S_OK;
}

// ---- the work ----

CTWork_Scenario::CTWork_Scenario()
    : m_query(NoQuery), m_callback(InvalidCommandHandler), m_position(&LocalSceneParam_Position()) {}

CTWork_Scenario::~CTWork_Scenario() {
    m_wait.reset();
    // The reader is bound to a file the cache owns, so it is cleared before the cache frees that
    // file.
    m_reader.Clear();
    m_cache.Clear();
}

HRESULT CTWork_Scenario::SetVariables(CScenarioVariable* globals, CScenarioVariable* locals, DWORD split) {
    // VariableCell sends every index from split upwards to the local bank, so a split below the
    // global count would hide globals: with 100 globals and split 50, index 60 would reach local
    // 10. The sum is taken in 64 bits because a DWORD could wrap and pass the test.
    if (!globals || !locals || split < globals->Count() ||
        static_cast<ULONGLONG>(split) + locals->Count() > 0xFFFFFFFFull) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    m_wait.reset();
    // The banks are handed over as raw pointers, so both value arrays must stay in place while
    // this work uses them.
    m_reader.SetVariableBanks(globals->Values(), globals->Count(), split, locals->Values(), locals->Count());
    m_callback = InvalidCommandHandler;
    m_secondary = nullptr;
    m_fallback = nullptr;
    return S_OK;
}

void CTWork_Scenario::SetHandlerTable(const ScenarioCommandHandler* table, DWORD count,
                                      ScenarioCommandHandler fallback) {
    // Only the pointer is kept; the table must outlive its use here and hold at least count
    // entries.
    m_table = table;
    m_count = count;
    m_fallback = fallback;
    m_callback = InvalidCommandHandler;
}

void CTWork_Scenario::SetQueryCallback(ScenarioQueryCallback callback, DWORD context) {
    m_query = callback ? callback : NoQuery;
    m_queryContext = context;
}

void CTWork_Scenario::SetCommandCallback(ScenarioCommandHandler callback, ScenarioCommandHandler secondary) {
    m_callback = callback;
    m_secondary = secondary;
}

// Works once per SetCommandCallback: the secondary becomes the current callback and its slot is
// emptied. A second call fails with kHrNoMoreItems and leaves the current callback alone.
HRESULT CTWork_Scenario::ReturnToSecondary() {
    if (!m_secondary) {
        scn::Log(TQ_HERE, 0, "error");
        return scn::kHrNoMoreItems;
    }
    m_callback = m_secondary;
    m_secondary = nullptr;
    return S_OK;
}

// Never returns null. A missing table, an opcode past its end or an empty slot gives
// InvalidCommandHandler, so the failure surfaces when that handler is called. With a count of 200,
// opcode 199 is looked up and 200 is refused.
ScenarioCommandHandler CTWork_Scenario::GetHandler(DWORD opcode) const {
    if (opcode >= m_count || !m_table) {
        scn::Report(TQ_HERE, "スクリプトのコマンドＩＤが不正です。スクリプトハンドラが存在しません。\nID=%u", opcode);
        scn::Log(TQ_HERE, 0, "error");
        return InvalidCommandHandler;
    }
    if (!m_table[opcode]) {
        scn::Report(TQ_HERE, "指定されたコマンドは利用できません。\nID=%u", opcode);
        scn::Log(TQ_HERE, 0, "error");
        return InvalidCommandHandler;
    }
    return m_table[opcode];
}

// With n 0 the cursor advances once from where it stands. With n above 0 it first returns to the
// recorded command offset and then advances n + 1 times, so n 2 makes three advances from there.
// The results are combined with OR, so a wrap in any of them is reported.
void CTWork_Scenario::GoToNextCommand(int* wrapped, DWORD n) {
    if (n > 0) m_reader.Seek(LocalSceneParam_GetCommandOffset());
    int wrap = 0;
    for (DWORD i = 0; i <= n; ++i) wrap |= m_reader.Advance();
    if (wrapped) *wrapped = wrap;
    DispatchCurrent();
}

HRESULT CTWork_Scenario::OpenFile(const char* name) {
    ScenarioFileEntry* entry = nullptr;
    HRESULT hr = m_cache.Get(name, &entry, nullptr, m_digest);
    if (FAILED(hr)) {
        // A failed load may have evicted the file the reader was reading.
        m_reader.Bind(nullptr, nullptr);
        scn::Report(TQ_HERE, "シナリオファイル \"%s\" が存在していません。\n[hr%08x]", name ? name : "",
                    static_cast<unsigned>(hr));
        return scn::LogHr(hr, TQ_HERE, 0, "error");
    }
    m_reader.Bind(&entry->file, nullptr);
    m_reader.Seek(0);
    // Dispatches for offset 0; OpenScenarioAt moves the cursor afterwards and dispatches again for
    // its own target.
    Dispatch();
    return CopyNameField(m_fileName, sizeof m_fileName, name);
}

// ---- handlers of this layer ----

HRESULT InvalidCommandHandler(CTaskInfo*, CTWork_Scenario* work, bool*) {
    scn::ReportBox(TQ_HERE, nullptr,
                   "無効な、または利用禁止されているコマンドが使用されました。\nアプリケーションを強制終了します。\ninfo : %s, 0x%08x\n",
                   "unknown", work ? work->Reader().GetOffset() : 0u);
    scn::Log(TQ_HERE, 0, "error");
    // This failure makes ScenarioTaskStep report a fatal error and return kStepError.
    return E_FAIL;
}

// Leaves the continue flag alone, so the restored callback first runs on the next step of the
// task, not in the same one.
HRESULT ReturnToSecondaryHandler(CTaskInfo*, CTWork_Scenario* work, bool*) {
    if (!work) return E_INVALIDARG;
    const HRESULT hr = work->ReturnToSecondary();
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return hr;
}

HRESULT NotImplementedCommand(CTaskInfo* task, CTWork_Scenario* work, const char* caption) {
    scn::ReportBox(TQ_HERE, caption,
                   "このコマンドはまだ実装されていません。\n強制的に次のコマンドへ処理を移行します。\ninfo : %s, 0x%08x\n",
                   "unknown", work ? work->Reader().GetOffset() : 0u);
    // Advances one record from the cursor; together with the S_OK below, this keeps the task
    // running after the message.
    NextCommand(task, nullptr, 0);
    scn::Log(TQ_HERE, 0, "error");
    return S_OK;
}

StepResult ScenarioTaskStep(CTaskInfo* task) {
    CTWork_Scenario* work = nullptr;
    HRESULT hr = GetTaskWork<CTWork_Scenario>(task, &work);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    // Bounded, so that a scenario looping without a waiting command still gives the frame back.
    for (DWORD round = 0; round < CTWork_Scenario::kMaxRoundsPerFrame; ++round) {
        // Cleared every round, so a handler has to set it each time it wants another round in this
        // frame. The callback is also fetched anew, because the last handler may have replaced it.
        bool again = false;
        hr = work->GetCommandCallback()(task, work, &again);
        if (FAILED(hr)) {
            ReportFatalHResult(TQ_HERE, hr);
            return kStepError;
        }
        if (!again) break;
    }
    return kStepDone;
}

// ---- entry points ----

HRESULT CreateScenarioTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, CScenarioVariable* globals,
                           CScenarioVariable* locals, DWORD split, const ScenarioCommandHandler* table, DWORD count,
                           ScenarioCommandHandler fallback, ScenarioQueryCallback query, DWORD context) {
    if (!ownerSlot || !table || count == 0) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    ITaskWork* attached = task ? AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_Scenario>()) : nullptr;
    if (!task || !attached) {
        scn::Log(TQ_HERE, 0, "error");
        // The task is not registered yet, so it is deleted directly; after RegisterTask the
        // failure path deactivates it instead.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    auto* work = dynamic_cast<CTWork_Scenario*>(attached);
    SetTaskProc(task, ScenarioTaskStep, nullptr);
    SetTaskDrawProc(task, nullptr, nullptr);
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, 0);
    RegisterTask(parent, task, 1);
    HRESULT hr = work->SetVariables(globals, locals, split);
    if (FAILED(hr)) {
        DeactivateTask(task);
        return scn::LogHr(hr, TQ_HERE, 0, "error");
    }
    // Has to follow SetVariables, which clears the fallback handler set here.
    work->SetHandlerTable(table, count, fallback);
    work->SetQueryCallback(query, context);
    return S_OK;
}

namespace {
// Common path of both entry points; offset is used only when byLabel is false. The file is opened
// before the label is searched, so an unknown label fails with the new file already bound and the
// previous scenario is not restored.
HRESULT OpenScenarioAt(CTaskInfo* task, const char* fileName, const char* label, DWORD offset, bool byLabel,
                       bool returnPoint) {
    if (!task || !fileName || (byLabel && !label)) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    CTWork_Scenario* work = nullptr;
    HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    hr = work->OpenFile(fileName);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    CParamAccess3& reader = work->Reader();
    if (!byLabel) {
        reader.Seek(offset);
    } else {
        const bool found = returnPoint ? reader.Cursor().GoToLabel3(label) : reader.Cursor().GoToLabel1(label);
        if (!found) {
            scn::Log(TQ_HERE, 0, "error");
            return E_FAIL;
        }
    }
    work->Dispatch();
    hr = LocalSceneParam_SetName(fileName);
    // The position is recorded even if storing the name failed; the caller still gets that
    // failure.
    work->RecordPosition();
    return hr;
}
}  // namespace

HRESULT OpenScenarioAtLabel(CTaskInfo* task, const char* fileName, const char* label, bool returnPoint) {
    return OpenScenarioAt(task, fileName, label, 0, true, returnPoint);
}

HRESULT OpenScenarioAtOffset(CTaskInfo* task, const char* fileName, DWORD offset) {
    return OpenScenarioAt(task, fileName, nullptr, offset, false, false);
}

// If the task has no scenario work, wrapped is left unwritten.
HRESULT NextCommand(CTaskInfo* task, int* wrapped, DWORD n) {
    CTWork_Scenario* work = nullptr;
    const HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    work->GoToNextCommand(wrapped, n);
    return S_OK;
}

HRESULT DispatchCurrentCommand(CTaskInfo* task) {
    CTWork_Scenario* work = nullptr;
    const HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    work->DispatchCurrent();
    return S_OK;
}

HRESULT SetScenarioCommandCallback(CTaskInfo* task, ScenarioCommandHandler callback, ScenarioCommandHandler secondary) {
    CTWork_Scenario* work = nullptr;
    const HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    work->SetCommandCallback(callback, secondary);
    return S_OK;
}

// Null when the task has no scenario work. Copy the 16 bytes if they are to be compared after
// another file is opened.
const BYTE* GetScenarioFileDigest(CTaskInfo* task) {
    CTWork_Scenario* work = nullptr;
    return FAILED(ScenarioWorkOf(task, &work)) ? nullptr : work->GetDigest();
}

// False does not prove a match: a null argument or a task without scenario work also gives false,
// after logging.
bool ScenarioFileChanged(CTaskInfo* task, const BYTE* digest) {
    if (!task || !digest) {
        scn::Log(TQ_HERE, 0, "error");
        return false;
    }
    CTWork_Scenario* work = nullptr;
    const HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) {
        scn::LogHr(hr, TQ_HERE, 0, "error");
        return false;
    }
    return std::memcmp(digest, work->GetDigest(), 16) != 0;
}

namespace {
// Saving and loading share this tag. It has no terminator, so it must be handled as four bytes and
// not as a string.
constexpr char kChunkTag[4] = {'S', 'n', 'r', 'O'};
}

// Writes the tag and then the reader's state, the order LoadScenarioState expects. If the second
// write fails, the tag is already in the stream.
HRESULT SaveScenarioState(CTaskInfo* task, scn::IByteStream& out) {
    CTWork_Scenario* work = nullptr;
    HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = out.Write(kChunkTag, 4))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (FAILED(hr = work->Reader().WriteSavedata(out))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return S_OK;
}

HRESULT LoadScenarioState(CTaskInfo* task, scn::IByteStream& in) {
    CTWork_Scenario* work = nullptr;
    HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    char tag[4];
    if (FAILED(hr = in.Read(tag, 4))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (std::memcmp(tag, kChunkTag, 4) != 0) {
        scn::Log(TQ_HERE, 0, "error");
        return scn::kHrSaveBroken;
    }
    hr = work->Reader().ReadSavedata(in);
    // Gives bad data inside the chunk the same code as a wrong tag, so callers test one value for
    // a broken save.
    if (hr == scn::kHrBadData) hr = scn::kHrSaveBroken;
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return S_OK;
}

HRESULT SaveScenarioState(CTaskInfo* task, HANDLE file) {
    if (!task || file == INVALID_HANDLE_VALUE) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    // The stream only borrows the handle and does not close it; the caller still owns the file.
    scn::CHandleStream s(file);
    return SaveScenarioState(task, s);
}

HRESULT LoadScenarioState(CTaskInfo* task, HANDLE file) {
    if (!task || file == INVALID_HANDLE_VALUE) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    scn::CHandleStream s(file);
    return LoadScenarioState(task, s);
}
