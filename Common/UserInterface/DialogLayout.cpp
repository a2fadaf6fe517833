/*
 * Keeps one look per dialog and a single pair of pictures that both looks point to. A dialog's
 * load call reads the layout file, for the query dialog also builds the button frames, and then
 * fetches the pictures, which are loaded only if they are not there yet. The upload needs loaded
 * pictures. A release clears the shared flag, and the looks have to be loaded again before their
 * texture pointers are used.
 */
#include "Common/UserInterface/DialogLayout.h"

#include <memory>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ScenarioControl/CdReader3.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

SDialogLook g_QueryLook, g_MessageLook;

// The system textures are owned here; the video textures are created by `graphics` and go back to
// it, which is why the pointer is remembered.
struct SDialogImages {
    CGraphics* graphics = nullptr;
    std::unique_ptr<CSTexture> system[2];
    CVTexture* video[2] = {};
    bool loaded = false;
};
SDialogImages g_Images;

// Values are taken strictly in file order into a local look, which replaces `*look` only at the
// end, so a refused file leaves the previous look untouched.
HRESULT ReadLayout(SDialogLook* look) {
    CCdReader3Factor file;
    HRESULT hr = LoadArchiveEntry(file, "Dialog.rcinfo.cd3", "wnd.arc");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CCdReader31 c;
    c.Attach(&file);
    // A short file would read as zeros: it is refused.
    if (c.DataLeft() < kDialogLayoutBytes) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    SDialogLook l;
    SDialogLayout& h = l.header;
    h.margin = ReadLayoutValue(c);
    h.messageTop = ReadLayoutValue(c);
    h.lineSpacing = ReadLayoutValue(c);
    h.gap = ReadLayoutValue(c);
    h.bottomMargin = ReadLayoutValue(c);
    h.fontHeight = static_cast<std::uint16_t>(c.ReadNext());
    // A glyph must fit the dialogs' glyph cache several times over; larger ones were rasterised
    // again and again, for seconds to minutes per question.
    if (h.fontHeight > kDialogMaxFontHeight)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "Dialog.rcinfo.cd3 : font height %u (at most %u)",
                       unsigned{h.fontHeight}, unsigned{kDialogMaxFontHeight});
    h.faceId = c.ReadNext();
    // Two values are read and dropped; without these calls the shadow offsets and everything
    // behind them would be taken from the wrong place.
    c.ReadNext();
    c.ReadNext();
    h.shadowX = static_cast<std::int16_t>(c.ReadNext());
    h.shadowY = static_cast<std::int16_t>(c.ReadNext());
    h.fadeInMs = c.ReadNext();
    h.fadeOutMs = c.ReadNext();
    for (auto& u : h.unused) u = c.ReadNext();
    ReadRcLayout(c, l.frameA);
    ReadRcLayout(c, l.frameB);
    ReadRcPointList(c, l.checkStates, 8);
    *look = l;
    return S_OK;
}

// Has to run after ReadLayout, which overwrites the whole look. Both descriptions point into this
// look's own buttonStates, so a copied look would still refer to the array of the one it was
// copied from.
void BuildButtonFrames(SDialogLook* look) {
    // Frame A draws nothing; frame B: the two caps and a centre of the button picture.
    for (SPolyWindowDesc* d : {&look->buttonA, &look->buttonB}) {
        *d = SPolyWindowDesc{};
        d->minWidth = d->minHeight = -1;
        d->maxWidth = 800;
        d->maxHeight = 600;
        d->stateOffsets = look->buttonStates;
        d->stateCount = 8;
        for (auto& part : d->parts) part.flags = 0x11;  // stretched both ways
    }
    SPolyWindowDesc& b = look->buttonB;
    const std::int32_t slices[6] = {54, 54, 39, 0, 12, 0};
    for (int i = 0; i < 6; ++i) b.slices[i] = slices[i];
    // The source columns follow from the slices: the left cap is 54 wide, so the centre starts at
    // 54; the centre is 12 wide, so the right cap starts at 66. 66 + 54 = 120 is the whole picture
    // and also the x step between the states below.
    b.parts[0].sourceX = 0;  // TopLeft
    b.parts[4].sourceX = 54;  // Top
    b.parts[1].sourceX = 66;  // TopRight
    const POINT states[8] = {{120, 0}, {0, 39}, {120, 39}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 8; ++i) look->buttonStates[i] = states[i];
}

