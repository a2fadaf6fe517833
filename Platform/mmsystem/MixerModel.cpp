/*
 * Answers the Windows mixer calls from a model in memory: one device whose destination lines,
 * source lines and controls are built from a list of specifications. One mutex guards the whole
 * model, and the calls that look up lines or controls take it first and then go through Built(),
 * which sets up a default device if none exists. Queries copy lines and controls into the caller's
 * structures. Setting a control's value stores it and then recomputes the gain and mute that are
 * handed to the audio output, so that volume changes are heard.
 */
#include "Platform/mmsystem/MixerModel.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Platform/dsound/AudioOutput.h"

namespace tqmm {
namespace {

// Full volume, both the upper bound reported to callers and the divisor that turns a stored value
// into a gain from 0 to 1.
constexpr DWORD kVolumeMax = 0xFFFF;

struct SControl {
    DWORD id;
    DWORD type;
    // One value per channel for a volume, a single one for a mute; AddControls never leaves it
    // empty, which ApplyLocked relies on when it indexes.
    std::vector<DWORD> values;
};

struct SLine {
    SLineSpec spec;
    DWORD destination, source;  // source ~0u for a destination
    // The source index in the high word and the destination in the low one; a destination line has
    // 0xFFFF in the high word.
    DWORD id;
    DWORD connections = 0;
    std::vector<SControl> controls;
};

// The mutex covers all the other members. Functions here that take an SModel do not lock it
// themselves; their callers do.
struct SModel {
    std::mutex mutex;
    std::vector<SLine> lines;  // destinations and their sources
    DWORD destinations = 0;
    // Open handles are counted, not listed; rebuilding the lines leaves the count alone.
    int handles = 0;
};

SModel& Model() {
    static SModel model;
    return model;
}

std::vector<SDestinationSpec> DefaultDevice() {
    SDestinationSpec d;
    d.line = {"Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, true, true};
    d.sources = {{"Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, true, true},
                 {"SW Synth", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, 2, true, true},
                 {"CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, true, true}};
    return {d};
}

// Volumes start at full and mutes off. A line with no channels still gets one volume value. Ids
// run on across lines, volume before mute: in the default device Speakers has 1 and 2, Wave 3 and
// 4.
void AddControls(SLine& line, DWORD* nextId) {
    if (line.spec.volume)
        line.controls.push_back({(*nextId)++, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                 std::vector<DWORD>(std::max<DWORD>(line.spec.channels, 1), kVolumeMax)});
    if (line.spec.mute) line.controls.push_back({(*nextId)++, MIXERCONTROL_CONTROLTYPE_MUTE, {0}});
}

// Needs the mutex held. Values set earlier are dropped, ids start again at 1, and any SLine or
// SControl pointer taken before is dead afterwards.
void BuildLocked(SModel& m, const std::vector<SDestinationSpec>& device) {
    m.lines.clear();
    m.destinations = static_cast<DWORD>(device.size());
    DWORD nextId = 1;
    for (DWORD d = 0; d < device.size(); ++d) {
        // Destination 0 gets the id 0xFFFF0000; its second source (s = 1) gets 0x00010000, so the
        // two kinds do not clash.
        SLine dest{device[d].line, d, ~0u, 0xFFFF0000u | d, 0, {}};
        dest.connections = static_cast<DWORD>(device[d].sources.size());
        AddControls(dest, &nextId);
        // Pushes a copy, so connections and controls must be complete by now. Each destination
        // goes in ahead of its sources, the order in which lookups search.
        m.lines.push_back(dest);
        for (DWORD s = 0; s < device[d].sources.size(); ++s) {
            SLine src{device[d].sources[s], d, s, (s << 16) | d, 0, {}};
            AddControls(src, &nextId);
            m.lines.push_back(src);
        }
    }
}

const SControl* FindControl(const SLine& line, DWORD type) {
    for (const SControl& c : line.controls)
        if (c.type == type) return &c;
    return nullptr;
}

// The stage follows the first destination and its first wave-out source.
void ApplyLocked(const SModel& m) {
    float gain[2] = {1.f, 1.f};
    bool mute = false;
    int used = 0;
    for (const SLine& line : m.lines) {
        if (line.destination != 0) continue;
        const bool isDest = line.source == ~0u;
        // Other sources, such as the synthesizer or CD line, keep their settings in the model but
        // have no effect on the gain.
        if (!isDest && (line.spec.componentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT || used == 1)) continue;
        if (!isDest) used = 1;
        // Gains multiply along the path: Speakers at 0x8000 and Wave at 0x4000 give about 0.5 *
        // 0.25 = 0.125. A volume with a single value serves both sides, because the index is held
        // to the last one.
        if (const SControl* v = FindControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME))
            for (int c = 0; c < 2; ++c)
                gain[c] *= static_cast<float>(v->values[std::min<size_t>(c, v->values.size() - 1)]) / kVolumeMax;
        // Either line's mute silences the output; the volumes stay as they were.
        if (const SControl* u = FindControl(line, MIXERCONTROL_CONTROLTYPE_MUTE)) mute = mute || u->values[0] != 0;
    }
    tqds::SetMasterGain(gain[0], gain[1], mute);
}

// Builds the default device on first use and applies it at once. It takes no lock, so the caller
// must already hold the mutex; locking again here would be a second lock of a non-recursive mutex.
// A model set from an empty list counts as not built, so the default replaces it at the next call.
SModel& Built() {
    SModel& m = Model();
    if (m.lines.empty() && m.destinations == 0) {
        BuildLocked(m, DefaultDevice());
        ApplyLocked(m);
    }
    return m;
}

// A handle given with MIXER_OBJECTF_HMIXER must be open; a mixer id must be 0.
MMRESULT CheckObject(const SModel& m, HMIXEROBJ object, DWORD flags) {
    if (flags & MIXER_OBJECTF_HANDLE) {
        const auto value = reinterpret_cast<UINT_PTR>(object);
        return value == 0 || m.handles == 0 ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
    }
    return reinterpret_cast<UINT_PTR>(object) == 0 ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

// Clears the whole field and copies at most size - 1 characters, so the result is terminated even
// when a long name is cut. The size must be at least 1.
void CopyName(CHAR* out, size_t size, const std::string& name) {
    std::memset(out, 0, size);
    std::memcpy(out, name.data(), std::min(size - 1, name.size()));
}

void FillLine(const SLine& l, MIXERLINEA* out) {
    out->dwDestination = l.destination;
    // Callers see source 0 for a destination rather than the internal ~0u; the SOURCE flag below
    // is what tells it from a first source.
    out->dwSource = l.source == ~0u ? 0 : l.source;
    out->dwLineID = l.id;
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (l.source == ~0u ? 0 : MIXERLINE_LINEF_SOURCE);
    out->dwUser = 0;
    out->dwComponentType = l.spec.componentType;
    out->cChannels = l.spec.channels;
    out->cConnections = l.connections;
    // The count a caller must pass back in cControls to fetch all controls of this line.
    out->cControls = static_cast<DWORD>(l.controls.size());
    CopyName(out->szShortName, sizeof out->szShortName, l.spec.name);
    CopyName(out->szName, sizeof out->szName, l.spec.name);
    std::memset(&out->Target, 0, sizeof out->Target);
    if (l.spec.componentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) out->Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    CopyName(out->Target.szPname, sizeof out->Target.szPname, "tq5830 output");
}

// Clears the caller's structure first, so fields that are not set here read as zero.
void FillControl(const SLine& l, const SControl& c, MIXERCONTROLA* out) {
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof *out;
    out->dwControlID = c.id;
    out->dwControlType = c.type;
    // UNIFORM tells the caller that one value stands for all channels, matching the single value a
    // mute stores.
    out->fdwControl = c.type == MIXERCONTROL_CONTROLTYPE_MUTE ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
    const std::string name = l.spec.name + (c.type == MIXERCONTROL_CONTROLTYPE_MUTE ? " Mute" : " Volume");
    CopyName(out->szShortName, sizeof out->szShortName, name);
    CopyName(out->szName, sizeof out->szName, name);
    out->Bounds.dwMinimum = 0;
    out->Bounds.dwMaximum = c.type == MIXERCONTROL_CONTROLTYPE_MUTE ? 1 : kVolumeMax;
    out->Metrics.cSteps = c.type == MIXERCONTROL_CONTROLTYPE_MUTE ? 2 : 256;
}

// Searches all lines, since control ids are unique across the device; 0 is never given out. The
// pointers lead into the model and hold only under the mutex, until the next rebuild.
std::pair<SLine*, SControl*> ControlById(SModel& m, DWORD id) {
    for (SLine& l : m.lines)
        for (SControl& c : l.controls)
            if (c.id == id) return {&l, &c};
    return {nullptr, nullptr};
}

}  // namespace

// Replaces the device and applies the new gain under one lock, so no mixer call sees the lines
// half built.
void SetMixerModel(const std::vector<SDestinationSpec>& destinations) {
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    BuildLocked(m, destinations);
    ApplyLocked(m);
}

void ResetMixerModel() { SetMixerModel(DefaultDevice()); }

int OpenMixerHandles() {
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    return m.handles;
}

}  // namespace tqmm

using namespace tqmm;

UINT waveOutGetNumDevs() { return tqds::OpenOutputDeviceCount(); }

UINT mixerGetNumDevs() { return 1; }

MMRESULT mixerGetDevCapsA(UINT_PTR id, LPMIXERCAPSA caps, UINT size) {
    if (id != 0) return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    Built();
    std::memset(caps, 0, sizeof *caps);
    caps->vDriverVersion = 0x0100;
    CopyName(caps->szPname, sizeof caps->szPname, "tq5830 output");
    caps->cDestinations = m.destinations;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    if (!mixer) return MMSYSERR_INVALPARAM;
    if (id != 0) return MMSYSERR_BADDEVICEID;
    if (callback || (flags & 0x000F0000u)) return MMSYSERR_INVALFLAG;  // no callbacks here
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    Built();
    // Counted before the handle is formed, so the first one is 0x4D580001 and none is null.
    ++m.handles;
    *mixer = reinterpret_cast<HMIXER>(static_cast<UINT_PTR>(0x4D580000u + m.handles));
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    if (!mixer || m.handles == 0) return MMSYSERR_INVALHANDLE;
    --m.handles;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, LPMIXERLINEA line, DWORD flags) {
    if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    Built();
    if (MMRESULT r = CheckObject(m, object, flags)) return r;
    // The caller's structure holds both the search key and the result; it is overwritten only on a
    // match, and the search ends there. By component type, the first line in build order wins.
    for (const SLine& l : m.lines) {
        bool match = false;
        switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
            case MIXER_GETLINEINFOF_DESTINATION: match = l.source == ~0u && l.destination == line->dwDestination; break;
            case MIXER_GETLINEINFOF_SOURCE:
                match = l.source != ~0u && l.destination == line->dwDestination && l.source == line->dwSource;
                break;
            case MIXER_GETLINEINFOF_LINEID: match = l.id == line->dwLineID; break;
            case MIXER_GETLINEINFOF_COMPONENTTYPE: match = l.spec.componentType == line->dwComponentType; break;
            default: return MMSYSERR_INVALFLAG;
        }
        if (match) {
            FillLine(l, line);
            return MMSYSERR_NOERROR;
        }
    }
    return (flags & MIXER_GETLINEINFOF_QUERYMASK) == MIXER_GETLINEINFOF_DESTINATION ? MMSYSERR_INVALPARAM
                                                                                     : MIXERR_INVALLINE;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, LPMIXERLINECONTROLSA controls, DWORD flags) {
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl ||
        controls->cbmxctrl < sizeof(MIXERCONTROLA))
        return MMSYSERR_INVALPARAM;
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    Built();
    if (MMRESULT r = CheckObject(m, object, flags)) return r;
    const DWORD query = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
    // The id alone finds the control: the caller's line id is not read but filled in with the line
    // that owns it.
    if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
        auto [line, control] = ControlById(m, controls->dwControlID);
        if (!control) return MIXERR_INVALCONTROL;
        controls->dwLineID = line->id;
        FillControl(*line, *control, controls->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    for (const SLine& l : m.lines) {
        if (l.id != controls->dwLineID) continue;
        if (query == MIXER_GETLINECONTROLSF_ALL) {
            // The caller must ask for exactly as many controls as the line has, which bounds the
            // writes below to the array it described.
            if (controls->cControls != l.controls.size() || l.controls.empty()) return MMSYSERR_INVALPARAM;
            auto* out = reinterpret_cast<BYTE*>(controls->pamxctrl);
            for (const SControl& c : l.controls) {
                FillControl(l, c, reinterpret_cast<MIXERCONTROLA*>(out));
                // Steps by the caller's element size, which may be larger than the MIXERCONTROLA
                // filled in.
                out += controls->cbmxctrl;
            }
            return MMSYSERR_NOERROR;
        }
        if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
            const SControl* c = FindControl(l, controls->dwControlType);
            if (!c) return MIXERR_INVALCONTROL;
            FillControl(l, *c, controls->pamxctrl);
            return MMSYSERR_NOERROR;
        }
        return MMSYSERR_INVALFLAG;
    }
    return MIXERR_INVALLINE;
}

namespace {

// Reads or writes a control's values, depending on `set`. Both directions share the checks, and
// cbDetails is the distance between values, at least a DWORD.
MMRESULT Details(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags, bool set) {
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails ||
        details->cbDetails < sizeof(DWORD))
        return MMSYSERR_INVALPARAM;
    if ((flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    SModel& m = Model();
    std::lock_guard lock(m.mutex);
    Built();
    // The query bits are taken off so that only the object type is left for CheckObject to judge.
    if (MMRESULT r = CheckObject(m, object, flags & ~MIXER_GETCONTROLDETAILSF_QUERYMASK)) return r;
    auto [line, control] = ControlById(m, details->dwControlID);
    if (!control) return MIXERR_INVALCONTROL;
    const DWORD channels = static_cast<DWORD>(control->values.size());
    // Either one value for the whole control or one for each of its channels; a stereo volume
    // takes 1 or 2, a mute only 1.
    if (details->cChannels != 1 && details->cChannels != channels) return MMSYSERR_INVALPARAM;
    auto* values = static_cast<BYTE*>(details->paDetails);
    const DWORD max = control->type == MIXERCONTROL_CONTROLTYPE_MUTE ? 1 : kVolumeMax;
    // All values are checked before any is stored: {0x8000, 0x10000} is refused for a volume with
    // its left channel still unchanged.
    for (DWORD c = 0; c < details->cChannels; ++c) {
        DWORD v = 0;
        if (set) {
            std::memcpy(&v, values + c * details->cbDetails, sizeof v);
            if (v > max) return MIXERR_INVALVALUE;
        }
    }
    for (DWORD c = 0; c < channels; ++c) {
        // A single value is spread over every channel when setting: 0x8000 on a stereo volume
        // stores 0x8000 twice. When reading with one channel, only the first channel's value is
        // returned.
        const DWORD from = details->cChannels == 1 ? 0 : c;
        if (set) {
            std::memcpy(&control->values[c], values + from * details->cbDetails, sizeof(DWORD));
        } else if (c < details->cChannels) {
            std::memcpy(values + c * details->cbDetails, &control->values[c], sizeof(DWORD));
        }
    }
    // Still under the mutex, so the output's gain follows the stored values in the order in which
    // they were set.
    if (set) ApplyLocked(m);
    (void)line;
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
    return Details(object, details, flags, false);
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
    return Details(object, details, flags, true);
}
