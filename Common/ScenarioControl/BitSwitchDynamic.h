// Read-text flags: per scenario file a growable bit array indexed by the text's number, saved as
// the block "SWTC".
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Common/ScenarioControl/SaveStream.h"

class CBitSwitchDynamic {
public:
    static constexpr DWORD kMaxNameLength = 128;
    static constexpr DWORD kMaxWords = 640000;
    static constexpr DWORD kGrowStep = 64;

    virtual ~CBitSwitchDynamic() = default;

    bool Test(const char* fileName, DWORD number) const;
    HRESULT Set(const char* fileName, DWORD number);
    void Clear() { m_files.clear(); }
    HRESULT Save(HANDLE file);
    HRESULT Load(HANDLE file);
    HRESULT Save(tq::scn::IByteStream& out);
    HRESULT Load(tq::scn::IByteStream& in);

    // Word count of a file's array (0 when the file has no entry).
    DWORD WordCount(const char* fileName) const;
    std::size_t FileCount() const { return m_files.size(); }

private:
    using Bits = std::vector<DWORD>;
    HRESULT Grow(Bits& bits, DWORD minWords);

    std::map<std::string, Bits> m_files;
};

// The read-text flags, and the second store of the same kind the global save keeps beside them.
CBitSwitchDynamic& ReadTextFlags();
CBitSwitchDynamic& ReadTextFlags2();
