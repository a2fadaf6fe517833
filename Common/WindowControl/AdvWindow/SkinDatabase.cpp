// The skin database and the keyword handlers of the skin definition.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "Common/WindowControl/AdvWindow/SkinFormat.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/DefinitionFile.h"

namespace AdvWindow {

// Tells the handlers shared by several tables which of the three working copies in the parse state
// they write to; with kNone those handlers refuse the row.
enum class SkinBlock { kNone, kVariable, kFixed, kIcon };

// Scratch data for one Load. Most blocks are gathered here by value and handed to the skin or
// window when the block closes, while skin and window are borrowed pointers into objects the
// database holds.
struct SkinParseState {
    CSkinDatabase* db = nullptr;
    CSkinDatabase::CSkinData* skin = nullptr;
    CWindowSkinInfo* window = nullptr;
    DWORD defined = 0;  // ImageSet 0x1, MessageWindow 0x2, NameWindow 0x4, kinds 0x10 << n, Hidden 0x800 << n
    bool hasText = false;
    // -1 means that no WaitIcon block is open, which OnWaitIconEnd treats as a structure error.
    int iconKind = -1;
    bool iconOpen = true;
    SkinBlock block = SkinBlock::kNone;
    SkinAnchor nameX, nameY;
    std::int32_t nameSize[5] = {};
    SkinTextSettings text;
    SkinVariableLayer variable;
    SkinFixedLayer fixed;
    SkinWaitIcon icon;
};

namespace {

using namespace SkinFormat;

// The user pointer is the database that Load passes to the reader. Load creates the parse state
// before reading starts, so handlers can dereference it without a test.
SkinParseState& State(void* user) { return *static_cast<CSkinDatabase*>(user)->GetParseState(); }

// Logged at error level only; bad values give 0x8007049C.
HRESULT Bad(const char* format, ...) TQ_PRINTF(1, 2);
// Logs and yields the error code in one expression, so a handler can reject a row with a single
// return.
HRESULT Bad(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const HRESULT hr = TraceV(kHrBadData, TQ_HERE, kLogError, format, args);
    va_end(args);
    return hr;
}
// For rows that arrive without the skin, window or block they need, and for names that are too
// long. The default E_FAIL sets these apart from bad values.
HRESULT Structure(HRESULT hr = E_FAIL) { return TraceHr(hr, TQ_HERE, kLogError, "error"); }

// Decimal with an optional sign, as atoi reads it (0x10 reads as 0), bounded at one past the
// largest value a skin can use, so that range checks still see it and the sums and products of
// window layout stay within int.
constexpr std::int64_t kNumberLimit = kMaxValue + 1;
// Reading stops at the first character that is not a digit: "-12px" gives -12, and an empty text
// or a word gives 0.
std::int32_t Number(const char* text) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // The clamp sits inside the loop so that v is small again before the next multiplication;
        // a digit run of any length cannot overflow the 64-bit value.
        if (v > kNumberLimit) v = kNumberLimit;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// Token 0 is the keyword itself, so a row's arguments start at t[1].
const char* Key(DefTokens t) { return t[0].text; }

// Writes the result only on a hit, so a rejected word leaves the earlier value in place. The
// message must hold exactly two %s, first for the keyword and then for the word.
template <std::size_t N>
HRESULT Lookup(const Name (&table)[N], DefTokens t, std::size_t arg, const char* message, std::int32_t* out) {
    const Name* n = Find(table, t[arg].text);
    if (!n) return Bad(message, Key(t), t[arg].text);
    *out = n->value;
    return S_OK;
}

// For rows that merely group others, and for the end of such groups: the inner rows have already
// stored their values in the parse state, so nothing is left to do.
HRESULT End(DefTokens, DWORD, void*) { return S_OK; }

// Skin level.
HRESULT OnSkin(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    // The result of Bad is dropped here, so a duplicate skin ends with E_FAIL and not with the
    // bad-value code.
    if (s.db->FindSkinIndex(t[1].text) >= 0) {
        Bad("%s : 既に定義されています。", Key(t));
        return E_FAIL;
    }
    if (std::strlen(t[1].text) > static_cast<std::size_t>(kMaxName)) return Structure();
    // The skin enters the database when its block opens, and the rows that follow fill it in
    // place.
    s.skin = s.db->AddSkin(t[1].text, nullptr);
    if (!s.skin) return Structure();
    // The marks count per skin, so each skin may define its own ImageSet, windows and icons.
    s.defined = 0;
    s.window = nullptr;
    s.iconKind = -1;
    return S_OK;
}
HRESULT OnSkinEnd(DefTokens, DWORD, void* user) {
    State(user).skin = nullptr;
    return S_OK;
}
// The words are combined in a local first, so one unknown word rejects the whole row before the
// skin's flags are touched.
HRESULT OnSkinOption(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.skin) return Structure();
    DWORD flags = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        const Name* n = Find(kSkinOptions, t[i].text);
        if (!n) return Bad("%s : %s は無効なフラグです。", Key(t), t[i].text);
        flags |= static_cast<DWORD>(n->value);
    }
    s.skin->SetOptionFlags(flags);
    return S_OK;
}
HRESULT OnImageSet(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.skin) return Structure();
    if (s.defined & 0x1) return Bad("%s : 既に定義されています。", Key(t));
    if (std::strlen(t[1].text) > static_cast<std::size_t>(kMaxName)) return Structure();
    // The name also goes into the database's shared list, where skins that use the same image set
    // share one entry. The defined mark follows only when both steps have worked.
    if (s.db->AddImageSetName(t[1].text) < 0) return Structure();
    const HRESULT hr = s.skin->SetImageSetName(t[1].text);
    if (FAILED(hr)) return hr;
    s.defined |= 0x1;
    return S_OK;
}
// The bit serves twice: it marks the window as defined, and it selects which one to open, 0x2 for
// the message window and otherwise the name window.
HRESULT OpenWindow(DefTokens t, void* user, DWORD bit) {
    SkinParseState& s = State(user);
    if (!s.skin) return Structure();
    if (s.defined & bit) return Bad("%s : 既に定義されています。", Key(t));
    s.defined |= bit;
    s.window = bit == 0x2 ? s.skin->GetMessageWindow() : s.skin->GetNameWindow();
    // Reset for each window, because OnText accepts one Text block per window.
    s.hasText = false;
    return S_OK;
}
HRESULT OnMessageWindow(DefTokens t, DWORD, void* user) { return OpenWindow(t, user, 0x2); }
HRESULT OnMessageWindowEnd(DefTokens, DWORD, void* user) {
    State(user).window = nullptr;
    return S_OK;
}
HRESULT OnNameWindow(DefTokens t, DWORD, void* user) {
    const HRESULT hr = OpenWindow(t, user, 0x4);
    if (FAILED(hr)) return hr;
    SkinParseState& s = State(user);
    // The anchors restart from their defaults, but the sizes are loaded from the skin, so a size
    // row that is left out writes its old value back when the block ends.
    s.nameX = s.nameY = SkinAnchor{};
    for (int i = 0; i < 5; ++i) s.nameSize[i] = s.skin->GetNameSize(i);
    return S_OK;
}
HRESULT OnNameWindowEnd(DefTokens, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.skin) return Structure();
    // Position goes first because it can fail; the sizes are written only after it was accepted.
    const HRESULT hr = s.skin->SetNamePosition(&s.nameX, &s.nameY);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < 5; ++i) s.skin->SetNameSize(i, s.nameSize[i]);
    s.window = nullptr;
    return S_OK;
}

