// The device wrapper on the software device: creation checks, the thread rule, the re-entrant lock,
// default states and filters; the adapter list on a scripted adapter.
#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/TraceLog.h"

#include "Platform/d3d9/D3D9Debug.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Atomic because the log hook also runs on the worker thread of one of the tests.
std::atomic<int> g_errors{0};
int CountErrors(DWORD, const char* line) {
    // Adds one per line, however often the word occurs, and matches lower case only.
    if (std::strstr(line, "error")) ++g_errors;
    return 0;
}

// A window of a class with the given background brush (the stock black brush by default).
HWND WindowWithBrush(HBRUSH brush) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hbrBackground = brush;
    // A class keeps the brush it was registered with, and a name cannot be registered twice, so
    // each call uses a new name.
    static int classes = 0;
    const std::string name = "GraphicsTestWindow" + std::to_string(++classes);
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
    return CreateWindowExA(0, name.c_str(), "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
}

HWND FakeWindow() {
    // One window shared by the tests of this file that need no particular brush.
    static HWND window = WindowWithBrush(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return window;
}

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqd3d::ResetConfiguration();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        // Set to zero after Direct3DCreate9, so a test starts its count with its own calls.
        g_errors = 0;
        SetTraceOutputHook(CountErrors);
    }
    void TearDown() override {
        // The device is destroyed while d3d_ is still held and the error hook still in place.
        graphics_.Destroy();
        SetTraceOutputHook(nullptr);
        d3d_->Release();
        tqd3d::ResetConfiguration();
    }
    // Leaves the back-buffer size at 0: CreateWith passes the sizes to Create separately, and the
    // mode search test fills them in by hand.
    static D3DPRESENT_PARAMETERS Params(bool windowed) {
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = windowed;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = FakeWindow();
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        return pp;
    }
    // Mode 0 is the window, 1 full screen. SetScreenMode comes before Create, and pp.Windowed is
    // derived from the same value so that the two agree. fsWidth and fsHeight apply to full
    // screen; the window stays at 800 x 600. A null d3d means the fixture's own object, which lets
    // a test pass a ScriptedD3D.
    HRESULT CreateWith(int filter, int mode = 0, UINT fsWidth = 1024, UINT fsHeight = 768, IDirect3D9* d3d = nullptr) {
        graphics_.SetScreenMode(mode);
        D3DPRESENT_PARAMETERS pp = Params(mode == 0);
        return graphics_.Create(d3d ? d3d : d3d_, 0, D3DDEVTYPE_HAL, FakeWindow(),
                                D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, D3DFMT_X8R8G8B8,
                                D3DFMT_A8R8G8B8, filter, fsWidth, fsHeight, 800, 600, true);
    }
    IDirect3D9* d3d_ = nullptr;
    CGraphics graphics_;
};

