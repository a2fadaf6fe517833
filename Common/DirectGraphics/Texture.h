// Square Direct3D 9 textures: system-memory copies that the picture loaders fill (CSTexture) and
// video-memory textures made through the device wrapper (CVTexture), which upload an attached
// system copy, give their memory back for a while on request, and rebuild themselves after a
// device reset.
#pragma once

#include <d3d9.h>

#include "Common/DirectGraphics/ObjectLock.h"
#include "Lib/app/DebugHierarchy.h"

class CGraphics;
class CSTexture;
class CVTexture;

// 0: the default texture format of the boot settings; -1: the back-buffer format.
D3DFORMAT ResolveTextureFormat(D3DFORMAT format, CGraphics* graphics);
inline constexpr D3DFORMAT kFormatBackBuffer = static_cast<D3DFORMAT>(-1);

class CTexture : public virtual CDebugHierarchy {
public:
    CTexture();
    ~CTexture() override;
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // The video-memory protocol.
    virtual void Release();
    virtual bool Invalidate(IDirect3DDevice9* device);
    virtual bool Restore(IDirect3DDevice9* device);

    HRESULT Create(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT LockRect(UINT level, const RECT* rect, DWORD flags, void** bits, INT* pitch);
    HRESULT UnlockRect(UINT level);
    HRESULT AddDirtyRect(const RECT* rect);
    HRESULT GetLevelDesc(D3DSURFACE_DESC* desc);
    HRESULT Fill(float red, float green, float blue, float alpha);
    HRESULT FillARGB(D3DCOLOR argb);

    IDirect3DTexture9* GetD3DObject() const { return texture_; }
    UINT GetWidth() const { return edge_; }
    D3DFORMAT GetFormat() const { return format_; }
    bool IsLocked() const { return lockCount_ != 0; }
    DWORD GetLockCount() const { return lockCount_; }
    D3DPOOL GetPool() const { return pool_; }
    DWORD GetUsage() const { return usage_; }
    UINT GetLevels() const { return levels_; }

protected:
    HRESULT CreateD3DTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool);
    void ReleaseTexture();

    IDirect3DTexture9* texture_ = nullptr;
    UINT edge_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    UINT levels_ = 0;
    DWORD usage_ = 0;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    DWORD lockCount_ = 0;
    CObjectLock lock_;

    friend class CVTexture;
};

class CSTexture : public CTexture {
public:
    CSTexture() = default;
    ~CSTexture() override;

    // One level in system memory; format 0 is the default texture format. E_FAIL without a wrapper.
    HRESULT Create(CGraphics* graphics, UINT edge, D3DFORMAT format);
    void Release() override;
    // D3DERR_INVALIDCALL while attached to a video texture whose device may not be used from here.
    HRESULT LockRectChecked(UINT level, const RECT* rect, DWORD flags, void** bits, INT* pitch);

    CVTexture* GetUser() const { return user_; }

private:
    CVTexture* user_ = nullptr;

    friend class CVTexture;
};

class CVTexture : public CTexture {
public:
    CVTexture() = default;
    ~CVTexture() override;

    // Only CGraphics::CreateVTexture calls it.
    HRESULT Create(CGraphics* graphics, UINT edge, UINT levels, D3DFORMAT format, bool renderTarget, const char* name);
    void Release() override;
    virtual bool OnLostDevice();
    virtual bool OnResetDevice();

    HRESULT AttachSurface(CSTexture* source);
    void DetachSurface();
    HRESULT UpdateFromSurface(bool markDirty);
    HRESULT UpdateFromTexture(CSTexture* source);
    HRESULT UpdateFromTextureChecked(CSTexture* source);
    // The temporary release: asked for now, done at the end of the frame, undone by EndUpdate.
    HRESULT BeginUpdate();
    HRESULT EndUpdate();
    HRESULT ReleaseForUpdate();
    HRESULT RestoreContents();
    bool IsOwnerDeviceUsable();

    bool IsReleased() const { return released_; }
    bool IsReleaseRequested() const { return releaseRequested_; }
    CGraphics* GetOwner() const { return owner_; }
    CSTexture* GetAttached() const { return attached_; }
    D3DFORMAT GetRequestedFormat() const { return requestedFormat_; }

private:
    CGraphics* owner_ = nullptr;
    CSTexture* attached_ = nullptr;
    bool released_ = false;
    bool releaseRequested_ = false;
    D3DFORMAT requestedFormat_ = D3DFMT_UNKNOWN;
    UINT requestedLevels_ = 1;
};

// The abstract resource base of the registry; nothing derives from it. Its destructor takes it out
// of its owner's registry.
class CVideoMemRes : public virtual CDebugHierarchy {
public:
    ~CVideoMemRes() override;
    virtual void Release() = 0;
    virtual bool Invalidate(IDirect3DDevice9* device) = 0;
    virtual bool Restore(IDirect3DDevice9* device) = 0;
    virtual bool OnResetDevice() = 0;

protected:
    CGraphics* owner_ = nullptr;
};
