/*
 * Keeps one bit per text number for each scenario file name and writes or reads the whole set as
 * little-endian blocks, each with a CRC. Set creates a file's entry on first use and lets Grow
 * extend its words; Test and WordCount only look, so asking about an unknown file adds nothing. A
 * saved stream is the tag and file count, then for each file a fixed-size name and byte size,
 * followed by its words when there are any. Load clears the store first, so an error part way
 * leaves what was read up to then.
 */
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Lib/app/Crc16.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Common/ScenarioControl/ScenarioDiag.h"

using namespace tq;

namespace {
constexpr char kTag[4] = {'S', 'W', 'T', 'C'};

// The CRC goes out high byte first, 0x1234 as 12 34. ReadWithCrc runs its own CRC on through these
// two bytes, so both sides must keep that order.
HRESULT WriteWithCrc(scn::IByteStream& out, const void* data, std::size_t n) {
    const WORD crc = scn::Crc16(data, n, 0);
    const BYTE trailer[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    HRESULT hr = out.Write(data, n);
    if (SUCCEEDED(hr)) hr = out.Write(trailer, 2);
    return hr;
}

// crcOk is written only when both reads succeed, so look at the result before the flag.
HRESULT ReadWithCrc(scn::IByteStream& in, void* data, std::size_t n, bool* crcOk) {
    BYTE trailer[2];
    HRESULT hr = in.Read(data, n);
    if (SUCCEEDED(hr)) hr = in.Read(trailer, 2);
    if (SUCCEEDED(hr)) *crcOk = !Crc16Damaged(scn::Crc16(trailer, 2, scn::Crc16(data, n, 0)));
    return hr;
}
}  // namespace

CBitSwitchDynamic& ReadTextFlags() {
    static CBitSwitchDynamic store;
    return store;
}

CBitSwitchDynamic& ReadTextFlags2() {
    static CBitSwitchDynamic store;
    return store;
}

bool CBitSwitchDynamic::Test(const char* fileName, DWORD number) const {
    if (!fileName) {
        scn::Log(TQ_HERE, 0, "error");
        return false;
    }
    const auto it = m_files.find(fileName);
    if (it == m_files.end()) return false;
    const DWORD word = number / 32;
    // Number 70 is bit 6 of word 2. Words beyond the array count as unset, so a read needs no
    // growth.
    return word < it->second.size() && (it->second[word] >> (number % 32) & 1u) != 0;
}

DWORD CBitSwitchDynamic::WordCount(const char* fileName) const {
    const auto it = fileName ? m_files.find(fileName) : m_files.end();
    return it == m_files.end() ? 0 : static_cast<DWORD>(it->second.size());
}

HRESULT CBitSwitchDynamic::Grow(Bits& bits, DWORD minWords) {
    if (bits.size() >= kMaxWords) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    // Rounds up to whole steps in 64-bit arithmetic: 66 words become (66 + 63) / 64 * 64 = 128.
    const std::uint64_t rounded = (static_cast<std::uint64_t>(minWords) + kGrowStep - 1) / kGrowStep * kGrowStep;
    const DWORD target = rounded > kMaxWords ? kMaxWords : static_cast<DWORD>(rounded);
    if (target <= bits.size()) return S_OK;
    try {
        bits.resize(target, 0);
    } catch (const std::bad_alloc&) {
        scn::Log(TQ_HERE, 0, "error");
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CBitSwitchDynamic::Set(const char* fileName, DWORD number) {
    if (!fileName) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    auto it = m_files.find(fileName);
    if (it == m_files.end()) {
        // Save copies the name into a field of 128 bytes, so a longer one is refused here, before
        // an entry exists.
        if (std::strlen(fileName) > kMaxNameLength) {
            scn::Log(TQ_HERE, 0, "error");
            return E_INVALIDARG;
        }
        try {
            it = m_files.emplace(fileName, Bits{}).first;
        } catch (const std::bad_alloc&) {
            scn::Log(TQ_HERE, 0, "error");
            return E_FAIL;
        }
    }
    Bits& bits = it->second;
    const DWORD word = number / 32;
    if (word >= bits.size()) {
        const HRESULT hr = Grow(bits, word + 1);
        if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
        // Grow also succeeds when it stops at kMaxWords, so the length is checked again: number
        // 20480000 needs word 640000, one past the last possible.
        if (word >= bits.size()) {
            scn::Log(TQ_HERE, 0, "error");
            return E_FAIL;
        }
    }
    bits[word] |= 1u << (number % 32);
    return S_OK;
}

HRESULT CBitSwitchDynamic::Save(scn::IByteStream& out) {
    BYTE header[8];
    std::memcpy(header, kTag, 4);
    scn::PutLe32(header + 4, static_cast<DWORD>(m_files.size()));
    HRESULT hr = WriteWithCrc(out, header, 8);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    for (const auto& [name, bits] : m_files) {
        // Zeroed so that the unused name bytes are written as zeros. A name of exactly 128
        // characters has no terminator in this field, which is why Load adds one.
        BYTE entry[kMaxNameLength + 4] = {};
        std::memcpy(entry, name.data(), name.size());
        const DWORD size = static_cast<DWORD>(bits.size() * 4);
        scn::PutLe32(entry + kMaxNameLength, size);
        if (FAILED(hr = WriteWithCrc(out, entry, sizeof entry))) return scn::LogHr(hr, TQ_HERE, 0, "error");
        if (size == 0) continue;
        std::vector<BYTE> words(size);
        for (std::size_t i = 0; i < bits.size(); ++i) scn::PutLe32(words.data() + 4 * i, bits[i]);
        if (FAILED(hr = WriteWithCrc(out, words.data(), size))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    }
    return S_OK;
}

HRESULT CBitSwitchDynamic::Load(scn::IByteStream& in) {
    Clear();
    BYTE header[8];
    bool ok = false;
    HRESULT hr = ReadWithCrc(in, header, 8, &ok);
    if (FAILED(hr)) return hr;
    if (std::memcmp(header, kTag, 4) != 0 || !ok) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
    const DWORD files = scn::GetLe32(header + 4);
    for (DWORD f = 0; f < files; ++f) {
        BYTE entry[kMaxNameLength + 4];
        if (FAILED(hr = ReadWithCrc(in, entry, sizeof entry, &ok))) return hr;
        const DWORD size = scn::GetLe32(entry + kMaxNameLength);
        if (size > kMaxWords || size % 64 != 0 || !ok) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
        char name[kMaxNameLength + 1];
        std::memcpy(name, entry, kMaxNameLength);
        name[kMaxNameLength] = '\0';
        const auto [it, inserted] = m_files.emplace(name, Bits{});
        // A second entry of the same name ends the load instead of replacing the first one's
        // flags.
        if (!inserted) return scn::LogHr(E_FAIL, TQ_HERE, 0, "error");
        if (size == 0) continue;
        // Grow rounds up, so the array can be longer than what was stored: 64 bytes are 16 words,
        // but the array gets 64 and the rest stay zero.
        if (FAILED(hr = Grow(it->second, size / 4))) return hr;
        std::vector<BYTE> words(size);
        if (FAILED(hr = ReadWithCrc(in, words.data(), size, &ok))) return hr;
        if (!ok) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
        for (DWORD i = 0; i < size / 4; ++i) it->second[i] = scn::GetLe32(words.data() + 4 * i);
    }
    return S_OK;
}

HRESULT CBitSwitchDynamic::Save(HANDLE file) {
    scn::CHandleStream s(file);
    return Save(s);
}

HRESULT CBitSwitchDynamic::Load(HANDLE file) {
    scn::CHandleStream s(file);
    return Load(s);
}