TEST_F(GraphicsTest, CreateOpensTheLogicalScreenWithDefaultStates) {
    // Filter 2 magnifies linearly and minifies anisotropically with a maximum of 2.
    ASSERT_EQ(CreateWith(2), S_OK);
    IDirect3DDevice9* dev = graphics_.GetDevice();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(graphics_.GetMagFilter(), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(graphics_.GetMinFilter(), static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(graphics_.GetMaxAnisotropy(), 2u);
    EXPECT_EQ(graphics_.GetBackBufferFormat(), D3DFMT_X8R8G8B8);  // the desktop format, filled in by the device
    EXPECT_EQ(graphics_.GetPresentParameters().BackBufferWidth, 800u);
    EXPECT_TRUE(graphics_.IsPresentIntervalSynced());
    EXPECT_FALSE(graphics_.IsHardwareVertexProcessing());
    EXPECT_FALSE(graphics_.IsMipmapDisabled());
    EXPECT_EQ(graphics_.GetDefaultTextureFormat(), D3DFMT_A8R8G8B8);
    // View: eye (0, 0, -10) looking at the origin; projection: fov pi/4, aspect 4:3, planes 1 and 1000.
    D3DMATRIX view{}, proj{}, world{};
    dev->GetTransform(D3DTS_VIEW, &view);
    dev->GetTransform(D3DTS_PROJECTION, &proj);
    dev->GetTransform(D3DTS_WORLD, &world);
    // The eye stands 10 in front of the origin, so the origin lies at z = 10 in view space.
    EXPECT_FLOAT_EQ(view._43, 10.0f);
    // The vertical scale is 1 / tan(22.5 degrees) = 2.414; the horizontal one is that times 600 /
    // 800, about 1.811.
    EXPECT_FLOAT_EQ(proj._22, 1.0f / std::tan(0.7853982f / 2));
    EXPECT_FLOAT_EQ(proj._11, proj._22 * 600.0f / 800.0f);
    // Depth scale far / (far - near), here 1000 / (1000 - 1).
    EXPECT_FLOAT_EQ(proj._33, 1000.0f / 999.0f);
    EXPECT_FLOAT_EQ(world._11, 1.0f);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 800u);
    EXPECT_EQ(vp.Height, 600u);
    EXPECT_EQ(g_errors.load(), 0);
}

TEST_F(GraphicsTest, CreateRefusesBadArgumentsAndKeepsTheDevice) {
    ASSERT_EQ(CreateWith(1), S_OK);
    IDirect3DDevice9* before = graphics_.GetDevice();
    // Valid filter indexes run from 0 to 6, so these two lie just outside.
    EXPECT_EQ(CreateWith(7), E_INVALIDARG);
    EXPECT_EQ(CreateWith(-1), E_INVALIDARG);
    // The unchanged pointer shows that a refused Create leaves the device in use alone.
    EXPECT_EQ(graphics_.GetDevice(), before);
    D3DPRESENT_PARAMETERS pp = Params(true);
    // First a null Direct3D object, then a null window, with the other arguments the same in both
    // calls.
    EXPECT_EQ(graphics_.Create(nullptr, 0, D3DDEVTYPE_HAL, FakeWindow(), 0x20, &pp, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0,
                               800, 600, 800, 600, false),
              E_INVALIDARG);
    EXPECT_EQ(graphics_.Create(d3d_, 0, D3DDEVTYPE_HAL, nullptr, 0x20, &pp, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0, 800,
                               600, 800, 600, false),
              E_INVALIDARG);
    EXPECT_EQ(graphics_.GetDevice(), before);
}

// An adapter with a scripted mode list; counts CreateDevice calls.
class ScriptedD3D final : public IDirect3D9 {
public:
    // Answers mode and format questions from its own members and passes the identifier, the
    // display mode, the caps and CreateDevice on to the real object. It takes no reference, so the
    // real object has to outlive it.
    explicit ScriptedD3D(IDirect3D9* real) : real_(real) {}
    std::vector<D3DDISPLAYMODE> modes;
    int createCalls = 0;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // References are not counted: the object lives on a test's stack, and no Release by the
    // wrapper may destroy it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* id) override {
        return real_->GetAdapterIdentifier(a, f, id);
    }
    UINT GetAdapterModeCount(UINT, D3DFORMAT f) override {
        UINT n = 0;
        // Counts the modes of the asked format alone, the same subset that the index of
        // EnumAdapterModes runs over.
        for (const auto& m : modes) n += m.Format == f;
        return n;
    }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT f, UINT i, D3DDISPLAYMODE* out) override {
        // The format is tested first, so a mode of another format does not use up an index. With
        // modes X8, X8, R5 and f = R5, index 0 gives the third entry.
        for (const auto& m : modes)
            if (m.Format == f && i-- == 0) {
                *out = m;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override { return real_->GetAdapterDisplayMode(a, m); }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE type, D3DFORMAT, DWORD, D3DRESOURCETYPE rt, D3DFORMAT f) override {
        // REF offers only A8R8G8B8 render-target textures; HAL offers both formats.
        if (type == D3DDEVTYPE_REF && f != D3DFMT_A8R8G8B8) return D3DERR_NOTAVAILABLE;
        return rt == D3DRTYPE_TEXTURE || rt == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    // Decides by the source format alone, whatever the target.
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT s, D3DFORMAT) override {
        return s == noConversion ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* caps) override {
        if (t == D3DDEVTYPE_REF && !refCaps) return D3DERR_NOTAVAILABLE;
        return real_->GetDeviceCaps(a, t, caps);
    }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** d) override {
        // Counted before the call is passed on, so a creation that fails counts too, and 0 proves
        // that none was tried.
        ++createCalls;
        return real_->CreateDevice(a, t, w, b, p, d);
    }
    // The default, D3DFMT_UNKNOWN, refuses no real display format.
    D3DFORMAT noConversion = D3DFMT_UNKNOWN;
    // When false, the caps of REF cannot be read; those of HAL still can.
    bool refCaps = true;

