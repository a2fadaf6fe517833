/*
 * Builds a solid as a plain triangle list, fits a picture or a character to its faces and keeps it
 * turning, growing and shrinking as a task. CreateQuiz3DObjectTask hands the caller pointers to
 * the work's param and loader, which have to be filled before SetupStep runs. WaitPictures then
 * polls the loader, maps the texture corners and installs the drawing, after which IdleStep,
 * StartStep and RunStep loop over the requests. The list in mapped is the master copy: mapping and
 * recolouring change it first and then copy it whole into the vertex buffer.
 */
#include "Game/QuizCubeObject/QuizCubeObject.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// MapTextures recognises a corner by these values alone: up to 0.1 is left or top, from 0.9 right
// or bottom, about 0.5 the middle. A changed value has to stay in its range.
constexpr float kL = 0.001f, kR = 1.0f, kM = 0.5f, kT = 0.001f, kB = 1.0f;
constexpr double kRadians = 3.14159265358979323846 / 180.0;

// A corner by the signs of x, y, z and its texture corner.
struct SCorner {
    // A sign is multiplied by half the extent, so 0 lies on the middle plane; 2 or -2 in sy is a
    // mark, not a factor.
    signed char sx, sy, sz;
    float u, v;
};
using Tri = SCorner[3];

// Two neighbouring rows make one face: MapTextures takes six vertices per face and
// QuizSolidTexture halves the triangle number, so the pairs must stay together. The winding
// differs between faces, which works because Draw switches culling off.
constexpr Tri kCube[12] = {
    {{-1, -1, -1, kL, kB}, {-1, 1, -1, kL, kT}, {1, 1, -1, kR, kT}},
    {{-1, -1, -1, kL, kB}, {1, 1, -1, kR, kT}, {1, -1, -1, kR, kB}},
    {{1, -1, -1, kL, kB}, {1, 1, -1, kL, kT}, {1, -1, 1, kR, kB}},
    {{1, -1, 1, kR, kB}, {1, 1, -1, kL, kT}, {1, 1, 1, kR, kT}},
    {{-1, 1, -1, kL, kB}, {-1, 1, 1, kL, kT}, {1, 1, 1, kR, kT}},
    {{-1, 1, -1, kL, kB}, {1, 1, 1, kR, kT}, {1, 1, -1, kR, kB}},
    {{-1, -1, 1, kR, kB}, {-1, 1, 1, kR, kT}, {1, 1, 1, kL, kT}},
    {{-1, -1, 1, kR, kB}, {1, 1, 1, kL, kT}, {1, -1, 1, kL, kB}},
    {{-1, -1, -1, kR, kB}, {-1, 1, -1, kR, kT}, {-1, -1, 1, kL, kB}},
    {{-1, -1, 1, kL, kB}, {-1, 1, -1, kR, kT}, {-1, 1, 1, kL, kT}},
    {{-1, -1, -1, kR, kB}, {-1, -1, 1, kR, kT}, {1, -1, 1, kL, kT}},
    {{-1, -1, -1, kR, kB}, {1, -1, 1, kL, kT}, {1, -1, -1, kL, kB}},
};
// sy 2 marks the apex.
constexpr Tri kPyramid[6] = {
    {{-1, -1, -1, kL, kB}, {0, 2, 0, kM, kT}, {1, -1, -1, kR, kB}},
    {{1, -1, -1, kL, kB}, {0, 2, 0, kM, kT}, {1, -1, 1, kR, kB}},
    {{-1, -1, 1, kR, kB}, {0, 2, 0, kM, kT}, {1, -1, 1, kL, kB}},
    {{-1, -1, -1, kR, kB}, {0, 2, 0, kM, kT}, {-1, -1, 1, kL, kB}},
    {{-1, -1, -1, kR, kB}, {-1, -1, 1, kR, kT}, {1, -1, 1, kL, kT}},
    {{-1, -1, -1, kR, kB}, {1, -1, 1, kL, kT}, {1, -1, -1, kL, kB}},
};
// sy 2 the upper apex, -2 the lower; others on the equator.
constexpr Tri kOctahedron[8] = {
    {{-1, 0, -1, kL, kB}, {0, 2, 0, kM, kT}, {1, 0, -1, kR, kB}},
    {{1, 0, -1, kL, kB}, {0, 2, 0, kM, kT}, {1, 0, 1, kR, kB}},
    {{-1, 0, 1, kR, kB}, {0, 2, 0, kM, kT}, {1, 0, 1, kL, kB}},
    {{-1, 0, -1, kR, kB}, {0, 2, 0, kM, kT}, {-1, 0, 1, kL, kB}},
    {{-1, 0, -1, kR, kB}, {0, -2, 0, kM, kT}, {1, 0, -1, kL, kB}},
    {{1, 0, -1, kR, kB}, {0, -2, 0, kM, kT}, {1, 0, 1, kL, kB}},
    {{-1, 0, 1, kL, kB}, {0, -2, 0, kM, kT}, {1, 0, 1, kR, kB}},
    {{-1, 0, -1, kL, kB}, {0, -2, 0, kM, kT}, {-1, 0, 1, kR, kB}},
};

