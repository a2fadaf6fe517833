// A terrain with cubes through the software device's 3D front end and rasteriser, next to Mesa's
// llvmpipe drawing the same triangles (where OSMesa is installed).
#include <d3d9.h>

#include "Platform/d3d9/D3D9Debug.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef TQ_HAVE_OSMESA
#include <GL/osmesa.h>
#include <GL/gl.h>
#endif

namespace {

// The field order and the 24-byte size are a contract: the FVF code reads position, diffuse and
// one texture pair in this order, and the GL pointers use sizeof(Vertex) as stride. A moved or
// added field breaks both renderers.
struct Vertex {  // XYZ | DIFFUSE | TEX1
    float x, y, z;
    DWORD color;
    float u, v;
};

// The vertex count must fit the 16-bit indices: 81 x 81 grid points plus 20 cubes of 24 corners
// make 7041. With 255 quads a side the total would be 66016, and the casts to uint16_t would wrap.
constexpr int kGrid = 80;  // 80 x 80 quads: 12,800 triangles
constexpr int kCubes = 20;
constexpr int kSize = 800, kHeight = 600;

// The terrain (gentle hills) and the cubes standing on it, as one vertex and one index list.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    Mesh() {
        auto height = [](float x, float z) { return 30 * std::sin(x * 0.01f) * std::cos(z * 0.013f); };
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                const float x = (i - kGrid / 2) * 25.0f, z = (j - kGrid / 2) * 25.0f;
                // The texture coordinates grow by one in 8 quads, so the checker repeats ten times
                // across the terrain; this relies on wrapping, the default address mode in both
                // interfaces. White diffuse leaves the texture colour as it is.
                vertices.push_back({x, height(x, z), z, 0xFFFFFFFF, i / 8.0f, j / 8.0f});
            }
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                // A row holds 81 vertices. For i = 1, j = 2: a = 163, b = 164, c = 244, d = 245,
                // which gives 163, 244, 164 and 164, 244, 245. Seen from above both run clockwise,
                // the order that survives D3DCULL_CCW.
                const auto a = static_cast<std::uint16_t>(j * (kGrid + 1) + i);
                const auto b = static_cast<std::uint16_t>(a + 1), c = static_cast<std::uint16_t>(a + kGrid + 1),
                           d = static_cast<std::uint16_t>(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        for (int k = 0; k < kCubes; ++k) {
            // The multiples scatter the cubes repeatably within -800..799, inside the terrain's
            // -1000..1000. For k = 5: 1865 % 1600 - 800 = -535 and 3095 % 1600 - 800 = 695.
            const float cx = static_cast<float>((k * 373) % 1600 - 800), cz = static_cast<float>((k * 619) % 1600 - 800);
            const float s = 40, base = height(cx, cz);
            const DWORD colour = 0xFF000000u | ((k * 97) & 255) << 16 | ((k * 53) & 255) << 8 | 200;
            // Six faces of four corners each.
            const float f[6][4][3] = {
                {{-1, 0, -1}, {-1, 2, -1}, {1, 0, -1}, {1, 2, -1}}, {{1, 0, 1}, {1, 2, 1}, {-1, 0, 1}, {-1, 2, 1}},
                {{-1, 0, 1}, {-1, 2, 1}, {-1, 0, -1}, {-1, 2, -1}}, {{1, 0, -1}, {1, 2, -1}, {1, 0, 1}, {1, 2, 1}},
                {{-1, 2, -1}, {-1, 2, 1}, {1, 2, -1}, {1, 2, 1}},   {{-1, 0, 1}, {-1, 0, -1}, {1, 0, 1}, {1, 0, -1}}};
            for (const auto& face : f) {
                // Faces share no corners, because a corner needs different texture coordinates on
                // different faces. The four corners are numbered from here, and c / 2 and c % 2
                // give them (0,0), (0,1), (1,0), (1,1).
                const auto first = static_cast<std::uint16_t>(vertices.size());
                for (int c = 0; c < 4; ++c)
                    vertices.push_back({cx + s * face[c][0], base + s * face[c][1], cz + s * face[c][2], colour,
                                        static_cast<float>(c / 2), static_cast<float>(c % 2)});
                indices.insert(indices.end(), {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2),
                                               static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 1),
                                               static_cast<std::uint16_t>(first + 3)});
            }
        }
    }
    UINT Triangles() const { return static_cast<UINT>(indices.size() / 3); }
};

// Built on the first call and shared by both renderers, so they draw identical data. It stays
// alive to the end of the program, which the GL array pointers into it depend on.
const Mesh& TheMesh() {
    static const Mesh m;
    return m;
}

