// Texture pairs of the shared loaders: a system-memory texture that receives a decoded picture and,
// when asked, a video-memory texture made through the device that uploads it and restores itself
// after device loss; helpers that create, upload and release them, and a set of pairs cut from one
// picture sheet.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <memory>

class CSTexture;
class CVTexture;

struct STexturePair {
    CVTexture* video = nullptr;          // made and deleted through the device; may be null
    std::unique_ptr<CSTexture> system;   // owned; receives the decoded picture
    RECT source{};                       // the part of a picture sheet
    SIZE size{};                         // size of the loaded picture
};

// CSTexture::Create with the power-of-two edge of max(width, height).
HRESULT MrvCreateSystemTexture(CSTexture* texture, UINT width, UINT height, D3DFORMAT format);
// A one-level video texture of the power-of-two edge of max(width, height), not a render target.
HRESULT MrvCreateTexture(CVTexture** texture, UINT width, UINT height, D3DFORMAT format, const char* name);
// Attaches the system texture as the video texture's restore source and uploads it.
HRESULT MrvUploadTexture(CVTexture* video, CSTexture* system);
// A video texture of the system texture's edge, uploaded from it, into the pair.
HRESULT MrvCreateTextureFromSurface(STexturePair* pair, CSTexture* system, D3DFORMAT format, const char* name);
// Size of the picture, then a 4ag texture job that creates the texture (file key from the file
// name, boost threshold 1000); the job id, or 0xFFFFFFFF when no job was started.
DWORD MrvStart4agJob(CSTexture* texture, HANDLE file, const char* fileName, DWORD index, SIZE* size);
// Deletes the video texture through the device, releases the system texture; the pair is empty after.
void MrvReleaseTexturePair(STexturePair* pair);

class CMrvTexture {
public:
    CMrvTexture() = default;
    virtual ~CMrvTexture() { Free(); }
    CMrvTexture(const CMrvTexture&) = delete;
    CMrvTexture& operator=(const CMrvTexture&) = delete;

    // One pair per rectangle of the source, with its part copied in and uploaded.
    HRESULT CreateFromRects(CSTexture* source, DWORD count, const RECT* rects);
    void Free();
    DWORD GetCount() const { return count_; }
    STexturePair* GetAt(DWORD n) { return n < count_ ? &pairs_[n] : nullptr; }

private:
    std::unique_ptr<STexturePair[]> pairs_;
    DWORD count_ = 0;
};
