// Saved effect records in tests: a hex image as bytes, and a scratch file opened through the Win32
// layer as the adventure's save stream is.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace effectrecord {

inline std::vector<BYTE> Hex(const char* hex) {
    std::vector<BYTE> out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// A scratch file opened through the Win32 layer, as the adventure's save stream is.
class Scratch {
public:
    explicit Scratch(const char* name) : path_(name) {}
    ~Scratch() { std::remove(path_.c_str()); }
    void Put(const std::vector<BYTE>& bytes) {
        FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<BYTE> Get() {
        std::vector<BYTE> bytes;
        FILE* f = std::fopen(path_.c_str(), "rb");
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<BYTE>(c));
        std::fclose(f);
        return bytes;
    }
    template <class F>
    HRESULT With(bool write, F f) {
        HANDLE h = CreateFileA(path_.c_str(), write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                               write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return E_FAIL;
        const HRESULT hr = f(h);
        CloseHandle(h);
        return hr;
    }

private:
    std::string path_;
};

}  // namespace effectrecord