// Window level.
template <int Which>  // 0 MinSize, 1 MaxSize, 2 DefaultSize
HRESULT OnWindowSize(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    // Unlike the name window's values, these sizes go straight to the window, and its verdict
    // becomes the result of the row.
    const SIZE size{Number(t[1].text), Number(t[2].text)};
    if (Which == 0) return s.window->SetMinSize(&size);
    if (Which == 1) return s.window->SetMaxSize(&size);
    return s.window->SetDefaultSize(&size);
}
HRESULT OnNamePosition(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    // Arguments alternate between anchor word and offset, x before y. Both words are looked up
    // before either anchor is stored, so a bad y leaves x unchanged too.
    const Name* x = Find(kAnchors, t[1].text);
    if (!x) return Bad("%s : \"%s\" は無効な原点指定です。", Key(t), t[1].text);
    const Name* y = Find(kAnchors, t[3].text);
    if (!y) return Bad("%s : \"%s\" は無効な原点指定です。", Key(t), t[3].text);
    s.nameX = {x->value, Number(t[2].text)};
    s.nameY = {y->value, Number(t[4].text)};
    return S_OK;
}
template <int Which>
HRESULT OnNameSize(DefTokens t, DWORD, void* user) {
    // Only staged here; OnNameWindowEnd hands all five values to the skin. Which follows the row
    // order of kNameSizeTable, from 0 for LeftMargin to 4 for Height.
    State(user).nameSize[Which] = Number(t[1].text);
    return S_OK;
}

