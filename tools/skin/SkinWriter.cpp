/*
 * Turns loaded skin records back into definition text, compiles such text to the binary form, and
 * loads a definition in either form. Writing goes from the top down: the database overload of
 * WriteSkinText gathers name and record pairs for the other overload, which goes through windows,
 * layers and wait icons while the helpers append lines to one shared Out. Keywords and row names
 * come from the tables in SkinFormat.h, so those tables and the record arrays must keep the same
 * order. CompileSkinText goes through a temporary file, because the reader it uses takes a file
 * handle.
 */
#include "tools/skin/SkinWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Common/WindowControl/AdvWindow/SkinFormat.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Lib/app/HResult.h"
#include "Lib/app/PathUtil.h"
#include "tools/dtfa/DtfaWriter.h"

namespace skintool {

namespace {

using namespace SkinFormat;

// Collects the text, indenting by two spaces for each depth. Take moves the string out, so it
// comes after the last Line.
class Out {
public:
    void Line(int depth, const std::string& text) { s_ += std::string(static_cast<std::size_t>(depth) * 2, ' ') + text + "\n"; }
    std::string Take() { return std::move(s_); }

private:
    std::string s_;
};

std::string N(long v) { return std::to_string(v); }
// An anchor is written as identifier and offset, such as "Begin 12". A value that the table does
// not hold is written as Begin.
std::string Anchor(const SkinAnchor& a) {
    const char* name = NameOf(kAnchors, a.anchor);
    return std::string(name ? name : "Begin") + " " + N(a.offset);
}
// The array reference lets the table's length be deduced. A value without an entry gives an empty
// string, because a std::string must not be built from a null pointer.
template <std::size_t K>
std::string Named(const Name (&table)[K], std::int32_t value) {
    const char* name = NameOf(table, value);
    return name ? name : "";
}

void Text(Out& o, int d, const SkinTextSettings& t) {
    o.Line(d, "Text {");
    o.Line(d + 1, "AreaMargin " + N(t.margin[0]) + " " + N(t.margin[1]) + " " + N(t.margin[2]) + " " + N(t.margin[3]) + " ;");
    o.Line(d + 1, "FontFace " + Named(kFontFaces, t.face) + " ;");
    o.Line(d + 1, "TextFontSize " + N(t.textSize) + " ;");
    o.Line(d + 1, "TextFontWeight " + Named(kFontWeights, t.textWeight) + " ;");
    o.Line(d + 1, "RubyFontSize " + N(t.rubySize) + " ;");
    o.Line(d + 1, "RubyFontWeight " + Named(kFontWeights, t.rubyWeight) + " ;");
    o.Line(d + 1, "LineSpace " + N(t.lineSpace) + " ;");
    // A stored -1 is written as the word Default, other heights as the number.
    o.Line(d + 1, "LineHeight " + (t.lineHeight == -1 ? std::string("Default") : N(t.lineHeight)) + " ;");
    o.Line(d + 1, "CharSpace " + N(t.charSpace) + " ;");
    // 0 (no alignment given) has no identifier: the row is left out and the value stays.
    if (NameOf(kCharAlines, t.charAline)) o.Line(d + 1, "CharAline " + Named(kCharAlines, t.charAline) + " ;");
    o.Line(d, "}");
}

void States(Out& o, int d, const SkinStatusOffsets& s) {
    o.Line(d, "StatusOffset {");
    // The index pairs each row keyword with its offset, so kStatusRows has to list the eight
    // states in the order of the offsets array.
    for (int i = 0; i < 8; ++i)
        o.Line(d + 1, std::string(kStatusRows[i]) + " " + N(s.offsets[i].x) + " " + N(s.offsets[i].y) + " ;");
    o.Line(d, "}");
}

void Variable(Out& o, int d, const SkinVariableLayer& v) {
    o.Line(d, "Variable {");
    o.Line(d + 1, "AreaMargin {");
    for (int i = 0; i < 4; ++i) o.Line(d + 2, std::string(kMarginRows[i]) + " " + Anchor(v.margins[i]) + " ;");
    o.Line(d + 1, "}");
    o.Line(d + 1, "MaxSize " + N(v.maxWidth) + " " + N(v.maxHeight) + " ;");
    o.Line(d + 1, "MinSize " + N(v.minWidth) + " " + N(v.minHeight) + " ;");
    o.Line(d + 1, "Opacity " + Named(kOpacities, v.opacity) + " ;");
    o.Line(d + 1, "Blend " + Named(kBlends, v.blend) + " ;");
    o.Line(d + 1, "Image " + N(v.image) + " ;");
    States(o, d + 1, v.states);
    o.Line(d + 1, "Frame {");
    for (int i = 0; i < 6; ++i) o.Line(d + 2, std::string(kFrameRows[i]) + " " + N(v.frame[i]) + " ;");
    o.Line(d + 1, "}");
    o.Line(d + 1, "Parts {");
    for (int i = 0; i < 9; ++i) {
        const SPolyWindowPart& p = v.parts[i];
        // One flags value holds both sizing modes: bits 0 to 3 horizontal, bits 4 to 7 vertical.
        // The vertical bits are not shifted down, so flags 0x21 looks up 0x01 in the horizontal
        // table and 0x20 in the vertical one, which must list its values in that form.
        o.Line(d + 2, std::string(kPartRows[i]) + " " + N(p.sourceX) + " " + N(p.sourceY) + " " +
                          Named(kHorizontalSizing, static_cast<std::int32_t>(p.flags & 0x0F)) + " " +
                          Named(kVerticalSizing, static_cast<std::int32_t>(p.flags & 0xF0)) + " ;");
    }
    o.Line(d + 1, "}");
    o.Line(d, "}");
}

void Fixed(Out& o, int d, const SkinFixedLayer& f) {
    o.Line(d, "Fixed {");
    o.Line(d + 1, "AreaMargin { Left " + Anchor(f.x) + " ; Top " + Anchor(f.y) + " ; }");
    o.Line(d + 1, "Opacity " + Named(kOpacities, f.opacity) + " ;");
    o.Line(d + 1, "Blend " + Named(kBlends, f.blend) + " ;");
    o.Line(d + 1, "Image " + N(f.image) + " " + N(f.sourceX) + " " + N(f.sourceY) + " " + N(f.width) + " " + N(f.height) + " ;");
    States(o, d + 1, f.states);
    o.Line(d, "}");
}

// Writes either window of a skin. The name flag picks the record and the rows at the top: the name
// window's position and sizes are held by the skin itself, the message window's by its window
// record. Text settings and layers follow in the same way for both.
void Window(Out& o, int d, const char* keyword, const AdvWindow::CSkinInfo& skin, bool name) {
    const AdvWindow::CWindowSkinInfo& w = name ? *skin.GetNameWindow() : *skin.GetMessageWindow();
    o.Line(d, std::string(keyword) + " {");
    if (name) {
        SkinAnchor x, y;
        skin.GetNamePosition(&x, &y);
        o.Line(d + 1, "Position " + Anchor(x) + " " + Anchor(y) + " ;");
        o.Line(d + 1, "Size {");
        for (int i = 0; i < 5; ++i) o.Line(d + 2, std::string(kNameSizeRows[i]) + " " + N(skin.GetNameSize(i)) + " ;");
        o.Line(d + 1, "}");
    } else {
        SIZE def{};
        w.GetDefaultSize(&def);
        o.Line(d + 1, "MinSize " + N(w.GetMinSize().cx) + " " + N(w.GetMinSize().cy) + " ;");
        o.Line(d + 1, "MaxSize " + N(w.GetMaxSize().cx) + " " + N(w.GetMaxSize().cy) + " ;");
        o.Line(d + 1, "DefaultSize " + N(def.cx) + " " + N(def.cy) + " ;");
    }
    Text(o, d + 1, w.TextSettings());
    for (const auto& layer : w.GetLayers()) {
        // The kind alone decides the cast, and static_cast checks nothing at run time: 0 is a
        // variable layer and any other value is treated as fixed. A new kind of layer needs its
        // own branch here. Layers keep their stored order.
        if (layer->kind == 0) Variable(o, d + 1, static_cast<const SkinVariableLayer&>(*layer));
        else Fixed(o, d + 1, static_cast<const SkinFixedLayer&>(*layer));
    }
    o.Line(d, "}");
}

void Icon(Out& o, int d, const char* kind, const SkinWaitIcon& i) {
    // The low four bits select one option identifier; the higher bits are separate alignment words
    // added after it. Flags 0x121 give the identifier for 1, then HCenter (0x100) and VBottom
    // (0x20).
    std::string option = "Option " + Named(kWaitIconOptions, static_cast<std::int32_t>(i.flags & 0x0F));
    if (i.flags & 0x100) option += " HCenter";
    if (i.flags & 0x200) option += " HRight";
    if (i.flags & 0x10) option += " VCenter";
    if (i.flags & 0x20) option += " VBottom";
    o.Line(d, std::string("WaitIcon ") + kind + " {");
    o.Line(d + 1, option + " ;");
    o.Line(d + 1, "AreaMargin { Left " + Anchor(i.x) + " ; Top " + Anchor(i.y) + " ; }");
    o.Line(d + 1, "Opacity " + Named(kOpacities, i.opacity) + " ;");
    o.Line(d + 1, "Blend " + Named(kBlends, i.blend) + " ;");
    o.Line(d + 1, "Image " + N(i.image) + " " + N(i.sourceX) + " " + N(i.sourceY) + " " + N(i.width) + " " + N(i.height) + " ;");
    o.Line(d + 1, "Animation { Frame " + N(i.frameCount) + " ; Interval " + N(i.interval) + " ; NextCell " + N(i.dx) +
                      " " + N(i.dy) + " ; }");
    o.Line(d, "}");
}

}  // namespace

std::string WriteSkinText(const std::vector<NamedSkin>& skins) {
    Out o;
    for (const auto& [name, skin] : skins) {
        o.Line(0, "Skin \"" + name + "\" {");
        // Without flags the row is left out. A value of 3 gives "Option NameExist FaceExist ;".
        if (DWORD f = skin->GetOptionFlags()) {
            std::string option = "Option";
            if (f & 1) option += " NameExist";
            if (f & 2) option += " FaceExist";
            o.Line(1, option + " ;");
        }
        if (*skin->GetImageSetName()) o.Line(1, std::string("ImageSet \"") + skin->GetImageSetName() + "\" ;");
        Window(o, 1, "MessageWindow", *skin, false);
        Window(o, 1, "NameWindow", *skin, true);
        for (int set = 0; set < 2; ++set) {
            const SkinWaitIcon* icons = set == 0 ? skin->GetOpenWaitIcons() : skin->GetClosedWaitIcons();
            // kWaitIconKinds is one flat table with the open kinds first and the closed ones after
            // them, so set 1 starts at entry kWaitIconKindCount. A slot with a frame count of 0
            // holds no icon and gets no block.
            for (int k = 0; k < kWaitIconKindCount; ++k)
                if (icons[k].frameCount != 0) Icon(o, 1, kWaitIconKinds[set * kWaitIconKindCount + k].text, icons[k]);
        }
        o.Line(0, "}");
    }
    return o.Take();
}

// The pairs hold pointers obtained from db, which must stay alive and unchanged until the text is
// written.
std::string WriteSkinText(const AdvWindow::CSkinDatabase& db) {
    std::vector<NamedSkin> skins;
    for (std::size_t i = 0; i < db.GetSkinCount(); ++i) skins.emplace_back(db.GetSkin(i)->GetName(), db.GetSkin(i));
    return WriteSkinText(skins);
}

bool CompileSkinText(const std::string& text, std::vector<BYTE>* out) {
    // The process id in the name keeps two tools running at the same time from overwriting each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tq-skin-" + std::to_string(GetCurrentProcessId()) + ".def");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before CreateFileA opens it.
    std::ofstream(path, std::ios::binary) << text;
    HANDLE h = CreateFileA(path.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<SDtfaStatement> statements;
    const bool read = h != INVALID_HANDLE_VALUE &&
                      SUCCEEDED(ReadDefinitionText(h, static_cast<DWORD>(text.size()), &statements));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    std::error_code ec;
    // The handle is closed first, since Windows would refuse to delete a file opened without
    // delete sharing. Passing ec keeps a failed removal from throwing, so it does not affect the
    // result.
    std::filesystem::remove(path, ec);
    // When reading failed, WriteDtfa is not called and out stays as the caller passed it.
    return read && WriteDtfa(statements, out);
}

// The form is told by the first four bytes, not by the file's extension: "DTFA" means binary,
// anything else is parsed as text. A file shorter than four bytes therefore counts as text.
HRESULT LoadSkinFile(const char* path, AdvWindow::CSkinDatabase* db) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kHrFileNotFound;
    const DWORD size = GetFileSize(h, nullptr);
    char magic[4] = {};
    DWORD got = 0;
    ReadFile(h, magic, 4, &got, nullptr);
    // Reading the magic moved the file pointer, and Load is given the size of the whole file, so
    // it has to start at the beginning again.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    const bool binary = got == 4 && std::equal(magic, magic + 4, "DTFA");
    const HRESULT hr = db->Load(h, size, binary);
    CloseHandle(h);
    return hr;
}

}  // namespace skintool
