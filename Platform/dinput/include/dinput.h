// The DirectInput 8 subset the program uses: game controllers read through the standard
// joystick data format. Declared by this project from the documented interface.
#pragma once

#include <windows.h>

// The high byte is the major version and the low byte the minor, so this is 8.0.
#define DIRECTINPUT_VERSION 0x0800

// ---- results ----
#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
// Shares S_FALSE with the two neighbouring names, so the meaning depends on the call that returned
// it. SUCCEEDED accepts it, and an overflow shows only when the value itself is compared.
#define DI_BUFFEROVERFLOW S_FALSE
#define DI_PROPNOEFFECT S_FALSE
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED
#define DIERR_DEVICENOTREG REGDB_E_CLASSNOTREG
// The Win32 code goes into the low 16 bits of a failure code: 2 gives 0x80070002.
#define DIERR_OBJECTNOTFOUND HRESULT_FROM_WIN32(2u)
#define DIERR_NOTACQUIRED HRESULT_FROM_WIN32(12u)
#define DIERR_NOTINITIALIZED HRESULT_FROM_WIN32(21u)
// 30 is 0x1E, which gives 0x8007001E.
#define DIERR_INPUTLOST HRESULT_FROM_WIN32(30u)
#define DIERR_ACQUIRED HRESULT_FROM_WIN32(170u)
#define DIERR_OLDDIRECTINPUTVERSION HRESULT_FROM_WIN32(1150u)
#define DIERR_BETADIRECTINPUTVERSION HRESULT_FROM_WIN32(1153u)
// The literal does not fit a signed 32-bit value, so the cast is needed to get the negative
// HRESULT that FAILED tests for.
#define DIERR_NOTBUFFERED (static_cast<HRESULT>(0x80040207u))
#define DIERR_UNPLUGGED (static_cast<HRESULT>(0x80040209u))

// ---- enumeration ----
#define DI8DEVCLASS_ALL 0
#define DI8DEVCLASS_DEVICE 1
#define DI8DEVCLASS_POINTER 2
#define DI8DEVCLASS_KEYBOARD 3
#define DI8DEVCLASS_GAMECTRL 4
#define DIEDFL_ALLDEVICES 0x00000000u
#define DIEDFL_ATTACHEDONLY 0x00000001u
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1
#define DI8DEVTYPE_JOYSTICK 0x14
#define DI8DEVTYPE_GAMEPAD 0x15
// The subtype belongs in the byte above the type: (1 << 8) | 0x14 gives 0x0114, a standard
// joystick.
#define DI8DEVTYPEJOYSTICK_STANDARD 1
#define DI8DEVTYPEGAMEPAD_STANDARD 2

// ---- cooperation ----
#define DISCL_EXCLUSIVE 0x00000001u
// A cooperative level combines one of exclusive and non-exclusive with one of foreground and
// background.
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u
#define DISCL_NOWINKEY 0x00000010u

// ---- objects ----
#define DIDFT_ALL 0x00000000u
#define DIDFT_RELAXIS 0x00000001u
#define DIDFT_ABSAXIS 0x00000002u
// Both axis bits together (1 | 2), so a test with this mask matches either sort.
#define DIDFT_AXIS 0x00000003u
#define DIDFT_PSHBUTTON 0x00000004u
#define DIDFT_TGLBUTTON 0x00000008u
// Likewise push and toggle buttons together (4 | 8).
#define DIDFT_BUTTON 0x0000000Cu
#define DIDFT_POV 0x00000010u
#define DIDFT_ANYINSTANCE 0x00FFFF00u
// The instance number sits in bits 8 to 23, above the type byte: 3 becomes 0x00000300. Or-ed with
// DIDFT_PSHBUTTON it is 0x00000304.
#define DIDFT_MAKEINSTANCE(n) (static_cast<DWORD>(static_cast<WORD>(n)) << 8)
// Reverses the above: 0x00000304 gives instance 3, and DIDFT_GETTYPE gives 4.
#define DIDFT_GETINSTANCE(n) (static_cast<WORD>((n) >> 8))
#define DIDFT_GETTYPE(n) (static_cast<BYTE>(n))
#define DIDOI_ASPECTPOSITION 0x00000100u

// ---- properties ----
#define DIPH_DEVICE 0
// These values go in dwHow and decide how dwObj is read: as nothing for the whole device, as a
// data offset, or as an object id.
#define DIPH_BYOFFSET 1
#define DIPH_BYID 2
#define DIPROPRANGE_NOMIN (static_cast<LONG>(0x80000000u))
#define DIPROPRANGE_NOMAX (static_cast<LONG>(0x7FFFFFFF))

