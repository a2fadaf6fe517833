// Vertex quads: four pre-transformed vertices of one rectangle kept between frames, drawn as a
// two-triangle strip (0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right) on the global device,
// so that positions, texture coordinates and colour are set once and single channels (alpha for
// fades above all) change cheaply.
#pragma once

#include <d3d9.h>

#include "Common/DirectGraphics/TransformVertex.h"

class CTexture;

struct SQuadSource {
    int x, y, width, height;
};
struct SQuadSourceF {
    float x, y, width, height;
};

class IVertex2D {
public:
    virtual void SetAlpha(BYTE value) = 0;
    // Slots 1 and 3 are the red and blue bytes of a textured quad, blue and red of an untextured one.
    virtual void SetSlot1(BYTE value) = 0;
    virtual void SetGreen(BYTE value) = 0;
    virtual void SetSlot3(BYTE value) = 0;
    virtual HRESULT Prepare(CTexture* texture) = 0;
    virtual HRESULT Draw(CTexture* texture) = 0;

protected:
    ~IVertex2D() = default;
};

template <class V>
class IVertexX2D : public IVertex2D {
public:
    // Sets the vertex format and the 2D preset in the given mode.
    virtual HRESULT PrepareMode(CTexture* texture, DWORD mode) = 0;

    V* Vertices() { return vertices_; }
    const V* Vertices() const { return vertices_; }

protected:
    ~IVertexX2D() = default;
    void SetByte(int shift, BYTE value) {
        for (V& v : vertices_) v.diffuse = (v.diffuse & ~(0xFFu << shift)) | (static_cast<DWORD>(value) << shift);
    }

    V vertices_[4];
};

class CVertex2D final : public IVertexX2D<CTransformVertex> {
public:
    void SetAlpha(BYTE value) override { SetByte(24, value); }
    void SetSlot1(BYTE value) override { SetByte(16, value); }
    void SetGreen(BYTE value) override { SetByte(8, value); }
    void SetSlot3(BYTE value) override { SetByte(0, value); }
    void SetRed(BYTE value) { SetSlot1(value); }
    void SetBlue(BYTE value) { SetSlot3(value); }
    // Vertex format 324 and the preset's alpha-blend mode.
    HRESULT Prepare(CTexture* texture) override;
    HRESULT Draw(CTexture* texture) override;
    HRESULT PrepareMode(CTexture* texture, DWORD mode) override;

    void SetRect(int textureWidth, int textureHeight, const SQuadSource& source, float x, float y, float z,
                 float pivotX, float pivotY, float scaleX, float scaleY, float rotation);
    void SetRotatedQuad(int textureWidth, int textureHeight, float x, float y, float z, float pivotX, float pivotY,
                        float scaleX, float scaleY, float rotation, const SQuadSource& source);
    void SetRotatedPositions(int width, int height, float x, float y, float z, float pivotX, float pivotY,
                             float scaleX, float scaleY, float rotation);
    void SetStageTexture(CTexture* texture);
    HRESULT DrawQuadStrip();
    HRESULT PrepareAndDraw(CTexture* texture);
    CTransformVertex* LastVertex() { return &vertices_[3]; }
};

class CVertexNT2D final : public IVertexX2D<CTransformVertexNT> {
public:
    // colour 0xAARRGGBB lands unchanged in the four vertices.
    CVertexNT2D(D3DCOLOR color, int x, int y, int width, int height);

    void SetAlpha(BYTE value) override { SetByte(24, value); }
    void SetSlot1(BYTE value) override { SetByte(0, value); }
    void SetGreen(BYTE value) override { SetByte(8, value); }
    void SetSlot3(BYTE value) override { SetByte(16, value); }
    void SetBlue(BYTE value) { SetSlot1(value); }
    void SetRed(BYTE value) { SetSlot3(value); }
    HRESULT Prepare(CTexture* texture) override;
    HRESULT Draw(CTexture* texture) override;
    HRESULT PrepareMode(CTexture* texture, DWORD mode) override;

    // No half-pixel offset.
    void SetRect(int x, int y, int width, int height);
};

// The same arithmetic over raw arrays of four vertices (same order).
void BuildRotatedQuad(CTransformVertex* vertices, int width, int height, float x, float y, float z, float pivotX,
                      float pivotY, float scaleX, float scaleY, float rotation);
void SetQuadUV(CTransformVertex* vertices, int textureWidth, int textureHeight, const SQuadSourceF& source);
void BuildSpriteQuad(int textureWidth, int textureHeight, CTransformVertex* vertices, float x, float y, float z,
                     float pivotX, float pivotY, float scaleX, float scaleY, float rotation,
                     const SQuadSource& source);
// Builds four white vertices over the texture and draws them with the preset's alpha-blend mode.
HRESULT DrawSurfaceQuad(CTexture* texture, const SQuadSource& source, float x, float y, float z, float pivotX,
                        float pivotY, float scaleX, float scaleY, float rotation);
