// What the image-loader tests share: the global device wrapper over a windowed software device,
// temporary files opened as handles, and PNG streams made with the library's writer.
#pragma once

#include <d3d9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/win32/PathMap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<BYTE>;

// The sink is the vector that EncodePng registers with the writer, so the stream grows in memory
// block by block. Returning 0 means success to the writer.
inline DWORD AppendBytes(const void* data, DWORD n, DWORD, void* sink) {
    auto* out = static_cast<Bytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    return 0;
}
inline DWORD NoFlush(void*) { return 0; }

// A w x h PNG stream of colour type 0, 2, 4 or 6 whose pixels come from `source`.
inline Bytes EncodePng(LONG w, LONG h, DWORD colorType, EncodePixelCallback source) {
    Bytes out;
    CPngWriter writer;
    writer.SetOutput(AppendBytes, NoFlush, 0, 0, &out);
    const RECT r{0, 0, w, h};
    // A failed write marks the test as failed but still returns the bytes gathered so far, so the
    // caller's own checks run on.
    EXPECT_EQ(writer.Write(&r, source, nullptr, colorType), 0u);
    return out;
}

// A derived fixture that overrides SetUp or TearDown has to call the base version, first when
// setting up and last when cleaning up, since its own objects may depend on the device.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqd3d::ResetConfiguration();
        SetPresenterEnabled(false);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        // This value does not come from a created window; it merely fills the places where
        // Direct3D wants a handle, with the presenter switched off above.
        const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        g_Graphics.SetScreenMode(0);
        ASSERT_EQ(g_Graphics.Create(d3d_, 0, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                    D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600, false),
                  S_OK);
    }
    void TearDown() override {
        // The target is released while the device still exists, and the device goes before the
        // IDirect3D9 object. The null check matters because TearDown also runs after an ASSERT has
        // ended SetUp early.
        g_VFS.ReleaseTarget();
        g_Graphics.Destroy();
        if (d3d_) d3d_->Release();
        SetPresenterEnabled(true);
        tqd3d::ResetConfiguration();
    }
    IDirect3D9* d3d_ = nullptr;
};

// A file in the temporary folder, removed with the object; Open gives a read handle at `offset`.
class TempFile {
public:
    explicit TempFile(const std::vector<BYTE>& bytes = {}) {
        // The counter separates the files of one process, the process id those of several.
        static int serial = 0;
        host_ = std::filesystem::temp_directory_path() /
                ("imagetest-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::ofstream(host_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        // Handles from Open belong to this object, so a test must neither close them nor use them
        // after it is gone.
        for (HANDLE h : handles_) CloseHandle(h);
        std::error_code ec;
        std::filesystem::remove(host_, ec);
    }
    // A copy would close the same handles and delete the same file a second time.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    HANDLE Open(DWORD offset = 0, bool write = false) {
        // Opening for writing empties the file and shares it with nobody, whereas read handles may
        // exist side by side.
        HANDLE h = CreateFileA(Win().c_str(), write ? GENERIC_WRITE : GENERIC_READ, write ? 0 : FILE_SHARE_READ,
                               nullptr, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
            handles_.push_back(h);
        }
        return h;
    }
    std::string Win() const { return tqwin::ToWindowsPath(host_.string()); }
    const std::filesystem::path& Host() const { return host_; }

private:
    std::filesystem::path host_;
    std::vector<HANDLE> handles_;
};

}  // namespace imagetest
