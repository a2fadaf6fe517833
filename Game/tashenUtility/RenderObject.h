// The placed objects of a scene ("OBJS"): an element shown with a priority, drawing flags, the file's
// position, rotation (degrees: pitch, yaw, roll) and scale as initial and base values, the offsets
// that its three script channels add, and the render list of `CRenderListNode`s that keeps the
// objects in drawing order.
#pragma once

#include <windows.h>

#include <d3dx9.h>

#include <string>

#include "Game/tashenUtility/ScriptChannel.h"
#include "Game/tashenUtility/SceneFileFormat.h"

class CRenderElementEx;

// Object flags.
inline constexpr DWORD kObjectVisible = 0x1;
inline constexpr DWORD kObjectMaterialStates = 0x2;
inline constexpr DWORD kObjectFirstTexture = 0x4;
inline constexpr DWORD kObjectSecondTexture = 0x8;
inline constexpr DWORD kObjectVertexShader = 0x10;
inline constexpr DWORD kObjectFog = 0x20;
inline constexpr DWORD kObjectParentMatrix = 0x40;
inline constexpr DWORD kObjectDepthWrite = 0x80;
inline constexpr DWORD kObjectFarDepth = 0x100;
inline constexpr DWORD kObjectDefaultFlags = 0xFFFFFEEF;

class CRenderObject {
public:
    void SetName(const char* name) { m_name = name ? name : ""; }
    // Copies the name into the buffer (cut to its size) when both exist; the name or null.
    const char* GetName(char* buffer, std::size_t size) const;
    void SetPriority(DWORD priority) { m_priority = priority; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    void SetInitialPosition(float x, float y, float z) { m_initial[0] = {x, y, z}; }
    void SetPosition(float x, float y, float z) { m_base[0] = {x, y, z}; }
    void SetInitialRotation(float x, float y, float z) { m_initial[1] = {x, y, z}; }
    void SetRotation(float x, float y, float z) { m_base[1] = {x, y, z}; }
    void SetInitialScale(float x, float y, float z) { m_initial[2] = {x, y, z}; }
    void SetScale(float x, float y, float z) { m_base[2] = {x, y, z}; }
    // scaling x rotation (yaw, pitch, roll) x translation of base + offset.
    void GetWorldMatrix(D3DXMATRIX* out) const;
    // The element's subsets of the current pass on the render-state cache's device; the first
    // failure ends the draw. With refill the vertex buffer is filled from the copy first.
    HRESULT Draw(bool refill, const D3DXMATRIX* parent);

    // Channel 0-2: the commands, started on the object table; 0 for another channel.
    int SetScript(int channel, std::vector<SSceneCommand> commands);
    // A channel, or all three for a number above 2.
    void ClearScript(int channel);
    void StepScripts(float seconds);
    bool HasRunningScript() const;

    DWORD GetPriority() const { return m_priority; }
    DWORD GetFlags() const { return m_flags; }
    CRenderElementEx* GetElement() const { return m_element; }
    void SetElement(CRenderElementEx* element) { m_element = element; }
    const std::string& Name() const { return m_name; }

    // What the scripts change: position, rotation and scale offsets, and the base values that the
    // recover commands set back to the initial ones. Index 0 position, 1 rotation, 2 scale.
    D3DXVECTOR3& Offset(int kind) { return m_offset[kind]; }
    D3DXVECTOR3& Base(int kind) { return m_base[kind]; }
    const D3DXVECTOR3& Initial(int kind) const { return m_initial[kind]; }
    CScriptChannel& Channel(int n) { return m_channels[n]; }

    DWORD sharedMark = 0;
    DWORD changedMark = 0;
    DWORD passMask = 0;

private:
    // 0 drawn or skipped, 1 filtered out by the pass, else the device's failure.
    HRESULT DrawSubset(IDirect3DDevice9* device, int subset);

    CRenderElementEx* m_element = nullptr;
    std::string m_name;
    DWORD m_priority = 0;
    DWORD m_flags = kObjectDefaultFlags;
    D3DXVECTOR3 m_offset[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    D3DXVECTOR3 m_initial[3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    D3DXVECTOR3 m_base[3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    CScriptChannel m_channels[wed::kObjectChannels];
};

// A node of the render list; the list starts with a head that carries no object.
class CRenderListNode {
public:
    CRenderListNode() = default;
    CRenderListNode(const CRenderListNode&) = delete;
    CRenderListNode& operator=(const CRenderListNode&) = delete;
    ~CRenderListNode() { Clear(); }

    // Adds a node for the object in priority order (equal priorities keep their order; a priority of
    // 0x80000000 or more is not drawn and not added); marks objects that share an element. The head,
    // or null without memory.
    CRenderListNode* Add(CRenderObject* object);
    // Inserts every node again in priority order.
    void Sort();
    // Frees every node after the head; the head.
    CRenderListNode* Clear();
    // Every node in list order, each object in its three passes (opaque, alpha-blended, additive or
    // multiplicative); the first failure, else 0 and the summed triangle counts.
    HRESULT Draw(const D3DXMATRIX* parent, int* triangles);
    // Resets texture stages 0 and 1 when the node carries an object.
    void EndFrame();

    CRenderObject* Object() const { return m_object; }
    CRenderListNode* NextNode() const { return m_next; }

private:
    void Insert(CRenderListNode* node);
    HRESULT DrawNode(const D3DXMATRIX* parent, int* triangles);

    CRenderObject* m_object = nullptr;
    CRenderListNode* m_next = nullptr;  // owned by the head's list
    CRenderListNode* m_prev = nullptr;
};
