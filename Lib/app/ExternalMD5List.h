// A name-to-digest map filled from the "file" statements of an MD5-list definition file; names
// are matched without regard to letter case.
#pragma once

#include <windows.h>

#include <map>
#include <string>

class CExternalMD5List {
public:
    struct SEntry {
        const char* name;
        BYTE digest[16];
    };

    virtual ~CExternalMD5List() = default;

    // The stored digest, or null.
    const BYTE* Find(const char* name) const;
    // S_OK; E_INVALIDARG for a null or empty name; 0x80071392 when the name is present.
    HRESULT Add(const SEntry& entry);
    // Handler of `file "name" "digest";`: checks both arguments, then adds them.
    static HRESULT AddFileStatement(const char* name, const char* digestText, CExternalMD5List* list);

private:
    struct SLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct SDigest {
        BYTE bytes[16];
    };
    std::map<std::string, SDigest, SLess> map_;
};