// Text settings.
HRESULT OnText(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    if (s.hasText) return Bad("%s : 既に定義されています。", Key(t));
    s.hasText = true;
    // Works on a copy of the window's present settings, so rows that are left out keep their
    // values. Face and the two weights are the exception and restart from the fixed values below.
    s.text = s.window->TextSettings();
    s.text.face = 2;
    s.text.textWeight = 600;
    s.text.rubyWeight = 600;
    return S_OK;
}
// The edited copy reaches the window only here, after all rows of the block have been read.
HRESULT OnTextEnd(DefTokens, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    return s.window->SetTextSettings(&s.text);
}
HRESULT OnTextMargin(DefTokens t, DWORD, void* user) {
    for (int i = 0; i < 4; ++i) State(user).text.margin[i] = Number(t[1 + i].text);
    return S_OK;
}
HRESULT OnFontFace(DefTokens t, DWORD, void* user) {
    return Lookup(kFontFaces, t, 1, "%s : \"%s\" は無効なフォントフェイスです。", &State(user).text.face);
}
// The range is tested on the 32-bit value before narrowing. Number caps large input at kMaxValue +
// 1, which still fails this test, so an oversized text cannot wrap into a valid size.
HRESULT FontSize(DefTokens t, std::int16_t* out) {
    const std::int32_t v = Number(t[1].text);
    if (v < 1 || v > kMaxValue) return Bad("%s : サイズは %u ～ %u の範囲で指定してください。", Key(t), 1u, kMaxValue);
    *out = static_cast<std::int16_t>(v);
    return S_OK;
}
HRESULT OnTextFontSize(DefTokens t, DWORD, void* user) { return FontSize(t, &State(user).text.textSize); }
HRESULT OnRubyFontSize(DefTokens t, DWORD, void* user) { return FontSize(t, &State(user).text.rubySize); }
// Lookup writes 32 bits but the weight fields have 16, so the value passes through a local and is
// stored only on success.
HRESULT FontWeight(DefTokens t, std::int16_t* out) {
    std::int32_t v = 0;
    const HRESULT hr = Lookup(kFontWeights, t, 1, "%s : \"%s\" は無効なフォントウェイトです。", &v);
    if (SUCCEEDED(hr)) *out = static_cast<std::int16_t>(v);
    return hr;
}
HRESULT OnTextFontWeight(DefTokens t, DWORD, void* user) { return FontWeight(t, &State(user).text.textWeight); }
HRESULT OnRubyFontWeight(DefTokens t, DWORD, void* user) { return FontWeight(t, &State(user).text.rubyWeight); }
HRESULT OnLineSpace(DefTokens t, DWORD, void* user) {
    // The table lets any kind of argument through for this row; whatever is not a number counts as
    // 0.
    State(user).text.lineSpace = static_cast<std::int16_t>(t[1].type == kDefNumber ? Number(t[1].text) : 0);
    return S_OK;
}
HRESULT OnCharSpace(DefTokens t, DWORD, void* user) {
    State(user).text.charSpace = static_cast<std::int16_t>(Number(t[1].text));
    return S_OK;
}
// The word Default is stored as -1, which lies outside the accepted range of 0 to kMaxValue and so
// cannot be confused with a given height.
HRESULT OnLineHeight(DefTokens t, DWORD, void* user) {
    std::int16_t& out = State(user).text.lineHeight;
    if (t[1].type == kDefIdentifier && std::strcmp(t[1].text, "Default") == 0) {
        out = -1;
        return S_OK;
    }
    if (t[1].type != kDefNumber) return Bad("%s : \"%s\" は無効な指定です。", Key(t), t[1].text);
    const std::int32_t v = Number(t[1].text);
    if (v < 0 || v > kMaxValue) return Bad("%s : 0 ～ %u の範囲内で指定してください。", Key(t), kMaxValue);
    out = static_cast<std::int16_t>(v);
    return S_OK;
}
HRESULT OnCharAline(DefTokens t, DWORD, void* user) {
    std::int32_t v = 0;
    const HRESULT hr = Lookup(kCharAlines, t, 1, "%s : \"%s\" は無効な文字揃え指定です。", &v);
    if (SUCCEEDED(hr)) State(user).text.charAline = static_cast<std::int16_t>(v);
    return hr;
}

