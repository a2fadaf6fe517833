/*
 * Builds the table of faces that the text code asks for by id, and makes GDI fonts from it.
 * RegisterFonts walks a fixed list and AddFace enters each face after testing what GDI selects for
 * it; CreateFontForFace then looks the id up. The top byte of an id is its kind: a system face, or
 * one of two private kinds loaded from the data folder. Private fonts are checked against the MD5
 * declared in g_EudcDatabase, so that database must be filled before RegisterFonts runs.
 */
#include "Common/TextControl/FontTable.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/TextControl/TextCharaImage.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/compiler/EudcDatabase.h"

CFontTable g_FontTable;

namespace {

struct SFixedFace {
    std::uint32_t faceId;
    const char* faceName;
    const char* file;
    std::uint32_t charSet;
    std::uint32_t pitchAndFamily;
};

// The kFaceTableEnd row must stay last, as the loop in RegisterFonts has no other bound. A new
// private row also needs a declaration in g_EudcDatabase under its kind and the low byte of its
// id.
const SFixedFace kFixedFaces[] = {
    {0x00000000, "ＭＳ ゴシック", "", SHIFTJIS_CHARSET, FIXED_PITCH},
    {0x00000001, "ＭＳ Ｐゴシック", "", SHIFTJIS_CHARSET, VARIABLE_PITCH},
    {0x00000002, "ＭＳ 明朝", "", SHIFTJIS_CHARSET, FIXED_PITCH},
    {0x00000003, "ＭＳ Ｐ明朝", "", SHIFTJIS_CHARSET, VARIABLE_PITCH},
    {0x01000000, "q-glyph [qomb-a68s]", "eudc1.bin", DEFAULT_CHARSET, VARIABLE_PITCH},
    {0x02000000, "そるばね文字", "eudc2.bin", DEFAULT_CHARSET, DEFAULT_PITCH},
    {kFaceTableEnd, "", "", 0, 0},
};

// The face GDI actually selects for the record.
HRESULT SelectedFace(const SFontFace& face, char (&answer)[32]) {
    HDC dc = GetDC(nullptr);
    if (!dc) return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    HFONT font = CreateFontA(10, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, face.charSet, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, face.pitchAndFamily, face.faceName);
    // Failures to create or name the font become kHrMissing, which RegisterFonts can pass over; a
    // failed GetDC keeps its own code.
    if (!font) {
        ReleaseDC(nullptr, dc);
        TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
        return kHrMissing;
    }
    HGDIOBJ old = SelectObject(dc, font);
    // CreateFontA succeeds even for a face that isn't installed, because GDI picks a near match.
    // Only the name read back from the DC shows which face was taken.
    const int n = GetTextFaceA(dc, sizeof answer, answer);
    // The font has to leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    if (n <= 0) {
        TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
        return kHrMissing;
    }
    answer[sizeof answer - 1] = '\0';
    return S_OK;
}

HRESULT AddFace(SFontFace face, const BYTE* md5) {
    auto& faces = g_FontTable.Faces();
    // Duplicates are turned away before a font file is loaded, so this exit has nothing to undo.
    if (faces.count(face.faceId)) return TraceHr(static_cast<HRESULT>(0x80071392u), TQ_HERE, kLogError, "error");
    // For example, 0x01000000 gives kind 1, and a system id such as 0x00000003 gives 0.
    const std::uint32_t kind = face.faceId >> 24;
    if (kind > kFaceKindDoubleByte) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const bool isPrivate = kind != kFaceKindSystem;
    if (isPrivate) {
        // The file's digest is checked before GDI gets to load it. System faces skip this block,
        // so their md5 may be null.
        HRESULT hr = VerifyFontFileMd5(face.file, md5);
        if (FAILED(hr)) return hr;
        // FR_PRIVATE keeps the font to this process. The call returns the number of fonts added,
        // so 0 means failure.
        if (AddFontResourceExA(face.file, FR_PRIVATE, nullptr) < 1) {
            Trace(TQ_HERE, kLogError, "error : code=%u", static_cast<unsigned>(GetLastError()));
            return kHrMissing;
        }
        // The fonts GDI can choose from have just changed, so glyphs cached earlier aren't kept.
        ForgetCachedGlyphs();
    }
    char answer[32] = {};
    HRESULT hr = SelectedFace(face, answer);
    // A different name means GDI chose a substitute. That is fatal for a private face, whose own
    // glyphs are wanted, but a system face is still entered under the requested name and drawn
    // with the substitute.
    if (SUCCEEDED(hr) && std::strcmp(answer, face.faceName) != 0) {
        Trace(TQ_HERE, kLogInfo, "異なるフォントが選択されました\nid=0x%08x\nrequest=\"%s\"\nresult =\"%s\"", face.faceId,
              face.faceName, answer);
        if (isPrivate)
            hr = TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
        else
            Trace(TQ_HERE, kLogWarning, "標準フォントは代替フォントを使用します。");
    }
    if (SUCCEEDED(hr) && !faces.emplace(face.faceId, face).second) hr = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (FAILED(hr) && isPrivate) {
        RemoveFontResourceA(face.file);
        ForgetCachedGlyphs();
    }
    return hr;
}

}  // namespace

void CPrivateFont::Free() {
    // Clearing the handle afterwards makes a second Free harmless.
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
}

