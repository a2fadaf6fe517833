/*
 * Stores the values of window skins behind checked setters and makes deep copies of them. A skin
 * holds two window records, and copying the skin copies each of them, which in turn clones its
 * layers one by one through AddLayer. Bad arguments come back as E_INVALIDARG, while the CSkinData
 * constructors, having no return value, turn a failed copy into an exception.
 */
#include "Common/WindowControl/AdvWindow/SkinInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "Common/WindowControl/AdvWindow/SkinFormat.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvWindow {

HRESULT CWindowSkinInfo::AddLayer(const SkinLayer* layer) {
    if (!layer) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The kind field picks the type for the cast, so it must match the real type of the object.
    // The window stores its own clone and the caller keeps the layer passed in.
    if (layer->kind == 0) {
        layers_.push_back(std::make_unique<SkinVariableLayer>(*static_cast<const SkinVariableLayer*>(layer)));
    } else if (layer->kind == 1) {
        layers_.push_back(std::make_unique<SkinFixedLayer>(*static_cast<const SkinFixedLayer*>(layer)));
    } else {
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CWindowSkinInfo::GetTextSettings(SkinTextSettings* out) const {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = text_;
    return S_OK;
}

HRESULT CWindowSkinInfo::SetTextSettings(const SkinTextSettings* in) {
    if (!in) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    text_ = *in;
    return S_OK;
}

HRESULT CWindowSkinInfo::GetDefaultSize(SIZE* out) const {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = default_;
    return S_OK;
}

HRESULT CWindowSkinInfo::SetDefaultSize(const SIZE* size) {
    // Null asks for the built-in 100 by 100. An explicit size may be zero but not negative.
    if (!size) {
        default_ = {100, 100};
        return S_OK;
    }
    if (size->cx < 0 || size->cy < 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    default_ = *size;
    return S_OK;
}

HRESULT CWindowSkinInfo::SetMinSize(const SIZE* size) {
    min_ = size ? *size : SIZE{-1, -1};
    return S_OK;
}

HRESULT CWindowSkinInfo::SetMaxSize(const SIZE* size) {
    max_ = size ? *size : SIZE{-1, -1};
    return S_OK;
}

HRESULT CWindowSkinInfo::CopyFrom(const CWindowSkinInfo* other) {
    if (!other) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Must come before the clear below, which would otherwise destroy the very layers that are to
    // be copied.
    if (other == this) return S_OK;
    layers_.clear();
    max_ = other->max_;
    min_ = other->min_;
    default_ = other->default_;
    text_ = other->text_;
    for (const auto& layer : other->layers_) {
        const HRESULT hr = AddLayer(layer.get());
        // A failure here leaves the sizes and text already replaced and only the layers cloned so
        // far.
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CSkinInfo::SetImageSetName(const char* name) {
    // The limit counts bytes without the terminator: 260 pass, 261 are refused.
    if (!name || std::strlen(name) > SkinFormat::kMaxName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    imageSet_ = name;
    return S_OK;
}

HRESULT CSkinInfo::GetNamePosition(SkinAnchor* x, SkinAnchor* y) const {
    // Either pointer may be null to read a single axis, but not both.
    if (!x && !y) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (x) *x = nameX_;
    if (y) *y = nameY_;
    return S_OK;
}

HRESULT CSkinInfo::SetNamePosition(const SkinAnchor* x, const SkinAnchor* y) {
    if (!x && !y) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (x) {
        // The unsigned cast covers both ends with one test: -1 becomes 0xFFFFFFFF and fails just
        // as 3 does.
        if (static_cast<std::uint32_t>(x->anchor) > 2) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        nameX_ = *x;
    }
    if (y) {
        if (static_cast<std::uint32_t>(y->anchor) > 2) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        nameY_ = *y;
    }
    return S_OK;
}

HRESULT CSkinInfo::GetWaitIcon(bool openSet, UINT kind, SkinWaitIcon* out) const {
    // A kind that was never set still succeeds and yields a default icon with frameCount and
    // interval 0, so check these before dividing by them.
    if (kind >= 7 || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = icons_[openSet ? 0 : 1][kind];
    return S_OK;
}

HRESULT CSkinInfo::SetWaitIcon(bool openSet, UINT kind, const SkinWaitIcon* icon) {
    if (kind >= 7 || !icon) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Blend may run from 0 to 6 and opacity from 0 to 1. A default SkinWaitIcon is refused,
    // because its frame count and interval are zero.
    if (static_cast<std::uint32_t>(icon->blend) > 6 || static_cast<std::uint32_t>(icon->opacity) > 1 ||
        icon->width < 0 || icon->height < 0 || icon->frameCount == 0 || icon->interval == 0)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    icons_[openSet ? 0 : 1][kind] = *icon;
    return S_OK;
}

HRESULT CSkinInfo::CopyFrom(const CSkinInfo* other) {
    if (!other) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (other == this) return S_OK;
    imageSet_ = other->imageSet_;
    HRESULT hr = message_.CopyFrom(&other->message_);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = name_.CopyFrom(&other->name_))) return hr;
    nameX_ = other->nameX_;
    nameY_ = other->nameY_;
    std::copy(std::begin(other->nameSize_), std::end(other->nameSize_), nameSize_);
    // Assigned directly and not through SetWaitIcon, which would reject the slots that were never
    // set.
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 7; ++k) icons_[s][k] = other->icons_[s][k];
    options_ = other->options_;
    return S_OK;
}

// Copies the skin's contents but leaves the name empty; the caller sets it with SetName.
CSkinDatabase::CSkinData::CSkinData(const CSkinInfo& from) {
    if (FAILED(CopyFrom(&from))) {
        Trace(TQ_HERE, kLogError, "error");
        throw std::runtime_error("copy faild");
    }
}

// The base is default-constructed because its copy constructor is deleted; CopyFrom then fills it.
// The name is not part of CSkinInfo and has to be copied here.
CSkinDatabase::CSkinData::CSkinData(const CSkinData& from) : CSkinInfo(), name_(from.name_) {
    if (FAILED(CopyFrom(&from))) {
        Trace(TQ_HERE, kLogError, "error");
        throw std::runtime_error("copy faild");
    }
}

}  // namespace AdvWindow