private:
    IDirect3D9* real_;
};

TEST_F(GraphicsTest, FullScreenSizeMustBeAnAdapterMode) {
    ScriptedD3D scripted(d3d_);
    scripted.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    // Modes exist, but none is 1024 x 768. This error differs from the one for an empty list
    // below, and both come before a device is tried.
    EXPECT_EQ(CreateWith(1, 1, 1024, 768, &scripted), static_cast<HRESULT>(0x80070490u));
    EXPECT_EQ(scripted.createCalls, 0);
    EXPECT_GE(g_errors.load(), 1);
    scripted.modes.clear();
    EXPECT_EQ(CreateWith(1, 1, 1024, 768, &scripted), static_cast<HRESULT>(0x80070103u));
    EXPECT_EQ(scripted.createCalls, 0);
    // Refresh rates do not matter; the first mode of the right size passes.
    scripted.modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}};
    D3DPRESENT_PARAMETERS p = Params(false);
    p.BackBufferWidth = 1024;
    p.BackBufferHeight = 768;
    // p leaves the refresh rate at 0 while the mode runs at 75, and the two still match.
    EXPECT_EQ(FindAdapterMode(&scripted, 0, &p), S_OK);
}

TEST_F(GraphicsTest, SceneCallsFromAnotherThreadAreRefused) {
    ASSERT_EQ(CreateWith(1), S_OK);
    HRESULT begin = S_OK, present = S_OK;
    int errors = 0;
    std::thread worker([&] {
        const int before = g_errors.load();
        begin = graphics_.BeginScene();
        // Read before Present, so the difference covers the lines of BeginScene alone.
        errors = g_errors.load() - before;
        present = graphics_.Present(nullptr, nullptr, nullptr, nullptr);
    });
    // The results are plain variables; joining first makes the worker's writes visible here.
    worker.join();
    EXPECT_EQ(begin, kHrWrongThread);
    EXPECT_EQ(errors, 2);  // the thread test's line and the operation's line
    EXPECT_EQ(present, kHrWrongThread);
    // The thread that created the device can still run a whole scene, so the refused calls left
    // nothing open.
    EXPECT_EQ(graphics_.BeginScene(), S_OK);
    EXPECT_EQ(graphics_.EndScene(), S_OK);
    EXPECT_EQ(graphics_.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(GraphicsTest, WithoutADeviceCallsFailAsDocumented) {
    // No test step has called Create. The scene calls answer E_FAIL, while Present, Clear and the
    // filter call answer kHrNoDevice.
    EXPECT_EQ(graphics_.BeginScene(), E_FAIL);
    EXPECT_EQ(graphics_.EndScene(), E_FAIL);
    EXPECT_EQ(graphics_.Present(nullptr, nullptr, nullptr, nullptr), kHrNoDevice);
    EXPECT_EQ(graphics_.Clear(), kHrNoDevice);
    EXPECT_EQ(graphics_.SetMinMagFilter(0), kHrNoDevice);
    // S_OK even without a device, so this call cannot tell whether one exists.
    EXPECT_EQ(graphics_.TestCooperativeLevel(), S_OK);
    EXPECT_FALSE(graphics_.ResetViewport());
    EXPECT_EQ(graphics_.GetDevice(), nullptr);
    // Without a lock event the lock holds nothing.
    EXPECT_FALSE(graphics_.AcquireLock());
}

TEST_F(GraphicsTest, ClearUsesTheClearColour) {
    // The argument has blue on top, 0x00BBGGRR: red 0x40, green 0x80, blue 0xFF. It is kept as
    // 0xAARRGGBB with alpha 0xFF, hence 0xFF4080FF. Setting it before Create shows that creation
    // keeps it.
    graphics_.SetClearColor(0x00FF8040);
    EXPECT_EQ(graphics_.GetClearColor(), 0xFF4080FFu);
    ASSERT_EQ(CreateWith(0), S_OK);
    ASSERT_EQ(graphics_.Clear(), S_OK);
    IDirect3DSurface9* bb = nullptr;
    graphics_.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    EXPECT_EQ(tqd3d::ReadPixel(bb, 5, 5), 0xFF4080FFu);
    // GetBackBuffer handed out a reference, which has to go before TearDown destroys the device.
    bb->Release();
}

TEST_F(GraphicsTest, FiltersAndMipmapsSetSamplerStates) {
    ASSERT_EQ(CreateWith(3), S_OK);
    IDirect3DDevice9* dev = graphics_.GetDevice();
    DWORD v = 0;
    // The argument is the sampler. The filter itself was chosen at Create: 3 gives a maximum
    // anisotropy of 4.
    ASSERT_EQ(graphics_.SetMinMagFilter(1), S_OK);
    dev->GetSamplerState(1, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
    dev->GetSamplerState(1, D3DSAMP_MAXANISOTROPY, &v);
    EXPECT_EQ(v, 4u);
    // Point filtering also has to put the anisotropy back to 1, not just change the filters.
    ASSERT_EQ(graphics_.SetPointFilter(1), S_OK);
    dev->GetSamplerState(1, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    dev->GetSamplerState(1, D3DSAMP_MAXANISOTROPY, &v);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(graphics_.SetMipmapEnable(0, true), S_OK);
    dev->GetSamplerState(0, D3DSAMP_MIPFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    dev->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, &v);
    // The state holds the bits of a float: 0xBF000000 is -0.5, a bias towards the sharper mip
    // levels.
    EXPECT_EQ(v, 0xBF000000u);
    ASSERT_EQ(graphics_.SetMipmapEnable(0, false), S_OK);
    dev->GetSamplerState(0, D3DSAMP_MIPFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_NONE));

    // Index 0 is point, 1 is linear, and from 2 on minification is anisotropic: 2 gives a maximum
    // of 2, and 6 gives 32.
    struct Row {
        int index;
        DWORD mag, min, aniso;
    } rows[] = {{0, 1, 1, 1}, {1, 2, 2, 1}, {2, 2, 3, 2}, {6, 2, 3, 32}};
    for (const Row& r : rows) {
        DWORD mag = 0, min = 0, aniso = 0;
        ASSERT_EQ(GetFilterSamplerValues(r.index, &mag, &min, &aniso), S_OK);
        EXPECT_EQ(mag, r.mag);
        EXPECT_EQ(min, r.min);
        EXPECT_EQ(aniso, r.aniso);
    }
    DWORD a, b, c;
    EXPECT_EQ(GetFilterSamplerValues(7, &a, &b, &c), E_INVALIDARG);
    // A valid index does not help if an output pointer is null.
    EXPECT_EQ(GetFilterSamplerValues(0, nullptr, &b, &c), E_INVALIDARG);
}

TEST_F(GraphicsTest, DefaultStateBlockPutsStatesBack) {
    ASSERT_EQ(CreateWith(1), S_OK);
    IDirect3DDevice9* dev = graphics_.GetDevice();
    DWORD original = 0, v = 0;
    // The default is read back from the device instead of being written out here, so the test
    // holds whatever value Create chose.
    dev->GetRenderState(D3DRS_SRCBLEND, &original);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    graphics_.ApplyDefaultStateBlock();
    dev->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, original);
    // The viewport is checked separately: shrunk to 10 x 10, it has to return to the width of the
    // back buffer.
    D3DVIEWPORT9 small{0, 0, 10, 10, 0, 1};
    dev->SetViewport(&small);
    EXPECT_TRUE(graphics_.ResetViewport());
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 800u);
}

TEST_F(GraphicsTest, PresentParametersOfTheTwoModes) {
    ASSERT_EQ(CreateWith(0), S_OK);
    D3DPRESENT_PARAMETERS p{};
    // Set beforehand to show that FillPresentParameters leaves this field as the caller had it.
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Mode 1 takes the full-screen size stored by Create although the device is in a window.
    graphics_.FillPresentParameters(1, &p);
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.Windowed, FALSE);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    graphics_.FillPresentParameters(0, &p);
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 600u);
    EXPECT_EQ(p.Windowed, TRUE);
    // For a window, D3DFMT_UNKNOWN stands for the format of the desktop, so the device chooses it.
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);  // untouched
    // An unknown mode has to leave the whole structure as it was and log one error line.
    const D3DPRESENT_PARAMETERS before = p;
    const int errors = g_errors.load();
    graphics_.FillPresentParameters(2, &p);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    EXPECT_EQ(g_errors.load(), errors + 1);
    EXPECT_FALSE(graphics_.SetWindowStyles(2, {0, 0}));
    EXPECT_TRUE(graphics_.SetWindowStyles(1, {0x80000000, 8}));
}