// Layers and icons: the rows they share act on the block that is open.
HRESULT OnVariable(DefTokens, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    // Each layer starts from defaults, so nothing carries over from the one before. No defined
    // mark is kept for layers, so a window may have several, added in file order.
    s.variable = SkinVariableLayer{};
    s.block = SkinBlock::kVariable;
    return S_OK;
}
HRESULT OnFixed(DefTokens, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    s.fixed = SkinFixedLayer{};
    s.block = SkinBlock::kFixed;
    return S_OK;
}
HRESULT OnLayerEnd(DefTokens, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.window) return Structure();
    const SkinBlock block = s.block;
    // Closed before the layer is added, so the block does not stay open when AddLayer fails. The
    // local copy keeps the kind for the choice below.
    s.block = SkinBlock::kNone;
    if (block == SkinBlock::kVariable) return s.window->AddLayer(&s.variable);
    if (block == SkinBlock::kFixed) return s.window->AddLayer(&s.fixed);
    return Structure();
}
// A variable layer has four margins indexed by Which. Fixed layers and icons have just an x and a
// y anchor, and their table offers only Left and Top, so 0 goes to x and 1 to y.
template <int Which>  // Left, Top, Right, Bottom
HRESULT OnMargin(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    const Name* a = Find(kAnchors, t[1].text);
    if (!a) return Bad("%s : \"%s\" は無効な指定です。", Key(t), t[1].text);
    const SkinAnchor anchor{a->value, Number(t[2].text)};
    switch (s.block) {
    case SkinBlock::kVariable: s.variable.margins[Which] = anchor; return S_OK;
    case SkinBlock::kFixed: (Which == 0 ? s.fixed.x : s.fixed.y) = anchor; return S_OK;
    case SkinBlock::kIcon: (Which == 0 ? s.icon.x : s.icon.y) = anchor; return S_OK;
    default: return Structure();
    }
}
// Lets one Opacity and one Blend handler serve all three kinds of block. The result points into
// the parse state and is null when no block is open.
std::int32_t* BlockField(SkinParseState& s, int which) {  // 0 opacity, 1 blend
    switch (s.block) {
    case SkinBlock::kVariable: return which ? &s.variable.blend : &s.variable.opacity;
    case SkinBlock::kFixed: return which ? &s.fixed.blend : &s.fixed.opacity;
    case SkinBlock::kIcon: return which ? &s.icon.blend : &s.icon.opacity;
    default: return nullptr;
    }
}
HRESULT OnOpacity(DefTokens t, DWORD, void* user) {
    std::int32_t* out = BlockField(State(user), 0);
    // Without an open block the row is a structure error, and the word itself is not looked up.
    return out ? Lookup(kOpacities, t, 1, "%s : \"%s\" は無効な不透明属性です。", out) : Structure();
}
HRESULT OnBlend(DefTokens t, DWORD, void* user) {
    std::int32_t* out = BlockField(State(user), 1);
    return out ? Lookup(kBlends, t, 1, "%s : \"%s\" は無効な合成方法です。", out) : Structure();
}
// A variable layer names only the image index; the areas within it come from the Frame and Parts
// blocks.
HRESULT OnVariableImage(DefTokens t, DWORD, void* user) {
    const std::int32_t v = Number(t[1].text);
    if (v < 0) return Bad("%s : 不の値は指定できません。", Key(t));
    State(user).variable.image = v;
    return S_OK;
}
HRESULT OnImageRect(DefTokens t, DWORD, void* user) {  // Fixed and WaitIcon: index x y width height
    SkinParseState& s = State(user);
    std::int32_t v[5];
    for (int i = 0; i < 5; ++i) v[i] = Number(t[1 + i].text);
    // Index, width and height must not be negative, while zero passes. For example, 2 10 20 32 16
    // selects image 2 and a 32 by 16 area at (10, 20).
    if (v[0] < 0 || v[3] < 0 || v[4] < 0) return Bad("%s : 不の値は指定できません。", Key(t));
    if (s.block == SkinBlock::kFixed) {
        s.fixed.image = v[0], s.fixed.sourceX = v[1], s.fixed.sourceY = v[2], s.fixed.width = v[3], s.fixed.height = v[4];
    } else if (s.block == SkinBlock::kIcon) {
        s.icon.image = v[0], s.icon.sourceX = v[1], s.icon.sourceY = v[2], s.icon.width = v[3], s.icon.height = v[4];
    } else {
        return Structure();
    }
    return S_OK;
}
// Which runs from 0 to 3 for Ready, Select, Hold and Disable; the checked forms follow in the same
// order, so CheckedHold is 2 + 4 = 6. Wait icons have no state offsets, so an open icon block is
// refused.
template <int Which>
HRESULT OnStatus(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    SkinStatusOffsets* states = s.block == SkinBlock::kVariable ? &s.variable.states
                                : s.block == SkinBlock::kFixed  ? &s.fixed.states
                                                                : nullptr;
    if (!states) return Structure();
    states->offsets[Which] = POINT{Number(t[1].text), Number(t[2].text)};
    return S_OK;
}
template <int Which>  // 0 MaxSize, 1 MinSize
HRESULT OnLayerSize(DefTokens t, DWORD, void* user) {
    SkinVariableLayer& l = State(user).variable;
    (Which == 0 ? l.maxWidth : l.minWidth) = Number(t[1].text);
    (Which == 0 ? l.maxHeight : l.minHeight) = Number(t[2].text);
    return S_OK;
}
// The values are stored in the order Left, Right, Top, Bottom, HCenter, VCenter, which is not the
// clockwise order of the margins.
template <int Which>
HRESULT OnFrame(DefTokens t, DWORD, void* user) {
    const std::int32_t v = Number(t[1].text);
    if (v < 0) return Bad("%s : 不の値は指定できません。", Key(t));
    State(user).variable.frame[Which] = v;
    return S_OK;
}
template <int Which>
HRESULT OnPart(DefTokens t, DWORD, void* user) {
    const std::int32_t x = Number(t[1].text), y = Number(t[2].text);
    // Collects errors instead of returning at the first, so a row with a negative size and two
    // unknown words logs three messages and fails once. The part is stored only when everything is
    // valid.
    bool bad = false;
    if (x < 0 || y < 0) bad = true, Bad("%s : サイズに不の値は指定できません。", Key(t));
    const Name* h = Find(kHorizontalSizing, t[3].text);
    if (!h) bad = true, Bad("%s : \"%s\" は無効なサイジング指定です。", Key(t), t[3].text);
    const Name* v = Find(kVerticalSizing, t[4].text);
    if (!v) bad = true, Bad("%s : \"%s\" は無効なサイジング指定です。", Key(t), t[4].text);
    if (bad) return kHrBadData;
    // Both sizing modes share one word, so the values in the horizontal and vertical name tables
    // must use separate bits.
    State(user).variable.parts[Which] = {x, y, static_cast<std::uint32_t>(h->value | v->value)};
    return S_OK;
}