SQuizSolidVertex Vertex(float x, float y, float z, float u, float v, D3DCOLOR c) { return {x, y, z, c, u, v}; }

// Appends three vertices per table row in table order, so triangle i begins at vertex 3 * i, as
// the index buffer and the mapping expect. Points shared by triangles are stored again because
// their texture corners can differ.
void FromTable(std::vector<SQuizSolidVertex>& out, const Tri* table, int n, float a, float b, float c, float apexY,
               D3DCOLOR colour) {
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const SCorner& s = table[i][k];
            const bool apex = s.sy == 2 || s.sy == -2;
            // An apex ignores a, b and c and takes its height from apexY, negated for the lower
            // one.
            out.push_back(apex ? Vertex(0.001f, s.sy > 0 ? apexY : -apexY, 0.001f, s.u, s.v, colour)
                               : Vertex(s.sx * a, s.sy * b, s.sz * c, s.u, s.v, colour));
        }
}

StepResult DrawStep(CTaskInfo* task);

// Null for no task or for a work of another type; the public setters rely on this to ignore such a
// task.
CQuiz3DObjectWork* Work(CTaskInfo* task) { return task ? dynamic_cast<CQuiz3DObjectWork*>(task->GetWork()) : nullptr; }

StepResult EndStep(CTaskInfo* task) {
    KillTask(task);
    return kStepDone;
}

StepResult IdleStep(CTaskInfo* task);

// Copies the tween's value into all three axes before testing for the end, so the final 0 or 1 is
// stored too. A finished disappear leads to EndStep, which kills the task on its next step;
// anything else returns to IdleStep.
StepResult RunStep(CTaskInfo* task) {
    CQuiz3DObjectWork* w = Work(task);
    const int running = w->scaleTween.StepSkippableMs(static_cast<int>(GetEffectFrameElapsed()));
    w->scale[0] = w->scale[1] = w->scale[2] = w->scaleTween.GetValue();
    if (running) return kStepDone;
    const DWORD finished = w->request;
    w->request = 0;
    SetTaskProc(task, finished & 2 ? EndStep : IdleStep, nullptr);
    return kStepDone;
}

// Growing runs from 0 to 1 and shrinking from 1 to 0 over param.duration. With both bits set the
// shrinking is started last, and RunStep then ends the task.
StepResult StartStep(CTaskInfo* task) {
    CQuiz3DObjectWork* w = Work(task);
    if (w->request & 1) w->scaleTween.StartMs(w->param.duration, 0, 1, 0);
    if (w->request & 2) w->scaleTween.StartMs(w->param.duration, 1, 0, 0);
    SetTaskProc(task, RunStep, nullptr);
    return kStepDone;
}

// A request stays in the field until this step sees bit 0 or 1, so one made while the pictures
// were still loading is acted on afterwards.
StepResult IdleStep(CTaskInfo* task) {
    if (Work(task)->request & 3) SetTaskProc(task, StartStep, nullptr);
    return kStepDone;
}

// The mapping needs the real texture sizes, so it waits for the loader. The draw procedure is
// installed only after it, which keeps the solid off the screen while its vertex buffer is still
// unfilled.
StepResult WaitPictures(CTaskInfo* task) {
    CQuiz3DObjectWork* w = Work(task);
    if (!w->loader.Poll()) return kStepDone;
    w->MapTextures();
    w->yTurn.Start(2000, 0, 360);
    w->xTurn.Start(3500, 0, 360);
    SetTaskDrawProc(task, DrawStep, nullptr);
    SetTaskProc(task, IdleStep, nullptr);
    return kStepDone;
}

