/*
 * Decodes the argument lists of compiled scenario commands, keeps the stack of call frames made
 * from them, and saves and restores that stack. Bind attaches a code file and SetVariableBanks
 * supplies the variable storage; ParamSetup then turns the units behind the current command into
 * typed values. PushFrame puts such a list at the front of m_frames, where later arguments can
 * refer to it by index. An optional companion cursor is moved along with the main one. The saved
 * stack is XOR-scrambled and closed by a CRC over the scrambled bytes.
 */
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Lib/app/Crc16.h"

#include <algorithm>
#include <new>

#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"

using namespace tq;

namespace {

// Thrown with the 1-based number of the argument whose value could not be allocated.
struct ArgumentFailure {
    // 0 means the list itself could not be allocated, not a particular argument.
    int number;
};

// Longest text a string argument or a saved string can hold: its length is a 16-bit word.
constexpr DWORD kMaxSavedText = 0xFFFF;

}  // namespace

CParamAccess3::~CParamAccess3() { FreeFrames(); }

void CParamAccess3::Bind(const CCdReader3Factor* file, const CCdReader3Factor* companion) {
    // Pairs and records of older frames point into the file they were read from; once another
    // file is bound that memory may be gone. A new file can sit at a freed one's address: the
    // load's generation tells them apart.
    const std::uint64_t generation = file ? file->Generation() : 0;
    // Just the addresses are dropped. Numbers and texts are held by the values themselves and stay
    // usable under the new file.
    if (file != m_main.File() || generation != m_boundGeneration)
        for (ParamList& frame : m_frames)
            for (SParamValue& v : frame->args) v.address = nullptr;
    m_boundGeneration = generation;
    m_main.Attach(file);
    m_hasCompanion = companion != nullptr;
    if (m_hasCompanion)
        m_companion.Attach(companion);
    else
        m_companion.Reset();
}

// Detaches the companion and forgets the variable banks, but leaves the frames and the main cursor
// alone; Clear is the call that drops the frames too.
void CParamAccess3::Reset() {
    m_hasCompanion = false;
    m_companion.Reset();
    m_global = m_local = nullptr;
    m_globalCount = m_localCount = 0;
    m_split = 0xFFFFFFFFu;
}

void CParamAccess3::Clear() {
    FreeFrames();
    Reset();
}

// Begins with Clear, so banks must be set before frames are pushed or loaded. The pointers are
// kept, not copied: the arrays have to outlive their use here. A null bank gets a count of 0
// whatever the caller passed.
void CParamAccess3::SetVariableBanks(LONG* global, DWORD globalCount, DWORD split, LONG* local, DWORD localCount) {
    Clear();
    m_global = global;
    m_globalCount = global ? globalCount : 0;
    m_split = split;
    m_local = local;
    m_localCount = local ? localCount : 0;
}

void CParamAccess3::Seek(DWORD offset) {
    m_main.Seek(offset);
    if (m_hasCompanion) m_companion.Seek(offset);
}

bool CParamAccess3::GoToLabel(const char* name) {
    if (!name || !m_main.GoToLabel1(name)) return false;
    // The companion has no label search of its own here: it takes the offset the main cursor
    // found, and stays put when the search fails.
    if (m_hasCompanion) m_companion.Seek(m_main.GetOffset());
    return true;
}

bool CParamAccess3::GoToCallLabel(const char* name) {
    if (!name || !m_main.GoToLabel2(name)) return false;
    if (m_hasCompanion) m_companion.Seek(m_main.GetOffset());
    return true;
}

// Tells how many cells may be used from this one on. In a bank of 100 cells, index 97 gives 3. A
// cell outside both banks, such as a value held in an argument list, counts as a single one, and
// null gives 0.
DWORD CParamAccess3::CellsFrom(const LONG* cell) const {
    const auto inside = [cell](const LONG* bank, DWORD count) {
        return bank && cell >= bank && cell < bank + count ? static_cast<DWORD>(bank + count - cell) : 0u;
    };
    if (const DWORD n = inside(m_global, m_globalCount)) return n;
    if (const DWORD n = inside(m_local, m_localCount)) return n;
    return cell ? 1 : 0;
}

