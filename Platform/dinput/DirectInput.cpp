/*
 * Presents game controllers through the DirectInput 8 interfaces, on top of sources that supply
 * raw axis, hat and button values. DirectInput8Create makes the root object, which lists sources
 * and wraps a chosen one in a Device. Each Device shares a DeviceCore with its source: the source
 * pushes changes into the core's event buffer, while the Device reads snapshots or drains that
 * buffer. A caller has to set the data format before Acquire, and set a buffer size before
 * acquiring if it wants events. After a loss, reads fail until Acquire is called again. The core's
 * mutex guards the state both sides touch, and calls that may make the source report are made
 * without holding it.
 */
#include <dinput.h>

#include "Platform/dinput/JoystickSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

namespace {

// The GUIDs made here differ in d1 and d2 alone, so each pair must be unique. d1 separates the
// groups: 0x100 for properties, 0x200 for object kinds, 0x300 for interfaces.
constexpr GUID Guid(DWORD d1, WORD d2) { return GUID{d1, d2, 0x4449, {'t', 'q', 'd', 'i', 'g', 'u', 'i', 'd'}}; }

}  // namespace

namespace tqdi {
const GUID kPropBufferSize = Guid(0x100, 1);
const GUID kPropRange = Guid(0x100, 4);
}  // namespace tqdi

const GUID GUID_XAxis = Guid(0x200, 0);
const GUID GUID_YAxis = Guid(0x200, 1);
const GUID GUID_ZAxis = Guid(0x200, 2);
const GUID GUID_RxAxis = Guid(0x200, 3);
const GUID GUID_RyAxis = Guid(0x200, 4);
const GUID GUID_RzAxis = Guid(0x200, 5);
const GUID GUID_Slider = Guid(0x200, 6);
const GUID GUID_Button = Guid(0x200, 7);
const GUID GUID_POV = Guid(0x200, 8);
const GUID GUID_Joystick = Guid(0x200, 9);
const IID IID_IDirectInput8A = Guid(0x300, 1);
const IID IID_IDirectInputDevice8A = Guid(0x300, 2);
// The standard identifier of IUnknown, which QueryInterface accepts beside an object's own
// interface.
static const IID kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Carries no object list (count 0, null pointer). SetDataFormat recognises it by address, so a
// copy with equal contents is refused.
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                     sizeof(DIJOYSTATE), 0, nullptr};

namespace {

using tqdi::kAxisSlots;
using tqdi::kButtonSlots;
using tqdi::kPovSlots;
using tqdi::ObjectKind;

// Indexed by axis slot, the same number as the bit in axisMask. This table, the two below and the
// pointer array in GetDeviceState must keep one order.
constexpr DWORD kAxisOffsets[kAxisSlots] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX,
                                            DIJOFS_RY, DIJOFS_RZ, DIJOFS_SLIDER(0), DIJOFS_SLIDER(1)};
// Both sliders share a GUID and a name; their offsets and instance numbers tell them apart.
const GUID* const kAxisGuids[kAxisSlots] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis,
                                            &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
const char* const kAxisNames[kAxisSlots] = {"X Axis", "Y Axis", "Z Axis", "X Rotation",
                                            "Y Rotation", "Z Rotation", "Slider", "Slider"};

// One counter for all devices, so events from different devices can be put in order. It is atomic
// because each device has its own mutex.
std::atomic<DWORD> g_sequence{1};

// Keeps min < max: the defaults do, and SetProperty refuses anything else. ScaleLocked's rounding
// relies on it.
struct Range {
    LONG min = 0;
    LONG max = 65535;
};

// One enumerated object of a source (axis slot, hat or button) with its identity.
struct ObjectRef {
    ObjectKind kind;
    // Numbered within its kind, so axis 0 and button 0 both exist; the kind bits in type keep them
    // distinct.
    int index;
    DWORD type;  // DIDFT_* | instance
    // Byte position in DIJOYSTATE; also dwOfs in buffered events and the key for DIPH_BYOFFSET.
    DWORD offset;
};

// Lists axes, then buttons, then hats. A missing axis leaves a gap instead of renumbering the
// rest: axisMask 0x23 gives axis instances 0, 1 and 5.
std::vector<ObjectRef> ObjectsOf(const tqdi::SourceShape& shape) {
    std::vector<ObjectRef> objects;
    for (int i = 0; i < kAxisSlots; ++i)
        if (shape.axisMask & (1u << i))
            objects.push_back({ObjectKind::Axis, i, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i), kAxisOffsets[i]});
    for (int i = 0; i < shape.buttonCount; ++i)
        objects.push_back({ObjectKind::Button, i, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i),
                           static_cast<DWORD>(DIJOFS_BUTTON(i))});
    for (int i = 0; i < shape.povCount; ++i)
        objects.push_back({ObjectKind::Pov, i, DIDFT_POV | DIDFT_MAKEINSTANCE(i), static_cast<DWORD>(DIJOFS_POV(i))});
    return objects;
}

