/*
 * Maps file names to 16-byte MD5 digests, ignoring case. AddFileStatement checks the text form and
 * logs what is wrong before Add stores the entry; Find returns a pointer into the stored entry,
 * not a copy.
 */
#include "Lib/app/ExternalMD5List.h"

#include <cstring>

#include "Lib/app/HResult.h"
#include "Lib/app/MD5.h"
#include "Lib/app/TraceLog.h"

bool CExternalMD5List::SLess::operator()(const std::string& a, const std::string& b) const {
    // Names that differ only in case are neither less nor greater, so the map treats them as one
    // key.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
}

const BYTE* CExternalMD5List::Find(const char* name) const {
    if (!name) return nullptr;
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : it->second.bytes;
}

HRESULT CExternalMD5List::Add(const SEntry& entry) {
    if (!entry.name || !*entry.name) return E_INVALIDARG;
    SDigest d;
    std::memcpy(d.bytes, entry.digest, 16);
    try {
        // emplace does not overwrite: the first digest stays and the duplicate is reported.
        if (!map_.emplace(entry.name, d).second) return HRESULT_FROM_WIN32(ERROR_OBJECT_ALREADY_EXISTS);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CExternalMD5List::AddFileStatement(const char* name, const char* digestText, CExternalMD5List* list) {
    if (!list || !name || std::strlen(name) >= MAX_PATH) {
        Trace(TQ_HERE, kLogError, "ファイル名の指定が不正です。");
        return kHrBadData;
    }
    SEntry entry{name, {}};
    // The length is tested first, as 32 hex digits make exactly the 16 bytes of the digest.
    if (!digestText || std::strlen(digestText) != 32 || FAILED(ParseMD5Hex(entry.digest, digestText))) {
        Trace(TQ_HERE, kLogError, "MD5 の指定が不正です。");
        return kHrBadData;
    }
    // Add would refuse the duplicate too, but without a log message.
    if (list->Find(name)) {
        Trace(TQ_HERE, kLogError, "既に同じファイルが定義されています。");
        return kHrBadData;
    }
    return list->Add(entry);
}