HRESULT CParamAccess3::DecodeArguments(SParamStackFactor& list, DWORD n) {
    // The arguments are the n units behind the command; the cursor would wrap round to the first
    // unit at the end of the code block, so a list that runs past it fails the command.
    const CCdReader3Factor* code = m_main.File();
    const DWORD codeSize = code ? code->GetCodeSize() : 0;
    const DWORD at = m_main.GetOffset();
    // A unit is 8 bytes and the command takes one itself. With 80 bytes of code and the command at
    // 40, (80 - 40 - 8) / 8 = 4 arguments can follow. The comparisons come first because the
    // unsigned subtraction would otherwise wrap.
    const DWORD following = codeSize >= at && codeSize - at >= 8 ? (codeSize - at - 8) / 8 : 0;
    if (n > following)
        return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error : argument list runs past the end of the code block");
    try {
        list.args.resize(n);
    } catch (const std::bad_alloc&) {
        // Rethrown as the local type so that ParamSetup can log which argument was being built.
        throw ArgumentFailure{0};
    }
    const CCdReader3Factor* file = m_main.File();
    // Every argument unit lies inside the block (checked above), so without a companion cursor to
    // move along the units are walked with a pointer and the cursor is set once, on the last; the
    // kinds read through the cursor have it set on their unit first.
    const BYTE* unit = m_main.CurrentUnit();
    const bool walk = unit && !m_hasCompanion;
    for (DWORD i = 0; i < n; ++i) {
        if (walk) {
            unit += 8;
        } else {
            Advance();
            unit = m_main.CurrentUnit();
        }
        SParamValue& v = list.args[i];
        // A recycled list's values are reset here rather than destroyed and made anew.
        v.type = kParamNone;
        v.value = 0;
        v.address = nullptr;
        if (!v.text.empty()) v.text.clear();
        // The unit's fields read once: tag, word 1 and dword 1 (zeros past the last unit).
        const WORD tag = unit ? static_cast<WORD>(unit[0] | unit[1] << 8) : 0;
        const WORD word = unit ? static_cast<WORD>(unit[2] | unit[3] << 8) : 0;
        const DWORD value = unit ? static_cast<DWORD>(unit[4]) | static_cast<DWORD>(unit[5]) << 8 |
                                       static_cast<DWORD>(unit[6]) << 16 | static_cast<DWORD>(unit[7]) << 24
                                 : 0;
        // Numbers and variables first: nearly every argument is one of them.
        if (tag == cdformat::kArgVariable) {
            v.type = kParamVariable;
            v.value = word;
            continue;
        }
        if (tag == cdformat::kArgInt) {
            v.type = kParamInt;
            v.value = static_cast<LONG>(value);
            continue;
        }
        if (walk) m_main.Seek(static_cast<DWORD>(unit - file->GetCodeStart()));
        switch (tag) {
        case cdformat::kArgPair:
            v.type = kParamPair;
            // Points into the code block itself, just behind the tag, so it lasts no longer than
            // the file; Bind clears it when the file changes.
            v.address = unit ? unit + 2 : nullptr;
            break;
        case cdformat::kArgRecord:
            v.type = kParamRecord;
            v.address = m_main.GetDataPointer();
            break;
        case cdformat::kArgInt:
            v.type = kParamInt;
            v.value = static_cast<LONG>(value);
            break;
        case cdformat::kArgString: {
            v.type = kParamString;
            // The word is the text's length. An empty text needs no place in the data block, so
            // its offset is not checked.
            if (word == 0) break;
            // Compares by subtraction because offset plus length could wrap. With 100 bytes of
            // data, offset 90 and length 20, the 10 bytes left are too few and the list is
            // refused.
            if (!file || value == cdformat::kNoData || value > file->GetDataSize() ||
                file->GetDataSize() - value < word)
                return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error : string argument outside the data block");
            // Inside the data block (checked above): unscrambled straight into the text, the read
            // pointer left behind it as a seek to the value and a read of the bytes leave it.
            try {
                v.text.resize(word);
            } catch (const std::bad_alloc&) {
                throw ArgumentFailure{static_cast<int>(i + 1)};
            }
            const BYTE* read = file->GetDataStart() + value;
            CdReadXorString(read, v.text.data(), word, cdkeys::kTableByteKey);
            m_main.SetReadPointer(read);
            break;
        }
        case cdformat::kArgVariable:
            v.type = kParamVariable;
            v.value = word;
            break;
        case cdformat::kArgFrameRef:
            v.type = kParamFrameRef;
            // Stores just the index; ResolveCell looks the argument up later. The frame copy below
            // instead takes the value at once from the newest frame.
            v.value = static_cast<LONG>(value);
            break;
        case cdformat::kArgFrameCopy: {
            // No frame or no such argument gives the empty string.
            const SParamStackFactor* frame = m_frames.empty() ? nullptr : m_frames.front().get();
            const SParamValue* src = frame ? frame->At(value) : nullptr;
            try {
                if (src)
                    v = *src;
                else
                    v.type = kParamString;
            } catch (const std::bad_alloc&) {
                throw ArgumentFailure{static_cast<int>(i + 1)};
            }
            break;
        }
        case cdformat::kArgCell:
            v.type = kParamCell;
            v.value = static_cast<LONG>(value);
            break;
        // An unknown tag becomes an argument without a type and does not fail the list.
        default:
            v.type = kParamNone;
            break;
        }
    }
    // Leaves the cursor on the last argument, where advancing unit by unit would have put it. With
    // no arguments it stays on the command.
    if (walk && n > 0) m_main.Seek(static_cast<DWORD>(unit - file->GetCodeStart()));
    return S_OK;
}

