#include "Game/tashenUtility/RenderObject.h"

#include <cstring>
#include <new>
#include <vector>

const char* CRenderObject::GetName(char* buffer, std::size_t size) const {
    if (m_name.empty()) return nullptr;
    if (buffer && size) {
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
    return this;
}

void CRenderListNode::Sort() {
    if (!m_next || !m_next->m_next) return;
    std::vector<CRenderListNode*> nodes;
    for (CRenderListNode* n = m_next; n; n = n->m_next) nodes.push_back(n);
    m_next = nullptr;
    for (CRenderListNode* n : nodes) {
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
