/*
 * Keeps GDI objects alive behind numeric handles and implements the calls that create, select,
 * query and delete them. One table, guarded by its own mutex, holds a shared reference to each
 * object; lookups hand out further references, so an object in use outlives its handle. Each DC
 * has a second mutex for its selected objects, position and pixels. Selecting a bitmap into a
 * memory DC points the DC's pixels at the bitmap's buffer, and from then on lines are painted
 * there; without pixels they are recorded in the DC.
 */
#include "Platform/gdi/GdiObjects.h"
#include "Platform/gdi/FontResolver.h"
#include "Platform/win32/WinError.h"

#include <dlfcn.h>

#include <cstring>
#include <map>

namespace tqgdi {
namespace {

using CopyImageProc = decltype(&tq_gdi_copy_image);

// GDI handles belong to the process, as in Win32, but a shared library that carries a copy of this
// layer (the boot library does) has a handle table of its own. The program's copy exports
// tq_gdi_copy_image; another copy finds it there, numbers its own handles apart from the
// program's and reads the program's bitmaps and icons through it.
CopyImageProc ProgramCopy() {
    auto found = reinterpret_cast<CopyImageProc>(dlsym(RTLD_DEFAULT, "tq_gdi_copy_image"));
    // Finding our own function means this is the program's copy. Null also results when the symbol
    // is not exported, and the table then behaves as the program's own.
    return found == &tq_gdi_copy_image ? nullptr : found;
}

struct Table {
    std::mutex mutex;
    std::map<ULONG_PTR, std::shared_ptr<GdiObject>> objects;
    CopyImageProc program = ProgramCopy();  // null in the program's own copy
    // Reads `program`, so it must be declared after it: members are initialised in declaration
    // order. The separate starting points keep a handle of one copy from being taken for one of
    // the other.
    ULONG_PTR next = program ? 0x40000000 : 0x10000;
};

// Never destroyed: handles may be deleted by other objects' destructors at exit.
Table& TheTable() {
    static Table& t = *new Table;
    return t;
}

// A copy of the program's bitmap or icon behind `handle` (read only), or null.
std::shared_ptr<ImageObject> ProgramImage(HGDIOBJ handle) {
    CopyImageProc program = TheTable().program;
    if (!program) return nullptr;
    LONG width = 0, height = 0;
    int icon = 0;
    // The first call asks only for the size, the second fetches the pixels. The bitmap may be
    // deleted in between, so the second answer is checked against the first.
    const size_t size = program(handle, &width, &height, &icon, nullptr, 0);
    if (size == 0) return nullptr;
    auto image = std::make_shared<ImageObject>(icon != 0);
    image->pixels.resize(size);
    if (program(handle, &width, &height, &icon, image->pixels.data(), size) != size) return nullptr;
    image->width = width;
    image->height = height;
    return image;
}

}  // namespace

HGDIOBJ RegisterObject(std::shared_ptr<GdiObject> object) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // Numbers go up in steps of 4 (0x10000, 0x10004, ...) and a deleted object's number is not put
    // back into use, so a stale handle does not come to mean a newer object.
    ULONG_PTR id = t.next;
    t.next += 4;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// Removes the handle only if the object is of the expected type; OBJ_DC stands for both window and
// memory DCs. Holders of a shared reference, such as a DC with the font selected, can go on using
// the object.
bool UnregisterObject(HGDIOBJ handle, DWORD type) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end()) return false;
    DWORD actual = it->second->Type();
    bool dc = actual == OBJ_DC || actual == OBJ_MEMDC;
    if (type == OBJ_DC ? !dc : actual != type) return false;
    t.objects.erase(it);
    return true;
}

namespace {

// The font a new DC starts with; it is never deleted.
HFONT StockFont() {
    // Resolved once, on first use. If no font can be found the null is kept, and new DCs start
    // without a font.
    static HFONT stock = [] {
        LOGFONTA lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        std::strcpy(lf.lfFaceName, "System");
        auto font = ResolveFont(lf);
        return font ? static_cast<HFONT>(RegisterObject(std::move(font))) : nullptr;
    }();
    return stock;
}

HDC NewDc(bool memory) {
    auto dc = std::make_shared<DcObject>(memory);
    dc->fontHandle = StockFont();
    dc->font = LookupFont(dc->fontHandle);
    return static_cast<HDC>(RegisterObject(std::move(dc)));
}

}  // namespace

