// The scene's name-keyed tables: materials ("SURF") and texture names ("TXTR") with the device
// textures the texture list binds to them. Both keep their names in byte-wise ascending order and
// one current selection.
#pragma once

#include <d3d9.h>

#include <map>
#include <memory>
#include <string>

struct SSceneMaterial {
    char name[256] = {};
    DWORD flags = 0;
    D3DMATERIAL9 material{};
    std::string textureNames[2];  // empty: none
    IDirect3DBaseTexture9* textures[2] = {};  // not owned: bound from the texture table
};

// Material flags.
inline constexpr DWORD kMaterialNoCull = 0x1;
inline constexpr DWORD kMaterialWireFrame = 0x2;
inline constexpr DWORD kMaterialNoFog = 0x4;
inline constexpr DWORD kMaterialGouraud = 0x100;
inline constexpr DWORD kMaterialAlphaBlend = 0x10000;
inline constexpr DWORD kMaterialAdditive = 0x20000;
inline constexpr DWORD kMaterialMultiplicative = 0x40000;
inline constexpr DWORD kMaterialPassBits = 0xFF0000;
inline constexpr DWORD kMaterialSecondBlendAlpha = 0x1000000;
inline constexpr DWORD kMaterialSecondAdd = 0x2000000;
inline constexpr DWORD kMaterialSecondModulate = 0x4000000;

// The material of subsets whose material name is not in the table: "default", white, power 1.
const SSceneMaterial* DefaultSceneMaterial();

class CSceneTextureTable;

class CSceneMaterialTable {
public:
    // null: true, unchanged. Not found: selection cleared, false.
    bool Select(const char* name);
    // A name already present keeps its first material (true); false without memory.
    bool Add(const char* name, DWORD flags, const D3DMATERIAL9& material, const char* image1, const char* image2);
    SSceneMaterial* Current() const { return m_current; }
    int CurrentIndex() const { return m_index; }
    // The material of the name, or null.
    const SSceneMaterial* Find(const char* name) const;
    void Clear();
    // Every material's two textures from the texture table, where it holds their names.
    void LinkTextures(CSceneTextureTable& textures);
    int Count() const { return static_cast<int>(m_materials.size()); }

private:
    std::map<std::string, std::unique_ptr<SSceneMaterial>> m_materials;
    SSceneMaterial* m_current = nullptr;
    int m_index = -1;
};

struct SSceneTextureEntry {
    int index = 0;  // the count at insertion
    std::string linkName;  // empty: none
    IDirect3DBaseTexture9* texture = nullptr;  // not owned
    SSceneTextureEntry* linked = nullptr;  // an entry whose texture this one uses
};

class CSceneTextureTable {
public:
    // Adds the name when missing, then gives it the link name when one is given; selects it.
    bool Add(const char* name, const char* linkName);
    // On the selected entry: links it to another entry carrying the link name, else keeps a copy.
    void SetLinkName(const char* linkName);
    bool Select(const char* name);
    // The entry at a position in name order; false and no selection past the end.
    bool SelectAt(int position);
    bool SetTexture(const char* name, IDirect3DBaseTexture9* texture);
    IDirect3DBaseTexture9* CurrentTexture() const;
    const char* CurrentName() const;
    int CurrentIndex() const;
    void Clear();
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    using Map = std::map<std::string, std::unique_ptr<SSceneTextureEntry>>;
    Map m_entries;
    Map::iterator m_current = m_entries.end();
};
