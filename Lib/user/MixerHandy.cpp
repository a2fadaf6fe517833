/*
 * Opens the multimedia mixer once for all handles, collects the speaker destinations and their
 * synthesizer, CD and wave-out sources that have a volume or mute control, and lends each such
 * line to one handle at a time. The Init that finds no users opens the mixer and fills g_lines; a
 * requested line is unlinked from that list and belongs to the handle until Close puts it back.
 * The Close of the last user deletes the lines and closes the mixer. GetVolume and SetVolume both
 * go through Details, which exchanges the handle's per-channel array with the mixer.
 * SetPrimaryBufferFormat stands apart and uses none of this state.
 */
#include "Lib/user/MixerHandy.h"

#include <cstring>
#include <memory>
#include <new>

#include "Lib/app/TraceLog.h"
#include "Lib/dx/Wave2.h"

namespace {

constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr DWORD kByHandle = MIXER_OBJECTF_HMIXER;

// One open mixer for the program, its collected lines and its users (main thread only).
HMIXER g_mixer = nullptr;
CChain g_lines;
int g_users = 0;

// The mixer calls take an HMIXEROBJ; the kByHandle flag passed along tells them it is an open
// mixer handle and not a device number.
HMIXEROBJ Obj() { return reinterpret_cast<HMIXEROBJ>(g_mixer); }

// Takes at most 63 bytes, so a longer name is cut and the terminator still fits.
void CopyName(char (&out)[64], const char* name) {
    const size_t n = strnlen(name, 63);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

CMixerLine* LineOf(CChain* node) { return static_cast<CMixerLine*>(node); }

// Pops nodes until only the list head remains. A line lent to a handle is not in the list, so
// Close has to return it before calling this.
void DeleteAllLines() {
    while (!g_lines.IsAlone()) {
        CChain* n = g_lines.Next();
        n->Unlink();
        delete LineOf(n);
    }
}

// Attaches the line's volume and mute controls and returns how many there were, or -1 on failure.
// Controls attached before a failure stay on the line; MakeLine then deletes the line, and its
// destructor frees them.
int CheckControls(DWORD lineId, DWORD count, DWORD channels, CMixerLine* line) {
    if (!line) {
        Trace(TQ_HERE, kLogError, "error");
        return -1;
    }
    if (count == 0) return 0;
    std::unique_ptr<MIXERCONTROLA[]> controls(new (std::nothrow) MIXERCONTROLA[count]);
    if (!controls) return -1;
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.cControls = count;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = controls.get();
    if (ReportMmResult(mixerGetLineControlsA(Obj(), &lc, kByHandle | MIXER_GETLINECONTROLSF_ALL), "CheckControls"))
        return -1;
    int added = 0;
    for (DWORD i = 0; i < count; ++i) {
        const MIXERCONTROLA& c = controls[i];
        if (c.dwControlType != kVolume && c.dwControlType != kMute) continue;
        auto* control = new (std::nothrow) CMixerControl2;
        if (!control) {
            Trace(TQ_HERE, kLogError, "error");
            return -1;
        }
        control->id = c.dwControlID;
        control->items = c.cMultipleItems;
        control->type = c.dwControlType;
        CopyName(control->name, c.szName);
        // A mute control gets one channel whatever the line has. A volume control gets the line's
        // channel count, which later sizes the handle's values array.
        control->channels = c.dwControlType == kMute ? 1 : channels;
        control->minimum = c.Bounds.dwMinimum;
        control->maximum = c.Bounds.dwMaximum;
        if (line->controls) line->controls->Insert(control, false);
        line->controls = control;
        ++added;
    }
    return added;
}

// Returns null when the line has neither a volume nor a mute control or when reading them fails,
// so each line in g_lines has at least one of the two.
CMixerLine* MakeLine(const MIXERLINEA& info) {
    auto* line = new (std::nothrow) CMixerLine;
    if (!line) return nullptr;
    line->id = info.dwLineID;
    line->type = info.dwComponentType;
    CopyName(line->name, info.szName);
    const int n = CheckControls(info.dwLineID, info.cControls, info.cChannels, line);
    if (n <= 0 || (!line->FindControl(kVolume) && !line->FindControl(kMute))) {
        delete line;
        return nullptr;
    }
    return line;
}

void GetDstLine(DWORD destinations) {
    // A destination that cannot be queried is skipped, but a failing source query ends the source
    // loop of its destination.
    for (DWORD d = 0; d < destinations; ++d) {
        MIXERLINEA dest{};
        dest.cbStruct = sizeof dest;
        dest.dwDestination = d;
        if (ReportMmResult(mixerGetLineInfoA(Obj(), &dest, kByHandle | MIXER_GETLINEINFOF_DESTINATION),
                           "CMixerHandy::GetDstLine()"))
            continue;
        if (dest.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) continue;
        CMixerLine* line = MakeLine(dest);
        // Without a usable line for the speakers themselves, their sources are not looked at
        // either.
        if (!line) continue;
        g_lines.Insert(line, true);
        for (DWORD s = 0; s < dest.cConnections; ++s) {
            MIXERLINEA src{};
            src.cbStruct = sizeof src;
            src.dwDestination = d;
            src.dwSource = s;
            if (ReportMmResult(mixerGetLineInfoA(Obj(), &src, kByHandle | MIXER_GETLINEINFOF_SOURCE),
                               "mixerGetLineInfo( - source - )"))
                break;
            if (src.cControls == 0) continue;
            if (src.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER &&
                src.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC &&
                src.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
                continue;
            if (CMixerLine* source = MakeLine(src)) g_lines.Insert(source, true);
        }
    }
}

}  // namespace

CMixerLine::~CMixerLine() {
    // The controls form a ring without a separate head: the other nodes go first, then the one the
    // pointer names.
    if (!controls) return;
    while (!controls->IsAlone()) {
        CChain* n = controls->Next();
        n->Unlink();
        delete static_cast<CMixerControl2*>(n);
    }
    delete controls;
}

CMixerControl2* CMixerLine::FindControl(DWORD controlType) {
    if (!controls) return nullptr;
    CChain* n = controls;
    // The start node is a control too, so it is tested before the loop compares against it.
    do {
        auto* c = static_cast<CMixerControl2*>(n);
        if (c->type == controlType) return c;
        n = n->Next();
    } while (n != controls);
    return nullptr;
}

// Only the Init that finds no users opens mixerId; later handles share the mixer already open, and
// their id is just checked for range. A handle already initialised keeps its line, whatever type
// is asked for.
bool CMixerHandy::Init(DWORD componentType, UINT mixerId) {
    if (mixerId >= mixerGetNumDevs()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (initialised) return true;
    if (g_users == 0) {
        MIXERCAPSA caps{};
        if (ReportMmResult(mixerGetDevCapsA(mixerId, &caps, sizeof caps), "mixerGetDevCaps")) return false;
        if (ReportMmResult(mixerOpen(&g_mixer, mixerId, 0, 0, 0x80000000u), "mixerOpen")) {
            g_mixer = nullptr;
            return false;
        }
        GetDstLine(caps.cDestinations);
        // With no usable line the mixer is closed again before the user count rises, so the next
        // Init starts afresh.
        if (g_lines.IsAlone()) {
            mixerClose(g_mixer);
            g_mixer = nullptr;
            Trace(TQ_HERE, kLogInfo, "CMixerHandy::Init( ラインがありません )\n");
            return false;
        }
    }
    ++g_users;
    initialised = 1;
    // Type 0 only keeps the mixer open: the handle holds no line, and its volume calls return
    // false.
    if (componentType == 0) return true;
    CMixerLine* found = nullptr;
    for (CChain* n = g_lines.Next(); n != &g_lines; n = n->Next())
        if (LineOf(n)->type == componentType) {
            found = LineOf(n);
            break;
        }
    if (!found) {
        // Takes back the user counted above; if it was the only one, the lines and the mixer go
        // too.
        Close();
        Trace(TQ_HERE, kLogInfo, "CMixerHandy::Init( 目的のタイプがありません )\n");
        return false;
    }
    // Out of the list, the line can be neither found by another handle nor counted by
    // CountMixerLines.
    found->Unlink();
    line = found;
    mute = found->FindControl(kMute);
    volume = found->FindControl(kVolume);
    if (volume) {
        // At least one element, because GetVolume reads values[0].
        values = new (std::nothrow) DWORD[volume->channels ? volume->channels : 1];
        // Init still succeeds here, but HasVolume is then false.
        if (!values) {
            volume = nullptr;
            Trace(TQ_HERE, kLogInfo, "CMixerHandy::Init( ヴォリューム用にメモリを確保できませんでした )\n");
        }
    }
    return true;
}

void CMixerHandy::Close() {
    if (!initialised) return;
    initialised = 0;
    // The line goes back before the user count drops, so that DeleteAllLines frees it with the
    // others when this was the last user.
    if (line) g_lines.Insert(line, true);
    line = nullptr;
    mute = volume = nullptr;
    delete[] values;
    values = nullptr;
    if (g_users > 0 && --g_users == 0) {
        DeleteAllLines();
        if (g_mixer) mixerClose(g_mixer);
        g_mixer = nullptr;
    }
}

// Moves the values array to or from the mixer, one DWORD per channel; cbDetails is the size of one
// element, not of the array.
bool CMixerHandy::Details(bool set) {
    if (!values || !volume || !line) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = volume->id;
    d.cChannels = volume->channels;
    d.cMultipleItems = volume->items;
    d.cbDetails = sizeof(DWORD);
    d.paDetails = values;
    const MMRESULT r = set ? mixerSetControlDetails(Obj(), &d, kByHandle | MIXER_SETCONTROLDETAILSF_VALUE)
                           : mixerGetControlDetailsA(Obj(), &d, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE);
    return ReportMmResult(r, "GetVolume") == 0;
}

// Reports the first channel only. On failure the caller's value is left untouched.
bool CMixerHandy::GetVolume(DWORD* value) {
    if (!Details(false)) return false;
    *value = values[0];
    return true;
}

bool CMixerHandy::SetVolume(DWORD value) {
    if (!values || !volume) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Each channel gets the same value, so any balance between left and right is lost.
    for (DWORD c = 0; c < volume->channels; ++c) values[c] = value;
    return Details(true);
}

// Counts the lines still free to be claimed; it is 0 while the mixer is closed.
int CountMixerLines(DWORD componentType) {
    int n = 0;
    for (CChain* c = g_lines.Next(); c != &g_lines; c = c->Next()) n += LineOf(c)->type == componentType;
    return n;
}

// Hands the code back unchanged, so callers can use the call itself as the failure test; 0 is
// passed without a trace. Codes without a text are traced in hexadecimal.
MMRESULT ReportMmResult(MMRESULT code, const char* label) {
    if (code == 0) return 0;
    const char* text = nullptr;
    switch (code) {
        case 2: text = "hmxobj パラメータで指定したデバイス識別子は無効です。"; break;
        case 4: text = "指定されたリソースは、割り当て可能な最大数のクライアントに既に割り当てられています。"; break;
        case 5: text = "hmxobj パラメータで指定したハンドルは無効です。"; break;
        case 6: text = "hmxobj パラメータで指定したオブジェクトは利用可能なミキサーデバイスがありません。"; break;
        case 7: text = "リソースを割り当てることが出来ません。"; break;
        case 10: text = "１つ以上のフラグが無効です。"; break;
        case 11: text = "１つ以上のパラメータが無効です。"; break;
        case 1024: text = "オーディオライン参照は無効です。"; break;
        case 1025: text = "コントロール参照は無効です。"; break;
        default: break;
    }
    if (text) {
        if (label)
            Trace(TQ_HERE, kLogError, "%s( %s )\n", label, text);
        else
            Trace(TQ_HERE, kLogError, "MMRESULT( %s )\n", text);
    } else if (label) {
        Trace(TQ_HERE, kLogError, "%s( 0x%08x )\n", label, code);
    } else {
        Trace(TQ_HERE, kLogError, "MMRESULT = 0x%08x\n", code);
    }
    return code;
}

bool SetPrimaryBufferFormat(IDirectSoundBuffer* primary) {
    if (!primary) return false;
    // The derived fields must agree with the rest: 2 channels of 16 bits make 4 bytes per frame,
    // and 44100 frames of 4 bytes make 176400 bytes per second.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    const HRESULT hr = primary->SetFormat(&f);
    if (FAILED(hr)) {
        ReportDsError(hr);
        return false;
    }
    return true;
}
