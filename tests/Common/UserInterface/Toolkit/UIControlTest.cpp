/*
 * Checks the control and its item tree through what they show to the outside: return values, the
 * focused item, logged errors and journals of events. Most tests build a small tree under the
 * fixture's control, drive it with direct calls or synthetic frames, then compare the journal text
 * as a whole, so both the set of events and their order are pinned. Event numbers (what an item's
 * procedure receives) and notification codes (what its parent hears) are separate series, so the
 * same digit means different things in a trace and in the parent's log. One test feeds a real
 * input object; the last needs no control.
 */
#include "ToolkitTestSupport.h"

#include "Common/UserInterface/Toolkit/ItemFocus.h"
#include "Common/UserInterface/Toolkit/RadioButtonForm.h"
#include "Common/main/WheelAccumulator.h"
#include "Lib/app/InputPlus.h"

namespace toolkit_test {
namespace {

// Outlives a single test, so a test that compares it clears it right before the step under
// examination; set-up events such as gaining the focus would otherwise be at its front.
std::vector<std::string> g_trace;  // "event:id" of TraceProc items

// Records the event before passing it on, so an event raised while the default procedure runs is
// listed after the one that caused it. The item's handler value is not used here and may stay
// unset.
int TraceProc(CItem* item, int event, void* data, void* param) {
    g_trace.push_back(std::to_string(event) + ":" + std::to_string(item->GetId()));
    return DefaultItemProc(item, event, data, param);
}

// Answers event 6 or 7 with the value its handler value holds.
struct SVeto {
    // 0 accepts the change; any other value is returned as the item's refusal.
    int onLost = 0, onGained = 0;
};
// Needs the item's handler value to point at an SVeto before a focus event arrives, because it is
// read without a null test. The two focus events stop here and do not reach the default procedure,
// so a journal of these items holds just the questions put to the parent.
int VetoProc(CItem* item, int event, void* data, void* param) {
    auto* veto = static_cast<SVeto*>(param);
    if (event == kEventFocusLost) return veto->onLost;
    if (event == kEventFocusGained) return veto->onGained;
    return DefaultItemProc(item, event, data, param);
}

// Pins both the content and the order of the null-terminated type table. The lookup must give back
// the very table entry, not an equal copy, and a different case or a trailing blank makes it fail.
TEST_F(ToolkitTest, RootCoversTheScreenAndTypesAreFoundByExactName) {
    CItem* root = ctl.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetType()->name, "root");
    EXPECT_EQ(root->GetWidth(), 800);
    EXPECT_EQ(root->GetHeight(), 600);
    EXPECT_EQ(root->GetLayer(), -1);
    // The cast gives the address of the control's base part, which is what the stored owner is
    // compared with.
    EXPECT_EQ(root->GetOwner(), static_cast<CDebugHierarchy*>(&ctl));
    const char* order[] = {"root", "Item", "Button", "ScrollBar", "Radio", "Edit"};
    int n = 0;
    for (const SItemType* const* t = kItemTypes; *t; ++t, ++n) {
        // Stops the loop before order[6] would be read if a type is added to the table; such an
        // addition has to be entered in the list and in both counts.
        ASSERT_LT(n, 6);
        EXPECT_STREQ((*t)->name, order[n]);
        EXPECT_EQ(FindItemType(order[n]), *t);
    }
    EXPECT_EQ(n, 6);
    EXPECT_EQ(FindItemType("item"), nullptr);
    EXPECT_EQ(FindItemType("Button "), nullptr);
    EXPECT_EQ(FindItemType(nullptr), nullptr);
}

// Each row breaks one condition of creation. A null parent stands for the root, which is why the
// item made first, with id 7, collides with the duplicate row although neither names a parent.
TEST_F(ToolkitTest, RefusedCreationsLogAndGiveNull) {
    CControl other;
    ASSERT_TRUE(other.BuildRootItem());
    CItem* first = Make(nullptr, "Item", Desc(7, 1, 0, 0, 10, 10));
    ASSERT_NE(first, nullptr);
    // The Radio type is known and its id is free, so creation gets as far as the create event, and
    // it is this data that makes the event answer 0.
    const SRadioCreate tooFew{0, 1, nullptr};
    struct Case {
        const char* what;
        CItem* parent;
        const char* type;
        bool withDesc;
        WORD id;
        const void* create;
    } cases[] = {
        {"no description", nullptr, "Item", false, 1, nullptr},
        {"unknown type", nullptr, "Slider", true, 1, nullptr},
        {"duplicate id", nullptr, "Item", true, 7, nullptr},
        {"parent of another control", other.GetRootItem(), "Item", true, 1, nullptr},
        {"create event answers 0", nullptr, "Radio", true, 2, &tooFew},
    };
    for (const Case& c : cases) {
        Lines().clear();
        SItemDesc d = Desc(c.id, 1, 0, 0, 10, 10);
        EXPECT_EQ(ctl.CreateItem(c.parent, c.type, c.withDesc ? &d : nullptr, c.create), nullptr) << c.what;
        EXPECT_TRUE(Logged("error")) << c.what;
    }
    // One child is left, the item made before the loop: the radio refused by its own create event
    // must be taken out of the tree again, not just reported as null. The other control's root
    // must have gained nothing either.
    EXPECT_EQ(ctl.GetRootItem()->GetChildCount(), 1u);
    EXPECT_EQ(ctl.GetRootItem()->FindChild(7), first);
    EXPECT_EQ(other.GetRootItem()->GetChildCount(), 0u);

    Lines().clear();
    // Removing null fails quietly, while an item of another control fails with a logged error.
    EXPECT_FALSE(ctl.RemoveItem(nullptr));
    EXPECT_FALSE(Logged("error"));
    EXPECT_FALSE(ctl.RemoveItem(other.GetRootItem()));
    EXPECT_TRUE(Logged("error"));
}

// Covers three things that hang on the parent link: sorting by id, positions relative to the
// parent, and removal of a whole subtree.
TEST_F(ToolkitTest, ChildrenKeepIdOrderAbsolutePositionsAndDeleteWithTheirSubtree) {
    CItem* p = Make(nullptr, "Item", Desc(10, 0, 100, 50, 300, 300));
    // Created in the order 5, 1, 3 so that sorted children can't come from creation order. The x
    // offset is id * 10: child 3 lies at 100 + 30 = 130 and 50 + 7 = 57, and at x 30 once the
    // parent moves to 0.
    for (WORD id : {5, 1, 3}) Make(p, "Item", Desc(id, 1, id * 10, 7, 10, 10));
    ASSERT_EQ(p->GetChildCount(), 3u);
    EXPECT_EQ(p->GetChildAt(0)->GetId(), 1);
    EXPECT_EQ(p->GetChildAt(2)->GetId(), 5);
    EXPECT_EQ(p->GetChildAt(3), nullptr);
    EXPECT_EQ(p->FirstChild()->GetId(), 1);
    EXPECT_EQ(p->LastChild()->GetId(), 5);
    EXPECT_EQ(p->FindChild(3)->GetAbsX(), 130);
    EXPECT_EQ(p->FindChild(3)->GetAbsY(), 57);
    EXPECT_TRUE(p->SetPosition(0, 0));
    EXPECT_EQ(p->FindChild(3)->GetAbsX(), 30);
    EXPECT_FALSE(p->SetSize(-1, 5));
    EXPECT_TRUE(Logged("error"));

    // Handlers go in after creation, and the trace is cleared after the focus is set, so the
    // create and focus-gained events stay out of the expected list.
    for (WORD id : {1, 3, 5}) p->FindChild(id)->SetHandler(&TraceProc);
    p->SetHandler(&TraceProc);
    ASSERT_TRUE(p->FindChild(3)->SetFocus());
    g_trace.clear();
    EXPECT_TRUE(ctl.RemoveItem(p));
    EXPECT_EQ(ctl.GetFocusItem(), nullptr);
    // The parent first, then its children in id order; the focused one loses the focus in its turn
    // (its parent's procedure is the default by then).
    const std::vector<std::string> expected = {"2:10", "2:1", "6:3", "2:3", "2:5"};
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(ctl.GetRootItem()->GetChildCount(), 0u);
}

// Combines id order, nesting, the disabled flag and the layer in one scene. The id alone can't
// prove a hit, since several items share id 1 under different parents, so the parent is compared
// as well.
TEST_F(ToolkitTest, HitTestPicksTheFocusableItemNearestTheStartAndTheLowestId) {
    // Two overlapping focusable siblings 2 and 4; a non-focusable group 6 holding a focusable item
    // 1 that holds another focusable item; a disabled item 8 and one of layer 3 on top of all.
    Make(nullptr, "Item", Desc(4, 1, 0, 0, 100, 100));
    // Covers x 50 to 150 against 0 to 100 for item 4. It is created second but sorts first, so the
    // overlap at x 60 shows that the id decides and not the order of creation.
    Make(nullptr, "Item", Desc(2, 1, 50, 0, 100, 100));
    CItem* group = Make(nullptr, "Item", Desc(6, 0, 300, 0, 200, 200));
    CItem* outer = Make(group, "Item", Desc(1, 1, 0, 0, 100, 100));
    Make(outer, "Item", Desc(1, 1, 0, 0, 50, 50));
    CItem* disabled = Make(nullptr, "Item", Desc(0, 1 | kItemDisabled, 600, 0, 100, 100));
    CItem* layered = Make(nullptr, "Item", Desc(1, 1, 600, 200, 100, 100));
    layered->SetLayer(3);
    struct Case {
        LONG x, y;
        WORD id;  // 0xFFFF: no hit
        CItem* parent;
    } cases[] = {
        {10, 10, 4, nullptr},     // only 4
        {60, 10, 2, nullptr},     // 2 and 4 overlap: the lower id
        {120, 10, 2, nullptr},    // only 2
        {310, 10, 1, group},      // the inner item is never the result, its focusable parent is
        {450, 150, 0xFFFF, nullptr},  // inside the group but over nothing focusable
        {610, 10, 0xFFFF, nullptr},   // disabled
        {610, 210, 0xFFFF, nullptr},  // another layer
        {790, 590, 0xFFFF, nullptr},  // only the root
    };
    for (const Case& c : cases) {
        CItem* hit = ctl.HitTest(ctl.GetRootItem(), c.x, c.y);
        if (c.id == 0xFFFF) {
            EXPECT_EQ(hit, nullptr) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(hit->GetId(), c.id) << c.x << "," << c.y;
        // At (310, 10) both the outer item and the one nested in it have id 1; the expected
        // parent, the group, is what tells them apart.
        EXPECT_EQ(hit->GetParent(), c.parent ? c.parent : ctl.GetRootItem()) << c.x << "," << c.y;
    }
    // The same point that gave no hit in the table now gives this item, so it was the disabled
    // state and not the geometry that excluded it.
    disabled->Enable(true);
    EXPECT_EQ(ctl.HitTest(ctl.GetRootItem(), 610, 10), disabled);
}

// The order of questions is: parent about losing (8), old item, parent about taking (7), new item.
// A refusal in the first half leaves the old focus in place. One in the second half comes after
// the old item has given the focus up, so nothing is focused, as the null rows show.
TEST_F(ToolkitTest, FocusChangeAsksParentAndItemsAndHonoursEachVeto) {
    CItem* parent = MakeParent(50);
    CItem* a = Make(parent, "Item", Desc(1, 1, 0, 0, 10, 10));
    CItem* b = Make(parent, "Item", Desc(2, 1, 20, 0, 10, 10));
    SVeto vetoA, vetoB;
    a->SetHandler(&VetoProc);
    a->SetHandlerParam(&vetoA);
    b->SetHandler(&VetoProc);
    b->SetHandlerParam(&vetoB);
    struct Case {
        const char* what;
        DWORD parentVetoes;  // notification code the parent answers with 1
        int aLost, bGained;
        bool result;
        CItem* focusAfter;
        const char* journal;
    } cases[] = {
        {"accepted", 0, 0, 0, true, b, "8:1 7:2"},
        {"parent keeps the old focus", kNotifyLosingFocus, 0, 0, false, a, "8:1"},
        {"old focus refuses to lose it", 0, 1, 0, false, a, "8:1"},
        {"parent refuses the new focus", kNotifyTakingFocus, 0, 0, false, nullptr, "8:1 7:2"},
        {"new focus refuses it", 0, 0, 1, false, nullptr, "8:1 7:2"},
    };
    // Rows end with the focus on b, on a or nowhere. Vetoes and answers are therefore cleared
    // before the focus goes back to a, or that step could be refused, and the journal is cleared
    // after it so that only the change to b is compared.
    for (const Case& c : cases) {
        vetoA = {};
        vetoB = {};
        log.answers.clear();
        ASSERT_TRUE(ctl.SetFocusItem(a, false)) << c.what;
        log.entries.clear();
        vetoA.onLost = c.aLost;
        vetoB.onGained = c.bGained;
        // 0 in the table means the parent refuses nothing, so no answer is stored for it.
        if (c.parentVetoes) log.answers[c.parentVetoes] = 1;
        EXPECT_EQ(ctl.SetFocusItem(b, true), c.result) << c.what;
        EXPECT_EQ(ctl.GetFocusItem(), c.focusAfter) << c.what;
        EXPECT_EQ(log.Text(), c.journal) << c.what;
    }
    // Items without the focusable flag count as null; the same item again changes nothing.
    vetoA = {};
    vetoB = {};
    log.answers.clear();
    ASSERT_TRUE(a->SetFocus());
    log.entries.clear();
    EXPECT_TRUE(ctl.SetFocusItem(a, false));
    EXPECT_EQ(log.Text(), "");
    CItem* plain = Make(parent, "Item", Desc(3, 0, 40, 0, 10, 10));
    // The call succeeds because it is carried out as a request for no focus: the item a loses it
    // and the plain item does not get it.
    EXPECT_TRUE(ctl.SetFocusItem(plain, false));
    EXPECT_EQ(ctl.GetFocusItem(), nullptr);
    CControl other;
    ASSERT_TRUE(other.BuildRootItem());
    SItemDesc d = Desc(1, 1, 0, 0, 10, 10);
    CItem* foreign = other.CreateItem(nullptr, "Item", &d, nullptr);
    Lines().clear();
    EXPECT_FALSE(ctl.SetFocusItem(foreign, false));
    EXPECT_TRUE(Logged("error"));
}

// The steps build on each other, each starting with the focus the previous one left. The pointer
// already rests on button 2 in the second step, yet the focus stays on 1 until a hit test is
// requested.
TEST_F(ToolkitTest, PointerHoverMovesTheFocusOnlyWhenThePointerMovedOrAButtonIsHeld) {
    CItem* parent = MakeParent(50);
    Make(parent, "Button", Desc(1, 1, 100, 100, 50, 20));
    Make(parent, "Button", Desc(2, 1, 100, 200, 50, 20));
    struct Step {
        LONG x, y;
        bool moved;
        DWORD press;
        bool forceHitTest;
        int focusId;  // -1 none
    } steps[] = {
        {110, 110, true, 0, false, 1},
        {110, 210, false, 0, false, 1},  // the pointer did not move: no hit test
        {110, 210, false, 0, true, 2},   // a requested hit test runs anyway
        {110, 110, false, 0x4, false, 1},  // a held mouse button runs it too
        {400, 400, true, 0, false, -1},  // over no focusable item: the focus goes
    };
    for (const Step& s : steps) {
        if (s.forceHitTest) ctl.RequestHitTest();
        Frame(s.x, s.y, s.moved, s.press);
        CItem* f = ctl.GetFocusItem();
        EXPECT_EQ(f ? f->GetId() : -1, s.focusId) << s.x << "," << s.y;
    }
    // By step: 7:1 2:1 for the first, nothing for the second, 8:1 6:1 7:2 2:2 for the third, 8:2
    // 6:2 7:1 2:1 for the fourth and 8:1 6:1 for the last. The fourth sets the press word without
    // the trigger word and no code 4 follows, so the button is not pressed and the last step can
    // still take its focus.
    EXPECT_EQ(log.Text(), "7:1 2:1 8:1 6:1 7:2 2:2 8:2 6:2 7:1 2:1 8:1 6:1");
}

// The first frame gives the button the focus (7, 2), the second presses it (4) and the third,
// outside its rectangle, adds 5. The absence of 8:1 and 7:2 shows that no focus change was even
// asked for during the capture.
TEST_F(ToolkitTest, CaptureKeepsTheFocusAndReportsWhetherThePointerIsInside) {
    CItem* parent = MakeParent(50);
    CItem* held = Make(parent, "Button", Desc(1, 1, 100, 100, 50, 20));
    Make(parent, "Button", Desc(2, 1, 100, 200, 50, 20));
    Frame(110, 110, true);
    Frame(110, 110, false, kKeyMouseLeft, kKeyMouseLeft);  // pressed: the button takes the capture
    EXPECT_TRUE(ctl.IsCaptured());
    Frame(110, 210, true, kKeyMouseLeft);  // over the other button: no focus change, "outside"
    EXPECT_EQ(ctl.GetFocusItem(), held);
    EXPECT_EQ(log.Text(), "7:1 2:1 4:1 5:1");
    ASSERT_TRUE(ctl.SetFocusItem(nullptr, false));
    EXPECT_FALSE(ctl.IsCaptured());  // every focus change ends the capture
}

// A navigation word holds the mode from bit 8 upwards and the test flags below it. Modes 0 to 3
// follow the up, down, left and right links, 4 and 5 go through the siblings, 6 and 7 search the
// tree forwards and backwards for a stop.
TEST_F(ToolkitTest, NavigateModes) {
    // Tree order: p(50) > {1 stop, 2, 3 disabled head, 4, 5 head > {1 head, 2 stop}, 6}; q(60) stop.
    constexpr DWORD F = kItemFocusable;
    // Made without the focusable flag, as is r below, so a walk that climbs through either of them
    // can't end there.
    CItem* p = MakeParent(50);
    CItem* t1 = Make(p, "Item", Desc(1, F | kItemStop, 0, 0, 10, 10));
    CItem* t2 = Make(p, "Item", Desc(2, F, 0, 0, 10, 10));
    Make(p, "Item", Desc(3, F | kItemGroupHead | kItemDisabled, 0, 0, 10, 10));
    CItem* t4 = Make(p, "Item", Desc(4, F, 0, 0, 10, 10));
    CItem* t5 = Make(p, "Item", Desc(5, F | kItemGroupHead, 0, 0, 10, 10));
    CItem* t51 = Make(t5, "Item", Desc(1, F | kItemGroupHead, 0, 0, 10, 10));
    CItem* t52 = Make(t5, "Item", Desc(2, F | kItemStop, 0, 0, 10, 10));
    CItem* t6 = Make(p, "Item", Desc(6, F, 0, 0, 10, 10));
    CItem* q = Make(nullptr, "Item", Desc(60, F | kItemStop, 0, 0, 10, 10));
    // Links and sibling moves: r(70) > {1, 2 disabled, 3}.
    SItemDesc rd = Desc(70, 0, 0, 0, 800, 600);
    CItem* r = ctl.CreateItem(nullptr, "Item", &rd, nullptr);
    // Its left link leads to q: nothing precedes it under r, r itself is not focusable, and q with
    // id 60 sorts directly before r with id 70.
    CItem* l1 = Make(r, "Item", Desc(1, F, 0, 0, 10, 10, kLinkStay, 2, kLinkPrevInTree, kLinkNextSibling));
    CItem* l2 = Make(r, "Item", Desc(2, F | kItemDisabled, 0, 0, 10, 10, 0x10000, 3));
    // The up link is a plain id, 2, while down holds a special link value. Left and right carry a
    // non-zero high word, and following either must log an error and give null.
    CItem* l3 = Make(r, "Item", Desc(3, F, 0, 0, 10, 10, 2, kLinkLeave, 0x20007, 0x10005));
    constexpr DWORD kAE = kNavActive | kNavEnabled;
    struct Case {
        const char* what;
        CItem* from;
        DWORD mode, flags;
        CItem* expected;
        bool logsError;
    } cases[] = {
        {"link up: stay", l1, 0, kAE, l1, false},
        {"link down: 2 is disabled, its down link leads on to 3", l1, 1, kAE, l3, false},
        {"link down without tests: 2 itself", l1, 1, 0, l2, false},
        {"link left: a navigation mode (previous in tree)", l1, 2, kAE, q, false},
        {"link right: a navigation mode (next sibling)", l1, 3, kAE, l3, false},
        {"link up of 2: high word 1", l2, 0, kAE, nullptr, true},
        {"link up of 3: 2 fails, its own up link ends the walk: no move", l3, 0, kAE, l3, false},
        {"the same with no-wrap: null", l3, 0, kAE | kNavNoWrap, nullptr, false},
        {"link down of 3: leaves through the parent", l3, 1, kAE, nullptr, false},
        {"link left of 3: bad mode", l3, 2, kAE, nullptr, true},
        {"link right of 3: high word 1", l3, 3, kAE, nullptr, true},
        {"mode 4: the next sibling skips the disabled one", l1, 4, kAE, l3, false},
        {"mode 4 from the last: wraps to the first", l3, 4, kAE, l1, false},
        {"mode 4 from the last, no wrap: itself", l3, 4, kAE | kNavNoWrap, l3, false},
        {"mode 5: the previous sibling skips the disabled one", l3, 5, kAE, l1, false},
        {"mode 5 from the first: wraps to the last", l1, 5, kAE, l3, false},
        {"mode 5 from the first, no wrap: itself", l1, 5, kAE | kNavNoWrap, l1, false},
        {"mode 6 from 1: the head 3 fails the test, the head 5 after it is a stop", t1, 6, kAE, t5, false},
        {"mode 6 from 4: a head right after the start is none; the first of a list is", t4, 6, kAE, t51, false},
        {"mode 6 from 5.2: climbs; 6 is no stop, q is", t52, 6, kAE, q, false},
        {"mode 6 from q: nothing after it stops", q, 6, kAE, nullptr, false},
        {"mode 6 from 1, tests off: the failing head 3 is a stop", t1, 6, 0, p->FindChild(3), false},
        {"mode 7 from 6: the deepest last of 5 is a stop", t6, 7, kAE, t52, false},
        {"mode 7 from 5.2: a head first of its list is a stop", t52, 7, kAE, t51, false},
        {"mode 7 from 5.1: its parent, 4, 3 and 2 are no stops; 1 is", t51, 7, kAE, t1, false},
        {"mode 7 from 1: beyond the root", t1, 7, kAE, nullptr, false},
        {"mode 8: nothing", t1, 8, kAE, nullptr, false},
        {"mode 9: nothing", t1, 9, kAE, nullptr, false},
    };
    for (const Case& c : cases) {
        // Cleared per row because the log is also checked for the absence of errors; a line left
        // by an earlier row would make a quiet row fail.
        Lines().clear();
        EXPECT_EQ(c.from->Navigate(c.mode << 8 | c.flags), c.expected) << c.what;
        EXPECT_EQ(Logged("error"), c.logsError) << c.what;
    }
    // A stop that fails the test gives the nearest selectable item after it.
    t1->Enable(false);
    // The same backward walk as the table's row from 5.1, which ended at 1. With 1 disabled the
    // search turns forward from there and takes 2.
    EXPECT_EQ(t51->Navigate(7 << 8 | kAE), t2);
    EXPECT_EQ(ctl.GetRootItem()->Navigate(4 << 8), nullptr);  // no parent
}

// Links are data and can form a ring, so the walk has a step limit. The cases separate the three
// ways it can end without a new item: the limit, a return to the start, and an id that does not
// exist.
TEST_F(ToolkitTest, FollowLinkGivesUpAfter65536Steps) {
    // 1 and 2 are unselectable and link to each other: the walk from 3 never ends by itself.
    CItem* p = MakeParent(50);
    Make(p, "Item", Desc(1, kItemDisabled, 0, 0, 10, 10, 0, 2));
    Make(p, "Item", Desc(2, kItemDisabled, 0, 0, 10, 10, 0, 1));
    // Its down link enters the ring at 1. Neither ring item has the focusable flag, so the walk
    // can't stop on them.
    CItem* mover = Make(p, "Item", Desc(3, 1, 0, 0, 10, 10, 0, 1));
    g_trace.clear();
    EXPECT_EQ(mover->Navigate(1 << 8 | kNavActive), nullptr);
    EXPECT_TRUE(Logged("error"));
    // A chain that comes back to the moving item stops there.
    p->FindChild(2)->SetLink1(3);
    Lines().clear();
    // The chain is now 3, 1, 2, 3. Reaching the start counts as staying where it is, a normal
    // result and no error, in contrast to the ring that excluded the moving item.
    EXPECT_EQ(mover->Navigate(1 << 8 | kNavActive), mover);
    EXPECT_FALSE(Logged("error"));
    // A link to a missing id ends the walk.
    mover->SetLink1(9);
    EXPECT_EQ(mover->Navigate(1 << 8 | kNavActive), nullptr);
}

// An item created while a layer is pushed belongs to that layer, a child follows its parent, and
// -1 is active in whatever layer is current. The same items are then probed by focus, hit test and
// keys before and after the pop.
TEST_F(ToolkitTest, LayersRefuseTheirLimitsAndConfineFocusHitsAndKeys) {
    CItem* below = Make(nullptr, "Item", Desc(1, 1, 0, 0, 100, 100));
    Lines().clear();
    // Layer 0 is the lowest: the pop is refused with an error and the number stays 0.
    EXPECT_FALSE(ctl.PopLayer());
    EXPECT_TRUE(Logged("error"));
    EXPECT_EQ(ctl.GetLayer(), 0);
    ASSERT_TRUE(below->SetFocus());
    ASSERT_TRUE(ctl.PushLayer());
    EXPECT_EQ(ctl.GetLayer(), 1);
    EXPECT_EQ(ctl.GetFocusItem(), nullptr);  // the screen underneath lost it
    EXPECT_FALSE(below->IsActive());
    CItem* dialog = Make(nullptr, "Item", Desc(2, kItemFocusable | kItemStop, 0, 0, 100, 100));
    CItem* inDialog = Make(dialog, "Item", Desc(1, 0, 0, 0, 10, 10));
    CItem* everywhere = Make(nullptr, "Item", Desc(3, 1, 200, 0, 100, 100));
    everywhere->SetLayer(-1);
    EXPECT_EQ(dialog->GetLayer(), 1);
    EXPECT_EQ(inDialog->GetLayer(), 1);  // from its parent
    // The item below covers the same point and has the lower id, so it would win here if its layer
    // did not exclude it.
    EXPECT_EQ(ctl.HitTest(ctl.GetRootItem(), 10, 10), dialog);
    EXPECT_EQ(ctl.HitTest(ctl.GetRootItem(), 210, 10), everywhere);
    // A key press with nothing focused goes to the root, which only finds items of the layer.
    Keys(0, 0, kKeyDown);
    EXPECT_EQ(ctl.GetFocusItem(), dialog);
    // The dialog is not removed by the pop. It stays in the tree in layer 1, loses the focus and
    // is no longer found.
    ASSERT_TRUE(ctl.PopLayer());
    EXPECT_EQ(ctl.GetFocusItem(), nullptr);
    EXPECT_EQ(ctl.HitTest(ctl.GetRootItem(), 10, 10), below);
    EXPECT_TRUE(everywhere->IsActive());
    // Key events go only to a focus in the active layer: otherwise the down key would move it on
    // to the next sibling.
    ASSERT_TRUE(below->SetFocus());
    // Changing the layer of the focused item does not take its focus away; the item merely stops
    // receiving keys, so the down key leaves everything as it is.
    below->SetLayer(5);
    Keys(0, 0, kKeyDown);
    EXPECT_EQ(ctl.GetFocusItem(), below);
    below->SetLayer(0);
    Keys(0, 0, kKeyDown);
    // The next sibling by id is the dialog, 2, but it belongs to layer 1, so the move passes over
    // it to item 3, whose layer is -1.
    EXPECT_EQ(ctl.GetFocusItem(), everywhere);
}

// With nothing focused the root handles the keys. Forward keys look for the first stop, here 2
// because 1 is disabled, and the confirm key starts no focus at all.
TEST_F(ToolkitTest, KeysWithoutFocusStartItFromTheRoot) {
    CItem* p = MakeParent(50);
    Make(p, "Item", Desc(1, kItemFocusable | kItemDisabled, 0, 0, 10, 10));
    Make(p, "Item", Desc(2, kItemFocusable | kItemStop, 0, 0, 10, 10));
    Make(p, "Item", Desc(3, kItemFocusable, 0, 0, 10, 10));
    Make(p, "Item", Desc(4, kItemFocusable, 0, 0, 10, 10));
    struct Case {
        DWORD repeat;
        int focusId;  // -1 none
    } cases[] = {
        {kKeyDown, 2}, {kKeyRight, 2}, {kKeyNextGroup, 2},
        {kKeyUp, 4},   {kKeyLeft, 4},  // the previous sibling of 2, wrapping
        {kKeyPrevGroup, 2},  // the last is no stop: the previous stop under the same parent
        {kKeyConfirm, -1},
    };
    for (const Case& c : cases) {
        // Every row has to begin without a focus, or the key would go to the item the previous row
        // selected.
        ASSERT_TRUE(ctl.SetFocusItem(nullptr, false));
        Keys(0, 0, c.repeat);
        CItem* f = ctl.GetFocusItem();
        EXPECT_EQ(f ? f->GetId() : -1, c.focusId) << c.repeat;
    }
    // A focused item moves only on the repeat word: a held key moves again after the repeat delay.
    ASSERT_TRUE(p->FindChild(2)->SetFocus());
    // Keys takes trigger, press, repeat, in contrast to Frame, which takes press first. This is a
    // fresh press with an empty repeat word, and it moves nothing.
    Keys(kKeyDown, kKeyDown, 0);
    EXPECT_EQ(ctl.GetFocusItem()->GetId(), 2);
    Keys(0, kKeyDown, kKeyDown);
    EXPECT_EQ(ctl.GetFocusItem()->GetId(), 3);
}

// A link can hand the move to the parent, which may supply a target of its own. The parent's
// procedure records the direction it was offered and fills in the replacement if no target was
// found.
TEST_F(ToolkitTest, FocusLeavingAGroupIsOfferedToTheParent) {
    struct SOffer {
        CItem* replacement = nullptr;
        // Starts as a value that neither direction produces, so a parent that was never asked
        // can't pass for one asked with mode 0, the up link.
        DWORD mode = 0xFF;
    } offer;
    // Captures nothing, so that it converts to a plain procedure pointer; the offer reaches it
    // through the handler value instead.
    auto proc = [](CItem* item, int event, void* data, void* param) -> int {
        if (event == kEventFocusLeave) {
            auto* o = static_cast<SOffer*>(param);
            auto* leave = static_cast<SFocusLeave*>(data);
            o->mode = leave->modeBase;
            if (!leave->target) leave->target = o->replacement;
            return 0;
        }
        return DefaultItemProc(item, event, data, param);
    };
    SItemDesc pd = Desc(50, 0, 0, 0, 800, 600);
    CItem* p = ctl.CreateItem(nullptr, "Item", &pd, nullptr);
    p->SetHandler(proc);
    p->SetHandlerParam(&offer);
    CItem* a = Make(p, "Item", Desc(1, 1, 0, 0, 10, 10, kLinkLeave, kLinkLeave));
    CItem* elsewhere = Make(nullptr, "Item", Desc(60, 1, 0, 0, 10, 10));
    ASSERT_TRUE(a->SetFocus());
    offer.replacement = elsewhere;
    Keys(0, 0, kKeyDown);
    // The down link is mode 1, and shifted by 8 bits that is 0x100. The up link below is mode 0.
    EXPECT_EQ(offer.mode, 0x100u);
    EXPECT_EQ(ctl.GetFocusItem(), elsewhere);
    ASSERT_TRUE(a->SetFocus());
    offer.replacement = nullptr;
    Keys(0, 0, kKeyUp);
    EXPECT_EQ(offer.mode, 0u);
    EXPECT_EQ(ctl.GetFocusItem(), nullptr);  // no target: the focus is removed
}

// An item counts as disabled by its own flag or by that of a parent. Enabling the parent again
// therefore frees a, while b remains disabled.
TEST_F(ToolkitTest, DisablingAParentDropsFocusAndHitsOfItsSubtree) {
    CItem* p = Make(nullptr, "Item", Desc(50, 0, 0, 0, 800, 600));
    CItem* a = Make(p, "Item", Desc(1, 1, 0, 0, 100, 100));
    CItem* b = Make(p, "Item", Desc(2, 1 | kItemDisabled, 200, 0, 100, 100));
    ASSERT_TRUE(a->SetFocus());
    // Disabling the parent takes the focus from its descendant at once, without waiting for a
    // frame.
    p->Enable(false);
    EXPECT_EQ(ctl.GetFocusItem(), nullptr);
    EXPECT_TRUE(a->IsDisabled());
    EXPECT_EQ(ctl.HitTest(ctl.GetRootItem(), 10, 10), nullptr);
    p->Enable(true);
    EXPECT_FALSE(a->IsDisabled());
    EXPECT_TRUE(b->IsDisabled());  // its own flag stays
    EXPECT_EQ(ctl.HitTest(ctl.GetRootItem(), 10, 10), a);
    // A child created under a disabled parent inherits the state.
    p->Enable(false);
    CItem* late = Make(p, "Item", Desc(3, 1, 0, 0, 10, 10));
    EXPECT_TRUE(late->IsDisabled());
    EXPECT_FALSE(late->IsActive());
}

// A button's form hears of events through the item's procedure. Replacing that procedure cuts the
// form off: the parent is still asked with 7, but the form's own 2, seen in the hover test as "7:1
// 2:1", is missing.
TEST_F(ToolkitTest, SetHandlerNullInstallsTheDefaultEvenOnAButton) {
    CItem* parent = MakeParent(50);
    CItem* button = Make(parent, "Button", Desc(1, 1, 0, 0, 10, 10));
    button->SetHandler(nullptr);
    ASSERT_TRUE(button->SetFocus(true));
    EXPECT_EQ(log.Text(), "7:1");  // no code 2: the form no longer hears of the focus
    ASSERT_NE(button->GetForm(), nullptr);  // and is still freed with its item
}

TEST_F(ToolkitTest, TheEventMonitorSeesEveryEventBeforeTheProcedure) {
    std::vector<std::string> seen;
    ctl.SetEventMonitor(
        [](CItem* item, int event, void*, void* value) -> int {
            static_cast<std::vector<std::string>*>(value)->push_back(std::to_string(event) + ":" +
                                                                      std::to_string(item->GetId()));
            return 1;  // its answer is not used
        },
        &seen);
    CItem* a = Make(nullptr, "Item", Desc(1, 1, 0, 0, 10, 10));
    ASSERT_TRUE(a->SetFocus());
    // Detached before the removal, so that the events of deleting the item stay out of the
    // comparison, and because the control lives longer than the local vector the monitor writes
    // to.
    ctl.SetEventMonitor(nullptr, nullptr);
    ctl.RemoveItem(a);
    // The creation, then the parent notification about taking the focus, which goes to the root
    // with id 0, then the item's own focus-gained event.
    const std::vector<std::string> expected = {"1:1", "9:0", "7:1"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ToolkitTest, WheelGoesToTheFocusOrTheRoot) {
    std::vector<std::pair<int, LONG>> wheels;  // item id, notches
    static std::vector<std::pair<int, LONG>>* sink;
    // Assigned apart from the declaration because a static is initialised once per process; a
    // repeated run of the test would otherwise write to the vector of the first run. Being static,
    // it can be used by a procedure without captures.
    sink = &wheels;
    auto proc = [](CItem* item, int event, void* data, void* param) -> int {
        if (event == kEventWheel) {
            const auto* w = static_cast<const SWheelEvent*>(data);
            // Packs two values into one number: -2 notches with the 3 lines that Frame passes give
            // -200 + 3 = -197, and 1 notch gives 103. The frame with 0 notches must add no entry.
            sink->push_back({item->GetId(), w->notches * 100 + w->lines});
        }
        // The root has its own default procedure, and having no parent is how it is recognised
        // here.
        return item->GetParent() ? DefaultItemProc(item, event, data, param) : RootItemProc(item, event, data, param);
    };
    ctl.GetRootItem()->SetHandler(proc);
    CItem* a = Make(nullptr, "Item", Desc(1, 1, 0, 0, 10, 10));
    a->SetHandler(proc);
    Frame(0, 0, false, 0, 0, 0, 0, -2);
    ASSERT_TRUE(a->SetFocus());
    Frame(0, 0, false, 0, 0, 0, 0, 1);
    Frame(0, 0, false, 0, 0, 0, 0, 0);
    const std::vector<std::pair<int, LONG>> expected = {{0, -197}, {1, 103}};
    EXPECT_EQ(wheels, expected);
}

TEST_F(ToolkitTest, UpdateReadsTheInputObjectAndTheWheelAccumulator) {
    Lines().clear();
    CWheelAccumulator wheel;
    EXPECT_FALSE(ctl.Update(nullptr, &wheel, 16));
    EXPECT_TRUE(Logged("error"));

    // A held down key through the real input object: the focus moves on the first frame and then
    // at the repeat cadence (400 ms delay, 200 ms interval at 100 ms frames).
    static DWORD now = 1000;
    // The clock is a plain function without captures, so the time it returns has to be a static.
    // Each frame advances it by the same 100 ms that the update calls are given.
    CInputPlus input;
    input.SetClock([] { return now; });
    input.SetRepeat(400, 200);
    input.Assign(kKeyDown, 0, VK_DOWN);
    CItem* p = MakeParent(50);
    // Eight items leave room for the four moves expected from item 0, so the end of the list and
    // its wrap are not reached.
    for (WORD id = 0; id < 8; ++id) Make(p, "Item", Desc(id, 1, 0, 0, 10, 10, kLinkPrevSibling, kLinkNextSibling));
    for (WORD id = 0; id < 8; ++id) p->FindChild(id)->SetPosition(100 + id * 20, 100);
    ASSERT_TRUE(p->FindChild(0)->SetFocus());
    tqwin::ResetKeyState();
    tqwin::UpdateKeyState(WM_KEYDOWN, VK_DOWN, 0);
    std::vector<int> focusByFrame;
    for (int frame = 0; frame < 10; ++frame) {
        now += 100;
        input.UpdateIdleTime();  // the pointer rests: no hit test
        input.UpdateKeys(true, false, 100);
        ASSERT_TRUE(ctl.Update(&input, &wheel, 100));
        // Comes after the control has read the keys of this frame; clearing them earlier would
        // take the key away before it could move the focus.
        input.ClearKeys();
        focusByFrame.push_back(ctl.GetFocusItem()->GetId());
    }
    // The key state belongs to the process and not to the fixture, so the down key is let go here
    // or a later test would find it still held.
    tqwin::ResetKeyState();
    // The first frame moves to 1. The delay of 400 ms makes the next move fall four frames later,
    // and from then on the interval of 200 ms gives one move every second frame.
    const std::vector<int> expected = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4};
    EXPECT_EQ(focusByFrame, expected);
}

// While locked, both Set and Reset are ignored without any report: the index stays 3 and becomes
// neither 5 nor -1. Unlocking applies nothing afterwards, so the reset has to be repeated to take
// effect. -1 is the index that stands for none.
TEST(ItemFocus, RemembersAnIndexUnlessLocked) {
    CItemFocus focus;
    EXPECT_FALSE(focus.IsValid());
    focus.Set(3);
    EXPECT_TRUE(focus.IsValid());
    EXPECT_EQ(focus.GetIndex(), 3);
    focus.Lock();
    focus.Set(5);
    focus.Reset();
    EXPECT_EQ(focus.GetIndex(), 3);
    focus.Unlock();
    focus.Reset();
    EXPECT_EQ(focus.GetIndex(), -1);
}

}  // namespace
}  // namespace toolkit_test
