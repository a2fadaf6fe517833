/*
 * Holds materials and textures by name, each table with a current selection that later calls work
 * on. Textures are added first as names, then receive their device texture through SetTexture;
 * LinkTextures finally copies those pointers into the materials that name them. Texture entries
 * sharing a link name resolve to one entry's texture and index.
 */
#include "Game/tashenUtility/SceneMaterialTable.h"

#include <cstring>
#include <iterator>
#include <new>

const SSceneMaterial* DefaultSceneMaterial() {
    static const SSceneMaterial material = [] {
        SSceneMaterial m;
        std::strcpy(m.name, "default");
        m.material.Diffuse = {1, 1, 1, 1};
        m.material.Specular = {1, 1, 1, 1};
        m.material.Power = 1.0f;
        return m;
    }();
    return &material;
}

bool CSceneMaterialTable::Select(const char* name) {
    // A null name keeps the current selection and counts as success, unlike an unknown name, which
    // clears it.
    if (!name) return true;
    const auto it = m_materials.find(name);
    if (it == m_materials.end()) {
        m_current = nullptr;
        m_index = -1;
        return false;
    }
    m_current = it->second.get();
    m_index = static_cast<int>(std::distance(m_materials.begin(), it));
    return true;
}

bool CSceneMaterialTable::Add(const char* name, DWORD flags, const D3DMATERIAL9& material, const char* image1,
                              const char* image2) {
    std::string key(name ? name : "");
    if (key.size() > 255) key.resize(255);
    // The first material of a name wins: a duplicate succeeds without changing it or the
    // selection.
    if (m_materials.count(key)) return true;
    try {
        auto m = std::make_unique<SSceneMaterial>();
        // No terminator is copied, so the name ends correctly only because the byte after it is
        // already zero.
        std::memcpy(m->name, key.data(), key.size());
        m->flags = flags;
        m->material = material;
        if (image1) m->textureNames[0] = image1;
        if (image2) m->textureNames[1] = image2;
        m_materials.emplace(key, std::move(m));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Select(key.c_str());
}

const SSceneMaterial* CSceneMaterialTable::Find(const char* name) const {
    if (!name) return nullptr;
    const auto it = m_materials.find(name);
    return it == m_materials.end() ? nullptr : it->second.get();
}

void CSceneMaterialTable::Clear() {
    m_materials.clear();
    // The selection points into a material just destroyed.
    m_current = nullptr;
    m_index = -1;
}

// Copies the pointers as they are now, so it has to run after the textures are set. A slot with an
// empty or unknown name keeps its value, and the texture table's selection is moved along the way.
void CSceneMaterialTable::LinkTextures(CSceneTextureTable& textures) {
    for (auto& [name, m] : m_materials)
        for (int slot = 0; slot < 2; ++slot)
            if (!m->textureNames[slot].empty() && textures.Select(m->textureNames[slot].c_str()))
                m->textures[slot] = textures.CurrentTexture();
}

bool CSceneTextureTable::Add(const char* name, const char* linkName) {
    if (!name) return false;
    try {
        auto it = m_entries.find(name);
        if (it == m_entries.end()) {
            auto entry = std::make_unique<SSceneTextureEntry>();
            // Taken before the insertion, so it does not depend on where the name lands in the
            // map, while SelectAt goes by map position.
            entry->index = Count();
            it = m_entries.emplace(name, std::move(entry)).first;
        }
        m_current = it;
        if (linkName) SetLinkName(linkName);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CSceneTextureTable::SetLinkName(const char* linkName) {
    if (m_current == m_entries.end() || !linkName) return;
    SSceneTextureEntry& entry = *m_current->second;
    entry.linkName.clear();
    for (auto& [name, other] : m_entries)
        if (other.get() != &entry && other->linkName == linkName) {
            // Example: A takes link name "x" and stores it; B given "x" then finds A, points to it
            // and leaves its own link name empty. CurrentTexture and CurrentIndex on B then answer
            // with A's values.
            entry.linked = other.get();
            return;
        }
    entry.linkName = linkName;
}

bool CSceneTextureTable::Select(const char* name) {
    if (!name) return true;
    m_current = m_entries.find(name);
    return m_current != m_entries.end();
}

bool CSceneTextureTable::SelectAt(int position) {
    if (position < 0 || position >= Count()) {
        m_current = m_entries.end();
        return false;
    }
    m_current = std::next(m_entries.begin(), position);
    return true;
}

bool CSceneTextureTable::SetTexture(const char* name, IDirect3DBaseTexture9* texture) {
    // The null check is needed because Select accepts null and would leave another entry, or none,
    // to be written.
    if (!name || !Select(name)) return false;
    m_current->second->texture = texture;
    return true;
}

IDirect3DBaseTexture9* CSceneTextureTable::CurrentTexture() const {
    if (m_current == m_entries.end()) return nullptr;
    const SSceneTextureEntry& e = *m_current->second;
    return e.linked ? e.linked->texture : e.texture;
}

const char* CSceneTextureTable::CurrentName() const {
    return m_current == m_entries.end() ? nullptr : m_current->first.c_str();
}

int CSceneTextureTable::CurrentIndex() const {
    if (m_current == m_entries.end()) return 0;
    const SSceneTextureEntry& e = *m_current->second;
    return e.linked ? e.linked->index : e.index;
}

void CSceneTextureTable::Clear() {
    m_entries.clear();
    // Erasing invalidates the old iterator; end() is the mark for no selection that the other
    // methods test.
    m_current = m_entries.end();
}
