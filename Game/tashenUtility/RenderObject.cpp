/*
 * Places meshes in the world, runs their scripts and draws them in order of priority. The list is
 * doubly linked behind a head without an object; inserting keeps it sorted, and it owns its nodes.
 * Drawing the list visits each node, which draws its object in three passes, and each subset takes
 * part in the passes its material asks for. Device states go through the shared state cache, while
 * transforms and buffers are set on the device directly. Subset drawing puts the projection and
 * the fog switch back, but leaves the other states for the next draw or EndFrame.
 */
#include "Game/tashenUtility/RenderObject.h"

#include "Game/tashenUtility/RenderElement.h"
#include "Game/tashenUtility/RenderStateCache.h"
#include "Game/tashenUtility/SceneMaterialTable.h"

#include <cstring>
#include <new>
#include <vector>

const char* CRenderObject::GetName(char* buffer, std::size_t size) const {
    if (m_name.empty()) return nullptr;
    if (buffer && size) {
        // One byte is kept for the terminator: \"abcdef\" in a buffer of 4 becomes \"abc\". The
        // return value is the full name inside the object, not the buffer.
        const std::size_t n = m_name.size() < size - 1 ? m_name.size() : size - 1;
        std::memcpy(buffer, m_name.data(), n);
        buffer[n] = 0;
    }
    return m_name.c_str();
}

int CRenderObject::SetScript(int channel, std::vector<SSceneCommand> commands) {
    if (channel < 0 || channel >= wed::kObjectChannels) return 0;
    m_channels[channel].SetCommands(std::move(commands));
    m_channels[channel].Start(this, SceneObjectCommandTable);
    return 1;
}

// A channel number outside the range clears all channels.
void CRenderObject::ClearScript(int channel) {
    if (channel >= 0 && channel < wed::kObjectChannels) {
        m_channels[channel].Clear();
        return;
    }
    for (CScriptChannel& c : m_channels) c.Clear();
}

void CRenderObject::StepScripts(float seconds) {
    for (CScriptChannel& c : m_channels) c.Run(this, SceneObjectCommandTable, seconds);
}

bool CRenderObject::HasRunningScript() const {
    for (const CScriptChannel& c : m_channels)
        if (c.IsRunning()) return true;
    return false;
}

namespace {

// Priorities read as signed: 0x80000000 and above are negative and never drawn; the head is -1.
std::int32_t PriorityOf(const CRenderListNode* node) {
    return node->Object() ? static_cast<std::int32_t>(node->Object()->GetPriority()) : -1;
}

}  // namespace

// Takes the node over and may delete it, so the caller must not use it afterwards. The sharing
// marks are set before the priority test, so even an object that is turned away marks the listed
// ones with the same mesh.
void CRenderListNode::Insert(CRenderListNode* node) {
    CRenderObject* object = node->m_object;
    if (object && object->GetElement())
        for (CRenderListNode* n = this; n; n = n->m_next)
            if (n->m_object && n->m_object->GetElement() == object->GetElement()) {
                n->m_object->sharedMark = 1;
                object->sharedMark = 1;
            }
    const std::int32_t p = PriorityOf(node);
    if (p <= -1) {
        delete node;
        return;
    }
    CRenderListNode* at = this;
    while (at->m_next && p >= PriorityOf(at)) at = at->m_next;
    // The walk has stopped at the first node of higher priority or at the last node. With 10, 20,
    // 30 in the list, a new 20 stops at 30 and goes before it, behind the older 20; a 40 also
    // stops at 30 but is appended. The head's -1 is below any accepted priority, so a node found
    // here has a predecessor.
    if (p < PriorityOf(at)) {
        node->m_prev = at->m_prev;
        node->m_next = at;
        at->m_prev->m_next = node;
        at->m_prev = node;
    } else {
        node->m_prev = at;
        at->m_next = node;
    }
}

CRenderListNode* CRenderListNode::Add(CRenderObject* object) {
    auto* node = new (std::nothrow) CRenderListNode;
    if (!node) return nullptr;
    node->m_object = object;
    Insert(node);
    // The head is returned even when Insert has dropped the node for a negative priority; null
    // means only that no memory was left for the node.
    return this;
}