// The frames draw from picture 0, the buttons and the check box from picture 1.
HRESULT LoadImagesOnce(SDialogLook* look) {
    // The dialog that loads second gets S_OK at once, so both looks end up with the same two
    // borrowed pointers.
    const HRESULT hr = Dialog_LoadImages(&g_Graphics);
    if (FAILED(hr)) return hr;
    look->frameA.texture = look->frameB.texture = Dialog_GetImage(0);
    look->buttonA.texture = look->buttonB.texture = Dialog_GetImage(1);
    return S_OK;
}

}  // namespace

HRESULT QueryDialog_LoadLayout(const char*) {
    HRESULT hr = ReadLayout(&g_QueryLook);
    // The order matters: BuildButtonFrames resets both button descriptions, which would wipe the
    // textures LoadImagesOnce puts into them.
    if (SUCCEEDED(hr)) BuildButtonFrames(&g_QueryLook);
    if (SUCCEEDED(hr)) hr = LoadImagesOnce(&g_QueryLook);
    return hr;
}

HRESULT MessageDialog_LoadLayout(const char*) {
    const HRESULT hr = ReadLayout(&g_MessageLook);
    return SUCCEEDED(hr) ? LoadImagesOnce(&g_MessageLook) : hr;
}

const SDialogLook& GetQueryDialogLook() { return g_QueryLook; }
const SDialogLook& GetMessageDialogLook() { return g_MessageLook; }

HRESULT Dialog_LoadImages(CGraphics* graphics) {
    // Tested before `graphics`, so a call after a successful load succeeds whatever is passed.
    if (g_Images.loaded) return S_OK;
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    g_Images.graphics = graphics;
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        CArchiveReader reader;
        hr = OpenArchiveContent(&reader, "wnd.arc", "dialog.4ag");
        g_Images.system[i] = std::make_unique<CSTexture>();
        SIZE size{};
        if (SUCCEEDED(hr))
            hr = Load4agToTextureEx(g_Images.system[i].get(), &size, reader.Handle(), i, true, 0, 0,
                                    static_cast<D3DFORMAT>(0), "dialog.4ag", nullptr, 0);
        // Reached with a failed result too, so the reader is closed on every path.
        reader.Close();
        if (SUCCEEDED(hr))
            hr = graphics->CreateVTexture(&g_Images.video[i], g_Images.system[i]->GetWidth(), 1,
                                          static_cast<D3DFORMAT>(0), false, "dialog.4ag");
        if (SUCCEEDED(hr)) hr = g_Images.video[i]->AttachSurface(g_Images.system[i].get());
    }
    // Picture 1 can fail when picture 0 is already complete; the release takes down both, so
    // `loaded` never stands for half a set.
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        Dialog_ReleaseImages();
        return hr;
    }
    g_Images.loaded = true;
    return S_OK;
}

HRESULT Dialog_UploadImages() {
    if (!g_Images.loaded) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    for (CVTexture* video : g_Images.video) {
        const HRESULT hr = video->UpdateFromSurface(true);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            // The release nulls the pointers this loop walks over, so the function has to return
            // right after it.
            Dialog_ReleaseImages();
            return hr;
        }
    }
    return S_OK;
}

// Copes with a partly filled set and with repeated calls, as each pointer is tested and then
// nulled. The video texture is detached and deleted before the system texture it was attached to
// is destroyed.
void Dialog_ReleaseImages() {
    for (int i = 0; i < 2; ++i) {
        if (g_Images.video[i]) {
            g_Images.video[i]->DetachSurface();
            if (g_Images.graphics) g_Images.graphics->DeleteVTexture(g_Images.video[i]);
        }
        g_Images.video[i] = nullptr;
        g_Images.system[i].reset();
    }
    g_Images.loaded = false;
}

CVTexture* Dialog_GetImage(int index) { return index == 0 || index == 1 ? g_Images.video[index] : nullptr; }
