// The material and texture tables, and the render list's order.
#include <gtest/gtest.h>

#include <vector>

#include "Game/tashenUtility/RenderElement.h"
#include "Game/tashenUtility/RenderObject.h"
#include "Game/tashenUtility/SceneMaterialTable.h"

namespace {

// A name added twice still succeeds but changes nothing: the second "m" leaves flags at 1 and
// Power at 1, so three adds give a count of 2.
TEST(SceneMaterialTable, AnExistingNameKeepsItsFirstMaterialAndTexturesBindByName) {
    CSceneMaterialTable materials;
    D3DMATERIAL9 first{}, second{};
    first.Power = 1;
    second.Power = 2;
    EXPECT_TRUE(materials.Add("m", 1, first, "a.png", nullptr));
    EXPECT_TRUE(materials.Add("m", 2, second, nullptr, nullptr));
    EXPECT_TRUE(materials.Add("b", 0, second, "missing.png", "a.png"));
    EXPECT_EQ(materials.Count(), 2);
    EXPECT_EQ(materials.Find("m")->material.Power, 1.0f);
    EXPECT_EQ(materials.Find("m")->flags, 1u);
    EXPECT_TRUE(materials.Select("m"));
    EXPECT_EQ(materials.CurrentIndex(), 1);  // "b" sorts first
    // A failed selection also drops the current one, so Current() is null afterwards. Selecting
    // null, by contrast, reports success.
    EXPECT_FALSE(materials.Select("x"));
    EXPECT_EQ(materials.Current(), nullptr);
    EXPECT_TRUE(materials.Select(nullptr));

    CSceneTextureTable textures;
    // The address belongs to no real object. It serves only for comparison, and a call through it,
    // such as AddRef, would crash.
    auto* fake = reinterpret_cast<IDirect3DBaseTexture9*>(0x1234);
    EXPECT_TRUE(textures.Add("a.png", nullptr));
    EXPECT_TRUE(textures.SetTexture("a.png", fake));
    EXPECT_FALSE(textures.SetTexture("b.png", fake));
    materials.LinkTextures(textures);
    EXPECT_EQ(materials.Find("m")->textures[0], fake);
    // "missing.png" is not in the texture table, so slot 0 stays null while slot 1 is still bound.
    EXPECT_EQ(materials.Find("b")->textures[0], nullptr);
    EXPECT_EQ(materials.Find("b")->textures[1], fake);
    materials.Clear();
    EXPECT_EQ(materials.Count(), 0);
}

TEST(SceneTextureTable, SelectAtWalksTheNamesInSortedOrderAndLinksShareATexture) {
    CSceneTextureTable t;
    for (const char* name : {"c", "a", "b"}) EXPECT_TRUE(t.Add(name, nullptr));
    std::vector<std::string> order;
    // SelectAt(3) fails after the three names, which ends the loop and also clears the selection,
    // hence the null name below.
    for (int i = 0; t.SelectAt(i); ++i) order.push_back(t.CurrentName());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(t.CurrentName(), nullptr);
    EXPECT_TRUE(t.Select("a"));
    EXPECT_EQ(t.CurrentIndex(), 1);  // added second

    auto* fake = reinterpret_cast<IDirect3DBaseTexture9*>(0x10);
    EXPECT_TRUE(t.Add("c", "shared"));
    // "b" was added third, yet selecting it later reports index 0 and the texture set on "c",
    // because both names share the entry of "c".
    EXPECT_TRUE(t.Add("b", "shared"));  // links to "c"
    EXPECT_TRUE(t.SetTexture("c", fake));
    EXPECT_TRUE(t.Select("b"));
    EXPECT_EQ(t.CurrentTexture(), fake);
    EXPECT_EQ(t.CurrentIndex(), 0);
}

TEST(RenderList, ObjectsAreKeptInPriorityOrderAndNegativePrioritiesAreLeftOut) {
    CRenderElementEx shared, own;
    CRenderObject objects[5];
    // As a signed 32-bit value 0x80000000 is negative, so the fifth object must not appear in the
    // list.
    const DWORD priorities[] = {3, 1, 3, 2, 0x80000000};
    CRenderElementEx* elements[] = {&shared, &own, &shared, nullptr, nullptr};
    for (int i = 0; i < 5; ++i) {
        objects[i].SetPriority(priorities[i]);
        objects[i].SetElement(elements[i]);
    }
    CRenderListNode head;
    for (CRenderObject& o : objects) EXPECT_EQ(head.Add(&o), &head);
    head.Sort();
    std::vector<CRenderObject*> order;
    for (CRenderListNode* n = head.NextNode(); n; n = n->NextNode()) order.push_back(n->Object());
    // Priorities 1, 2, 3, 3 belong to objects 1, 3, 0 and 2. The two equal ones keep the order in
    // which they were added.
    EXPECT_EQ(order, (std::vector<CRenderObject*>{&objects[1], &objects[3], &objects[0], &objects[2]}));
    // Objects 0 and 2 use the same element and are marked. An element used once, or no element,
    // leaves the mark at 0.
    EXPECT_EQ(objects[0].sharedMark, 1u);
    EXPECT_EQ(objects[2].sharedMark, 1u);
    EXPECT_EQ(objects[1].sharedMark, 0u);
    EXPECT_EQ(objects[3].sharedMark, 0u);
    EXPECT_EQ(head.Clear(), &head);
    EXPECT_EQ(head.NextNode(), nullptr);
}

}  // namespace