HRESULT RegisterFonts(const char* dataFolder) {
    // Starting from an empty table lets this be called again; otherwise AddFace would refuse each
    // id as a duplicate. The old faces are gone even if the call then fails.
    UnregisterFonts();
    if (!dataFolder) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    bool partial = false;
    // A failure is logged; a missing font leaves the table partial, anything else ends it.
    auto failed = [&partial](const SFontFace& face, HRESULT hr) {
        TraceHr(hr, TQ_HERE, kLogError, "フォントの登録に失敗 : id=0x%08x, face=\"%s\", code=0x%08x", face.faceId,
                face.faceName, static_cast<unsigned>(hr));
        partial = true;
        return hr != kHrMissing;
    };
    // System faces no font answered: on a system without fonts the data folder's, registered
    // after them, answer when asked again.
    std::vector<SFontFace> unanswered;
    for (const SFixedFace* f = kFixedFaces; f->faceId != kFaceTableEnd; ++f) {
        const std::uint32_t kind = f->faceId >> 24;
        SFontFace face;
        face.faceId = f->faceId;
        std::snprintf(face.faceName, sizeof face.faceName, "%s", f->faceName);
        face.charSet = f->charSet;
        face.pitchAndFamily = f->pitchAndFamily;
        const BYTE* md5 = nullptr;
        if (kind == kFaceKindSingleByte || kind == kFaceKindDoubleByte) {
            const BYTE eudcKind = kind == kFaceKindSingleByte ? kEudcSingleByte : kEudcDoubleByte;
            // The low byte is the font's number within its kind. Both private rows have number 0
            // and differ by kind alone.
            const SEudcFont* declared = g_EudcDatabase.FindFont(eudcKind, static_cast<BYTE>(f->faceId & 0xFF));
            if (!declared) {
                Trace(TQ_HERE, kLogError, "error");
                return kHrMissing;
            }
            md5 = declared->md5;
            // No separator is inserted, so dataFolder must end with one. snprintf returns the
            // length it needed, so a result of at least the buffer size means a cut path, which is
            // refused.
            const int n = std::snprintf(face.file, sizeof face.file, "%s%s", dataFolder, f->file);
            if (n < 0 || static_cast<std::size_t>(n) >= sizeof face.file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        } else if (kind != kFaceKindSystem) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        const HRESULT hr = AddFace(face, md5);
        // Not counted as partial yet: the second pass below decides, once the private fonts are
        // loaded.
        if (hr == kHrMissing && kind == kFaceKindSystem) {
            unanswered.push_back(face);
            continue;
        }
        if (FAILED(hr) && failed(face, hr)) return hr;
    }
    // An unanswered face was never stored, so the retry doesn't meet the duplicate check.
    for (const SFontFace& face : unanswered)
        if (const HRESULT hr = AddFace(face, nullptr); FAILED(hr) && failed(face, hr)) return hr;
    // Here kHrMissing means that the walk finished and the table can be used, though at least one
    // face is absent.
    return partial ? kHrMissing : S_OK;
}

void UnregisterFonts() {
    ForgetCachedGlyphs();
    for (const auto& [id, face] : g_FontTable.Faces())
        if ((id >> 24) != kFaceKindSystem) RemoveFontResourceA(face.file);
    g_FontTable.Faces().clear();
}

// The pointer leads into the table, so it mustn't be kept across RegisterFonts or UnregisterFonts,
// which empty it.
const SFontFace* FindFontFace(std::uint32_t faceId) {
    auto& faces = g_FontTable.Faces();
    auto it = faces.find(faceId);
    return it == faces.end() ? nullptr : &it->second;
}

HFONT CreateFontForFace(std::uint32_t faceId, std::int32_t height, bool vertical, std::int32_t weight) {
    const SFontFace* face = FindFontFace(faceId);
    if (!face) {
        Trace(TQ_HERE, kLogError, "not found : face=0x%08x", faceId);
        return nullptr;
    }
    char name[40];
    // A leading "@" asks GDI for the face's vertical variant, with its full-width glyphs turned
    // for vertical writing.
    std::snprintf(name, sizeof name, "%s%s", vertical ? "@" : "", face->faceName);
    // GDI reads a positive height as the cell height and a negative one as the character height.
    // The caller owns the returned font.
    HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, face->charSet, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, face->pitchAndFamily, name);
    if (!font) Trace(TQ_HERE, kLogError, "font create failed : face=0x%08x, v=%s", faceId, vertical ? "yes" : "no");
    return font;
}

HRESULT VerifyFontFileMd5(const char* path, const BYTE md5[16]) {
    if (!path || !md5) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CRWFile file;
    HRESULT hr = file.Open(path, true, false, false);
    if (FAILED(hr)) return TraceFileFailure(TraceHr(hr, TQ_HERE, kLogError, "error"), TQ_HERE, path);
    BYTE digest[16];
    hr = file.HashFileMD5(digest);
    // Closed before the result is looked at, so a failed hash doesn't leave the file open.
    file.Close();
    // The digests are compared only if hashing succeeded, since otherwise `digest` may be unset. A
    // mismatch counts as bad data, not as a missing font.
    if (SUCCEEDED(hr) && std::memcmp(digest, md5, 16) != 0) hr = TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    return FAILED(hr) ? TraceFileFailure(hr, TQ_HERE, path) : S_OK;
}
