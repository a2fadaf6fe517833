// Direct3D 9 surfaces (system-memory working copies and video-memory surfaces made through the
// device wrapper, cleared again after a device reset), 8-bit alpha planes and the DIB holder.
#pragma once

#include <d3d9.h>

#include "Common/DirectGraphics/ObjectLock.h"
#include "Lib/app/DebugHierarchy.h"

#include <memory>

class CGraphics;

// 0 and -1 both give the back-buffer format.
D3DFORMAT ResolveSurfaceFormat(D3DFORMAT format, CGraphics* graphics);
inline constexpr D3DFORMAT kSurfaceFormatBackBuffer = static_cast<D3DFORMAT>(-1);

class CSurface : public virtual CDebugHierarchy {
public:
    CSurface();
    ~CSurface() override;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    virtual void Release();
    virtual bool Invalidate(IDirect3DDevice9* device);
    virtual bool Restore(IDirect3DDevice9* device);

    HRESULT Create(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, bool renderTarget,
                   bool lockable);
    HRESULT LockRect(const RECT* rect, DWORD flags, void** bits, INT* pitch);
    HRESULT UnlockRect();
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT Fill(D3DCOLOR argb);
    HRESULT FillColorRef(COLORREF color, DWORD alpha);

    IDirect3DSurface9* GetD3DObject() const { return surface_; }
    UINT GetWidth() const { return width_; }
    UINT GetHeight() const { return height_; }
    D3DFORMAT GetFormat() const { return format_; }
    D3DPOOL GetPool() const { return pool_; }

protected:
    HRESULT CreateD3DSurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                             bool renderTarget, bool lockable);
    void ReleaseSurface();

    IDirect3DSurface9* surface_ = nullptr;
    UINT width_ = 0;
    UINT height_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    bool renderTarget_ = false;
    bool lockable_ = false;
    CObjectLock lock_;
};

class CSSurface : public CSurface {
public:
    CSSurface() = default;
    ~CSSurface() override;

    // System memory; E_FAIL without a wrapper.
    HRESULT Create(CGraphics* graphics, UINT width, UINT height, D3DFORMAT format);
    void Release() override;
};

class CVSurface : public CSurface {
public:
    CVSurface() = default;
    ~CVSurface() override;

    // Only CGraphics::CreateVSurface calls it.
    HRESULT Create(CGraphics* graphics, UINT width, UINT height, D3DFORMAT format, bool renderTarget, bool lockable,
                   const char* name);
    void Release() override;
    virtual bool OnLostDevice();
    virtual bool OnResetDevice();
    HRESULT ReleaseForUpdate();

    bool IsReleased() const { return released_; }
    bool IsReleaseRequested() const { return releaseRequested_; }
    CGraphics* GetOwner() const { return owner_; }

private:
    HRESULT RestoreContents();

    CGraphics* owner_ = nullptr;
    bool released_ = false;
    bool releaseRequested_ = false;
    D3DFORMAT requestedFormat_ = D3DFMT_UNKNOWN;
};

// An 8-bit plane of width x height bytes; a bottom-up plane has a negative pitch.
class CAlphaSurface {
public:
    CAlphaSurface() = default;
    virtual ~CAlphaSurface();
    CAlphaSurface(const CAlphaSurface&) = delete;
    CAlphaSurface& operator=(const CAlphaSurface&) = delete;

    // rowAlignment 0 or a power of two; the block is not cleared.
    bool Create(UINT width, UINT height, UINT rowAlignment, bool bottomUp);
    bool Clear();
    bool Fill(BYTE value);
    void Free();

    BYTE* GetData() const { return data_.get(); }
    UINT GetWidth() const { return width_; }
    UINT GetHeight() const { return height_; }
    INT GetPitch() const { return pitch_; }

private:
    std::unique_ptr<BYTE[]> data_;
    UINT width_ = 0;
    UINT height_ = 0;
    INT pitch_ = 0;
};

// The first row of the plane in memory order of its pitch.
BYTE* GetLockedFirstRow(const CAlphaSurface& plane);

// A GDI DIB section; nothing creates one, only its release exists.
class CDIBSurface {
public:
    CDIBSurface() = default;
    virtual ~CDIBSurface();
    CDIBSurface(const CDIBSurface&) = delete;
    CDIBSurface& operator=(const CDIBSurface&) = delete;

    void Release();

private:
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
    LONG width_ = 0;
    LONG height_ = 0;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};