TEST_F(GraphicsTest, DeviceLockIsReentrantAndExcludesOtherThreads) {
    ASSERT_EQ(CreateWith(0), S_OK);
    std::atomic<bool> taken{false};
    // std::optional lets the test drop the outer lock at a chosen moment through reset() instead
    // of at the end of the scope.
    std::optional<CGraphicsLock> outer(std::in_place, &graphics_);
    {
        // Leaving this scope gives back the inner level alone, so the other thread still has to
        // wait.
        CGraphicsLock inner(&graphics_);  // the same thread nests
    }
    std::thread other([&] {
        CGraphicsLock lock(&graphics_);
        taken = true;
    });
    // Gives the other thread time to start and to block on the lock before the flag is read.
    Sleep(50);
    EXPECT_FALSE(taken.load());  // still held by the outer level
    // Has to come before join: the other thread waits for this lock, and joining first would never
    // return.
    outer.reset();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST_F(GraphicsTest, InjectedDeviceFailureIsReportedByName) {
    std::vector<std::string> lines;
    // The hook is a lambda without captures, so it reaches the local list through this static
    // pointer.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    SetTraceOutputHook([](DWORD, const char* line) {
        sink->push_back(line);
        return 0;
    });
    // One failure is injected and the first creation uses it up, so the same call succeeds further
    // down.
    tqd3d::InjectFailure(tqd3d::Call::CreateDevice, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(CreateWith(1), D3DERR_NOTAVAILABLE);
    bool named = false;
    // The number and the name have to stand in the same line.
    for (const auto& l : lines) named |= l.find("hr=0x8876086a") != std::string::npos && l.find("D3DERR_NOTAVAILABLE") != std::string::npos;
    EXPECT_TRUE(named);
    lines.clear();
    ASSERT_EQ(CreateWith(1), S_OK);
    tqd3d::InjectFailure(tqd3d::Call::Present, D3DERR_DEVICELOST);
    EXPECT_EQ(graphics_.Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    named = false;
    for (const auto& l : lines) named |= l.find("D3DERR_DEVICELOST") != std::string::npos;
    EXPECT_TRUE(named);
    // Replaces the lambda while its list still exists; TearDown destroys the device afterwards and
    // may still log.
    SetTraceOutputHook(CountErrors);
}

TEST(DeviceInfoListTest, EnumeratesUsableAdaptersAndFormats) {
    tqd3d::ResetConfiguration();
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    ScriptedD3D d3d(real);
    // R5G6B5 stands behind X8R8G8B8 here but becomes entry 0 below, so entries do not follow the
    // order of the modes.
    d3d.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5},
                 {640, 480, 60, D3DFMT_X1R5G5B5}};
    d3d.noConversion = D3DFMT_X1R5G5B5;  // no entry for it, whatever its modes
    CDeviceInfoList list;
    ASSERT_EQ(list.Enumerate(&d3d, 0, 0, 0, 0, nullptr, 0), S_OK);
    ASSERT_EQ(list.GetCount(), 1u);
    CDeviceInfo* info = list.GetAdapter(0);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsHalUsable());
    EXPECT_TRUE(info->IsRefUsable());
    EXPECT_TRUE(info->HasHardwareTnL());
    EXPECT_TRUE(info->CanMipmap(D3DDEVTYPE_HAL));
    EXPECT_FALSE(info->CanMipmap(D3DDEVTYPE_SW));
    EXPECT_TRUE(info->IsHalFilterSupported(1));
    EXPECT_TRUE(info->IsHalFilterSupported(5));   // anisotropy 16
    EXPECT_FALSE(info->IsHalFilterSupported(6));  // not 32
    ASSERT_EQ(info->GetFormatCount(D3DDEVTYPE_HAL), 2u);
    EXPECT_EQ(info->GetFormatEntry(D3DDEVTYPE_HAL, 0)->GetDisplayFormat(), D3DFMT_R5G6B5);
    EXPECT_EQ(info->GetFormatEntry(D3DDEVTYPE_HAL, 1)->GetDisplayFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(info->FindFormatIndex(D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5), -1);
    // Texture formats in the order tried, without duplicates though X8R8G8B8 has two modes.
    const CDeviceModeInfo* x8 = info->GetFormatEntry(D3DDEVTYPE_HAL, 1);
    ASSERT_EQ(x8->GetTextureFormatCount(), 2u);
    EXPECT_EQ(*x8->GetTextureFormat(0), D3DFMT_A4R4G4B4);
    EXPECT_EQ(*x8->GetTextureFormat(1), D3DFMT_A8R8G8B8);
    EXPECT_EQ(x8->GetTextureFormat(2), nullptr);
    // ScriptedD3D lets REF have A8R8G8B8 textures alone, so A4R4G4B4 is missing from its list.
    EXPECT_EQ(info->GetFormatEntry(D3DDEVTYPE_REF, 1)->GetTextureFormatCount(), 1u);
    // For SW the list pointer itself is null while the count is 0, so a caller has to test the
    // pointer before using it.
    EXPECT_EQ(info->GetFormatList(D3DDEVTYPE_SW), nullptr);
    EXPECT_EQ(info->GetFormatCount(D3DDEVTYPE_SW), 0u);
    // The search gives back the listed object itself, not a copy.
    EXPECT_EQ(list.FindByIdentifier(info->GetIdentifier().DeviceIdentifier), info);
    EXPECT_EQ(list.FindByIdentifier(GUID{}), nullptr);
    EXPECT_EQ(list.GetAdapter(1), nullptr);

    // HAL refused by the caps filter and REF unreadable: the adapter is not listed.
    d3d.refCaps = false;
    // Enumerate starts the list over, so the count falls from 1 to 0. Pointers taken from the
    // earlier list are not used from here on.
    ASSERT_EQ(list.Enumerate(&d3d, 0, 0, 0, 0, [](const D3DCAPS9*, UINT_PTR) { return false; }, 0), S_OK);
    EXPECT_EQ(list.GetCount(), 0u);
    // Shader versions above what the device reports are not good enough.
    d3d.refCaps = true;
    // A pixel shader demand that is not met does not remove the adapter: it stays listed, and only
    // its pixel shader answer for HAL turns false.
    ASSERT_EQ(list.Enumerate(&d3d, 0, 0, D3DPS_VERSION(1, 1), 0, nullptr, 0), S_OK);
    EXPECT_FALSE(list.GetAdapter(0)->IsPixelShaderOk(D3DDEVTYPE_HAL));
    EXPECT_TRUE(list.GetAdapter(0)->IsVertexShaderOk(D3DDEVTYPE_HAL));
    // Released last because the scripted object borrows it.
    real->Release();
}