// Runs as a task step and not inside the creation, so that the caller has time to fill param and
// loader. A failure is reported and ends in kStepError.
StepResult SetupStep(CTaskInfo* task) {
    const HRESULT hr = Work(task)->Setup();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, WaitPictures, nullptr);
    return kStepDone;
}

StepResult DrawStep(CTaskInfo* task) {
    CQuiz3DObjectWork* w = Work(task);
    if (w && SUCCEEDED(BeginQuizScene(true))) {
        w->Draw();
        EndQuizScene();
    }
    return kStepDone;
}

// Restarts the turn at 0 degrees once it has run out; time beyond the end of the cycle is not
// carried over.
void StepTurn(CCountDown& turn, LONG cycle, LONG ms) {
    if (!turn.Step(ms)) turn.Start(cycle, 0, 360);
}

}  // namespace

std::vector<SQuizSolidVertex> BuildQuizSolid(LONG solid, float width, float height, float depth, D3DCOLOR colour,
                                             LONG* triangles) {
    std::vector<SQuizSolidVertex> out;
    const float a = width / 2, b = height / 2, c = depth / 2;
    switch (solid) {
    case 0:
        // The tables hold signs, so half extents are passed: width 100 puts the sides at -50 and
        // 50.
        FromTable(out, kCube, 12, a, b, c, 0, colour);
        break;
    case 1:
        // The apex height is b, as high above the middle as the base lies below it: height 100
        // gives a base at -50 and an apex at 50.
        FromTable(out, kPyramid, 6, a, b, c, b, colour);
        break;
    case 2:
        // The equator has sy 0, so the half height passed is 0 and only the apexes use the height:
        // 90 puts them at 60 and -60. The equator reaches a third of width and depth to each side.
        FromTable(out, kOctahedron, 8, width / 3, 0, depth / 3, 2 * height / 3, colour);
        break;
    case 3: {
        // A ring of six points turned by 60 degrees from P0, and the two apexes.
        D3DXVECTOR3 q[7];  // q[0] = Q(-1), q[k + 1] = Q(k)
        // The first ring point; tan 40 degrees is about 0.839, so width 60 and depth 90 give
        // roughly (50.3, 0, -30). The other points are rotations of it and keep its distance from
        // the axis.
        const float x0 = width * std::tan(static_cast<float>(40 * kRadians)), z0 = -depth / 3;
        // Turns about the y axis, from +x towards +z for positive degrees, and puts the result on
        // the plane y = 0.
        auto turn = [](const D3DXVECTOR3& p, double degrees) {
            const float cs = static_cast<float>(std::cos(degrees * kRadians)),
                        sn = static_cast<float>(std::sin(degrees * kRadians));
            return D3DXVECTOR3(p.x * cs - p.z * sn, 0, p.z * cs + p.x * sn);
        };
        q[1] = D3DXVECTOR3(x0, 0, z0);
        // q[0] lies 60 degrees before q[1] and q[6] lies 300 after it, which is the same place, so
        // the six edges q[k] to q[k + 1] close the ring.
        q[0] = turn(q[1], -60);
        for (int k = 2; k <= 6; ++k) q[k] = turn(q[k - 1], 60);
        const float up = 2 * height / 3;
        // i from 0 to 5 builds the upper half and 6 to 11 the lower over the same edges: i = 8
        // gives k = 2, the edge from q[2] to q[3], joined to the lower apex.
        for (int i = 0; i < 12; ++i) {
            const int k = i % 6;
            const bool lower = i >= 6;
            const bool swapped = lower && (k == 1 || k == 3 || k == 4 || k == 5);
            const D3DXVECTOR3& p = q[k], &r = q[k + 1];
            out.push_back(Vertex(p.x, 0, p.z, swapped ? kR : kL, kB, colour));
            out.push_back(Vertex(0, lower ? -up : up, 0, kM, kT, colour));
            out.push_back(Vertex(r.x, 0, r.z, swapped ? kL : kR, kB, colour));
        }
        break;
    }
    default:
        break;
    }
    if (triangles) *triangles = static_cast<LONG>(out.size() / 3);
    return out;
}