// Wait icons.
HRESULT OnWaitIcon(DefTokens t, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.skin) return Structure();
    const Name* n = Find(kWaitIconKinds, t[1].text);
    if (!n) return Bad("%s : %s は無効な名前です。", Key(t), t[1].text);
    // The table value packs two things: the kind in the low byte and kHiddenKind as a flag for the
    // hidden variant.
    const std::uint32_t value = static_cast<std::uint32_t>(n->value);
    const bool open = !(value & kHiddenKind);
    const int kind = static_cast<int>(value & 0xFF);
    // Kind 2 gives 0x40 when open and 0x2000 when hidden. The two ranges stay apart for kinds 0 to
    // 6; kind 7 would make open 0x800, the bit of hidden kind 0.
    const DWORD bit = open ? 0x10u << kind : 0x800u << kind;
    // A repeated icon is logged but does not stop the load; its rows are applied on top of what
    // the skin already holds.
    if (s.defined & bit) Trace(TQ_HERE, kLogError, "%s : %s は既に定義されています。", Key(t), t[1].text);
    s.defined |= bit;
    s.iconKind = kind;
    s.iconOpen = open;
    // Starts from the skin's present icon, so rows that are left out keep its values. Frame count
    // and interval are then set back to 1 and 100, which is what an icon without an Animation
    // block gets.
    s.skin->GetWaitIcon(open, static_cast<UINT>(kind), &s.icon);
    s.icon.frameCount = 1;
    s.icon.interval = 100;
    s.block = SkinBlock::kIcon;
    return S_OK;
}
HRESULT OnWaitIconEnd(DefTokens, DWORD, void* user) {
    SkinParseState& s = State(user);
    if (!s.skin || s.iconKind < 0) return Structure();
    const HRESULT hr = s.skin->SetWaitIcon(s.iconOpen, static_cast<UINT>(s.iconKind), &s.icon);
    // Kind and block are closed whatever SetWaitIcon returned; its result is passed on afterwards.
    s.iconKind = -1;
    s.block = SkinBlock::kNone;
    return hr;
}
// Replaces the flags loaded from the skin instead of adding to them, so the row must name every
// option that is wanted.
HRESULT OnIconOption(DefTokens t, DWORD, void* user) {
    std::uint32_t flags = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        const Name* n = Find(kWaitIconOptions, t[i].text);
        if (!n) return Bad("%s : \"%s\" は無効な指定です。", Key(t), t[i].text);
        flags |= static_cast<std::uint32_t>(n->value);
    }
    State(user).icon.flags = flags;
    return S_OK;
}
HRESULT OnIconFrame(DefTokens t, DWORD, void* user) {
    const std::int32_t v = Number(t[1].text);
    // Zero is refused as well as negative values, and the upper bound is tested before the value
    // is narrowed to 16 bits.
    if (v < 1 || v > kMaxValue) return Bad("%s : フレーム数は 1 ～ %u の範囲内で指定してください。", Key(t), kMaxValue);
    State(user).icon.frameCount = static_cast<std::uint16_t>(v);
    return S_OK;
}
HRESULT OnIconInterval(DefTokens t, DWORD, void* user) {
    const std::int32_t v = Number(t[1].text);
    if (v < 1 || v > kMaxValue) return Bad("%s : 表示時間は数は 1 ～ %u の範囲内で指定してください。", Key(t), kMaxValue);
    State(user).icon.interval = static_cast<std::uint16_t>(v);
    return S_OK;
}
// Negative steps are accepted, so the cells of an animation may also run left or up in the image.
HRESULT OnIconNextCell(DefTokens t, DWORD, void* user) {
    SkinWaitIcon& icon = State(user).icon;
    icon.dx = Number(t[1].text);
    icon.dy = Number(t[2].text);
    return S_OK;
}