TEST(DeviceInfoListTest, ModeInfoAddsWithoutDuplicates) {
    CDeviceModeInfo m(D3DFMT_X8R8G8B8);
    EXPECT_EQ(m.AddTextureFormat(D3DFMT_A8R8G8B8), 0);
    EXPECT_EQ(m.AddTextureFormat(D3DFMT_A4R4G4B4), 1);
    // The result is the index of the format, whether new or already present: adding it again gives
    // 0, and the count stays at 2.
    EXPECT_EQ(m.AddTextureFormat(D3DFMT_A8R8G8B8), 0);
    EXPECT_EQ(m.GetTextureFormatCount(), 2u);
    CDeviceInfo info;
    EXPECT_EQ(info.AddFormat(D3DDEVTYPE_HAL, D3DFMT_R5G6B5), 0);
    EXPECT_EQ(info.AddFormat(D3DDEVTYPE_HAL, D3DFMT_R5G6B5), 0);
    // There is no list for SW, so nothing is added and the index is -1.
    EXPECT_EQ(info.AddFormat(D3DDEVTYPE_SW, D3DFMT_R5G6B5), -1);
    EXPECT_EQ(info.GetFormatEntry(D3DDEVTYPE_HAL, 1), nullptr);
    // An entry not filled in by an enumeration belongs to no adapter, which -1 shows.
    EXPECT_EQ(info.GetAdapterOrdinal(), -1);
}

}  // namespace