// Shortcut for a command whose two arguments are a short string and a number. Every refusal comes
// before the cursor or read pointer is moved, so the caller can still fall back to ParamSetup.
bool CParamAccess3::ReadShortLabel(char (&label)[kMaxShortLabel]) {
    const BYTE* u = m_hasCompanion ? nullptr : m_main.UnitsBehind(2);
    if (!u || Le16(u) != cdformat::kArgString || Le16(u + 8) != cdformat::kArgInt) return false;
    const CCdReader3Factor* file = m_main.File();
    const DWORD length = Le16(u + 2);
    const DWORD value = scn::GetLe32(u + 4);
    // Within the data block as DecodeArguments demands; an empty text is left to it.
    if (length == 0 || length >= kMaxShortLabel || value == cdformat::kNoData || value > file->GetDataSize() ||
        file->GetDataSize() - value < length)
        return false;
    const BYTE* read = file->GetDataStart() + value;
    CdReadXorString(read, label, length, cdkeys::kTableByteKey);
    m_main.SetReadPointer(read);
    // The second unit is the last argument, so the cursor ends where DecodeArguments would leave
    // it.
    m_main.Seek(static_cast<DWORD>(u + 8 - file->GetCodeStart()));
    return true;
}

// Decodes into a separate list and hands it to out only when all n arguments succeeded. Spent
// lists are taken from the spare pool before a new one is allocated.
HRESULT CParamAccess3::ParamSetup(ParamList& out, DWORD n) {
    RecycleList(out);
    ParamList list;
    if (m_spareCount > 0) {
        list = std::move(m_spare[--m_spareCount]);
    } else {
        list.reset(new (std::nothrow) SParamStackFactor);
    }
    if (!list) {
        scn::Log(TQ_HERE, 0, "第 %d 引数 : %s", 0, __PRETTY_FUNCTION__);
        return E_OUTOFMEMORY;
    }
    // ArgumentFailure is caught here and becomes E_OUTOFMEMORY, so callers deal with result codes
    // alone.
    try {
        const HRESULT hr = DecodeArguments(*list, n);
        if (FAILED(hr)) return hr;
    } catch (const ArgumentFailure& f) {
        scn::Log(TQ_HERE, 0, "第 %d 引数 : %s", f.number, __PRETTY_FUNCTION__);
        return E_OUTOFMEMORY;
    }
    out = std::move(list);
    return S_OK;
}

// Follows references to the cell that can be written. A reference to argument 2 with pos 0 looks
// at m_frames[0]; if that argument is a reference too, the search goes on in m_frames[1]. Numbers,
// strings and a reference past the oldest frame give null.
LONG* CParamAccess3::ResolveCell(SParamValue* value, std::size_t pos) {
    // Each frame reference moves one frame outwards, so the walk ends after at most FrameCount steps.
    while (value) {
        switch (value->type) {
        case kParamVariable:
            return VariableCell(static_cast<DWORD>(value->value));
        case kParamCell:
            // The cell is the argument's own storage: a write changes this list and no variable,
            // and the pointer dies with the list.
            return &value->value;
        case kParamFrameRef: {
            if (pos >= m_frames.size()) return nullptr;
            SParamStackFactor& frame = *m_frames[pos];
            const DWORD k = static_cast<DWORD>(value->value);
            value = k < frame.args.size() ? &frame.args[k] : nullptr;
            ++pos;
            break;
        }
        default:
            return nullptr;
        }
    }
    return nullptr;
}

DWORD CParamAccess3::GetArgType(DWORD i, const SParamStackFactor* list) const {
    const SParamValue* v = list ? list->At(i) : nullptr;
    return v ? v->type : kParamNone;
}

