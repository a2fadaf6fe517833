// Scene files of the tests: bytes written to a temporary file and opened as a Win32 handle.
#pragma once

#include <windows.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/wed/SceneFileWriter.h"

namespace scenetest {

using tq::wed::Bytes;

// Owns both the file on disk and the handle open on it. The size is that of the bytes given, not
// one read back from the file.
class CTempSceneFile {
public:
    explicit CTempSceneFile(const Bytes& bytes) {
        static std::atomic<int> serial{0};
        // The process id separates test programs running at once, and the atomic counter separates
        // objects within one program.
        m_path = std::filesystem::temp_directory_path() /
                 ("tq-scene-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".wed");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading below.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_handle = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        m_size = static_cast<DWORD>(bytes.size());
    }
    ~CTempSceneFile() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    // A copy would close the same handle twice and remove the file while the other object still
    // uses it.
    CTempSceneFile(const CTempSceneFile&) = delete;
    CTempSceneFile& operator=(const CTempSceneFile&) = delete;

    // The handle stays owned by this object, so callers must neither close it nor keep it beyond
    // the object's life.
    HANDLE Handle() const { return m_handle; }
    DWORD Size() const { return m_size; }

private:
    std::filesystem::path m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DWORD m_size = 0;
};

// No terminating zero is added, and zeros inside the string are kept.
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Shifting puts the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
inline Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace scenetest

#include <d3d9.h>

#include <cstdint>

namespace scenetest {

// A windowed software device with a small back buffer.
class CSceneDevice {
public:
    CSceneDevice() {
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 48;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        // In windowed mode the back buffer format may stay zero, D3DFMT_UNKNOWN, which takes the
        // current display format.
        pp.Windowed = TRUE;
        // Without a Direct3D object no device is made and Get() returns null, so a test has to
        // check it before use.
        if (m_d3d)
            m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_device);
    }
    ~CSceneDevice() {
        if (m_device) m_device->Release();
        if (m_d3d) m_d3d->Release();
    }
    // Both pointers are released in the destructor, so a copy would release them a second time.
    CSceneDevice(const CSceneDevice&) = delete;
    CSceneDevice& operator=(const CSceneDevice&) = delete;
    IDirect3DDevice9* Get() const { return m_device; }

private:
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
};

}  // namespace scenetest

#include <cstring>

namespace scenetest {

inline Bytes Floats(std::initializer_list<float> values) {
    Bytes out;
    for (float f : values) {
        std::uint32_t v;
        // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is stored
        // as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        const Bytes b = Le32(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A quad of four vertices {x, y, z, u, v} (XYZ | TEX1), two triangles sharing an edge.
inline tq::wed::Mesh Quad(const std::string& name, const std::string& material) {
    tq::wed::Mesh m;
    m.name = name;
    m.fvf = D3DFVF_XYZ | D3DFVF_TEX1;
    // Four vertices of five floats make 80 bytes. The order within a vertex, position and then
    // texture coordinates, has to agree with the format flags above.
    m.vertices = Floats({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1});
    // The triangles 0,1,2 and 2,1,3 share the edge between vertices 1 and 2 and wind the same way.
    m.subsets.push_back({material, {0, 1, 2, 2, 1, 3}, {}});
    return m;
}

// Two materials, two textures, a quad and an object showing it.
inline tq::wed::Scene SmallScene() {
    tq::wed::Scene s;
    tq::wed::Material red;
    red.name = "red";
    red.flags = 0x100;
    // Seventeen floats in the order of D3DMATERIAL9: diffuse, ambient, specular and emissive with
    // four each, then the power, 8.
    red.d3d = {1, 0, 0, 1, 0.5f, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 8};
    red.image1 = "wall.png";
    // Copied once red is filled in, so glass keeps its colours and "wall.png" and differs only in
    // name, flags and second image.
    tq::wed::Material glass = red;
    glass.name = "glass";
    glass.flags = 0x10000;
    glass.image2 = "sky.png";
    s.materials = {red, glass};
    s.textures = {"wall.png", "sky.png"};
    // The mesh refers to its material by name, so "red" must match a material above. No mesh uses
    // glass.
    s.meshes = {Quad("quad", "red")};
    tq::wed::Object o;
    o.name = "quad";
    o.priority = 2;
    o.flags = 0x7;
    o.position = {1, 2, 3};
    o.rotation = {0, 90, 0};
    o.scale = {2, 2, 2};
    s.objects = {o};
    return s;
}

}  // namespace scenetest