namespace {

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Window mode: the client area of the given size, framed by the mode's style, at the stored position;
// full screen: the whole screen. Styles are set, WS_VISIBLE only when shown.
TEST(WindowPlacementTest, ModesPlaceAndStyleTheWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = "GraphicsPlacementTest";
    RegisterClassA(&wc);
    // Starts hidden and 10 x 10, so the size and visibility checked below come from
    // ApplyWindowPlacement.
    HWND window = CreateWindowExA(0, "GraphicsPlacementTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    CGraphics graphics;
    const DWORD windowed = WS_OVERLAPPEDWINDOW;
    ASSERT_TRUE(graphics.SetWindowStyles(0, {windowed, 0}));
    ASSERT_TRUE(graphics.SetWindowStyles(1, {WS_POPUP, WS_EX_TOPMOST}));
    // Stored for window mode; full screen ignores it and starts at the left edge.
    graphics.SetWindowPosition(30, 40);
    graphics.ApplyWindowPlacement(window, 0, 800, 600, false);
    RECT frame{0, 0, 800, 600};
    // Grows the client rectangle by borders and caption of the same style, which makes left and
    // top negative, so just its width and height are compared.
    AdjustWindowRectEx(&frame, windowed, FALSE, 0);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, frame.right - frame.left);
    EXPECT_EQ(r.bottom - r.top, frame.bottom - frame.top);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & WS_VISIBLE, 0u);
    // The size passed here does not decide the window's size: it covers the whole screen.
    graphics.ApplyWindowPlacement(window, 1, 1024, 768, true);
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_NE(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & WS_VISIBLE, 0u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_TOPMOST));
    DestroyWindow(window);
}

}  // namespace