// Null means no such argument or another type; an empty string argument gives "" instead. The
// pointer belongs to the list and is valid while that value is unchanged.
const char* CParamAccess3::GetArgString(DWORD i, const SParamStackFactor* list) const {
    const SParamValue* v = list ? list->At(i) : nullptr;
    return v && v->type == kParamString ? v->text.c_str() : nullptr;
}

HRESULT CParamAccess3::PushFrame() {
    ParamList list;
    // Decoded before the new frame is pushed, so copies from a frame still take their values from
    // the caller's frame.
    const HRESULT hr = ParamSetup(list, m_main.GetWord(1));
    if (FAILED(hr)) return hr;
    try {
        // The newest frame is at the front; ResolveCell counts outwards from there.
        m_frames.push_front(std::move(list));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CParamAccess3::PopFrame() {
    if (!m_frames.empty()) m_frames.pop_front();
}

DWORD CParamAccess3::GetFrameArgType(DWORD i) const {
    return m_frames.empty() ? kParamNone : GetArgType(i, m_frames.front().get());
}

const char* CParamAccess3::GetFrameArgString(DWORD i) const {
    return m_frames.empty() ? nullptr : GetArgString(i, m_frames.front().get());
}

// Returns the raw number: for a variable argument that is its index, not its content. Without a
// frame or argument it gives 0.
LONG CParamAccess3::GetFrameArgValue(DWORD i) const {
    const SParamValue* v = m_frames.empty() ? nullptr : m_frames.front()->At(i);
    return v ? v->value : 0;
}

const BYTE* CParamAccess3::GetFrameArgAddress(DWORD i) const {
    const SParamValue* v = m_frames.empty() ? nullptr : m_frames.front()->At(i);
    return v ? v->address : nullptr;
}

// ---- saved parameter stack ----

namespace {

// Scrambles what it is given and keeps one CRC over the stored bytes.
class ScrambledWriter {
public:
    // Holds a reference, so the stream must outlive the writer.
    explicit ScrambledWriter(scn::IByteStream& out) : m_out(out) {}
    HRESULT Put(const void* data, std::size_t n) {
        const auto* p = static_cast<const BYTE*>(data);
        while (n > 0) {
            // Scrambles in a local buffer because the caller's data is const. 2500 bytes go out as
            // 1024, 1024 and 452.
            const std::size_t k = std::min<std::size_t>(n, sizeof m_buffer);
            for (std::size_t i = 0; i < k; ++i) m_buffer[i] = p[i] ^ cdkeys::kTableByteKey;
            m_crc = scn::Crc16(m_buffer, k, m_crc);
            const HRESULT hr = m_out.Write(m_buffer, k);
            if (FAILED(hr)) return hr;
            p += k;
            n -= k;
        }
        return S_OK;
    }
    HRESULT Put32(DWORD v) {
        BYTE b[4];
        scn::PutLe32(b, v);
        return Put(b, 4);
    }
    // Call once, after the last Put. The trailer is written unscrambled, high byte first, and is
    // not part of the CRC.
    HRESULT Finish() {
        const BYTE b[2] = {static_cast<BYTE>(m_crc >> 8), static_cast<BYTE>(m_crc)};
        return m_out.Write(b, 2);
    }

private:
    scn::IByteStream& m_out;
    BYTE m_buffer[1024];
    WORD m_crc = 0;
};

// Counterpart of ScrambledWriter: the same XOR undoes the scrambling. Values are handed out before
// the trailer is checked, so the caller has to finish with CheckTrailer.
class ScrambledReader {
public:
    explicit ScrambledReader(scn::IByteStream& in) : m_in(in) {}
    HRESULT Get(void* out, std::size_t n) {
        auto* p = static_cast<BYTE*>(out);
        const HRESULT hr = m_in.Read(p, n);
        // Any stream failure is reported as bad data, whatever code the stream gave.
        if (FAILED(hr)) return scn::kHrBadData;
        // Taken before the XOR, since the writer computed its CRC over the scrambled bytes.
        m_crc = scn::Crc16(p, n, m_crc);
        for (std::size_t i = 0; i < n; ++i) p[i] ^= cdkeys::kTableByteKey;
        return S_OK;
    }
    HRESULT Get32(DWORD* v) {
        BYTE b[4];
        const HRESULT hr = Get(b, 4);
        if (FAILED(hr)) return hr;
        *v = scn::GetLe32(b);
        return S_OK;
    }
    HRESULT CheckTrailer() {
        BYTE b[2];
        if (FAILED(m_in.Read(b, 2))) return scn::kHrBadData;
        return !Crc16Damaged(scn::Crc16(b, 2, m_crc)) ? S_OK : scn::kHrBadData;
    }

private:
    scn::IByteStream& m_in;
    WORD m_crc = 0;
};

}  // namespace

// Layout: frame count, then for each frame its argument count and its arguments, newest frame
// first. An argument is a type, followed by length and bytes for a string or by 32 bits for a
// number kind.
HRESULT CParamAccess3::WriteSavedata(scn::IByteStream& out) {
    ScrambledWriter w(out);
    HRESULT hr = w.Put32(static_cast<DWORD>(m_frames.size()));
    for (const ParamList& frame : m_frames) {
        if (SUCCEEDED(hr)) hr = w.Put32(frame->Count());
        for (const SParamValue& v : frame->args) {
            // After a failure hr blocks every further write, so the loops run out without adding
            // to the stream.
            if (FAILED(hr)) break;
            hr = w.Put32(v.type);
            if (FAILED(hr)) break;
            switch (v.type) {
            case kParamString:
                hr = w.Put32(static_cast<DWORD>(v.text.size()));
                if (SUCCEEDED(hr)) hr = w.Put(v.text.data(), v.text.size());
                break;
            case kParamInt:
            case kParamVariable:
            case kParamFrameRef:
            case kParamCell:
                hr = w.Put32(static_cast<DWORD>(v.value));
                break;
            default:
                break;  // addresses cannot cross a save
            }
        }
    }
    if (SUCCEEDED(hr)) hr = w.Finish();
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return S_OK;
}

// Reads what WriteSavedata wrote and appends the frames behind those already held. The order
// matches the saved one only if the stack was empty before the call.
HRESULT CParamAccess3::ReadSavedata(scn::IByteStream& in) {
    ScrambledReader r(in);
    DWORD frames = 0;
    HRESULT hr = r.Get32(&frames);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    for (DWORD f = 0; f < frames; ++f) {
        DWORD count = 0;
        hr = r.Get32(&count);
        if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
        // An argument count comes from a 16-bit header word, so a larger one is damage. It is
        // refused before the resize would allocate for it.
        if (count > 0xFFFF) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
        ParamList frame(new (std::nothrow) SParamStackFactor);
        try {
            // Sends a failed allocation of the list down the same path as a failed resize.
            if (!frame) throw std::bad_alloc();
            frame->args.resize(count);
            for (SParamValue& v : frame->args) {
                hr = r.Get32(&v.type);
                if (FAILED(hr)) break;
                if (v.type == kParamString) {
                    DWORD length = 0;
                    hr = r.Get32(&length);
                    if (SUCCEEDED(hr) && length > kMaxSavedText) hr = scn::kHrBadData;
                    if (FAILED(hr)) break;
                    v.text.resize(length);
                    hr = r.Get(v.text.data(), length);
                } else if (v.type == kParamInt || v.type == kParamVariable || v.type == kParamFrameRef ||
                           v.type == kParamCell) {
                    DWORD value = 0;
                    hr = r.Get32(&value);
                    v.value = static_cast<LONG>(value);
                } else if (v.type > kParamCell) {
                    // A type beyond the last known one has an unknown size, so the rest could not
                    // be read in step. Known types without stored data simply keep a null address
                    // and value 0.
                    hr = scn::kHrBadData;
                }
                if (FAILED(hr)) break;
            }
            if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
            // A frame joins the stack only when all its arguments have been read.
            m_frames.push_back(std::move(frame));
        } catch (const std::bad_alloc&) {
            scn::Log(TQ_HERE, 0, "第 %d 引数 : %s", static_cast<int>(f + 1), __PRETTY_FUNCTION__);
            return E_OUTOFMEMORY;
        }
    }
    // Checked at the end, because the CRC spans all frames; on a mismatch the frames read are
    // already in m_frames.
    hr = r.CheckTrailer();
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return S_OK;
}

HRESULT CParamAccess3::WriteSavedata(HANDLE file) {
    scn::CHandleStream s(file);
    return WriteSavedata(s);
}

HRESULT CParamAccess3::ReadSavedata(HANDLE file) {
    scn::CHandleStream s(file);
    return ReadSavedata(s);
}

// Decodes into the object's own list, replacing the arguments of an earlier Setup.
HRESULT CParamCtrl3::Setup(DWORD n) { return m_access.ParamSetup(m_list, n); }

void FreeParamArray(ParamList& list) { list.reset(); }

void FreeParamStack(std::deque<ParamList>& stack) { stack.clear(); }