// Column-major camera matrices of the frame (row vectors, as the device takes them).
struct Camera {
    D3DMATRIX view, projection;
    explicit Camera(int frame, bool lookAway = false) {
        // The eye circles at radius 900 and height 350, one turn in about 628 frames, and looks at
        // (0, 50, 0), since 350 - 300 = 50.
        const float a = frame * 0.01f;
        const float ex = 900 * std::cos(a), ez = 900 * std::sin(a), ey = 350;
        float fx = -ex, fy = -300.0f, fz = -ez;
        // The horizontal part of the direction is kept, giving a pitch of about 53 degrees. With
        // none, rl below would be 0 and the division would fail. Half the view angle is about 26
        // degrees, so the scene, lower than the eye, falls outside the view and is rejected there,
        // not by its winding.
        if (lookAway) fy = 300.0f + 900;  // straight up: nothing of the scene in front
        const float fl = std::sqrt(fx * fx + fy * fy + fz * fz);
        fx /= fl, fy /= fl, fz /= fl;
        // right = up x forward, up' = forward x right
        float rx = fz, ry = 0, rz = -fx;
        const float rl = std::sqrt(rx * rx + rz * rz);
        rx /= rl, rz /= rl;
        // Right and forward are perpendicular unit vectors, so their cross product has length 1
        // and needs no normalising.
        const float ux = fy * rz - fz * ry, uy = fz * rx - fx * rz, uz = fx * ry - fy * rx;
        // The translation lies in elements 12 to 14 in memory. That is also where glLoadMatrixf
        // expects it, so the GL benchmark passes these matrices without transposing.
        view = {{{rx, ux, fx, 0, ry, uy, fy, 0, rz, uz, fz, 0, -(rx * ex + ry * ey + rz * ez),
                  -(ux * ex + uy * ey + uz * ez), -(fx * ex + fy * ey + fz * ez), 1}}};
        const float zn = 10, zf = 4000, h = 1 / std::tan(0.5f * 0.9f), w = h * kHeight / kSize;
        // Depth maps to 0..1 after the division by w, which equals view z: z = 10 gives 0 and z =
        // 4000 gives 4000 / 4000 = 1.
        projection = {{{w, 0, 0, 0, 0, h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0}}};
    }
};

std::vector<std::uint32_t> Checker() {
    // Squares of 32 texels. The XOR binds tighter than the conditional, so it varies just the
    // lighter squares, in the low four bits of blue: x = 3, y = 5 gives 15 and so 0xFF8AB06F.
    std::vector<std::uint32_t> t(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            t[static_cast<std::size_t>(y) * 256 + x] =
                ((x / 32 + y / 32) % 2) ? 0xFF4A7A3Au : 0xFF8AB060u ^ static_cast<std::uint32_t>((x * y) & 15);
    return t;
}

struct DeviceScene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* texture = nullptr;
    DeviceScene() {
        // The reset comes before the two settings, so that they stand whatever it restores.
        tqd3d::ResetConfiguration();
        tqd3d::SetFrameCacheMode(tqd3d::FrameCacheMode::Off);
        tqd3d::SetDisplayRefreshRate(0);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kHeight;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        // Present must not wait for a display refresh, or the frame time would measure the
        // waiting.
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev);
        // UpdateTexture copies from system memory to the default pool, so the texels are written
        // to a lockable staging texture first. Both textures need the same size and format.
        IDirect3DTexture9* sys = nullptr;
        dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr);
        dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr);
        D3DLOCKED_RECT lr;
        sys->LockRect(0, &lr, nullptr, 0);
        const std::vector<std::uint32_t> t = Checker();
        // Copied row by row, because Pitch may be larger than the 1024 bytes of a row.
        for (int y = 0; y < 256; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, t.data() + static_cast<std::size_t>(y) * 256, 1024);
        sys->UnlockRect(0);
        dev->UpdateTexture(sys, texture);
        sys->Release();
    }
    ~DeviceScene() {
        // Unbinding makes the device drop its own reference to the texture before ours is
        // released; the device then goes before the object that created it.
        dev->SetTexture(0, nullptr);
        texture->Release();
        dev->Release();
        d3d->Release();
    }
    void Frame(int n, bool fog, bool cullAll) {
        const Mesh& m = TheMesh();
        const Camera cam(n, cullAll);
        const D3DMATRIX identity{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
        // The clear colour equals the fog colour, so far terrain fades into the sky, and
        // BM_Scene3D compares pixels with the same value. Depth 1 is the far plane.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6080A0, 1.0f, 0);
        dev->BeginScene();
        dev->SetTransform(D3DTS_WORLD, &identity);
        dev->SetTransform(D3DTS_VIEW, &cam.view);
        dev->SetTransform(D3DTS_PROJECTION, &cam.projection);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dev->SetRenderState(D3DRS_FOGENABLE, fog);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF6080A0);
        const float start = 600, end = 2500;
        DWORD s, e;
        // SetRenderState takes a DWORD, so the bits of the float are passed, not its rounded
        // value: 600.0f travels as 0x44160000. Linear fog is then half strength at 1550, midway
        // between start and end.
        std::memcpy(&s, &start, 4);
        std::memcpy(&e, &end, 4);
        dev->SetRenderState(D3DRS_FOGSTART, s);
        dev->SetRenderState(D3DRS_FOGEND, e);
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(m.vertices.size()), m.Triangles(),
                                    m.indices.data(), D3DFMT_INDEX16, m.vertices.data(), sizeof(Vertex));
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

