// The creator's promise for the next texture of its thread: taken once, by formats whose every bit
// is a channel, restored when an inner promise ends, never seen by another thread.
#include "Platform/d3d9/NextTextureOverwritten.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(NextTextureOverwritten, TakenOnceByAFormatWithoutUnusedBits) {
    UINT w = 0, h = 0;
    EXPECT_FALSE(tqd3d::NextTextureOverwritten::Take(D3DFMT_A8R8G8B8, &w, &h));
    {
        const tqd3d::NextTextureOverwritten promise(800, 600);
        bool elsewhere = true;
        std::thread([&] { elsewhere = tqd3d::NextTextureOverwritten::Take(D3DFMT_A8R8G8B8, &w, &h); }).join();
        EXPECT_FALSE(elsewhere);
        ASSERT_TRUE(tqd3d::NextTextureOverwritten::Take(D3DFMT_A8R8G8B8, &w, &h));
        EXPECT_EQ(w, 800u);
        EXPECT_EQ(h, 600u);
        EXPECT_FALSE(tqd3d::NextTextureOverwritten::Take(D3DFMT_A8R8G8B8, &w, &h));
    }
    for (D3DFORMAT unused : {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4}) {
        const tqd3d::NextTextureOverwritten promise(8, 8);
        EXPECT_FALSE(tqd3d::NextTextureOverwritten::Take(unused, &w, &h)) << unused;
        EXPECT_FALSE(tqd3d::NextTextureOverwritten::Take(D3DFMT_A8R8G8B8, &w, &h)) << "the texture took it";
    }
    const tqd3d::NextTextureOverwritten outer(16, 4);
    { const tqd3d::NextTextureOverwritten inner(2, 2); }
    ASSERT_TRUE(tqd3d::NextTextureOverwritten::Take(D3DFMT_R5G6B5, &w, &h));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 4u);
}

}  // namespace