// It is the first member of every property struct below, so a pointer to it can be cast to the
// full struct once the property is known.
struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
using LPDIPROPHEADER = DIPROPHEADER*;
using LPCDIPROPHEADER = const DIPROPHEADER*;
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

// Properties are named by GUID references; these are our own objects, compared by identity.
namespace tqdi {
extern const GUID kPropBufferSize;
extern const GUID kPropRange;
}  // namespace tqdi
// Expands to the object itself, so binding it to a REFGUID keeps its address. A copy of the GUID
// would not compare as the same property.
#define DIPROP_BUFFERSIZE (tqdi::kPropBufferSize)
#define DIPROP_RANGE (tqdi::kPropRange)

// Object type GUIDs.
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;
extern const GUID GUID_Button;
extern const GUID GUID_POV;
extern const GUID GUID_Joystick;
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice8A;

// ---- the standard joystick state ----
struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    // Hundredths of a degree clockwise from up, or 0xFFFFFFFF when centred.
    DWORD rgdwPOV[4];
    // A pressed button has the high bit (0x80) set.
    BYTE rgbButtons[32];
};
using LPDIJOYSTATE = DIJOYSTATE*;
// Eight LONGs, four DWORDs and 32 bytes make 32 + 16 + 32 = 80. The fixed offsets below rely on
// this layout without padding.
static_assert(sizeof(DIJOYSTATE) == 80);

#define DIJOFS_X 0
#define DIJOFS_Y 4
#define DIJOFS_Z 8
#define DIJOFS_RX 12
#define DIJOFS_RY 16
#define DIJOFS_RZ 20
// Slider 1 is at 24 + 4 = 28, directly before the first hat at 32.
#define DIJOFS_SLIDER(n) (24 + (n) * 4)
#define DIJOFS_POV(n) (32 + (n) * 4)
// Buttons take one byte each, so button 31 is at 79, the last byte of the state.
#define DIJOFS_BUTTON(n) (48 + (n))

struct DIOBJECTDATAFORMAT {
    // A pointer, so the GUID it refers to must outlive the format; null accepts any type of
    // object.
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    // Points to dwNumObjs entries that the struct does not own.
    const DIOBJECTDATAFORMAT* rgodf;
};
using LPCDIDATAFORMAT = const DIDATAFORMAT*;
#define DIDF_ABSAXIS 0x00000001u
extern const DIDATAFORMAT c_dfDIJoystick;

// One buffered event. Its size follows the pointer width (the program passes sizeof).
struct DIDEVICEOBJECTDATA {
    // The offset of the changed object in the data format; with the standard one, the DIJOFS_
    // values.
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    // Makes the struct 24 bytes with 64-bit pointers and 20 with 32-bit ones, so the size must
    // never be written as a constant.
    UINT_PTR uAppData;
};
using LPDIDEVICEOBJECTDATA = DIDEVICEOBJECTDATA*;
// Reads events without taking them out of the buffer.
#define DIGDD_PEEK 0x00000001u

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
using LPCDIDEVICEINSTANCEA = const DIDEVICEINSTANCEA*;

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[MAX_PATH];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReportId;
};
using LPCDIDEVICEOBJECTINSTANCEA = const DIDEVICEOBJECTINSTANCEA*;

struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};
#define DIDC_ATTACHED 0x00000001u

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(LPCDIDEVICEINSTANCEA, LPVOID);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(LPCDIDEVICEOBJECTINSTANCEA, LPVOID);

// The order of these methods sets the vtable layout, so callers and implementations must be built
// against the same declaration.
struct IDirectInputDevice8A : IUnknown {
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID ref, DWORD flags) = 0;
    virtual HRESULT GetProperty(REFGUID prop, LPDIPROPHEADER header) = 0;
    virtual HRESULT SetProperty(REFGUID prop, LPCDIPROPHEADER header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
    // inOut carries the capacity of data in events on the way in and the number of events on the
    // way out.
    virtual HRESULT GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut,
                                  DWORD flags) = 0;
    virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
    virtual HRESULT Poll() = 0;

protected:
    // Protected and not virtual, so a device cannot be deleted through this pointer; it is given
    // up with Release.
    ~IDirectInputDevice8A() = default;
};
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

struct IDirectInput8A : IUnknown {
    virtual HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) = 0;
    virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref,
                                DWORD flags) = 0;
    virtual HRESULT GetDeviceStatus(REFGUID instance) = 0;

protected:
    ~IDirectInput8A() = default;
};
using LPDIRECTINPUT8A = IDirectInput8A*;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid, LPVOID* out, LPUNKNOWN outer);