// state.range(0): drawing threads; (1): fog; (2): every triangle culled.
void BM_Scene3D(benchmark::State& state) {
    tqd3d::SetBandThreads(static_cast<int>(state.range(0)));
    DeviceScene s;
    int n = 0;
    for (auto _ : state) s.Frame(n++, state.range(1) != 0, state.range(2) != 0);
    state.counters["triangles"] = TheMesh().Triangles();
    // How much of the screen the last frame covered (the sky is the clear colour).
    IDirect3DSurface9* back = nullptr;
    // GetBackBuffer adds a reference, which must be released before the device scene is destroyed.
    s.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    std::size_t covered = 0;
    const std::vector<std::uint32_t> pixels = tqd3d::ReadPixels(back);
    for (std::uint32_t p : pixels) covered += (p & 0xFFFFFF) != 0x6080A0;
    back->Release();
    state.counters["covered"] = pixels.empty() ? 0.0 : static_cast<double>(covered) / static_cast<double>(pixels.size());
}
// The later rows change one argument each against the first. Wall time is measured, since the CPU
// time of the calling thread would miss the work of other drawing threads.
BENCHMARK(BM_Scene3D)
    ->ArgNames({"threads", "fog", "culled"})
    ->Args({1, 0, 0})
    ->Args({4, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef TQ_HAVE_OSMESA
void BM_Scene3D_Llvmpipe(benchmark::State& state) {
    // Zero makes llvmpipe rasterise in the calling thread, comparable with the one-thread row of
    // the device. The driver reads the variable when it starts, so it must be set before the
    // context is created.
    setenv("LP_NUM_THREADS", "0", 1);
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    if (!ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(kSize) * kHeight);
    OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, kSize, kHeight);
    const Mesh& m = TheMesh();
    const std::vector<std::uint32_t> t = Checker();
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, t.data());
    // Needed for more than quality: the default minifying filter expects mipmaps, and with level 0
    // alone the texture would be incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // culls the faces the device culls (the coverage counters agree)
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &m.vertices[0].x);
    // GL_BGRA as the size reads the little-endian ARGB words in their byte order; a plain 4 would
    // swap red and blue.
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &m.vertices[0].color);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &m.vertices[0].u);
    glViewport(0, 0, kSize, kHeight);
    glClearColor(0.38f, 0.5f, 0.63f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear must have reached the buffer before a pixel is read. The sky is taken from there
    // because rounding 0.38, 0.5 and 0.63 to bytes need not give 0x6080A0.
    glFinish();
    const std::uint32_t sky = buffer[0] & 0xFFFFFF;
    int n = 0;
    for (auto _ : state) {
        const Camera cam(n++);
        // The device's z runs 0..1 with +z forward; GL's -1..1 with -z forward: flip z, remap depth.
        glMatrixMode(GL_PROJECTION);
        // Clip z becomes 2z - w while x, y and w stay, so a depth of 0, 0.5 or 1 becomes -1, 0 or
        // 1. It is loaded first so that it applies after the projection.
        const GLfloat remap[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        glLoadMatrixf(remap);
        glMultMatrixf(&cam.projection._11);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&cam.view._11);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.indices.size()), GL_UNSIGNED_SHORT, m.indices.data());
        // Forces the drawing to end inside the timed iteration; GL may otherwise defer it.
        glFinish();
    }
    std::size_t covered = 0;
    for (std::uint32_t p : buffer) covered += (p & 0xFFFFFF) != sky;
    glDeleteTextures(1, &tex);
    OSMesaDestroyContext(ctx);
    state.counters["triangles"] = m.Triangles();
    state.counters["covered"] = static_cast<double>(covered) / static_cast<double>(buffer.size());
}
BENCHMARK(BM_Scene3D_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