// Laid out for row vectors, with the position in the last row. The turn about y comes first and
// the one about x after it, so the solid spins on its own upright axis and that axis is then
// tipped. With y at 90 and x at 0 the point (1, 0, 0) goes to (0, 0, -1).
D3DXMATRIX QuizSolidWorld(float xDegrees, float yDegrees, const float p[3]) {
    const float sx = static_cast<float>(std::sin(xDegrees * kRadians)), cx = static_cast<float>(std::cos(xDegrees * kRadians));
    const float sy = static_cast<float>(std::sin(yDegrees * kRadians)), cy = static_cast<float>(std::cos(yDegrees * kRadians));
    const float sz = 0, cz = 1;
    D3DXMATRIX m;
    const float rows[4][4] = {
        {cy * cz, sx * sy * cz + cx * sz, sx * sz - cx * cz * sy, 0},
        {-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sz * sy, 0},
        {sy, -sx * cy, cx * cy, 0},
        {p[0], p[1], p[2], 1},
    };
    std::memcpy(m.m, rows, sizeof rows);
    return m;
}

CQuiz3DObjectWork::~CQuiz3DObjectWork() {
    if (vertices) vertices->Release();
    if (indices) indices->Release();
    loader.Clear();
    characters.Release();
}

// Starts the loading, then builds the vertex list with placeholder corners and creates the
// buffers. The vertex buffer stays unfilled here; MapTextures copies the list once the corners are
// final.
HRESULT CQuiz3DObjectWork::Setup() {
    HRESULT hr = loader.Execute();
    if (FAILED(hr)) return hr;
    mapped = BuildQuizSolid(param.solid, param.width, param.height, param.depth, colour, &triangleCount);
    vertexCount = static_cast<LONG>(mapped.size());
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    if (vertexCount > 0 && device) {
        device->CreateVertexBuffer(static_cast<UINT>(mapped.size() * sizeof(SQuizSolidVertex)), 0, 0,
                                   D3DPOOL_SYSTEMMEM, &vertices, nullptr);
        device->CreateIndexBuffer(static_cast<UINT>(vertexCount * 2), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices,
                                  nullptr);
        void* data = nullptr;
        if (indices && SUCCEEDED(indices->Lock(0, 0, &data, 0)) && data) {
            auto* p = static_cast<WORD*>(data);
            // Index i names vertex i, so triangle i starts at index 3 * i. Sixteen bits are ample:
            // the longest list is 12 triangles, or 36 vertices.
            for (LONG i = 0; i < vertexCount; ++i) p[i] = static_cast<WORD>(i);
            indices->Unlock();
        }
    }
    if (param.text[0]) {
        STextFieldDesc d = MrvDefaultTextDesc();
        d.text = param.text;
        d.face = 1;
        d.size = 32;
        d.weight = 0;
        // White letters take on the vertex colour, because Draw multiplies texture and diffuse.
        d.color = 0xFFFFFF;
        d.effects = kMrvTextShadow | kMrvTextEdge;
        characters.Release();
        characters.Build(d);
    }
    return S_OK;
}

// A non-empty text switches the faces from loader entries to characters; the loader's first entry
// then serves as the background in Draw.
DWORD CQuiz3DObjectWork::TextureCount() { return param.text[0] ? characters.GetLength() : loader.GetCount(); }

// The picture size is written only when the entry exists, so the caller sets it to zero
// beforehand. It may be smaller than the texture, which is why MapTextures asks for both.
CTexture* CQuiz3DObjectWork::FaceTexture(DWORD t, SIZE* picture) {
    if (param.text[0]) {
        CMrvCharTexResource* r = characters.GetCharResource(t);
        if (picture && r) *picture = SIZE{r->CellInfo().bodyWidth, r->CellInfo().bodyHeight};
        return r ? r->GetTexture() : nullptr;
    }
    CLoadRequest* e = loader.GetAt(t);
    if (picture && e) *picture = e->pair.size;
    return e ? e->pair.video : nullptr;
}

