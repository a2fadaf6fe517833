/*
 * Joins, splits and checks Windows path strings in the ANSI code page. The scanners step over
 * double-byte characters as pairs, because a trail byte can have the same value as a backslash.
 * JoinPath splits both inputs into a root and segments, resolves the dot segments on a stack and
 * builds the result in a string, so the caller's buffer is written only on success. The extension
 * and file-name helpers return pointers into the caller's text and allocate nothing.
 */
#include "Lib/app/PathUtil.h"

#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// The cast keeps bytes from 0x80 up from being sign-extended on their way to the API.
bool IsLead(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; }

struct SSplitPath {
    bool rooted = false;
    std::string root;  // "C:", "\\server", or empty for a path rooted at "\"
    std::vector<std::string> segments;
    bool trailingSeparator = false;
};

// Splits a path into root and segments; false for a malformed path.
bool SplitPath(const char* path, SSplitPath* out) {
    const std::size_t n = std::strlen(path);
    std::size_t i = 0;
    if (n >= 2 && !IsLead(path[0])) {
        // A server root needs a third character other than a backslash. "\\srv\a" gives root
        // "\\srv" and segment "a"; "\\\a" falls through to the single-backslash root and then
        // fails on its empty segment.
        if (n >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') {
            i = 2;
            while (i < n && path[i] != '\\') i += (IsLead(path[i]) && i + 1 < n) ? 2 : 1;
            out->rooted = true;
            out->root.assign(path, i);
            if (i < n) ++i;
        } else if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                   (n == 2 || path[2] == '\\')) {
            out->rooted = true;
            out->root.assign(path, 2);
            i = n == 2 ? 2 : 3;
        }
    }
    if (!out->rooted && n >= 1 && path[0] == '\\') {
        // Absolute paths here carry no drive: a leading backslash is the root itself.
        out->rooted = true;
        i = 1;
    }
    std::string segment;
    bool any = false;
    for (; i <= n; ++i) {
        if (i == n || path[i] == '\\') {
            // An empty segment at the end means a trailing separator only if some segment came
            // before it: "a\" sets the flag, "C:\" does not.
            if (i == n && segment.empty() && any) {
                out->trailingSeparator = true;
                break;
            }
            if (segment.empty()) {
                if (i == n) break;  // "C:\" or "\" alone
                return false;       // two separators in a row
            }
            out->segments.push_back(segment);
            segment.clear();
            any = true;
            continue;
        }
        // Both bytes are copied together so the trail byte never reaches the separator test. A
        // lead byte at the very end is taken as a single character.
        if (IsLead(path[i]) && i + 1 < n) {
            segment.push_back(path[i]);
            segment.push_back(path[++i]);
        } else {
            segment.push_back(path[i]);
        }
    }
    return true;
}

bool AllDots(const std::string& s) { return s.find_first_not_of('.') == std::string::npos; }

// Uses out as a stack, so it can run for the base and then go on with the relative path on the
// same vector. A ".." with nothing left to pop fails instead of stopping at the root, and names of
// three or more dots are refused.
bool Walk(const std::vector<std::string>& in, std::vector<std::string>* out) {
    for (const auto& s : in) {
        if (s == ".") continue;
        if (s == "..") {
            if (out->empty()) return false;
            out->pop_back();
            continue;
        }
        if (AllDots(s)) return false;
        out->push_back(s);
    }
    return true;
}

}  // namespace

int JoinPath(char* out, std::size_t size, const char* base, const char* relative) {
    if (!out || !base || !relative || !*relative) return kJoinMalformed;
    SSplitPath b, r;
    // The base must split cleanly even when a rooted relative path replaces it, but its dot
    // segments are then not resolved.
    if (!SplitPath(base, &b) || !SplitPath(relative, &r)) return kJoinMalformed;
    std::vector<std::string> segments;
    bool rooted = b.rooted;
    std::string root = b.root;
    if (r.rooted) {
        rooted = true;
        root = r.root;
    } else if (!Walk(b.segments, &segments)) {
        return kJoinMalformed;
    }
    if (!Walk(r.segments, &segments)) return kJoinMalformed;
    std::string joined;
    if (rooted) joined = root + "\\";
    for (const auto& s : segments) joined += s + "\\";
    // "C:\a\b" joined with "..\c" leaves segments a and c, giving "C:\a\c\" before the last
    // backslash is dropped. With no segments left the backslash belongs to the root and stays, as
    // in "C:\".
    if (!r.trailingSeparator && !joined.empty() && joined.back() == '\\' && !segments.empty()) joined.pop_back();
    if (joined.size() + 1 > size) return kJoinTooLong;
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return kJoinOk;
}

const char* FindExtension(const char* path) {
    if (!path) return nullptr;
    const char* dot = nullptr;
    const char* p = path;
    for (; *p; ++p) {
        if (IsLead(*p) && p[1]) {
            ++p;
            continue;
        }
        // A separator discards the dot found so far, so "a.b\c" has no extension, while "a.tar.gz"
        // yields ".gz".
        if (*p == '\\' || *p == '/')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    // Without an extension p stands on the terminator, so the result for a non-null path is a
    // valid, possibly empty, string.
    return dot ? dot : p;
}

const char* FindFileNamePart(const char* path) {
    if (!path) return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (IsLead(*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

const char* FindExtensionWrapper(const char* path) { return FindExtension(path); }
const char* FindFileNamePartWrapper(const char* path) { return FindFileNamePart(path); }

bool IsContainedRelativePath(const char* path) {
    if (!path || !*path) return false;
    if (path[0] == '\\' || path[0] == '/') return false;
    std::string segment;
    for (const char* p = path;; ++p) {
        if (!*p || *p == '\\' || *p == '/') {
            // Compared as a whole component, so "a..b" passes and "a\..\b" fails, even though the
            // latter would resolve to a name inside the folder.
            if (segment == "..") return false;
            segment.clear();
            if (!*p) return true;
            continue;
        }
        if (IsLead(*p) && p[1]) {
            // Leaves p on the trail byte; the loop's own increment then moves past it.
            segment.push_back(*p++);
            segment.push_back(*p);
            continue;
        }
        if (*p == ':') return false;  // a drive, or a stream name
        segment.push_back(*p);
    }
}

bool IsExistingFile(const char* path) {
    if (!path) return false;
    DWORD attributes = GetFileAttributesA(path);
    // A failed query returns a value with the directory bit set, but it is tested by itself first
    // so that failure and directory stay separate cases.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT ResolveDefOrBinFile(char* out, std::size_t size, const char* base, int* binary) {
    if (!out || !base || !binary || std::strlen(base) > MAX_PATH) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    static constexpr struct {
        const char* ext;
        int binary;
    } kForms[] = {{".def", 0}, {".bin", 1}};
    // The order sets the preference: the text form wins when both files exist.
    for (const auto& form : kForms) {
        std::string path = std::string(base) + form.ext;
        if (!IsExistingFile(path.c_str())) continue;
        // A match that does not fit ends the search with an error; the other form is not tried in
        // its place.
        if (path.size() + 1 > size) {
            Trace(TQ_HERE, kLogError, "error");
            return E_INVALIDARG;
        }
        std::memcpy(out, path.c_str(), path.size() + 1);
        *binary = form.binary;
        return S_OK;
    }
    return kHrFileNotFound;
}