// The returned reference keeps the object alive even if another thread deletes the handle
// meanwhile.
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<FontObject> LookupFont(HFONT font) {
    return std::dynamic_pointer_cast<FontObject>(LookupObject(font));
}

std::shared_ptr<ImageObject> LookupImage(HGDIOBJ handle) {
    auto own = LookupObject(handle);
    // The program's copy is asked only when the handle is unknown here. What it returns is a fresh
    // snapshot, so changes to it do not reach the original bitmap.
    return own ? std::dynamic_pointer_cast<ImageObject>(own) : ProgramImage(handle);
}

std::shared_ptr<DcObject> LookupDc(HDC dc) { return std::dynamic_pointer_cast<DcObject>(LookupObject(dc)); }

}  // namespace tqgdi

// Returns the number of bytes needed, 0 if the handle is no image here, and copies only when the
// buffer is large enough. It searches just its own table through LookupObject; LookupImage would
// go on to ask another copy.
extern "C" size_t tq_gdi_copy_image(HGDIOBJ handle, LONG* width, LONG* height, int* icon, BYTE* pixels, size_t capacity) {
    auto image = std::dynamic_pointer_cast<tqgdi::ImageObject>(tqgdi::LookupObject(handle));
    if (!image) return 0;
    *width = image->width;
    *height = image->height;
    *icon = image->IsIcon() ? 1 : 0;
    if (pixels && capacity >= image->pixels.size()) std::memcpy(pixels, image->pixels.data(), image->pixels.size());
    return image->pixels.size();
}

using namespace tqgdi;

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // The structure was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name
    // terminated. A null name stays empty.
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Works on a copy so the face name can be terminated without writing to the caller's
    // structure.
    LOGFONTA lf = *logFont;
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    auto font = ResolveFont(lf);
    if (!font) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HFONT>(RegisterObject(std::move(font)));
}

BOOL DeleteObject(HGDIOBJ object) {
    // Must come before the stock comparisons, since StockFont() may itself be null. Stock objects
    // report success but stay registered.
    if (!object) return FALSE;
    if (object == StockFont()) return TRUE;
    if (object == StockGuiFont()) return TRUE;
    if (auto brush = std::dynamic_pointer_cast<BrushObject>(LookupObject(object)); brush && brush->stock) return TRUE;
    if (auto pen = std::dynamic_pointer_cast<PenObject>(LookupObject(object)); pen && pen->stock) return TRUE;
    // At most one of these types matches. Icons and DCs match none and give FALSE; they go through
    // DestroyIcon and DeleteDC.
    return UnregisterObject(object, OBJ_FONT) || UnregisterObject(object, OBJ_BITMAP) ||
                   UnregisterObject(object, OBJ_BRUSH) || UnregisterObject(object, OBJ_PEN)
               ? TRUE
               : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto d = LookupDc(dc);
    auto o = LookupObject(object);
    if (!d || !o) return nullptr;
    std::lock_guard lock(d->mutex);
    HGDIOBJ previous = nullptr;
    if (auto font = std::dynamic_pointer_cast<FontObject>(o)) {
        previous = d->fontHandle;
        d->fontHandle = static_cast<HFONT>(object);
        d->font = std::move(font);
    } else if (auto pen = std::dynamic_pointer_cast<PenObject>(o)) {
        // Before any pen was selected the answer is the stock black pen, so callers can select the
        // result back as usual. Brushes do the same with the white one.
        previous = d->penHandle ? d->penHandle : GetStockObject(BLACK_PEN);
        d->penHandle = object;
        d->pen = std::move(pen);
    } else if (std::dynamic_pointer_cast<BrushObject>(o)) {
        previous = d->brushHandle ? d->brushHandle : GetStockObject(WHITE_BRUSH);
        d->brushHandle = object;
    } else if (auto image = std::dynamic_pointer_cast<ImageObject>(o); image && !image->IsIcon()) {
        // Only a memory DC takes a bitmap; it then paints into the bitmap's pixels.
        if (d->Type() != OBJ_MEMDC || image->pixels.empty()) return nullptr;
        previous = d->bitmapHandle;
        d->bitmapHandle = object;
        d->bitmap = std::move(image);
        // Points straight into the bitmap's buffer, which d->bitmap keeps alive after the handle
        // is deleted; it must therefore be set first. A row takes width * 4 bytes, 400 for a
        // bitmap 100 wide.
        d->pixels = {d->bitmap->pixels.data(), static_cast<int>(d->bitmap->width) * 4, static_cast<int>(d->bitmap->width),
                     static_cast<int>(d->bitmap->height), PixelLayout::Argb32};
    }
    return previous;
}