// Replaces the placeholder corners by fractions of the real texture, walking over a grid of cells
// face by face. Run it once per built list: afterwards the corners are real coordinates, and a
// second run would mistake them for placeholders.
void CQuiz3DObjectWork::MapTextures() {
    const bool cube = param.solid == 0;
    const LONG per = cube ? 6 : 3;
    const LONG faces = cube ? triangleCount / 2 : triangleCount;
    const DWORD count = TextureCount();
    LONG column = 0, row = 0;
    for (LONG k = 0; k < faces; ++k) {
        // Surplus faces share the last texture: with 4 textures, face 5 uses number 3. Draw must
        // choose by the same rule, or a face would be mapped for one texture and drawn with
        // another.
        const DWORD t = count ? std::min<DWORD>(static_cast<DWORD>(k), count - 1) : 0;
        SIZE picture{0, 0};
        CTexture* texture = count ? FaceTexture(t, &picture) : nullptr;
        D3DSURFACE_DESC desc{};
        // A face without its picture keeps the placeholder corners (it is not drawn).
        if (!texture || FAILED(texture->GetLevelDesc(&desc)) || desc.Width == 0 || desc.Height == 0) continue;
        // Without a cell size the first usable picture becomes the only cell. This is stored in
        // param, so later faces use that size as well.
        if (param.cellWidth <= 0 || param.cellHeight <= 0) {
            param.cellWidth = picture.cx, param.cellHeight = picture.cy;
            param.rows = param.columns = 1;
        }
        // Cells are taken row by row, and the last row repeats when they run out. A grid of 2 by 2
        // gives six faces the column and row pairs (0,0), (1,0), (0,1), (1,1), (0,1), (1,1).
        if (column >= param.columns) column = 0, ++row;
        if (row >= param.rows) row = param.rows - 1;
        const float W = static_cast<float>(desc.Width), H = static_cast<float>(desc.Height);
        for (LONG i = 0; i < per; ++i) {
            SQuizSolidVertex& v = mapped[static_cast<std::size_t>(k * per + i)];
            // With column 1, a cell 64 wide and a texture 256 wide, left becomes 0.25, right 0.5
            // and the middle 0.375. The else chain matters: a corner already replaced must not be
            // tested again.
            if (v.u <= 0.1f) v.u = static_cast<float>(column * param.cellWidth) / W;
            else if (v.u >= 0.9f) v.u = static_cast<float>((column + 1) * param.cellWidth) / W;
            else if (!cube && v.u >= 0.4f) v.u = (static_cast<float>(column) + 0.5f) * param.cellWidth / W;
            // No middle case is needed here, as the tables use only top and bottom for v.
            if (v.v <= 0.1f) v.v = static_cast<float>(row * param.cellHeight) / H;
            else if (v.v >= 0.9f) v.v = static_cast<float>((row + 1) * param.cellHeight) / H;
        }
        ++column;
    }
    void* data = nullptr;
    if (vertices && SUCCEEDED(vertices->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, mapped.data(), mapped.size() * sizeof(SQuizSolidVertex));
        vertices->Unlock();
    }
}

void CQuiz3DObjectWork::Draw() {
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    if (!device || !vertices || !indices) return;
    D3DXMATRIX projection, view, scaling;
    // From a distance of 370 this angle shows about 295 units in height and 394 in width at z = 0.
    D3DXMatrixPerspectiveFovLH(&projection, static_cast<float>(43.531 * kRadians), 800.0f / 600.0f, 1, 1000);
    const D3DXVECTOR3 eye(0, 0, -370), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    const LONG ms = static_cast<LONG>(GetEffectFrameElapsed());
    // The turns advance with drawing, even while param.hold keeps the old matrix, so releasing the
    // hold jumps to the angle reached meanwhile. A hold set before the first draw leaves the
    // identity matrix from the creation, and position then has no effect.
    StepTurn(yTurn, 2000, ms);
    StepTurn(xTurn, 3500, ms);
    if (!param.hold)
        world = QuizSolidWorld(static_cast<float>(xTurn.GetValue()), static_cast<float>(yTurn.GetValue()), position);
    // The scaling goes onto a copy: a held matrix is not scaled again every frame.
    D3DXMatrixScaling(&scaling, scale[0], scale[1], scale[2]);
    D3DXMATRIX drawn;
    // Scaling comes first in the product, so it works along the solid's own axes and does not move
    // its position.
    D3DXMatrixMultiply(&drawn, &scaling, &world);
    device->SetTransform(D3DTS_WORLD, &drawn);
    device->SetFVF(kQuizSolidFvf);
    device->SetStreamSource(0, vertices, 0, D3DXGetFVFVertexSize(kQuizSolidFvf));
    device->SetIndices(indices);
    // With a reference of 0 and "greater or equal" the alpha test lets every pixel through;
    // transparency comes from the blending.
    const DWORD states[][2] = {{D3DRS_CULLMODE, D3DCULL_NONE},  {D3DRS_ZENABLE, TRUE},
                               {D3DRS_ZWRITEENABLE, TRUE},      {D3DRS_AMBIENT, 0xFFFFFFFFu},
                               {D3DRS_NORMALIZENORMALS, TRUE},  {D3DRS_DITHERENABLE, TRUE},
                               {D3DRS_SPECULARENABLE, TRUE},    {D3DRS_ALPHATESTENABLE, TRUE},
                               {D3DRS_ALPHAREF, 0},             {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
                               {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                               {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_LIGHTING, FALSE}};
    for (const auto& s : states) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s[0]), s[1]);
    // Texture times diffuse in colour and alpha, so Quiz3DObject_SetColor can tint the solid and
    // fade it.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->LightEnable(0, FALSE);
    if (param.solid > 3) return;
    const DWORD count = TextureCount();
    const bool text = param.text[0] != 0;
    CLoadRequest* base = text ? loader.GetAt(0) : nullptr;
    IDirect3DTexture9* baseTexture = base && base->pair.video ? base->pair.video->GetD3DObject() : nullptr;
    // One call per triangle, because the texture can change with each.
    for (LONG i = 0; i < triangleCount; ++i) {
        CTexture* face = count ? FaceTexture(QuizSolidTexture(param.solid, i, count), nullptr) : nullptr;
        IDirect3DTexture9* faceTexture = face ? face->GetD3DObject() : nullptr;
        // In text mode the background picture goes down first and the character is blended over
        // the same triangle. The second pass has equal depth, so it needs a depth function that
        // accepts equality, as Direct3D's default does.
        if (text && baseTexture) {
            device->SetTexture(0, baseTexture);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount),
                                         static_cast<UINT>(3 * i), 1);
        }
        if (!faceTexture) continue;
        device->SetTexture(0, faceTexture);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount), static_cast<UINT>(3 * i),
                                     1);
    }
    // A bound texture is kept referenced by the device, so it is unbound after the last triangle.
    device->SetTexture(0, nullptr);
}

