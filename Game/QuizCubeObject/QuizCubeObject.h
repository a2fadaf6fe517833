// The quiz's rotating solid: a cube, square pyramid, octahedron or hexagonal bipyramid drawn with
// the device in a scene of its own, a picture (or in text mode a character) on every face, turning
// about y every 2 s and about x every 3.5 s; it grows in and shrinks away on request.
#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dx9.h>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/CountDown.h"
#include "Common/Utilitys/Tween.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTextRender.h"

#include <vector>

struct SQuiz3DObjectParam {
    LONG solid = 0;  // 0 cube, 1 square pyramid, 2 octahedron, 3 hexagonal bipyramid
    float width = 0, height = 0, depth = 0;
    LONG hold = 0;
    LONG cellWidth = 0, cellHeight = 0;
    LONG rows = 0, columns = 0;
    LONG duration = 600;  // ms of the next appear or disappear
    char text[256] = {};
};

struct SQuiz3DObjectCreate {
    SQuiz3DObjectParam* param = nullptr;     // out
    CQarcMulTextureLoader* loader = nullptr;  // out
    LONG drawPriority = 0;
    LONG movePriority = 0;
};

struct SQuizSolidVertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
inline constexpr DWORD kQuizSolidFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The vertices of a solid with the placeholder texture corners (L, T 0.001; R, B 1; M 0.5), and
// its triangle count; an empty list for a solid above 3.
std::vector<SQuizSolidVertex> BuildQuizSolid(LONG solid, float width, float height, float depth, D3DCOLOR colour,
                                             LONG* triangles);
// The texture of face (cube) or triangle k of a texture-count list, clamped.
inline DWORD QuizSolidTexture(LONG solid, LONG triangle, DWORD count) {
    const DWORD t = static_cast<DWORD>(solid == 0 ? triangle / 2 : triangle);
    return count == 0 ? 0 : t < count ? t : count - 1;
}
// The rotation about x and y (degrees, z none) moved to the position, as the object draws it.
D3DXMATRIX QuizSolidWorld(float xDegrees, float yDegrees, const float position[3]);

class CQuiz3DObjectWork : public ITaskWork {
public:
    ~CQuiz3DObjectWork() override;
    const char* GetClassName() const override { return "CQuiz3DObjectWork"; }

    HRESULT Setup();
    void MapTextures();
    void Draw();
    // The textures the faces draw with: loader entries, or in text mode the characters.
    DWORD TextureCount();
    CTexture* FaceTexture(DWORD t, SIZE* picture);

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    LONG vertexCount = 0;
    LONG triangleCount = 0;
    DWORD request = 0;
    CTween scaleTween;
    const LONG* requestDuration = nullptr;
    CCountDown yTurn, xTurn;
    D3DXMATRIX world;
    CMrvStrTexResource characters;
    D3DCOLOR colour = 0xFFFFFFFFu;
    float scale[3] = {1, 1, 1};
    float position[3] = {0, 0, 0};
    CQarcMulTextureLoader loader;
    SQuiz3DObjectParam param;
    std::vector<SQuizSolidVertex> mapped;  // the vertices after the mapping (what the buffer holds)
};

HRESULT CreateQuiz3DObjectTask(CTaskInfo** slot, CTaskInfo* parent, SQuiz3DObjectCreate* create);
HRESULT Quiz3DObject_SetPosition(CTaskInfo* task, float x, float y, float z);
HRESULT Quiz3DObject_SetScale(CTaskInfo* task, float x, float y, float z);
HRESULT Quiz3DObject_SetColor(CTaskInfo* task, D3DCOLOR colour);
// request: bit 0 appear, bit 1 disappear; duration (ms) taken for requests 1 and 2.
HRESULT Quiz3DObject_Request(CTaskInfo* task, DWORD request, const LONG* duration);