namespace {

// The window class's brush paints the new device's back buffer, which is then presented: a solid
// brush as a clear to its colour, any other brush through FillRect of the back buffer's DC.
TEST(WindowBackgroundTest, TheClassBrushPaintsTheBackBufferAndIsPresented) {
    tqd3d::ResetConfiguration();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    std::vector<std::uint32_t> presented;
    int presents = 0;
    // Runs at each present and keeps the top left 16 x 16 pixels of the last frame. It writes to
    // locals of this test, so it has to be removed before they go away.
    tqd3d::SetPresentSink([&](const tqd3d::PresentFrame& f) {
        ++presents;
        // A frame in another format is still counted, but its pixels are not read as 32-bit words.
        if (f.format != D3DFMT_X8R8G8B8 && f.format != D3DFMT_A8R8G8B8) return;
        presented.clear();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                presented.push_back(static_cast<const std::uint32_t*>(f.pixels)[y * f.pitch / 4 + x] | 0xFF000000u);
    });
    g_errors = 0;
    SetTraceOutputHook(CountErrors);
    // Expected pixels, presents and error lines per brush. Without a brush the device is still
    // created, but nothing is presented and one error is logged.
    const struct {
        const char* what;
        HBRUSH brush;
        std::uint32_t at00, at11;  // pixels (0, 0) and (1, 1)
        int presents;
        int errors;
    } cases[] = {
        {"stock black", static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 0xFF000000, 0xFF000000, 1, 0},
        {"solid colour", CreateSolidBrush(RGB(0x20, 0x40, 0x60)), 0xFF204060, 0xFF204060, 1, 0},
        // A hatched brush: its lines in the brush colour on the white background.
        {"hatched cross", CreateHatchBrush(HS_CROSS, RGB(0xFF, 0, 0)), 0xFFFF0000, 0xFFFFFFFF, 1, 0},
        {"no brush", nullptr, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // The brush belongs to the window class and is painted when a device is created, so each
        // case needs its own window and wrapper.
        CGraphics graphics;
        HWND window = WindowWithBrush(c.brush);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        // Cleared right before Create, so the numbers belong to this creation alone.
        presents = 0;
        presented.clear();
        g_errors = 0;
        graphics.SetScreenMode(0);
        ASSERT_EQ(graphics.Create(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                  D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 800, 600, 800, 600, false),
                  S_OK)
            << c.what;
        EXPECT_EQ(presents, c.presents) << c.what;
        EXPECT_EQ(g_errors.load(), c.errors) << c.what;
        // Without a present the list is empty and must not be indexed.
        if (c.presents) {
            ASSERT_EQ(presented.size(), 256u) << c.what;
            EXPECT_EQ(presented[0], c.at00) << c.what;
            EXPECT_EQ(presented[1 * 16 + 1], c.at11) << c.what;
            // The hatch repeats after 8 pixels, so row 8 is a line again and pixel (3, 8) has the
            // line colour, while (1, 1) lies between the lines.
            EXPECT_EQ(presented[8 * 16 + 3], c.at00) << c.what << ": the next cell's horizontal line";
        }
        // The device goes before its window, and the brush after the window that used it.
        // DeleteObject does no harm to a stock brush, so the cases need no distinction.
        graphics.Destroy();
        DestroyWindow(window);
        if (c.brush) DeleteObject(c.brush);
    }
    SetTraceOutputHook(nullptr);
    // The empty function replaces the sink, which refers to locals of this test.
    tqd3d::SetPresentSink({});
    d3d->Release();
}

}  // namespace
