// A controller as the DirectInput layer sees it: its shape, its current raw state, and the
// devices (one per CreateDevice) that buffer its changes. Sources come from SDL or from tests.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tqdi {

constexpr int kAxisSlots = 8;  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
constexpr int kPovSlots = 4;
constexpr int kButtonSlots = 32;
constexpr DWORD kPovCentred = 0xFFFFFFFFu;

struct SourceShape {
    std::string instanceName;  // CP932
    std::string productName;   // CP932
    DWORD devType = 0x0114;     // joystick, standard
    unsigned axisMask = 0x3;    // bit i: axis slot i present
    int povCount = 0;
    int buttonCount = 0;
    LONG rawMin = -32768;       // the range the source reports axes in
    LONG rawMax = 32767;
    DWORD productId = 0;
};

struct RawState {
    LONG axes[kAxisSlots] = {};
    DWORD povs[kPovSlots] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
    BYTE buttons[kButtonSlots] = {};
};

enum class ObjectKind { Axis, Pov, Button };

// What a device object does with a change of its source (buffering); implemented in the device.
class SourceListener {
public:
    virtual ~SourceListener() = default;
    virtual void OnChange(ObjectKind kind, int index, LONG raw, DWORD time) = 0;
    virtual void OnLost() = 0;
};

class Source {
public:
    Source(DWORD serial, SourceShape shape) : serial_(serial), shape_(std::move(shape)) {}
    virtual ~Source() = default;

    DWORD Serial() const { return serial_; }
    GUID InstanceGuid() const;
    GUID ProductGuid() const;
    const SourceShape& Shape() const { return shape_; }
    bool Attached() const;

    RawState State() const;
    // Brings the state up to date with the host before a read (SDL sources pump here).
    virtual void Refresh() {}

    void AddListener(const std::shared_ptr<SourceListener>& listener);
    // Applies one change to the state and tells every live listener (no-op when unchanged).
    void Change(ObjectKind kind, int index, LONG raw);
    // Every device of the source loses its input; detached also refuses acquiring from now on.
    void LoseInput(bool detach);

    // Scripted results of the next Acquire / Poll calls on its devices (tests).
    enum class Call { Acquire, Poll };
    void QueueResults(Call call, std::initializer_list<HRESULT> results);
    bool TakeResult(Call call, HRESULT* result);

private:
    std::vector<std::shared_ptr<SourceListener>> LiveListeners();

    const DWORD serial_;
    const SourceShape shape_;
    mutable std::mutex mutex_;
    RawState state_;
    bool attached_ = true;
    std::vector<std::weak_ptr<SourceListener>> listeners_;
    std::deque<HRESULT> acquireScript_, pollScript_;
};

// The process-wide list of sources, in enumeration order (host devices, then test devices).
void RegisterSource(const std::shared_ptr<Source>& source);
void UnregisterSource(const Source* source);
std::vector<std::shared_ptr<Source>> ListSources();
std::shared_ptr<Source> FindSource(const GUID& instance);
DWORD NextSerial();

// Host (SDL) controllers: opened on first use, kept in step with the SDL event stream.
void RefreshHostSources();
void ReleaseHostSources();

}  // namespace tqdi