// Cuts a long name to MAX_PATH - 1 bytes to leave room for the terminator.
void CopyName(char (&dst)[MAX_PATH], const std::string& src) {
    size_t n = std::min(src.size(), sizeof(dst) - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// The per-device state: acquisition, ranges and the event buffer. Shared with the source, which
// feeds it changes from whatever thread delivers them.
class DeviceCore : public tqdi::SourceListener {
public:
    explicit DeviceCore(std::shared_ptr<tqdi::Source> source) : source(std::move(source)) {}

    // Queues one change. Axis values are scaled on arrival, so events already queued keep the old
    // range if it is changed later.
    void OnChange(ObjectKind kind, int index, LONG raw, DWORD time) override {
        std::lock_guard lock(mutex);
        if (!acquired || lost || bufferSize == 0) return;
        // When full, the new event is dropped and the older ones stay; the flag lets GetDeviceData
        // tell the caller about the gap.
        if (buffer.size() >= bufferSize) {
            overflow = true;
            return;
        }
        DIDEVICEOBJECTDATA e{};
        switch (kind) {
            case ObjectKind::Axis: e.dwOfs = kAxisOffsets[index]; e.dwData = static_cast<DWORD>(ScaleLocked(index, raw)); break;
            case ObjectKind::Pov: e.dwOfs = static_cast<DWORD>(DIJOFS_POV(index)); e.dwData = static_cast<DWORD>(raw); break;
            case ObjectKind::Button: e.dwOfs = static_cast<DWORD>(DIJOFS_BUTTON(index)); e.dwData = static_cast<DWORD>(raw); break;
        }
        e.dwTimeStamp = time;
        // Numbered under the lock, after the drop tests, so the buffer stays in sequence order and
        // dropped events use up no number.
        e.dwSequence = g_sequence++;
        buffer.push_back(e);
    }

    // acquired stays true here, which is why ReadableLocked has to look at lost first. A device
    // that isn't acquired ignores the loss.
    void OnLost() override {
        std::lock_guard lock(mutex);
        if (acquired) lost = true;
    }

    // Maps raw from the source's span to the slot's range, rounding to nearest. With raw 0..255
    // and range -1000..1000, raw 128 gives (256000 + 127) / 255 = 1004, so the result is 4. The
    // caller holds the mutex, because SetProperty can change ranges. rawMax must differ from
    // rawMin, as their difference is the divisor.
    LONG ScaleLocked(int slot, LONG raw) const {
        const auto& shape = source->Shape();
        const Range& r = ranges[slot];
        // Widened to 64 bits because the product of two full LONG spans would overflow 32.
        long long span = static_cast<long long>(shape.rawMax) - shape.rawMin;
        long long num = (static_cast<long long>(raw) - shape.rawMin) * (static_cast<long long>(r.max) - r.min);
        return static_cast<LONG>(r.min + (num + span / 2) / span);
    }

    // The pointer never changes after construction, so it may be read without the mutex.
    const std::shared_ptr<tqdi::Source> source;
    // Not recursive: a thread holding it must not call anything that comes back into OnChange or
    // OnLost.
    std::mutex mutex;
    bool formatSet = false;
    bool acquired = false;
    bool lost = false;
    // Stays set until GetDeviceData reports it or a fresh Acquire clears it.
    bool overflow = false;
    DWORD cooperation = 0;
    // Largest number of queued events; 0 turns buffering off and makes GetDeviceData fail.
    DWORD bufferSize = 0;
    Range ranges[kAxisSlots];
    std::deque<DIDEVICEOBJECTDATA> buffer;
};

// IUnknown of the objects below: one interface (and IUnknown), deleted on the last Release.
template <class Interface, const IID& Iid>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == Iid || riid == kIidUnknown) {
            // The pointer handed out is a new reference, which the caller must Release.
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override {
        // The count is kept in a local because the object, refs_ included, may be gone by the
        // return.
        ULONG n = refs_.Drop();
        if (n == 0) delete this;
        return n;
    }

protected:
    // Virtual so that "delete this" destroys the derived object; protected so that outside code
    // has to go through Release.
    virtual ~ComObject() = default;

private:
    // CreateDevice and DirectInput8Create hand out new objects without AddRef, so the count has to
    // begin at one, the caller's reference.
    tqwin::RefCount refs_;
};

// The caller's view of one controller. It holds the interface logic and the fixed object list,
// while everything the source's callbacks touch lives in core_.
class Device final : public ComObject<IDirectInputDevice8A, IID_IDirectInputDevice8A> {
public:
    explicit Device(std::shared_ptr<tqdi::Source> source)
        : core_(std::make_shared<DeviceCore>(std::move(source))), objects_(ObjectsOf(core_->source->Shape())) {
        // Registers the core, not the Device, so callbacks never reach the Device object itself.
        core_->source->AddListener(core_);
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        const auto& shape = core_->source->Shape();
        std::memset(caps, 0, sizeof(*caps));
        // The memset above wiped the size the caller had filled in, so it is written back.
        caps->dwSize = sizeof(DIDEVCAPS);
        caps->dwFlags = core_->source->Attached() ? DIDC_ATTACHED : 0;
        caps->dwDevType = shape.devType;
        // Counts the set bits of the eight slots: mask 0x23 gives 3 axes.
        caps->dwAxes = static_cast<DWORD>(std::popcount(shape.axisMask & 0xFFu));
        caps->dwButtons = static_cast<DWORD>(shape.buttonCount);
        caps->dwPOVs = static_cast<DWORD>(shape.povCount);
        return DI_OK;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // Keeps the low five bits, the object kinds; when none is set, every object is reported.
        DWORD wanted = flags & 0x1F;
        for (const ObjectRef& o : objects_) {
            if (wanted && !(o.type & wanted)) continue;
            DIDEVICEOBJECTINSTANCEA info{};
            info.dwSize = sizeof(info);
            info.dwOfs = o.offset;
            info.dwType = o.type;
            switch (o.kind) {
                case ObjectKind::Axis:
                    info.guidType = *kAxisGuids[o.index];
                    info.dwFlags = DIDOI_ASPECTPOSITION;
                    CopyName(info.tszName, kAxisNames[o.index]);
                    break;
                case ObjectKind::Button:
                    info.guidType = GUID_Button;
                    CopyName(info.tszName, "Button " + std::to_string(o.index));
                    break;
                case ObjectKind::Pov:
                    info.guidType = GUID_POV;
                    CopyName(info.tszName, "Hat Switch " + std::to_string(o.index));
                    break;
            }
            // No lock is held here, so the callback may call back into this device, for instance
            // to set the range of the axis it was given.
            if (callback(&info, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    HRESULT GetProperty(REFGUID prop, LPDIPROPHEADER header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        std::lock_guard lock(core_->mutex);
        if (prop == DIPROP_BUFFERSIZE) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = core_->bufferSize;
            return DI_OK;
        }
        if (prop == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            int slot = -1;
            HRESULT hr = FindAxis(*header, &slot);
            if (FAILED(hr)) return hr;
            // Each axis may have its own range, so there is no single answer for the whole device.
            if (slot < 0) return DIERR_INVALIDPARAM;
            auto* range = reinterpret_cast<DIPROPRANGE*>(header);
            range->lMin = core_->ranges[slot].min;
            range->lMax = core_->ranges[slot].max;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT SetProperty(REFGUID prop, LPCDIPROPHEADER header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        std::lock_guard lock(core_->mutex);
        if (prop == DIPROP_BUFFERSIZE) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || header->dwObj != 0)
                return DIERR_INVALIDPARAM;
            // The buffer size is fixed while acquired, even if input has been lost; Unacquire
            // first.
            if (core_->acquired) return DIERR_ACQUIRED;
            core_->bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            return DI_OK;
        }
        if (prop == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
            // An empty or reversed range would break the scaling, so it is refused before any slot
            // changes.
            if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
            int slot = -1;
            HRESULT hr = FindAxis(*header, &slot);
            if (FAILED(hr)) return hr;
            // A slot of -1 means the whole device and sets all eight slots, including those the
            // controller lacks.
            for (int i = 0; i < kAxisSlots; ++i)
                if (slot < 0 || slot == i) core_->ranges[i] = {range->lMin, range->lMax};
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT Acquire() override {
        if (!core_->formatSet) return DIERR_INVALIDPARAM;
        HRESULT scripted;
        // A scripted result is returned as it is and leaves the acquisition state alone. This
        // comes before the lock, as does the attachment check.
        if (core_->source->TakeResult(tqdi::Source::Call::Acquire, &scripted)) return scripted;
        if (!core_->source->Attached()) return DIERR_UNPLUGGED;
        std::lock_guard lock(core_->mutex);
        // Acquiring twice changes nothing and keeps queued events. After a loss it goes on and
        // starts afresh with an empty buffer.
        if (core_->acquired && !core_->lost) return DI_NOEFFECT;
        core_->acquired = true;
        core_->lost = false;
        core_->overflow = false;
        core_->buffer.clear();
        return DI_OK;
    }

    HRESULT Unacquire() override {
        std::lock_guard lock(core_->mutex);
        // A lost device still counts as acquired, so this clears the loss too; later reads then
        // return DIERR_NOTACQUIRED instead of DIERR_INPUTLOST.
        if (!core_->acquired) return DI_NOEFFECT;
        core_->acquired = false;
        core_->lost = false;
        core_->buffer.clear();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        if (!data) return DIERR_INVALIDPARAM;
        if (!core_->formatSet) return DIERR_NOTINITIALIZED;
        if (size != sizeof(DIJOYSTATE)) return DIERR_INVALIDPARAM;
        // Done before taking the mutex: OnChange and OnLost lock the same one, so a source
        // reporting from inside Refresh would deadlock.
        core_->source->Refresh();
        tqdi::RawState raw = core_->source->State();
        std::lock_guard lock(core_->mutex);
        // Checked after the refresh, so a loss noticed by it is reported at once instead of stale
        // values.
        if (HRESULT hr = ReadableLocked(); FAILED(hr)) return hr;
        DIJOYSTATE st{};
        LONG* axes[kAxisSlots] = {&st.lX, &st.lY, &st.lZ, &st.lRx, &st.lRy, &st.lRz, &st.rglSlider[0], &st.rglSlider[1]};
        const auto& shape = core_->source->Shape();
        // Slots the controller lacks stay 0, whatever their range; with a range of 100..200 that
        // lies outside it.
        for (int i = 0; i < kAxisSlots; ++i)
            if (shape.axisMask & (1u << i)) *axes[i] = core_->ScaleLocked(i, raw.axes[i]);
        // Absent hats read as centred, because 0 would mean pushed forward.
        for (int i = 0; i < kPovSlots; ++i) st.rgdwPOV[i] = i < shape.povCount ? raw.povs[i] : tqdi::kPovCentred;
        for (int i = 0; i < shape.buttonCount; ++i) st.rgbButtons[i] = raw.buttons[i];
        std::memcpy(data, &st, sizeof(st));
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut, DWORD flags) override {
        if (!inOut || objectDataSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
        core_->source->Refresh();
        std::lock_guard lock(core_->mutex);
        if (HRESULT hr = ReadableLocked(); FAILED(hr)) return hr;
        if (core_->bufferSize == 0) return DIERR_NOTBUFFERED;
        // *inOut is the caller's capacity on entry and the number of events on return: room for 10
        // with 3 queued gives 3.
        size_t n = std::min<size_t>(*inOut, core_->buffer.size());
        // With null data nothing is copied, but the events are still counted and, without
        // DIGDD_PEEK, removed, so this can flush the buffer.
        if (data) std::copy_n(core_->buffer.begin(), n, data);
        if (!(flags & DIGDD_PEEK)) core_->buffer.erase(core_->buffer.begin(), core_->buffer.begin() + static_cast<std::ptrdiff_t>(n));
        *inOut = static_cast<DWORD>(n);
        // Reported once, even on a peek. It is a success code: the events and the count above are
        // valid, but later ones were dropped.
        if (core_->overflow) {
            core_->overflow = false;
            return DI_BUFFEROVERFLOW;
        }
        return DI_OK;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
        if (!format) return DIERR_INVALIDPARAM;
        std::lock_guard lock(core_->mutex);
        if (core_->acquired) return DIERR_ACQUIRED;
        // Compares addresses, not contents; the joystick format is the one layout GetDeviceState
        // can fill.
        if (format != &c_dfDIJoystick) return DIERR_UNSUPPORTED;
        core_->formatSet = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        bool excl = flags & DISCL_EXCLUSIVE, nonexcl = flags & DISCL_NONEXCLUSIVE;
        bool fg = flags & DISCL_FOREGROUND, bg = flags & DISCL_BACKGROUND;
        // Exactly one flag of each pair is required: equal values mean both or neither were given.
        if (excl == nonexcl || fg == bg) return DIERR_INVALIDPARAM;
        std::lock_guard lock(core_->mutex);
        if (core_->acquired) return DIERR_ACQUIRED;
        core_->cooperation = flags;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        FillInstance(*core_->source, info);
        return DI_OK;
    }

    HRESULT Poll() override {
        {
            // The inner block releases the mutex before TakeResult and Refresh; Refresh may lead
            // back into OnChange, and the loss branch below locks again.
            std::lock_guard lock(core_->mutex);
            if (HRESULT hr = ReadableLocked(); FAILED(hr)) return hr;
        }
        HRESULT scripted;
        if (core_->source->TakeResult(tqdi::Source::Call::Poll, &scripted)) {
            // A scripted loss is recorded, so later reads fail too until Acquire. Other scripted
            // results leave the state as it was.
            if (scripted == DIERR_INPUTLOST) {
                std::lock_guard lock(core_->mutex);
                core_->lost = true;
            }
            return scripted;
        }
        core_->source->Refresh();
        return DI_OK;
    }

    // Static so that EnumDevices can describe a source without creating a Device for it.
    static void FillInstance(const tqdi::Source& source, DIDEVICEINSTANCEA* info) {
        std::memset(info, 0, sizeof(*info));
        info->dwSize = sizeof(DIDEVICEINSTANCEA);
        info->guidInstance = source.InstanceGuid();
        info->guidProduct = source.ProductGuid();
        info->dwDevType = source.Shape().devType;
        CopyName(info->tszInstanceName, source.Shape().instanceName);
        CopyName(info->tszProductName, source.Shape().productName);
        info->wUsagePage = 1;
        // The low byte of devType is the main type, with the subtype above it. In HID terms, usage
        // page 1 is generic desktop, where 5 is a gamepad and 4 a joystick.
        info->wUsage = (source.Shape().devType & 0xFF) == DI8DEVTYPE_GAMEPAD ? 5 : 4;
    }

private:

    // Tests lost first, since a lost device is still marked acquired. The caller holds the mutex.
    HRESULT ReadableLocked() const {
        if (core_->lost) return DIERR_INPUTLOST;
        if (!core_->acquired) return DIERR_NOTACQUIRED;
        return DI_OK;
    }

    // The axis slot a property header names, or -1 for the whole device.
    HRESULT FindAxis(const DIPROPHEADER& h, int* slot) const {
        if (h.dwHow == DIPH_DEVICE) {
            if (h.dwObj != 0) return DIERR_INVALIDPARAM;
            *slot = -1;
            return DI_OK;
        }
        for (const ObjectRef& o : objects_) {
            // By id the whole type value must match, kind bits and instance: axis slot 1 is
            // DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1).
            bool match = (h.dwHow == DIPH_BYID && o.type == h.dwObj) || (h.dwHow == DIPH_BYOFFSET && o.offset == h.dwObj);
            if (!match) continue;
            // The object exists but is a button or hat, which has no range; that differs from
            // naming no object at all.
            if (o.kind != ObjectKind::Axis) return DIERR_UNSUPPORTED;
            *slot = o.index;
            return DI_OK;
        }
        return h.dwHow == DIPH_BYID || h.dwHow == DIPH_BYOFFSET ? DIERR_OBJECTNOTFOUND : DIERR_INVALIDPARAM;
    }

    // Declared before objects_ because members are built in this order and the object list is read
    // through core_.
    std::shared_ptr<DeviceCore> core_;
    // Never changes after construction, so it is walked without the mutex.
    const std::vector<ObjectRef> objects_;
};

// The root object. It holds no state beyond its reference count; each call asks the source
// registry anew.
class DirectInput final : public ComObject<IDirectInput8A, IID_IDirectInput8A> {
public:
    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto source = tqdi::FindSource(instance);
        if (!source) return DIERR_DEVICENOTREG;
        *device = new Device(std::move(source));
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // Only game controllers exist here; the keyboard and mouse come through window messages.
        if (devType != DI8DEVCLASS_ALL && devType != DI8DEVCLASS_GAMECTRL) return DI_OK;
        for (const auto& source : tqdi::ListSources()) {
            if ((flags & DIEDFL_ATTACHEDONLY) && !source->Attached()) continue;
            // Left unset here because FillInstance clears the whole record first.
            DIDEVICEINSTANCEA info;
            Device::FillInstance(*source, &info);
            if (callback(&info, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    HRESULT GetDeviceStatus(REFGUID instance) override {
        auto source = tqdi::FindSource(instance);
        if (!source) return DIERR_DEVICENOTREG;
        // S_FALSE means known but not attached. It is a success code, so SUCCEEDED alone can't
        // tell the two apart.
        return source->Attached() ? DI_OK : S_FALSE;
    }

};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* out, LPUNKNOWN outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // The version must match exactly, and the two errors tell the caller which side is older.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(riid == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new DirectInput);
    return DI_OK;
}