// A null buffer asks for the size needed. Bitmaps and brushes are copied whole or not at all,
// while a font's LOGFONTA is cut to the size given.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    if (auto image = LookupImage(object); image && !image->IsIcon()) {
        if (!buffer) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP bm{0, image->width, image->height, image->width * 4, 1, 32, nullptr};
        std::memcpy(buffer, &bm, sizeof(bm));
        return sizeof(BITMAP);
    }
    if (auto brush = std::dynamic_pointer_cast<BrushObject>(LookupObject(object))) {
        if (!buffer) return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        std::memcpy(buffer, &brush->brush, sizeof(LOGBRUSH));
        return sizeof(LOGBRUSH);
    }
    auto font = std::dynamic_pointer_cast<FontObject>(LookupObject(object));
    if (!font) return 0;
    if (!buffer) return sizeof(LOGFONTA);
    int n = size < static_cast<int>(sizeof(LOGFONTA)) ? size : static_cast<int>(sizeof(LOGFONTA));
    if (n <= 0) return 0;
    std::memcpy(buffer, &font->request, static_cast<size_t>(n));
    return n;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto o = LookupObject(object);
    return o ? o->Type() : 0;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    auto d = LookupDc(dc);
    if (!d || !metrics) return FALSE;
    std::lock_guard lock(d->mutex);
    if (!d->font) return FALSE;
    *metrics = d->font->metrics;
    return TRUE;
}

int GetTextFaceA(HDC dc, int count, LPSTR faceName) {
    auto d = LookupDc(dc);
    if (!d) return 0;
    std::lock_guard lock(d->mutex);
    if (!d->font) return 0;
    const std::string& face = d->font->faceAnswer;
    if (!faceName) return static_cast<int>(face.size()) + 1;
    if (count <= 0) return 0;
    // One place is reserved for the terminator, which the result counts too: "System" with a count
    // of 5 yields "Syst" and returns 5.
    size_t n = face.size() < static_cast<size_t>(count - 1) ? face.size() : static_cast<size_t>(count - 1);
    std::memcpy(faceName, face.data(), n);
    faceName[n] = '\0';
    return static_cast<int>(n) + 1;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    auto d = LookupDc(dc);
    if (!d) return FALSE;
    std::lock_guard lock(d->mutex);
    if (previous) *previous = d->position;
    d->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    auto d = LookupDc(dc);
    if (!d) return FALSE;
    std::lock_guard lock(d->mutex);
    if (d->pixels.bits)
        PaintLine(*d, d->position, {x, y});
    else
        d->lines.push_back({d->position, {x, y}});
    // The position moves whether the line was painted or recorded. PaintLine leaves out the end
    // pixel, and the next line starts on it, so chained segments join without drawing it twice.
    d->position = {x, y};
    return TRUE;
}

HDC CreateCompatibleDC(HDC) { return NewDc(true); }

BOOL DeleteDC(HDC dc) { return UnregisterObject(dc, OBJ_DC) ? TRUE : FALSE; }

// The window is ignored and every call registers a new DC without pixels, whose drawing is
// recorded. Each one needs its own ReleaseDC, or it stays in the table.
HDC GetDC(HWND) { return NewDc(false); }

int ReleaseDC(HWND, HDC dc) { return UnregisterObject(dc, OBJ_DC) ? 1 : 0; }
