// Sequential reads from a layout file's data block that remember when the block ran out, so a
// truncated file is refused instead of being read as zeros.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/WindowControl/PolyWindowDesc.h"

// Walks the code block once: the values of the first max units go to out; returns the unit count.
inline std::uint32_t CollectUnitValues(const CCdReader3Factor& file, std::uint32_t* out, std::uint32_t max) {
    CCdReader31 c;
    c.Attach(&file);
    std::uint32_t units = 0;
    if (file.GetCodeSize() < 8) return 0;
    do {
        if (units < max) out[units] = c.GetDword(1);
        ++units;
    } while (c.NextRecord() == 0);
    return units;
}

class CRcDataReader {
public:
    explicit CRcDataReader(CCdReader31& cursor) : m_c(cursor) {}

    bool Failed() const { return m_bad; }
    CCdReader31& Cursor() { return m_c; }

    std::uint32_t U32() { return Need(4) ? m_c.ReadNext() : 0; }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    // A position or size, bounded as the layouts' are (colours and other words stay I32).
    std::int32_t Coord() { return std::clamp(I32(), -kLayoutValueLimit, kLayoutValueLimit); }
    std::uint16_t U16() { return Need(2) ? m_c.ReadNextWord() : 0; }
    std::uint8_t U8() { return Need(1) ? m_c.ReadNextByte() : 0; }
    POINT Point() {
        POINT p;
        p.x = I32();
        p.y = I32();
        return p;
    }
    // One length byte, then that many bytes.
    std::string Text() {
        const std::uint8_t n = U8();
        if (!Need(n)) return {};
        std::string s(reinterpret_cast<const char*>(m_c.ReadPointer()), n);
        m_c.SetReadPointer(m_c.ReadPointer() + n);
        return s;
    }
    void Frame(SPolyWindowDesc& desc) {
        if (Need(kRcLayoutBytes)) ReadRcLayout(m_c, desc);
    }

private:
    bool Need(std::size_t n) {
        if (!m_bad && m_c.DataLeft() >= n) return true;
        m_bad = true;
        return false;
    }

    CCdReader31& m_c;
    bool m_bad = false;
};
