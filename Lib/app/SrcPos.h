// The call-site record every log line and report carries.
#pragma once

#include <cstdint>

struct CSrcPos {
    const char* file;
    std::uint32_t line;

    void Clear() {
        file = "";
        line = 0;
    }
};

// Address of a call-site record for this line; the record lives to the end of the statement.
inline const CSrcPos* SrcPosOf(const CSrcPos& pos) { return &pos; }
#define TQ_HERE (SrcPosOf(CSrcPos{__FILE__, static_cast<std::uint32_t>(__LINE__)}))