// Ends a table whose block has nothing to hand over: a closing row that does nothing, then the
// all-null row that marks the end of the table. Tables whose closing row does work write both rows
// out.
#define TQ_ROWS_END {"$EndBlock", "", End, nullptr}, { nullptr, nullptr, nullptr, nullptr }

// Each row gives the keyword, the pattern of its arguments with one letter for each, the handler
// and the table for a nested block. The pattern must agree with the tokens the handler reads, so
// "nn" belongs to one that uses t[1] and t[2].
const DefKeywordRow kStatusTable[] = {
    {"Ready", "nn", OnStatus<0>, nullptr},         {"Select", "nn", OnStatus<1>, nullptr},
    {"Hold", "nn", OnStatus<2>, nullptr},          {"Disable", "nn", OnStatus<3>, nullptr},
    {"CheckedReady", "nn", OnStatus<4>, nullptr},  {"CheckedSelect", "nn", OnStatus<5>, nullptr},
    {"CheckedHold", "nn", OnStatus<6>, nullptr},   {"CheckedDisable", "nn", OnStatus<7>, nullptr},
    TQ_ROWS_END,
};
const DefKeywordRow kFourMargins[] = {
    {"Left", "in", OnMargin<0>, nullptr},  {"Top", "in", OnMargin<1>, nullptr},
    {"Right", "in", OnMargin<2>, nullptr}, {"Bottom", "in", OnMargin<3>, nullptr},
    TQ_ROWS_END,
};
// For blocks that are placed by one x and one y anchor instead of four margins.
const DefKeywordRow kTwoMargins[] = {
    {"Left", "in", OnMargin<0>, nullptr},
    {"Top", "in", OnMargin<1>, nullptr},
    TQ_ROWS_END,
};
const DefKeywordRow kFrameTable[] = {
    {"Left", "n", OnFrame<0>, nullptr},   {"Right", "n", OnFrame<1>, nullptr},   {"Top", "n", OnFrame<2>, nullptr},
    {"Bottom", "n", OnFrame<3>, nullptr}, {"HCenter", "n", OnFrame<4>, nullptr}, {"VCenter", "n", OnFrame<5>, nullptr},
    TQ_ROWS_END,
};
// The template numbers follow the part order of kPolyPartColumn and kPolyPartRow, not the order of
// the rows here: Left is 6, which is column 0, row 1. Renumbering must be done in both places.
const DefKeywordRow kPartsTable[] = {
    {"Left", "nnii", OnPart<6>, nullptr},        {"Right", "nnii", OnPart<7>, nullptr},
    {"Top", "nnii", OnPart<4>, nullptr},         {"Bottom", "nnii", OnPart<5>, nullptr},
    {"TopLeft", "nnii", OnPart<0>, nullptr},     {"TopRight", "nnii", OnPart<1>, nullptr},
    {"BottomLeft", "nnii", OnPart<2>, nullptr},  {"BottomRight", "nnii", OnPart<3>, nullptr},
    {"Center", "nnii", OnPart<8>, nullptr},      TQ_ROWS_END,
};
// The nested groups close with End because their rows write into the open layer; OnLayerEnd adds
// the finished layer to the window.
const DefKeywordRow kVariableTable[] = {
    {"AreaMargin", "", End, kFourMargins},
    {"MaxSize", "nn", OnLayerSize<0>, nullptr},
    {"MinSize", "nn", OnLayerSize<1>, nullptr},
    {"Opacity", "i", OnOpacity, nullptr},
    {"Blend", "i", OnBlend, nullptr},
    {"Image", "n", OnVariableImage, nullptr},
    {"StatusOffset", "", End, kStatusTable},
    {"Frame", "", End, kFrameTable},
    {"Parts", "", End, kPartsTable},
    {"$EndBlock", "", OnLayerEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
const DefKeywordRow kFixedTable[] = {
    {"AreaMargin", "", End, kTwoMargins},
    {"Opacity", "i", OnOpacity, nullptr},
    {"Blend", "i", OnBlend, nullptr},
    {"Image", "nnnnn", OnImageRect, nullptr},
    {"StatusOffset", "", End, kStatusTable},
    {"$EndBlock", "", OnLayerEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// LineSpace and LineHeight take "?" because their handlers look at the token type themselves.
const DefKeywordRow kTextTable[] = {
    {"AreaMargin", "nnnn", OnTextMargin, nullptr},
    {"FontFace", "i", OnFontFace, nullptr},
    {"TextFontSize", "n", OnTextFontSize, nullptr},
    {"TextFontWeight", "i", OnTextFontWeight, nullptr},
    {"RubyFontSize", "n", OnRubyFontSize, nullptr},
    {"RubyFontWeight", "i", OnRubyFontWeight, nullptr},
    {"LineSpace", "?", OnLineSpace, nullptr},
    {"LineHeight", "?", OnLineHeight, nullptr},
    {"CharSpace", "n", OnCharSpace, nullptr},
    {"CharAline", "i", OnCharAline, nullptr},
    {"$EndBlock", "", OnTextEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
const DefKeywordRow kMessageWindowTable[] = {
    {"MinSize", "nn", OnWindowSize<0>, nullptr},
    {"MaxSize", "nn", OnWindowSize<1>, nullptr},
    {"DefaultSize", "nn", OnWindowSize<2>, nullptr},
    {"Text", "", OnText, kTextTable},
    {"Variable", "", OnVariable, kVariableTable},
    {"Fixed", "", OnFixed, kFixedTable},
    {"$EndBlock", "", OnMessageWindowEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
const DefKeywordRow kNameSizeTable[] = {
    {"LeftMargin", "n", OnNameSize<0>, nullptr}, {"RightMargin", "n", OnNameSize<1>, nullptr},
    {"WidthMin", "n", OnNameSize<2>, nullptr},   {"WidthMax", "n", OnNameSize<3>, nullptr},
    {"Height", "n", OnNameSize<4>, nullptr},     TQ_ROWS_END,
};
// Unlike the message window it has no size rows that act at once; Position and Size are staged and
// applied by OnNameWindowEnd.
const DefKeywordRow kNameWindowTable[] = {
    {"Position", "inin", OnNamePosition, nullptr},
    {"Size", "", End, kNameSizeTable},
    {"Text", "", OnText, kTextTable},
    {"Variable", "", OnVariable, kVariableTable},
    {"Fixed", "", OnFixed, kFixedTable},
    {"$EndBlock", "", OnNameWindowEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
const DefKeywordRow kAnimationTable[] = {
    {"Frame", "n", OnIconFrame, nullptr},
    {"Interval", "n", OnIconInterval, nullptr},
    {"NextCell", "nn", OnIconNextCell, nullptr},
    TQ_ROWS_END,
};
const DefKeywordRow kWaitIconTable[] = {
    {"Option", "*", OnIconOption, nullptr},
    {"AreaMargin", "", End, kTwoMargins},
    {"Opacity", "i", OnOpacity, nullptr},
    {"Blend", "i", OnBlend, nullptr},
    {"Image", "nnnnn", OnImageRect, nullptr},
    {"Animation", "", End, kAnimationTable},
    {"$EndBlock", "", OnWaitIconEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// Inner tables must be defined before the outer ones that point to them, so the order in the
// source runs from the leaves up to the root.
const DefKeywordRow kSkinTable[] = {
    {"Option", "*", OnSkinOption, nullptr},
    {"ImageSet", "s", OnImageSet, nullptr},
    {"MessageWindow", "", OnMessageWindow, kMessageWindowTable},
    {"NameWindow", "", OnNameWindow, kNameWindowTable},
    {"WaitIcon", "i", OnWaitIcon, kWaitIconTable},
    {"$EndBlock", "", OnSkinEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// The top level is not a block, so this table has no $EndBlock row, and Skin is the only keyword
// it knows.
const DefKeywordRow kRootTable[] = {
    {"Skin", "s", OnSkin, kSkinTable},
    {nullptr, nullptr, nullptr, nullptr},
};

#undef TQ_ROWS_END

}  // namespace

// Constructor and destructor are defined here because SkinParseState is complete only in this
// source file, and the owning pointer needs the full type to delete it.
CSkinDatabase::CSkinDatabase() = default;
CSkinDatabase::~CSkinDatabase() { Clear(); }

// Built on the first call, so code that runs during static initialisation can use it too. The
// language guards the construction, but not later access from several threads.
CSkinDatabase& SkinDatabase() {
    static CSkinDatabase db;
    return db;
}

// The parse state goes first because it holds raw pointers into the skins. Skin pointers and
// indices obtained earlier are no longer valid afterwards.
void CSkinDatabase::Clear() {
    parse_.reset();
    skins_.clear();
    imageSets_.clear();
}

// Replaces the whole content: the old skins are gone even when reading fails, so callers must not
// keep skin pointers across a Load. The parse state is dropped once reading has succeeded.
HRESULT CSkinDatabase::Load(HANDLE file, DWORD size, bool binary) {
    Clear();
    parse_ = std::make_unique<SkinParseState>();
    parse_->db = this;
    const HRESULT hr = ReadDefinitionFile(file, size, binary ? TRUE : FALSE, kRootTable, nullptr, this);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    parse_.reset();
    return S_OK;
}

CSkinDatabase::CSkinData* CSkinDatabase::AddSkin(const char* name, int* index) {
    // The null test must come first, as strlen needs a valid string. Names are unique, so a name
    // already present is refused.
    if (!name || std::strlen(name) > static_cast<std::size_t>(kMaxName) || FindSkinIndex(name) >= 0) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    // Every skin begins as a copy of template_. It is held through a pointer, so its address stays
    // the same while skins_ grows and the parser can keep it.
    auto skin = std::make_unique<CSkinData>(template_);
    skin->SetName(name);
    skins_.push_back(std::move(skin));
    if (index) *index = static_cast<int>(skins_.size() - 1);
    return skins_.back().get();
}

// Names must match exactly, including case, and are compared as multibyte text. A miss is not
// logged, because OnSkin uses this search to prove that a name is free; skin is written only on a
// hit.
int CSkinDatabase::FindSkinIndex(const char* name, CSkinData** skin) const {
    if (!name) return Trace(TQ_HERE, kLogError, "error"), -1;
    for (std::size_t i = 0; i < skins_.size(); ++i) {
        if (_mbscmp(reinterpret_cast<const unsigned char*>(skins_[i]->GetName()), reinterpret_cast<const unsigned char*>(name)) == 0) {
            if (skin) *skin = skins_[i].get();
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Unlike skin names, image set names ignore case under the user's locale, so "Main" and "MAIN" are
// the same entry.
int CSkinDatabase::FindImageSetName(const char* name) const {
    if (!name) return Trace(TQ_HERE, kLogError, "error"), -1;
    for (std::size_t i = 0; i < imageSets_.size(); ++i)
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, imageSets_[i].c_str(), -1, name, -1) == CSTR_EQUAL) return static_cast<int>(i);
    return -1;
}

// Adding a known name returns its existing index and keeps the first spelling. Entries are only
// appended, so an index stays valid until Clear.
int CSkinDatabase::AddImageSetName(const char* name) {
    if (!name) return Trace(TQ_HERE, kLogError, "error"), -1;
    const int found = FindImageSetName(name);
    if (found >= 0) return found;
    imageSets_.emplace_back(name);
    return static_cast<int>(imageSets_.size() - 1);
}

// The text belongs to the list: copy it if it must outlive the next added name or a Clear.
const char* CSkinDatabase::GetImageSetName(std::size_t index) const {
    if (index >= imageSets_.size()) return Trace(TQ_HERE, kLogError, "error"), nullptr;
    return imageSets_[index].c_str();
}

}  // namespace AdvWindow

// Here the caller expects the skin to exist, so a miss is logged as an error. The database keeps
// ownership of the returned object.
AdvWindow::CSkinInfo* AdvWindow_FindSkin(const char* name) {
    AdvWindow::CSkinDatabase::CSkinData* skin = nullptr;
    if (AdvWindow::SkinDatabase().FindSkin(name, &skin) < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return skin;
}

// Adds the error message that the plain search leaves out, and still returns -1 on a miss.
int AdvWindow_FindSkinIndex(const char* name) {
    const int index = AdvWindow::SkinDatabase().FindSkinIndex(name);
    if (index < 0) Trace(TQ_HERE, kLogError, "error");
    return index;
}
