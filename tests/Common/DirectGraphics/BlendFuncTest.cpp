// Blend functors: the device state of each mode and the colour rules.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/BlendFunc.h"

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

// One blend mode and the device state it must leave behind; index is the value given to
// GetGsBlendFunc.
struct SRenderRow {
    DWORD index;
    DWORD blendEnable, src, dest, op, alphaRef;
};

DWORD RenderState(IDirect3DDevice9* d, D3DRENDERSTATETYPE s) {
    // Starts as a marker, so a call that fails without writing shows up as a mismatch and not as a
    // plausible 0.
    DWORD v = 0xDEADBEEF;
    d->GetRenderState(s, &v);
    return v;
}
DWORD StageState(IDirect3DDevice9* d, D3DTEXTURESTAGESTATETYPE s, DWORD stage = 0) {
    DWORD v = 0xDEADBEEF;
    d->GetTextureStageState(stage, s, &v);
    return v;
}

TEST_F(ResourceTest, RenderAndStageStatesOfEveryMode) {
    // Modes 1 and 2 share their factors and differ in the operation: add against destination minus
    // source. Mode 3 multiplies, since DESTCOLOR and ZERO give source * destination. Mode 6 turns
    // blending off and raises the alpha threshold to 0x80, yet its factors are still written.
    const SRenderRow rows[] = {
        {0, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 1},
        {1, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 1},
        {2, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 1},
        {3, TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 1},
        {6, FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x80},
    };
    for (const auto& r : rows) {
        GsBlendFunc::IBlendFuncBase* f = GetGsBlendFunc(r.index);
        ASSERT_NE(f, nullptr) << r.index;
        // Both forms have to leave the same render states; the textured and untextured ways differ
        // in the stage states checked further down.
        for (bool textured : {true, false}) {
            // No row expects 77 or D3DCMP_NEVER, so the checks pass only if the functor writes
            // both states itself, in both rounds.
            device_->SetRenderState(D3DRS_ALPHAREF, 77);
            device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
            // No expected state depends on the 0x180 passed here; the alpha threshold comes from
            // the mode.
            EXPECT_EQ(textured ? f->SetRenderStates(device_, 0x180) : f->SetRenderStatesNT(device_, 0x180), S_OK);
            EXPECT_EQ(RenderState(device_, D3DRS_ALPHABLENDENABLE), r.blendEnable) << r.index;
            EXPECT_EQ(RenderState(device_, D3DRS_SRCBLEND), r.src) << r.index;
            EXPECT_EQ(RenderState(device_, D3DRS_DESTBLEND), r.dest) << r.index;
            EXPECT_EQ(RenderState(device_, D3DRS_BLENDOP), r.op) << r.index;
            EXPECT_EQ(RenderState(device_, D3DRS_ALPHATESTENABLE), static_cast<DWORD>(TRUE));
            EXPECT_EQ(RenderState(device_, D3DRS_ALPHAREF), r.alphaRef) << r.index;
            EXPECT_EQ(RenderState(device_, D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
        }
        // Stage 1 here and stage 0 for the untextured form show that the stage argument is
        // honoured. Textured drawing multiplies texture by diffuse, in colour and in alpha.
        EXPECT_EQ(f->SetStageStates(device_, 1), S_OK);
        EXPECT_EQ(StageState(device_, D3DTSS_COLOROP, 1), static_cast<DWORD>(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(device_, D3DTSS_COLORARG1, 1), static_cast<DWORD>(D3DTA_TEXTURE));
        EXPECT_EQ(StageState(device_, D3DTSS_COLORARG2, 1), static_cast<DWORD>(D3DTA_DIFFUSE));
        EXPECT_EQ(StageState(device_, D3DTSS_ALPHAOP, 1), static_cast<DWORD>(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(device_, D3DTSS_ALPHAARG1, 1), static_cast<DWORD>(D3DTA_TEXTURE));
        EXPECT_EQ(StageState(device_, D3DTSS_ALPHAARG2, 1), static_cast<DWORD>(D3DTA_DIFFUSE));
        EXPECT_EQ(f->SetStageStatesNT(device_, 0), S_OK);
        // SELECTARG1 takes the diffuse value alone and ignores the second argument, but that
        // argument is still part of the state written.
        EXPECT_EQ(StageState(device_, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
        EXPECT_EQ(StageState(device_, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
        EXPECT_EQ(StageState(device_, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_CURRENT));
        EXPECT_EQ(StageState(device_, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
        EXPECT_EQ(StageState(device_, D3DTSS_ALPHAARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
        EXPECT_EQ(StageState(device_, D3DTSS_ALPHAARG2), static_cast<DWORD>(D3DTA_CURRENT));
    }
    // Negative is called by its own name because the table gives null for index 5.
    EXPECT_EQ(GsBlendFunc_Negative::SetRenderStates(device_, 99), S_OK);
    EXPECT_EQ(RenderState(device_, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(RenderState(device_, D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(device_, D3DRS_ALPHAREF), 1u);
    EXPECT_EQ(GsBlendFunc_Negative::SetStageStates(device_, 0), S_OK);
    // SUBTRACT is argument 1 minus argument 2. With the white diffuse that PackColor gives, a
    // texture channel of 0x30 becomes 0xFF - 0x30 = 0xCF, while alpha is still multiplied.
    EXPECT_EQ(StageState(device_, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SUBTRACT));
    EXPECT_EQ(StageState(device_, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(device_, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(StageState(device_, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
}

TEST(BlendFunc, TableAndNullDevice) {
    // This test has no fixture, so it empties the shared line list and installs the hook itself.
    gfxtest::LogLines().clear();
    SetTraceOutputHook(gfxtest::CaptureLine);
    // Indexes 4 and 5 are gaps that give null without a log line; 7 lies outside the table and
    // logs an error. Counting in between ties that line to 7.
    EXPECT_EQ(GetGsBlendFunc(4), nullptr);
    EXPECT_EQ(GetGsBlendFunc(5), nullptr);
    EXPECT_EQ(CountLines("error"), 0);
    EXPECT_EQ(GetGsBlendFunc(7), nullptr);
    EXPECT_EQ(CountLines("error"), 1);
    for (DWORD i : {0u, 1u, 2u, 3u, 6u}) {
        GsBlendFunc::IBlendFuncBase* f = GetGsBlendFunc(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->SetRenderStates(nullptr, 0), E_INVALIDARG);
        EXPECT_EQ(f->SetStageStates(nullptr, 0), E_INVALIDARG);
        EXPECT_EQ(f->SetRenderStatesNT(nullptr, 0), E_INVALIDARG);
        EXPECT_EQ(f->SetStageStatesNT(nullptr, 0), E_INVALIDARG);
    }
    EXPECT_EQ(GsBlendFunc_Negative::SetRenderStates(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(GsBlendFunc_Negative::SetStageStates(nullptr, 0), E_INVALIDARG);
    // The hook is global and would go on collecting lines in later tests.
    SetTraceOutputHook(nullptr);
}

TEST(BlendFunc, ColourRules) {
    struct Case {
        DWORD index;  // 5: Negative
        BYTE r, g, b;
        WORD a;
        D3DCOLOR packed;
    };
    // Packed colours are 0xAARRGGBB, so 10, 20, 30 read 0A, 14, 1E. Multi moves a channel towards
    // white by (255 - alpha) / 255 and drops the fraction: 127 * 155 / 255 is 77.2, so 100 becomes
    // 177, or 0xB1.
    const Case cases[] = {
        {0, 10, 20, 30, 0x80, 0x800A141Eu},
        {1, 10, 20, 30, 0x1FF, 0xFF0A141Eu},  // only the low 8 bits of alpha
        {2, 1, 2, 3, 0, 0x00010203u},
        {3, 10, 20, 30, 255, 0xFF0A141Eu},    // Multi: alpha 255 keeps the colour
        {3, 10, 20, 30, 0, 0xFFFFFFFFu},      // alpha 0 gives white
        {3, 0, 255, 100, 128, 0xFF7FFFB1u},   // 0 + 127 * 255 / 255; 100 + 127 * 155 / 255 = 177
        {6, 10, 20, 30, 0x40, 0xFF0A141Eu},   // AlphaKey: opaque whatever the alpha
        {5, 10, 20, 30, 128, 0x80FFFFFFu},    // Negative: white with the alpha
    };
    for (const auto& c : cases) {
        D3DCOLOR out = 0, outNT = 0;
        if (c.index == 5) {
            EXPECT_EQ(GsBlendFunc_Negative::PackColor(&out, c.r, c.g, c.b, c.a), S_OK);
            // Copied so that the two checks after the branch also hold for Negative, which is
            // packed once here.
            outNT = out;
        } else {
            GsBlendFunc::IBlendFuncBase* f = GetGsBlendFunc(c.index);
            EXPECT_EQ(f->PackColor(&out, c.r, c.g, c.b, c.a), S_OK);
            // The untextured form has to pack the same colour as the textured one.
            EXPECT_EQ(f->PackColorNT(&outNT, c.r, c.g, c.b, c.a), S_OK);
        }
        EXPECT_EQ(out, c.packed) << c.index << " a=" << c.a;
        EXPECT_EQ(outNT, c.packed) << c.index;
    }
}

}  // namespace