// The pointers put into create lead into the work itself and are valid only as long as the task
// lives.
HRESULT CreateQuiz3DObjectTask(CTaskInfo** slot, CTaskInfo* parent, SQuiz3DObjectCreate* create) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CQuiz3DObjectWork*>(
                         AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CQuiz3DObjectWork>()))
                   : nullptr;
    // A half-made task is deleted and the slot cleared, so the caller keeps no handle to it.
    if (!w || !create) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        if (slot) *slot = nullptr;
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    D3DXMatrixIdentity(&w->world);
    create->param = &w->param;
    create->loader = &w->loader;
    // SetupStep is stored as the following step, and drawing stays empty until WaitPictures
    // replaces it.
    SetTaskProc(task, AdvanceToStoredStep, SetupStep);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, static_cast<DWORD>(create->movePriority));
    SetTaskDrawPriority(task, static_cast<DWORD>(create->drawPriority));
    ShowTask(task);
    RegisterTask(parent, task, 1);
    task->SetReleaseCallback(ReleaseWorkAndKill);
    return S_OK;
}

HRESULT Quiz3DObject_SetPosition(CTaskInfo* task, float x, float y, float z) {
    if (CQuiz3DObjectWork* w = Work(task)) w->position[0] = x, w->position[1] = y, w->position[2] = z;
    return S_OK;
}

// Holds until the next appear or disappear, when RunStep overwrites all three axes.
HRESULT Quiz3DObject_SetScale(CTaskInfo* task, float x, float y, float z) {
    if (CQuiz3DObjectWork* w = Work(task)) w->scale[0] = x, w->scale[1] = y, w->scale[2] = z;
    return S_OK;
}

// Before Setup the list is empty and only the stored colour counts, which BuildQuizSolid then
// uses. Later the list and the buffer are both updated, so they stay equal.
HRESULT Quiz3DObject_SetColor(CTaskInfo* task, D3DCOLOR colour) {
    CQuiz3DObjectWork* w = Work(task);
    if (!w) return S_OK;
    w->colour = colour;
    for (SQuizSolidVertex& v : w->mapped) v.diffuse = colour;
    void* data = nullptr;
    if (w->vertices && SUCCEEDED(w->vertices->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, w->mapped.data(), w->mapped.size() * sizeof(SQuizSolidVertex));
        w->vertices->Unlock();
    }
    return S_OK;
}

// Replaces a pending request. The duration is taken only for exactly 1 or 2; a null pointer keeps
// the previous one, 600 ms at first.
HRESULT Quiz3DObject_Request(CTaskInfo* task, DWORD request, const LONG* duration) {
    CQuiz3DObjectWork* w = Work(task);
    if (!w) return S_OK;
    w->request = request;
    w->requestDuration = duration;
    if (duration && (request == 1 || request == 2)) w->param.duration = *duration;
    return S_OK;
}