// Needed after priorities have changed. Reinserting in the old order keeps objects of equal
// priority in sequence, and a node whose priority has become negative is deleted on the way. With
// fewer than two nodes nothing is done.
void CRenderListNode::Sort() {
    if (!m_next || !m_next->m_next) return;
    std::vector<CRenderListNode*> nodes;
    for (CRenderListNode* n = m_next; n; n = n->m_next) nodes.push_back(n);
    m_next = nullptr;
    for (CRenderListNode* n : nodes) {
        // Appending in Insert does not write the node's own m_next, so an old link left here would
        // tie the rebuilt list to stale neighbours.
        n->m_next = nullptr;
        n->m_prev = nullptr;
    }
    for (CRenderListNode* n : nodes) Insert(n);
}

CRenderListNode* CRenderListNode::Clear() {
    for (CRenderListNode* n = m_next; n;) {
        CRenderListNode* next = n->m_next;
        n->m_next = nullptr;
        delete n;
        n = next;
    }
    m_next = nullptr;
    return this;
}

namespace {

constexpr DWORD kPassOpaque = 0;
constexpr DWORD kPassAlpha = 0x10000;
constexpr DWORD kPassAddMul = 0x60000;
constexpr float kDegrees = 0.017453292f;
// The depth terms of a projection with near 20 and far 20000: far-depth objects are drawn with them.
constexpr float kFarDepth33 = 20000.0f / (20000.0f - 20.0f);
// Depth is _33 + _43 / z, with about 1.001 and -20.02: z = 20 gives 0 and z = 20000 gives 1.
constexpr float kFarDepth43 = -20.0f * 20000.0f / (20000.0f - 20.0f);

void SetStage(DWORD stage, DWORD colorOp, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg1, DWORD alphaArg2) {
    RenderStateCache_SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
    RenderStateCache_SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    RenderStateCache_SetTextureStageState(stage, D3DTSS_COLORARG2, colorArg2);
    RenderStateCache_SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    RenderStateCache_SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
    RenderStateCache_SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
}

void ResetStage0() {
    RenderStateCache_SetTexture(0, nullptr);
    SetStage(0, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
}

void ResetStage1() {
    RenderStateCache_SetTexture(1, nullptr);
    // A disabled colour operation ends the texture cascade, so only stage 0 contributes.
    SetStage(1, D3DTOP_DISABLE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
}

// Blending of the material's pass: the first of 0x10000, 0x20000, 0x40000, or none.
void SetPassStates(DWORD materialFlags, DWORD objectFlags) {
    const DWORD depth = (objectFlags & kObjectDepthWrite) ? TRUE : FALSE;
    DWORD zwrite = depth, src = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA, blend = TRUE, func = D3DCMP_GREATEREQUAL;
    DWORD ref = 16, arg2 = D3DTA_DIFFUSE, alphaOp = D3DTOP_MODULATE;
    // Alpha blending takes the values set above, including the object's choice of depth writing.
    // The test then drops pixels with an alpha below 16.
    if (materialFlags & kMaterialAlphaBlend) {
    } else if (materialFlags & kMaterialAdditive) {
        zwrite = FALSE, dest = D3DBLEND_ONE;
    } else if (materialFlags & kMaterialMultiplicative) {
        zwrite = FALSE, src = D3DBLEND_ZERO, dest = D3DBLEND_SRCCOLOR;
    } else {
        // Opaque drawing switches blending and the alpha test off together, so the comparison and
        // reference set here have no effect.
        blend = FALSE, func = D3DCMP_ALWAYS, ref = 255, arg2 = D3DTA_CURRENT, alphaOp = D3DTOP_DISABLE;
    }
    RenderStateCache_SetRenderState(D3DRS_ZWRITEENABLE, zwrite);
    RenderStateCache_SetRenderState(D3DRS_SRCBLEND, src);
    RenderStateCache_SetRenderState(D3DRS_DESTBLEND, dest);
    RenderStateCache_SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    RenderStateCache_SetRenderState(D3DRS_ALPHATESTENABLE, blend);
    RenderStateCache_SetRenderState(D3DRS_ALPHAFUNC, func);
    RenderStateCache_SetRenderState(D3DRS_ALPHAREF, ref);
    SetStage(0, D3DTOP_MODULATE, arg2, alphaOp, D3DTA_TEXTURE, arg2);
}

void SetSecondStage(const SSceneMaterial* material, DWORD objectFlags) {
    const DWORD all = kObjectMaterialStates | kObjectFirstTexture | kObjectSecondTexture;
    // The second texture needs all three object flags and a texture in the material; otherwise
    // stage 1 is reset, so that nothing from the previous subset shows through.
    if ((objectFlags & all) != all || !material || !material->textures[1]) {
        ResetStage1();
        return;
    }
    const DWORD m = material->flags;
    RenderStateCache_SetTexture(1, (m & kMaterialWireFrame) ? nullptr : material->textures[1]);
    // The first matching flag decides. Without one the second texture replaces the colour of stage
    // 0.
    const DWORD op = (m & kMaterialSecondBlendAlpha) ? D3DTOP_BLENDTEXTUREALPHA
                     : (m & kMaterialSecondAdd)      ? D3DTOP_ADD
                     : (m & kMaterialSecondModulate) ? D3DTOP_MODULATE
                                                     : D3DTOP_SELECTARG1;
    SetStage(1, op, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_TEXTURE);
}

}  // namespace

void CRenderObject::GetWorldMatrix(D3DXMATRIX* out) const {
    const D3DXVECTOR3 p = m_base[0] + m_offset[0];
    const D3DXVECTOR3 r = m_base[1] + m_offset[1];
    // Scales are added like positions and angles, so a neutral scale offset is 0, not 1: base 1
    // and offset 0.5 give 1.5.
    const D3DXVECTOR3 s = m_base[2] + m_offset[2];
    D3DXMATRIX scaling, rotation, translation;
    D3DXMatrixScaling(&scaling, s.x, s.y, s.z);
    D3DXMatrixRotationYawPitchRoll(&rotation, r.y * kDegrees, r.x * kDegrees, r.z * kDegrees);
    D3DXMatrixTranslation(&translation, p.x, p.y, p.z);
    *out = scaling * rotation * translation;
}

HRESULT CRenderObject::Draw(bool refill, const D3DXMATRIX* parent) {
    IDirect3DDevice9* device = RenderStateCache_GetDevice();
    if (!m_element || !device) return E_FAIL;
    // No list carries a vertex-shader object: every object takes the fixed-function pipeline.
    m_flags &= ~kObjectVertexShader;
    // The vertex copy is the same in each pass of a node, so DrawNode asks for the refill only in
    // the first one.
    if (refill) m_element->FillVertexBuffer();
    // Vertices with XYZRHW are already in screen space, so no world matrix is set for them. For
    // the others the parent matrix is applied after the object's own.
    if (!(m_element->GetFVF() & D3DFVF_XYZRHW)) {
        D3DXMATRIX world;
        GetWorldMatrix(&world);
        if ((m_flags & kObjectParentMatrix) && parent) world = world * *parent;
        device->SetTransform(D3DTS_WORLD, &world);
    }
    for (int s = 0; s < m_element->GetSubsetCount(); ++s) {
        const HRESULT hr = DrawSubset(device, s);
        // The 1 that DrawSubset returns for a subset of another pass is a success code and does
        // not stop the loop.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CRenderObject::DrawSubset(IDirect3DDevice9* device, int s) {
    CRenderElementEx& e = *m_element;
    if (!e.GetVertexBuffer()) return S_OK;
    if (s < 0 || s >= e.GetSubsetCount()) return E_INVALIDARG;
    const SRenderSubset& subset = e.Subset(s);
    if (subset.triangleCount <= 0) return S_OK;
    if (!subset.indexBuffer) return E_INVALIDARG;
    if (!(m_flags & kObjectVisible)) return S_OK;
    const SSceneMaterial* material = subset.material;
    const DWORD m = material ? material->flags : 0;
    const DWORD passes = m & kMaterialPassBits;
    // A material without pass bits is drawn only when passMask is 0. One with 0x20000 is skipped
    // at masks 0 and 0x10000 and drawn at 0x60000.
    if (passes ? !(passes & passMask) : passMask != kPassOpaque) return 1;

    D3DXMATRIX projection;
    float kept33 = 0, kept43 = 0;
    const bool farDepth = (m_flags & kObjectFarDepth) != 0;
    if (farDepth) {
        // The flags are cleared on the object itself and are not put back after the draw. Fog and
        // depth writing are read from m_flags further down, so this has to happen before those
        // states are set.
        m_flags &= ~(kObjectVertexShader | kObjectFog | kObjectParentMatrix | kObjectDepthWrite);
        device->GetTransform(D3DTS_PROJECTION, &projection);
        kept33 = projection._33, kept43 = projection._43;
        // Only the depth terms change, so the object keeps its place and size on the screen.
        projection._33 = kFarDepth33, projection._43 = kFarDepth43;
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    const DWORD fog = RenderStateCache_GetRenderState(D3DRS_FOGENABLE);
    // The material's no-fog flag wins. Otherwise an object with the fog flag keeps the current
    // setting, and one without it is drawn without fog.
    RenderStateCache_SetRenderState(D3DRS_FOGENABLE, (m & kMaterialNoFog) ? FALSE : (m_flags & kObjectFog) ? fog : FALSE);

    if (!(m_flags & kObjectMaterialStates)) {
        // Culling, fill mode, shading and blending keep their previous values in this case.
        ResetStage0();
    } else {
        RenderStateCache_SetRenderState(D3DRS_CULLMODE, (m & kMaterialNoCull) ? D3DCULL_NONE : D3DCULL_CCW);
        RenderStateCache_SetRenderState(D3DRS_FILLMODE, (m & kMaterialWireFrame) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
        RenderStateCache_SetRenderState(D3DRS_SHADEMODE, (m & kMaterialGouraud) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
        RenderStateCache_SetMaterial(material ? &material->material : nullptr);
        const bool textured = (m_flags & kObjectFirstTexture) && !(m & kMaterialWireFrame) && material;
        RenderStateCache_SetTexture(0, textured ? material->textures[0] : nullptr);
        SetPassStates(m, m_flags);
    }
    SetSecondStage(material, m_flags);

    e.FillIndexBuffer(s);
    // Each step runs only if the one before succeeded, but there is no early return: the
    // projection and the fog switch below must be restored after a failure too.
    HRESULT hr = device->SetFVF(e.GetFVF());
    if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, e.GetVertexBuffer(), 0, e.GetVertexSize());
    if (SUCCEEDED(hr)) hr = device->SetIndices(subset.indexBuffer.get());
    if (SUCCEEDED(hr))
        hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(e.GetVertexCount()), 0,
                                          static_cast<UINT>(subset.triangleCount));
    if (farDepth) {
        device->GetTransform(D3DTS_PROJECTION, &projection);
        projection._33 = kept33, projection._43 = kept43;
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    RenderStateCache_SetRenderState(D3DRS_FOGENABLE, fog);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CRenderListNode::Draw(const D3DXMATRIX* parent, int* triangles) {
    int total = 0;
    for (CRenderListNode* n = m_next; n; n = n->m_next) {
        int count = 0;
        const HRESULT hr = n->DrawNode(parent, &count);
        // The first failure ends the whole list and leaves the caller's count unwritten.
        if (FAILED(hr)) return hr;
        total += count;
    }
    if (triangles) *triangles = total;
    return S_OK;
}

HRESULT CRenderListNode::DrawNode(const D3DXMATRIX* parent, int* triangles) {
    *triangles = 0;
    // A node without an object is an error, so this must not be called on the head; an object
    // without a mesh is merely skipped.
    if (!m_object) return static_cast<HRESULT>(0x8007000Du);
    CRenderElementEx* element = m_object->GetElement();
    if (!element) return S_OK;
    if (IDirect3DDevice9* device = RenderStateCache_GetDevice()) device->SetVertexShader(nullptr);
    *triangles = element->GetTriangleCount();
    // The passes run per object, not over the whole list, so blended parts of one object are drawn
    // before opaque parts of the next. The triangle count is taken once for the whole mesh,
    // whether or not its subsets turn out to be visible.
    const DWORD passes[] = {kPassOpaque, kPassAlpha, kPassAddMul};
    for (DWORD pass : passes) {
        m_object->passMask = pass;
        const HRESULT hr = m_object->Draw(pass == kPassOpaque, parent);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Unbinds the textures of both stages and resets their operations. On the head, which has no
// object, it does nothing.
void CRenderListNode::EndFrame() {
    if (!m_object) return;
    ResetStage0();
    ResetStage1();
}
