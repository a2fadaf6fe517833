/*
 * Runs a window fade: Start copies the parameters, sets the first opacity and switches the text
 * items off, then Update adds elapsed time and derives the opacity from it. Items come back on
 * only when an opening fade ends. Finish jumps to the end values at once. Start must succeed
 * first, since EnableItems uses the text pointers unchecked.
 */
#include "Common/WindowControl/AdvWindow/AdvWindowMotion.h"

#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/app/TraceLog.h"

HRESULT CAdvWindowMotion_Fade::Start(const AdvWindowFadeParams* params) {
    if (!params || !params->nameRender || !params->messageRender || !params->nameText || !params->messageText)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    p_ = *params;
    elapsed_ = 0;
    running_ = 1;
    Apply(p_.open ? 0 : 256);
    EnableItems(false);
    return S_OK;
}

HRESULT CAdvWindowMotion_Fade::Update(DWORD elapsedMs) {
    if (running_) Advance(elapsedMs);
    return S_OK;
}

void CAdvWindowMotion_Fade::Advance(DWORD t) {
    elapsed_ += t;
    // A zero duration ends at once instead of dividing by it.
    if (elapsed_ >= p_.duration) {
        elapsed_ = p_.duration;
        running_ = 0;
        EnableItems(p_.open);
    }
    // The product is widened to 64 bits so a long fade cannot overflow it: 100 of 400 ms gives 64,
    // which a closing fade turns into 192.
    const DWORD v = p_.duration ? static_cast<DWORD>(static_cast<unsigned long long>(elapsed_) * 256 / p_.duration) : 256;
    Apply(p_.open ? static_cast<int>(v) : 256 - static_cast<int>(v));
}

HRESULT CAdvWindowMotion_Fade::Finish() {
    Apply(p_.open ? 256 : 0);
    if (p_.open) EnableItems(true);
    return S_OK;
}

void CAdvWindowMotion_Fade::Apply(int opacity) {
    opacity_ = opacity;
    const UINT o = static_cast<UINT>(opacity < 0 ? 0 : opacity);
    if (p_.nameRender) p_.nameRender->SetOpacity(o);
    if (p_.messageRender) p_.messageRender->SetOpacity(o);
    if (p_.nameText) p_.nameText->SetAlpha(o > 256 ? 256 : o);
    if (p_.messageText) p_.messageText->SetAlpha(o > 256 ? 256 : o);
}

void CAdvWindowMotion_Fade::EnableItems(bool on) {
    p_.nameText->EnableItem(on);
    p_.messageText->EnableItem(on);
}
