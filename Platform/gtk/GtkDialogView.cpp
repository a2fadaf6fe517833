// The dialog view's module (libtqgtk.so): each dialog a GTK 3 window (pages a fixed area inside
// their parent's), each control a widget kept in step with the control model; what the player does
// to a widget goes back to the control as the messages the control sends. Every window, control
// and text is reached through the host table of the view (GtkViewModule.h). Text is CP932 in the
// model and UTF-8 in GTK.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#define TQ_COMMCTRL_DECLARATIONS_ONLY
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/gtk/GtkStart.h"
#include "Platform/gtk/GtkViewModule.h"

namespace tqgtk {
namespace {

// Mirrors Win32-style dialogs in GTK widgets and carries the player's input back as window
// messages. The host calls in through kModule: Shown builds a dialog, Pump picks up new children
// and changed state, and Sync copies a control's state into its widget. The other way, GTK signals
// reach static handlers through a Binding, and these send messages to the control or its parent.
// Both directions share dialogs_ and controls_, keyed by window handle, and syncing_ keeps a
// change made by Sync from being taken for the player's. GTK has to be running, through Start,
// before a dialog is built.
std::string Fold(std::string_view text) {
    std::string out(text);
    // Only the bytes A to Z change, whatever the locale. The class-name constants go through here
    // before they are compared with what ClassOf returns.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Decides which branch of Sync a control takes. Page is the one kind that Build enters and
// AddControl does not: a child dialog, listed among the controls so that its moves, visibility and
// enable state are followed too.
enum class Kind { Push, Check, Radio, Group, Label, Separator, Owner, OwnerList, Edit, Combo, List, Slider, Report, Tree, Folder, Page };
// Also the index of the hidden row-number column that follows text columns 0 to 3 in the list
// store, so the column types in AddControl and the store calls in Sync have to change with it.
constexpr int kReportColumns = 4;  // list-view columns shown

// The virtual key of a GTK key event, 0 for keys the dialogs do not use.
UINT VirtualKeyOf(const GdkEventKey* event) {
    // Upper-casing first makes "a" and "A" one key. The key values of capital letters and digits
    // equal their virtual key codes, so those are returned unchanged.
    const guint k = gdk_keyval_to_upper(event->keyval);
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return k;
    switch (k) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Return: return VK_RETURN;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Down: return VK_DOWN;
    // F1 to F12 are consecutive in both numberings, and 0x70 is the code of F1: F5 gives 0x70 + 4
    // = 0x74.
    default: return k >= GDK_KEY_F1 && k <= GDK_KEY_F12 ? 0x70 + (k - GDK_KEY_F1) : 0;
    }
}

// A COLORREF has red in its low byte while CSS writes red first, so 0x00FF8000 becomes "#0080ff".
// The buffer holds exactly the "#", six digits and the terminator.
std::string CssColour(COLORREF c) {
    char text[8];
    g_snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Copied by plain assignment, so copies share the same GTK objects. The widgets belong to the
// container they are placed in; colours is a reference held by the view, released in Forget or in
// the destructor.
struct Control {
    HWND hwnd = nullptr;
    Kind kind = Kind::Label;
    GtkWidget* widget = nullptr;  // what is placed
    GtkWidget* inner = nullptr;   // what holds the state (a tree view inside its scroller)
    GtkListStore* store = nullptr;
    GtkTreeStore* tree = nullptr;
    GtkCssProvider* colours = nullptr;  // what WM_CTLCOLOR* chose, when not the scheme's
    std::string tip;                    // the tooltip text shown (UTF-8)
    std::string folder;                 // a folder chooser's folder last shown (host path)
    // The rectangle last given to GTK; Sync compares against it to notice a move.
    RECT place{};
};

// In a top-level dialog the fixed area lies inside the window; a page's fixed area lies inside its
// parent's, and the page has a second entry in controls_.
struct Dialog {
    GtkWidget* window = nullptr;  // top level, or null for a page
    GtkWidget* fixed = nullptr;
    GdkWindow* foreignOwner = nullptr;  // the game's X window it stays over (a reference of ours)
};

class CGtkDialogView;

// What a signal handler is given: its view (views of two hosts may be open at once) and control.
struct Binding {
    CGtkDialogView* view;
    // A handle and not a Control pointer, because entries of controls_ can be erased: a handler
    // that needs the Control looks it up and stops when it is missing.
    HWND hwnd;
};

class CGtkDialogView {
public:
    explicit CGtkDialogView(const ViewHost& host) : h_(host) {}
    // A copy would destroy the same windows and release the same references a second time, and the
    // Bindings hold the address of the first view.
    CGtkDialogView(const CGtkDialogView&) = delete;
    CGtkDialogView& operator=(const CGtkDialogView&) = delete;
    // The widgets go with the view: none of their handlers may reach it afterwards.
    ~CGtkDialogView() {
        for (auto& [h, c] : controls_)
            if (c.colours) g_object_unref(c.colours);
        // Pages have no window and are destroyed with the top-level window around them.
        for (auto& [h, d] : dialogs_) {
            if (d.window) gtk_widget_destroy(d.window);
            if (d.foreignOwner) g_object_unref(d.foreignOwner);
        }
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }

    // Does nothing for a dialog that is already built, so repeated calls are harmless. A page is
    // built here only when its parent's fixed area exists to hold it.
    void Shown(HWND dialog) {
        if (dialogs_.count(dialog)) return;
        const bool page = (StyleOf(dialog) & WS_CHILD) != 0;
        if (page && !dialogs_.count(h_.parent(dialog))) return;  // built with its parent
        Build(dialog);
    }
    void Destroyed(HWND dialog) {
        auto it = dialogs_.find(dialog);
        if (it == dialogs_.end()) return;
        Forget(dialog);
        GtkWidget* top = it->second.window ? it->second.window : it->second.fixed;
        // Both pointers are copied out because the entry is erased before they are used.
        GdkWindow* foreignOwner = it->second.foreignOwner;
        dialogs_.erase(it);
        if (top) gtk_widget_destroy(top);
        if (foreignOwner) g_object_unref(foreignOwner);
        // When Pump itself called Destroyed, this nests. The nesting ends because the entry is
        // already erased, so each round has one dead dialog fewer, and the outer loop's remaining
        // calls return early for handles that are gone.
        Pump();
    }
    // A full pass, with list items and colours, which Pump's lighter pass leaves alone. A handle
    // without a widget is ignored.
    void Changed(HWND control) {
        auto it = controls_.find(control);
        if (it != controls_.end()) Sync(it->second, true);
    }
    // The order matters: dead dialogs go first, then new children get widgets, then the controls
    // are synced, and GTK's pending events run last, on widgets brought in step with the model.
    void Pump() {
        // New pages and controls, moves, visibility and enable state are picked up here.
        std::vector<HWND> roots;
        // The handles are gathered before anything is done with them, because Destroyed and
        // AddNewChildren change dialogs_ and would upset a loop running over it.
        for (auto& [h, d] : dialogs_)
            if (!h_.isWindow(h)) roots.push_back(h);
        for (HWND h : roots) Destroyed(h);
        std::vector<HWND> all;
        for (auto& [h, d] : dialogs_) all.push_back(h);
        for (HWND h : all) AddNewChildren(h);
        for (auto& [h, c] : controls_) Sync(c, false);
        ShowTips();
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
    // Gives false for a page, for an unknown dialog and for a window that has no size yet.
    bool Snapshot(HWND dialog, const char* path) {
        Pump();
        auto it = dialogs_.find(dialog);
        if (it == dialogs_.end() || !it->second.window) return false;
        GtkWidget* w = it->second.window;
        // Twenty rounds of 5000 microseconds give the window at least 100 ms to be mapped and
        // drawn before it is read.
        for (int i = 0; i < 20; ++i) {
            while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
            g_usleep(5000);
        }
        const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
        // A GTK widget that has not been laid out reports a size of 1 x 1.
        if (width <= 1 || height <= 1) return false;
        // What the display shows (drawing the widget tree offscreen leaves list headers blank).
        if (GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(w), 0, 0, width, height)) {
            const bool ok = gdk_pixbuf_save(shown, path, "png", nullptr, nullptr);
            g_object_unref(shown);
            if (ok) return true;
        }
        // Reached when the window could not be read back or the picture could not be saved: the
        // widget tree is drawn into an image instead.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(w, cr);
        cairo_destroy(cr);
        const bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return ok;
    }

private:
    // The host's answers as the C++ the view works with.
    DWORD StyleOf(HWND w) const { return h_.style(w); }
    // A text the host writes into a buffer, asked for again when it did not fit.
    template <class Arg>
    static std::string Fetch(int (*f)(Arg, char*, int), Arg arg) {
        // f has to return the whole length without the terminator even when the buffer is too
        // small. A length of 255 fits the first buffer; 256 leads to a second call with room for
        // 257 bytes. A negative result gives an empty string.
        char small[256];
        const int n = f(arg, small, sizeof small);
        if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<std::size_t>(std::max(0, n)));
        std::string s(static_cast<std::size_t>(n) + 1, '\0');
        f(arg, s.data(), n + 1);
        s.resize(static_cast<std::size_t>(n));
        return s;
    }
    std::string ClassOf(HWND w) const { return Fetch(h_.className, w); }
    std::string Utf8(const std::string& cp932) const { return Fetch(h_.toUtf8, cp932.c_str()); }
    std::string TextOf(HWND w) const {
        // A mnemonic marker is no part of what GTK shows; "&&" is a literal "&".
        const std::string text = Fetch(h_.text, w);
        std::string out;
        // Looking at single bytes works in CP932 because a trail byte is 0x40 or above and so
        // cannot be "&" (0x26). "&Save && exit" becomes "Save & exit", and a lone marker at the
        // end is dropped.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&') out += text[i];
            else if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
        }
        return Utf8(out);
    }
    std::vector<HWND> ChildrenOf(HWND parent) const {
        // The host has to report the full number even when it exceeds the room given: with 100
        // children the first round returns 100, the vector grows from 64 to 100 and the call is
        // repeated. Children added in between only cause another round.
        std::vector<HWND> out(64);
        for (;;) {
            const int n = h_.children(parent, out.data(), static_cast<int>(out.size()));
            if (n <= static_cast<int>(out.size())) {
                out.resize(static_cast<std::size_t>(std::max(0, n)));
                return out;
            }
            out.resize(static_cast<std::size_t>(n));
        }
    }
    RECT PlaceOf(HWND w) const {
        // Without an answer from the host the result is an empty rectangle, which AddControl and
        // Sync widen to one pixel.
        RECT r{};
        return h_.place(w, &r) ? r : RECT{};
    }
    LRESULT Send(HWND w, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const { return h_.send(w, message, wParam, lParam); }

    // A signal handler of this view for control `h`, freed with the widget's handler.
    template <class F>
    void Connect(gpointer instance, const char* signal, F handler, HWND h) {
        // The handler has to be a plain function pointer, hence the unary plus before the lambda
        // in Build. GTK calls the second function when the handler is dropped, so a handler must
        // not delete its Binding.
        g_signal_connect_data(instance, signal, G_CALLBACK(handler), new Binding{this, h},
                              +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
    }

    // Makes the container, then its contents. For a page this recurses: AddNewChildren calls Build
    // again for each child dialog it finds.
    void Build(HWND dialog) {
        Dialog d;
        d.fixed = gtk_fixed_new();
        const RECT r = PlaceOf(dialog);
        if (StyleOf(dialog) & WS_CHILD) {
            // The parent has to be in dialogs_ already, or operator[] would add an entry with a
            // null container. Shown checks this, and AddNewChildren runs only for dialogs that are
            // entered.
            GtkWidget* parent = dialogs_[h_.parent(dialog)].fixed;
            gtk_widget_set_size_request(d.fixed, r.right - r.left, r.bottom - r.top);
            gtk_fixed_put(GTK_FIXED(parent), d.fixed, r.left, r.top);
            Control page;
            page.hwnd = dialog;
            page.kind = Kind::Page;
            page.widget = page.inner = d.fixed;
            page.place = r;
            controls_[dialog] = page;
        } else {
            RECT client{};
            h_.clientRect(dialog, &client);
            d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_title(GTK_WINDOW(d.window), TextOf(dialog).c_str());
            gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
            // Where the dialog put itself (centred over its owner, say), not where the window
            // manager would put a new window.
            gtk_window_move(GTK_WINDOW(d.window), r.left, r.top);
            // The fixed area gets the client size, not the window's, because the title bar and
            // frame come on top of it.
            gtk_widget_set_size_request(d.fixed, client.right, client.bottom);
            gtk_container_add(GTK_CONTAINER(d.window), d.fixed);
            AttachToOwner(dialog, d);
            // TRUE keeps GTK from destroying the window by itself. The dialog decides what to do
            // with the posted WM_CLOSE, and the window goes when Destroyed is called.
            Connect(d.window, "delete-event", +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                auto* b = static_cast<Binding*>(data);
                b->view->h_.post(b->hwnd, WM_CLOSE, 0, 0);
                return TRUE;
            }, dialog);
        }
        // Entered before the children are added, since AddControl and a nested Build look up their
        // container in dialogs_.
        dialogs_[dialog] = d;
        AddNewChildren(dialog);
        gtk_widget_show_all(d.window ? d.window : d.fixed);
        // Enter presses the default button, as in the dialog manager.
        if (d.window)
            for (HWND child : ChildrenOf(dialog))
                if ((StyleOf(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON && ClassOf(child) == "button" && controls_.count(child) &&
                    h_.isEnabled(child))
                    gtk_widget_grab_focus(controls_[child].widget);
        // The show_all above also showed controls without WS_VISIBLE; this pass hides them again.
        for (auto& [h, c] : controls_) Sync(c, false);
    }

    // As on Windows, a dialog stays over its owner window (the window manager keeps a transient
    // window above the one it is transient for), and a modal one holds the owner until it ends:
    // a click on the game's window no longer buries the dialog behind it.
    void AttachToOwner(HWND dialog, Dialog& d) {
        // If the owner is a page or a control, the climb goes on to the top-level window around
        // it, as only such a window can have a dialog kept above it.
        HWND owner = h_.parent(dialog);
        while (owner && (StyleOf(owner) & WS_CHILD)) owner = h_.parent(owner);
        if (!owner) return;
        gtk_window_set_type_hint(GTK_WINDOW(d.window), GDK_WINDOW_TYPE_HINT_DIALOG);
        if (h_.isModal(dialog)) gtk_window_set_modal(GTK_WINDOW(d.window), TRUE);
        auto shown = dialogs_.find(owner);
        // An owner built by this view has a GTK window to refer to; any other owner is reached
        // through its X window id below.
        if (shown != dialogs_.end() && shown->second.window) {
            gtk_window_set_transient_for(GTK_WINDOW(d.window), GTK_WINDOW(shown->second.window));
            // No placement rule of GTK's applies, so the position set in Build stands.
            gtk_window_set_position(GTK_WINDOW(d.window), GTK_WIN_POS_NONE);
            return;
        }
        const unsigned long xid = h_.nativeWindow(owner);
        GdkDisplay* display = gtk_widget_get_display(d.window);
        // With no X window id, or on a display other than X11, the dialog stays without a
        // transient parent.
        if (!xid || !GDK_IS_X11_DISPLAY(display)) return;
        d.foreignOwner = gdk_x11_window_foreign_new_for_display(display, xid);
        if (!d.foreignOwner) return;
        // Realizing creates the GDK window early; it would otherwise be null here, as the dialog
        // has not been shown yet.
        gtk_widget_realize(d.window);
        gdk_window_set_transient_for(gtk_widget_get_window(d.window), d.foreignOwner);
    }

    // Can be run again at any time: children with an entry in controls_ are passed over, and that
    // includes pages, which Build enters there.
    void AddNewChildren(HWND dialog) {
        for (HWND child : ChildrenOf(dialog)) {
            if (controls_.count(child)) continue;
            if (ClassOf(child) == Fold(WC_DIALOG)) {
                Build(child);
                continue;
            }
            AddControl(dialog, child);
        }
    }

    // The controls of the dialog and of its pages go with it (their widgets with its container).
    void Forget(HWND dialog) {
        // Handles are collected first because erasing the current entry would break the loop over
        // controls_.
        std::vector<HWND> gone;
        for (auto& [h, c] : controls_) {
            bool inside = !h_.isWindow(h) || h == dialog;
            // The climb continues only from a child window, so it stops at the top-level dialog
            // and does not cross to its owner: a dialog owned by this one keeps its controls.
            for (HWND p = h_.parent(h); !inside && p; p = (StyleOf(p) & WS_CHILD) ? h_.parent(p) : nullptr)
                inside = p == dialog;
            if (inside) gone.push_back(h);
        }
        for (HWND h : gone) {
            if (controls_[h].colours) g_object_unref(controls_[h].colours);
            controls_.erase(h);
            // For a page this drops its dialog entry as well. The entry of the dialog being
            // destroyed stays, because Destroyed still holds an iterator to it.
            if (h != dialog) dialogs_.erase(h);
            lastRadio_.erase(h);
        }
        lastRadio_.erase(dialog);
    }

    // A combo box's height in the template includes its drop-down list: the box is one line.
    static int HeightOf(const Control& c, const RECT& place) {
        // A height of -1 leaves the combo box at its natural height.
        return c.kind == Kind::Combo ? -1 : std::max<int>(1, place.bottom - place.top);
    }

    static GtkWidget* Scrolled(GtkWidget* inner) {
        GtkWidget* s = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(s), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(s), inner);
        return s;
    }

    // Picks the widget from the class name and style bits, places it in the dialog's fixed area
    // and enters it in controls_. Where no separate inner widget is set, the placed widget also
    // holds the state. Signals are connected before the closing Sync, whose changes the handlers
    // ignore through syncing_.
    void AddControl(HWND dialog, HWND h) {
        const std::string cls = ClassOf(h);
        const DWORD style = StyleOf(h);
        Control c;
        c.hwnd = h;
        c.place = PlaceOf(h);
        const std::string text = TextOf(h);
        if (h_.isOwnerDrawn(h)) {
            // Drawn by the dialog through WM_DRAWITEM into an image the area shows.
            c.kind = cls == "listbox" ? Kind::OwnerList : Kind::Owner;
            c.inner = gtk_drawing_area_new();
            Connect(c.inner, "draw", &OnDraw, h);
            // A drawing area does not receive button, key or focus events unless it asks for them.
            gtk_widget_add_events(c.inner, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
            Connect(c.inner, "button-press-event", &OnOwnerPress, h);
            if (c.kind == Kind::OwnerList) {
                gtk_widget_set_can_focus(c.inner, TRUE);
                Connect(c.inner, "key-press-event", &OnOwnerKey, h);
                // This handler only repaints, so it needs no Binding.
                g_signal_connect(c.inner, "focus-in-event", G_CALLBACK(&OnOwnerFocus), nullptr);
                g_signal_connect(c.inner, "focus-out-event", G_CALLBACK(&OnOwnerFocus), nullptr);
                c.widget = Scrolled(c.inner);
                gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.widget), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
            } else {
                c.widget = c.inner;
            }
        } else if (cls == "button") {
            // The button type is a number, not a set of flags, so the masked value is compared as
            // a whole. Types not listed, BS_DEFPUSHBUTTON among them, become push buttons.
            switch (style & BS_TYPEMASK) {
            case BS_GROUPBOX: c.kind = Kind::Group; c.widget = gtk_frame_new(text.c_str()); break;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE: c.kind = Kind::Check; c.widget = gtk_check_button_new_with_label(text.c_str()); break;
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON: {
                c.kind = Kind::Radio;
                // WS_GROUP starts a new group, and a radio button without it joins the last one
                // made in this dialog. With A (WS_GROUP), B, C (WS_GROUP) and D the groups are A-B
                // and C-D, which relies on the children arriving in dialog order.
                GtkWidget* group = (style & WS_GROUP) ? nullptr : lastRadio_[dialog];
                c.widget = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), text.c_str())
                                 : gtk_radio_button_new_with_label(nullptr, text.c_str());
                lastRadio_[dialog] = c.widget;
                break;
            }
            default: c.kind = Kind::Push; c.widget = gtk_button_new_with_label(text.c_str()); break;
            }
            // A GtkFrame has no "clicked" signal; the check, radio and push buttons share
            // GtkButton's.
            if (c.kind != Kind::Group) Connect(c.widget, "clicked", &OnClicked, h);
        } else if (cls == "static") {
            const DWORD type = style & SS_TYPEMASK;
            if (type == SS_ETCHEDHORZ) {
                c.kind = Kind::Separator;
                c.widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            } else {
                c.kind = Kind::Label;
                c.widget = gtk_label_new(text.c_str());
                gtk_label_set_xalign(GTK_LABEL(c.widget), (type == SS_CENTER) ? 0.5f : 0.0f);
                gtk_label_set_line_wrap(GTK_LABEL(c.widget), TRUE);
            }
        } else if (cls == "edit") {
            c.kind = Kind::Edit;
            c.widget = gtk_entry_new();
            Connect(c.widget, "key-press-event", &OnKey, h);
            Connect(c.widget, "changed", &OnEdited, h);
        } else if (cls == "combobox") {
            c.kind = Kind::Combo;
            c.widget = gtk_combo_box_text_new();
            Connect(c.widget, "changed", &OnCombo, h);
        } else if (cls == "listbox" || cls == Fold(WC_LISTVIEWA) || cls == Fold(WC_TREEVIEWA)) {
            c.kind = cls == "listbox" ? Kind::List : cls == Fold(WC_TREEVIEWA) ? Kind::Tree : Kind::Report;
            if (c.kind == Kind::Tree) {
                // Column 0 is the text, 1 the item's handle as a number and 2 the tick. The
                // handlers read column 1 to tell the control which item is meant.
                c.tree = gtk_tree_store_new(3, G_TYPE_STRING, G_TYPE_INT64, G_TYPE_BOOLEAN);
                c.inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.tree));
                if (style & TVS_CHECKBOXES) {
                    // The toggle cell only draws column 2. A click changes nothing by itself but
                    // calls OnTreeToggled.
                    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
                    Connect(toggle, "toggled", &OnTreeToggled, h);
                    gtk_tree_view_append_column(GTK_TREE_VIEW(c.inner),
                                                gtk_tree_view_column_new_with_attributes("", toggle, "active", 2, nullptr));
                }
            } else {
                // Four text columns, then the row's index in the control, which is not displayed
                // and which OnSelection reads back. A list box fills only the first text.
                c.store = gtk_list_store_new(kReportColumns + 1, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_INT);
                c.inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.store));
            }
            const int columns = c.kind == Kind::Report ? kReportColumns : 1;
            for (int i = 0; i < columns; ++i) {
                GtkTreeViewColumn* col =
                    gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", i, nullptr);
                gtk_tree_view_column_set_resizable(col, TRUE);
                gtk_tree_view_append_column(GTK_TREE_VIEW(c.inner), col);
            }
            gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(c.inner), c.kind == Kind::Report);
            c.widget = Scrolled(c.inner);
            // The signal comes from the tree view's selection object, not from the tree view.
            Connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(c.inner)), "changed", &OnSelection, h);
        } else if (cls == Fold(FOLDERCHOOSER_CLASSA)) {
            // The toolkit's own chooser; its folder goes back to the control when a button is clicked.
            c.kind = Kind::Folder;
            c.widget = gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
            gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(c.widget), TRUE);
        } else if (cls == Fold(TRACKBAR_CLASSA)) {
            c.kind = Kind::Slider;
            // The range 0 to 100 only serves until the Sync at the end of AddControl brings in the
            // control's own.
            c.widget = gtk_scale_new_with_range((style & TBS_VERT) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                                                0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(c.widget), FALSE);
            Connect(c.widget, "value-changed", &OnSlider, h);
        } else {
            // No entry is made, so AddNewChildren looks at this child again on later calls.
            return;  // nothing to show (tooltips are windows of their own)
        }
        if (!c.inner) c.inner = c.widget;
        gtk_widget_set_size_request(c.widget, std::max<LONG>(1, c.place.right - c.place.left), HeightOf(c, c.place));
        gtk_fixed_put(GTK_FIXED(dialogs_[dialog].fixed), c.widget, c.place.left, c.place.top);
        if (style & WS_VISIBLE) gtk_widget_show_all(c.widget);
        controls_[h] = c;
        // Works on the stored entry and not on c, because Sync records the place, folder and
        // colours in the Control it is given.
        Sync(controls_[h], true);
    }

    // The widget shows what the control holds; `items` also refills lists.
    void Sync(Control& c, bool items) {
        // A control whose window is gone keeps its widget until Forget removes it.
        if (!h_.isWindow(c.hwnd)) return;
        // GTK also emits its change signals for changes made from code. While this is set the
        // handlers that report changes return at once, so the control is not sent its own state. A
        // return added before the reset at the end would leave them deaf.
        syncing_ = true;
        const DWORD style = StyleOf(c.hwnd);
        const bool visible = (style & WS_VISIBLE) != 0;
        if (gtk_widget_get_visible(c.widget) != visible) visible ? gtk_widget_show_all(c.widget) : gtk_widget_hide(c.widget);
        gtk_widget_set_sensitive(c.widget, (style & WS_DISABLED) == 0);
        const RECT place = PlaceOf(c.hwnd);
        const HWND parent = h_.parent(c.hwnd);
        // Comparing bytes works because RECT is four LONGs without padding. An unmoved control is
        // not laid out again on every Pump.
        if (std::memcmp(&place, &c.place, sizeof place) != 0 && parent && dialogs_.count(parent)) {
            c.place = place;
            gtk_widget_set_size_request(c.widget, std::max<LONG>(1, place.right - place.left), HeightOf(c, place));
            gtk_fixed_move(GTK_FIXED(dialogs_[parent].fixed), c.widget, place.left, place.top);
        }
        switch (c.kind) {
        case Kind::Push:
        case Kind::Check:
        case Kind::Radio: {
            const std::string text = TextOf(c.hwnd);
            if (text != gtk_button_get_label(GTK_BUTTON(c.widget))) gtk_button_set_label(GTK_BUTTON(c.widget), text.c_str());
            // A plain GtkButton is no toggle button, so only the other two kinds have an active
            // state to set.
            if (c.kind != Kind::Push)
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), Send(c.hwnd, BM_GETCHECK) == BST_CHECKED);
            break;
        }
        case Kind::Label: {
            const std::string text = TextOf(c.hwnd);
            if (text != gtk_label_get_text(GTK_LABEL(c.widget))) gtk_label_set_text(GTK_LABEL(c.widget), text.c_str());
            break;
        }
        case Kind::Edit: {
            const std::string text = TextOf(c.hwnd);
            // Setting the text moves the cursor to the start, so an entry that already shows the
            // control's text is left alone.
            if (text != gtk_entry_get_text(GTK_ENTRY(c.widget))) gtk_entry_set_text(GTK_ENTRY(c.widget), text.c_str());
            break;
        }
        case Kind::Combo: {
            const int n = static_cast<int>(Send(c.hwnd, CB_GETCOUNT));
            if (items) {
                gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c.widget));
                for (int i = 0; i < n; ++i) {
                    // The length excludes the terminator, so a text of 5 bytes gets a buffer of 6.
                    // An error result is negative and counts as 0.
                    std::string t(static_cast<std::size_t>(std::max<LRESULT>(0, Send(c.hwnd, CB_GETLBTEXTLEN, i))) + 1, '\0');
                    Send(c.hwnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t.data()));
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c.widget), Utf8(t.c_str()).c_str());
                }
            }
            // Read after the refill, which leaves no row active. CB_ERR is -1, and so is GTK's
            // value for no active row, so an empty selection needs no case of its own.
            const int sel = static_cast<int>(Send(c.hwnd, CB_GETCURSEL));
            if (gtk_combo_box_get_active(GTK_COMBO_BOX(c.widget)) != sel) gtk_combo_box_set_active(GTK_COMBO_BOX(c.widget), sel);
            break;
        }
        case Kind::List:
        case Kind::Report: {
            const bool report = c.kind == Kind::Report;
            const int n = static_cast<int>(Send(c.hwnd, report ? LVM_GETITEMCOUNT : LB_GETCOUNT));
            if (items && report) ShowColumns(c);
            if (items) {
                gtk_list_store_clear(c.store);
                for (int i = 0; i < n; ++i) {
                    std::string texts[kReportColumns];
                    if (report) {
                        for (int column = 0; column < kReportColumns; ++column) {
                            // Zeroed, so a cell the control does not fill shows as empty text.
                            char buffer[256] = {};
                            LVITEMA item{};
                            item.iSubItem = column;
                            item.pszText = buffer;
                            item.cchTextMax = sizeof buffer;
                            Send(c.hwnd, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
                            texts[column] = Utf8(buffer);
                        }
                    } else {
                        std::string t(static_cast<std::size_t>(std::max<LRESULT>(0, Send(c.hwnd, LB_GETTEXTLEN, i))) + 1, '\0');
                        Send(c.hwnd, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t.data()));
                        texts[0] = Utf8(t.c_str());
                    }
                    GtkTreeIter it;
                    gtk_list_store_append(c.store, &it);
                    if (report)
                        gtk_list_store_set(c.store, &it, 0, texts[0].c_str(), 1, texts[1].c_str(), 2, texts[2].c_str(), 3, texts[3].c_str(),
                                           kReportColumns, i, -1);
                    else
                        gtk_list_store_set(c.store, &it, 0, texts[0].c_str(), kReportColumns, i, -1);
                }
            }
            // A start of -1 makes the list view search from its first row. Both messages give -1
            // when nothing is selected.
            const int sel = static_cast<int>(report ? Send(c.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)
                                                    : Send(c.hwnd, LB_GETCURSEL));
            GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c.inner));
            if (sel >= 0 && sel < n) {
                // The store is filled in the control's order and not sorted, so a row's index is
                // also its path.
                GtkTreePath* path = gtk_tree_path_new_from_indices(sel, -1);
                if (!gtk_tree_selection_path_is_selected(selection, path)) gtk_tree_selection_select_path(selection, path);
                gtk_tree_path_free(path);
            } else if (items) {
                gtk_tree_selection_unselect_all(selection);
            }
            break;
        }
        case Kind::Tree: {
            if (items) {
                gtk_tree_store_clear(c.tree);
                AddTreeLevel(c, Send(c.hwnd, TVM_GETNEXTITEM, TVGN_ROOT), nullptr);
                // New rows start collapsed, so the tree is opened again after a refill.
                gtk_tree_view_expand_all(GTK_TREE_VIEW(c.inner));
            }
            SelectTreeCaret(c);
            break;
        }
        case Kind::Slider: {
            const double lo = static_cast<double>(Send(c.hwnd, TBM_GETRANGEMIN));
            const double hi = static_cast<double>(Send(c.hwnd, TBM_GETRANGEMAX));
            GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(c.widget));
            // The range is set before the position because GTK clamps the value to it. An empty
            // range is widened by one unit: with both ends at 5 the slider runs from 5 to 6.
            if (gtk_adjustment_get_lower(adj) != lo || gtk_adjustment_get_upper(adj) != hi)
                gtk_range_set_range(GTK_RANGE(c.widget), lo, hi > lo ? hi : lo + 1);
            const double pos = static_cast<double>(Send(c.hwnd, TBM_GETPOS));
            if (gtk_range_get_value(GTK_RANGE(c.widget)) != pos) gtk_range_set_value(GTK_RANGE(c.widget), pos);
            break;
        }
        case Kind::Folder: {
            const std::string folder = Fetch(h_.toHostPath, Fetch(h_.text, c.hwnd).c_str());
            // This also runs on each Pump, so the chooser is moved only when the control's folder
            // differs from the one last shown; otherwise the player's browsing would be undone.
            if (folder != c.folder && !folder.empty()) {
                c.folder = folder;
                gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(c.widget), folder.c_str());
            }
            break;
        }
        case Kind::Owner:
        case Kind::OwnerList:
            if (c.kind == Kind::OwnerList) {
                // The area is as tall as the rows; the scroller shows the part that fits.
                const int rows = static_cast<int>(Send(c.hwnd, LB_GETCOUNT));
                const int rowHeight = static_cast<int>(Send(c.hwnd, LB_GETITEMHEIGHT));
                // Twelve rows of 16 pixels ask for a height of 192. The width of -1 sets no
                // minimum, and an empty list still asks for one pixel.
                gtk_widget_set_size_request(c.inner, -1, std::max(1, rows * rowHeight));
            }
            // Pump's lighter pass does not repaint; the picture itself is made in OnDraw.
            if (items) gtk_widget_queue_draw(c.inner);
            break;
        default: break;
        }
        if (items) ShowColours(c);
        syncing_ = false;
    }

    // List-view captions and widths in the header.
    void ShowColumns(Control& c) {
        for (int i = 0; i < kReportColumns; ++i) {
            GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(c.inner), i);
            char caption[128] = {};
            LVCOLUMNA lv{};
            lv.mask = LVCF_TEXT | LVCF_WIDTH;
            lv.pszText = caption;
            lv.cchTextMax = sizeof caption;
            const bool present = Send(c.hwnd, LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&lv)) != 0;
            if (!column) continue;
            // Column 0 stays visible even when the control reports no such column, so the rows'
            // first text can still be seen.
            gtk_tree_view_column_set_visible(column, present || i == 0);
            if (!present) continue;
            gtk_tree_view_column_set_title(column, Utf8(caption).c_str());
            if (lv.cx > 0) gtk_tree_view_column_set_fixed_width(column, lv.cx);
        }
    }

    // What the dialog chose through WM_CTLCOLOR*, when it is not the scheme's.
    void ShowColours(Control& c) {
        // Owner-drawn controls are painted by the host, so colours set through a style would not
        // show in them.
        if (c.kind == Kind::Owner || c.kind == Kind::OwnerList || c.kind == Kind::Page || c.kind == Kind::Separator) return;
        COLORREF text = 0, background = 0;
        const bool custom = h_.customColours(c.hwnd, &text, &background);
        GtkStyleContext* style = gtk_widget_get_style_context(c.inner);
        if (!custom) {
            if (c.colours) gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(c.colours));
            return;
        }
        if (!c.colours) {
            c.colours = gtk_css_provider_new();
            gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(c.colours), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        }
        // Themes often draw a gradient as the background image, which would cover the background
        // colour, so the image is switched off.
        const std::string css =
            "* { color: " + CssColour(text) + "; background-color: " + CssColour(background) + "; background-image: none; }";
        gtk_css_provider_load_from_data(c.colours, css.c_str(), -1, nullptr);
    }

    // The tools of every tooltip window become the tooltips of their controls.
    void ShowTips() {
        // The callback gets a single context pointer, so this carries both the view, needed for
        // the conversion, and the result. The tips are collected afresh each time, so a tool that
        // has gone loses its tooltip below.
        struct Wanted {
            const CGtkDialogView* view;
            std::map<HWND, std::string> tips;
        } wanted{this, {}};
        h_.tooltips(+[](void* context, HWND control, const char* cp932) {
            auto* w = static_cast<Wanted*>(context);
            if (*cp932) w->tips[control] = w->view->Utf8(cp932);
        }, &wanted);
        for (auto& [h, c] : controls_) {
            auto it = wanted.tips.find(h);
            // The conditional gives a temporary string, which the const reference keeps alive to
            // the end of the loop body.
            const std::string& text = it == wanted.tips.end() ? std::string() : it->second;
            if (text == c.tip) continue;
            c.tip = text;
            // A null text removes the tooltip.
            gtk_widget_set_tooltip_text(c.widget, text.empty() ? nullptr : text.c_str());
        }
    }

    static gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        const int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
        if (width <= 0 || height <= 0 || !b->view->h_.isWindow(b->hwnd)) return FALSE;
        // RGB24 pixels also take 32 bits, but cairo ignores the top byte, so painting that leaves
        // it at 0 does not turn transparent.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(image);
        // Our GDI paints straight into the image: its 32-bit pixels are cairo's.
        b->view->h_.paintOwnerDrawn(b->hwnd, cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image), width,
                                    height, gtk_widget_has_focus(area));
        // Cairo has to be told that its pixels were changed from outside, just as the flush above
        // has to come before the change.
        cairo_surface_mark_dirty(image);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(image);
        return TRUE;
    }
    static gboolean OnOwnerPress(GtkWidget* area, GdkEventButton* event, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        const ViewHost& host = b->view->h_;
        const HWND h = b->hwnd;
        // GDK sends an extra event of another type for a double click, after the ordinary presses;
        // the type test keeps it from counting as one more press.
        if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !host.isEnabled(h)) return FALSE;
        // The pointer is where the click was, for the dialog that asks GetCursorPos.
        POINT at{static_cast<LONG>(event->x), static_cast<LONG>(event->y)};
        host.clientToScreen(h, &at);
        HWND root = h;
        while (root && (host.style(root) & WS_CHILD) && host.parent(root)) root = host.parent(root);
        host.mouseMove(at, root);
        const std::string cls = b->view->ClassOf(h);
        if (cls == "button") {
            host.send(h, BM_CLICK, 0, 0);
            return TRUE;
        }
        if (cls != "listbox") return FALSE;
        gtk_widget_grab_focus(area);
        // At least 1, because the next line divides by it.
        const int rowHeight = std::max<int>(1, static_cast<int>(host.send(h, LB_GETITEMHEIGHT, 0, 0)));
        // The area is as tall as all the rows and the scroller moves it as a whole, so y already
        // counts from the first row: with rows of 16 pixels, y = 50 gives row 3. A click below the
        // last row selects nothing.
        const int row = static_cast<int>(event->y) / rowHeight;
        if (row < static_cast<int>(host.send(h, LB_GETCOUNT, 0, 0))) {
            host.send(h, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            // LB_SETCURSEL does not notify the parent, so the message a real click would cause is
            // sent here.
            if (host.style(h) & LBS_NOTIFY) b->view->Command(h, LBN_SELCHANGE);
        }
        gtk_widget_queue_draw(area);
        return TRUE;
    }
    static gboolean OnOwnerKey(GtkWidget* area, GdkEventKey* event, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        const UINT vk = VirtualKeyOf(event);
        // Any other key is passed on, so Tab, for example, still moves the focus in GTK.
        if (vk != VK_UP && vk != VK_DOWN && vk != VK_SPACE) return FALSE;
        b->view->Send(b->hwnd, WM_KEYDOWN, vk, 1);
        gtk_widget_queue_draw(area);
        return TRUE;
    }
    static gboolean OnOwnerFocus(GtkWidget* area, GdkEvent*, gpointer) {
        // OnDraw hands the focus state to the host, so the picture has to be redone when the focus
        // changes.
        gtk_widget_queue_draw(area);
        return FALSE;
    }

    // Siblings are walked in the loop and children by recursion, so the calls nest as deep as the
    // tree. A null handle ends a level, and a null parent puts the rows at the root.
    void AddTreeLevel(Control& c, LRESULT h, GtkTreeIter* parent) {
        for (; h; h = Send(c.hwnd, TVM_GETNEXTITEM, TVGN_NEXT, h)) {
            char buffer[128] = {};
            TVITEMA item{};
            item.mask = TVIF_TEXT | TVIF_STATE;
            item.hItem = reinterpret_cast<HTREEITEM>(h);
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            item.stateMask = TVIS_STATEIMAGEMASK;
            Send(c.hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            // A tree view keeps its check box as a state image number in bits 12 to 15: 2 (0x2000)
            // is ticked, 1 unticked.
            const gboolean checked = (item.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
            GtkTreeIter it;
            gtk_tree_store_append(c.tree, &it, parent);
            gtk_tree_store_set(c.tree, &it, 0, Utf8(buffer).c_str(), 1, static_cast<gint64>(h), 2, checked, -1);
            AddTreeLevel(c, Send(c.hwnd, TVM_GETNEXTITEM, TVGN_CHILD, h), &it);
        }
    }

    // TRUE ends the walk over the model. The path passed in belongs to the walk, so a copy is
    // kept, which SelectTreeCaret frees.
    static gboolean FindItem(GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* it, gpointer data) {
        auto* want = static_cast<std::pair<gint64, GtkTreePath*>*>(data);
        gint64 h = 0;
        gtk_tree_model_get(model, it, 1, &h, -1);
        if (h != want->first) return FALSE;
        want->second = gtk_tree_path_copy(path);
        return TRUE;
    }

    void SelectTreeCaret(Control& c) {
        // The model cannot be searched by handle, so the whole tree is walked. Without a caret the
        // handle is 0, which no row holds, and the selection stays as it is.
        std::pair<gint64, GtkTreePath*> want{static_cast<gint64>(Send(c.hwnd, TVM_GETNEXTITEM, TVGN_CARET)), nullptr};
        gtk_tree_model_foreach(GTK_TREE_MODEL(c.tree), &FindItem, &want);
        if (!want.second) return;
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c.inner));
        if (!gtk_tree_selection_path_is_selected(selection, want.second)) gtk_tree_selection_select_path(selection, want.second);
        gtk_tree_path_free(want.second);
    }

    // The folders the player chose in the dialog's folder choosers, into their controls.
    void TakeFolders(HWND dialog) {
        for (auto& [h, c] : controls_) {
            // Only the choosers that share the clicked button's parent are read.
            if (c.kind != Kind::Folder || h_.parent(h) != dialog) continue;
            gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(c.widget));
            if (!chosen) continue;
            // Noted as the folder last shown, so the next Sync does not set the chooser to the
            // folder it has just supplied.
            c.folder = chosen;
            g_free(chosen);
            h_.setText(h, Fetch(h_.fromHostPath, c.folder.c_str()).c_str());
        }
    }

    // The low word carries the control's id and the high word the code: id 7 with code 1 gives
    // 0x00010007.
    void Command(HWND h, int code) const {
        Send(h_.parent(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(h_.controlId(h)), static_cast<WORD>(code)),
             reinterpret_cast<LPARAM>(h));
    }

    static void OnClicked(GtkButton* button, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        if (b->view->syncing_) return;
        // A radio button that GTK switches off is no click.
        if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
        // Done before the click, because the click may run the dialog's own code, which then finds
        // the chosen folder in the control.
        b->view->TakeFolders(b->view->h_.parent(b->hwnd));
        b->view->Send(b->hwnd, BM_CLICK);
        // GTK has already switched its own button, while the control decides its own state, so the
        // widget is brought back in line. If the click ended the dialog, the handle is no longer
        // found and nothing happens.
        b->view->Changed(b->hwnd);
    }
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        // Ordinary edit boxes return here, and GTK then enters the character, which reaches the
        // control through OnEdited.
        if (!(b->view->Send(b->hwnd, WM_GETDLGCODE) & DLGC_WANTALLKEYS)) return FALSE;
        // The key-capture box takes the key as a key press, not as text.
        const UINT vk = VirtualKeyOf(event);
        // A key without a virtual code is not sent, but it is still swallowed below so that it
        // does not appear as text.
        if (vk) b->view->Send(b->hwnd, WM_KEYDOWN, vk, 1);
        return TRUE;
    }
    static void OnEdited(GtkEditable* editable, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        if (b->view->syncing_) return;
        const std::string text = Fetch(b->view->h_.fromUtf8, gtk_entry_get_text(GTK_ENTRY(editable)));
        b->view->h_.setText(b->hwnd, text.c_str());
    }
    static void OnCombo(GtkComboBox* combo, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        if (b->view->syncing_) return;
        const int i = gtk_combo_box_get_active(combo);
        if (i < 0) return;
        // The control takes the new selection before its parent is notified, so a handler that
        // asks for it gets the new row.
        b->view->Send(b->hwnd, CB_SETCURSEL, static_cast<WPARAM>(i));
        b->view->Command(b->hwnd, CBN_SELENDOK);
        b->view->Command(b->hwnd, CBN_SELCHANGE);
    }
    static void OnSelection(GtkTreeSelection* selection, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        CGtkDialogView& view = *b->view;
        const HWND h = b->hwnd;
        if (view.syncing_) return;
        auto it = view.controls_.find(h);
        if (it == view.controls_.end()) return;
        Control& c = it->second;
        GtkTreeModel* model = nullptr;
        GtkTreeIter iter;
        // Deselecting also raises the signal; with no row selected there is nothing to report.
        if (!gtk_tree_selection_get_selected(selection, &model, &iter)) return;
        if (c.kind == Kind::Tree) {
            gint64 item = 0;
            gtk_tree_model_get(model, &iter, 1, &item, -1);
            view.Send(h, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
            return;
        }
        int row = 0;
        gtk_tree_model_get(model, &iter, kReportColumns, &row, -1);
        if (c.kind == Kind::List) {
            view.Send(h, LB_SETCURSEL, static_cast<WPARAM>(row));
            if (view.StyleOf(h) & LBS_NOTIFY) view.Command(h, LBN_SELCHANGE);
        } else {
            LVITEMA item{};
            // stateMask names the bits to change and state their new values, so both are switched
            // on.
            item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            view.Send(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            NMITEMACTIVATE nm{};
            nm.hdr = {h, static_cast<UINT_PTR>(view.h_.controlId(h)), NM_CLICK};
            nm.iItem = row;
            view.Send(view.h_.parent(h), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        }
    }
    static void OnTreeToggled(GtkCellRendererToggle*, gchar* path, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        CGtkDialogView& view = *b->view;
        if (view.syncing_) return;
        auto it = view.controls_.find(b->hwnd);
        if (it == view.controls_.end()) return;
        GtkTreeIter iter;
        // The path arrives as text, such as "0:2" for the third child of the first root.
        if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(it->second.tree), &iter, path)) return;
        gint64 item = 0;
        gtk_tree_model_get(GTK_TREE_MODEL(it->second.tree), &iter, 1, &item, -1);
        // The item becomes the caret before its box is clicked. Column 2 is not touched here:
        // AddTreeLevel writes it, so the tick shown changes when the tree is refilled.
        view.Send(b->hwnd, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
        view.h_.clickTreeCheckBox(b->hwnd, reinterpret_cast<HTREEITEM>(item));
    }
    static void OnSlider(GtkRange* range, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        CGtkDialogView& view = *b->view;
        if (view.syncing_) return;
        // Adding one half before the fraction is cut off rounds a position of zero or more to the
        // nearest: 41.6 gives 42 and 41.4 gives 41.
        const LPARAM pos = static_cast<LPARAM>(gtk_range_get_value(range) + 0.5);
        view.Send(b->hwnd, TBM_SETPOS, TRUE, pos);
        const UINT message = (view.StyleOf(b->hwnd) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // The signal does not tell whether the drag is over, so the parent gets a tracking message
        // and an end message for each change. The position was stored first, so the parent can
        // also read it from the control.
        for (int code : {TB_THUMBTRACK, TB_ENDTRACK})
            view.Send(view.h_.parent(b->hwnd), message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                      reinterpret_cast<LPARAM>(b->hwnd));
    }

    // Only a reference, so the host's table has to outlive the view.
    const ViewHost& h_;
    std::map<HWND, Dialog> dialogs_;
    // A map's entries stay in place when others are added or erased, so a Control reference holds
    // until its own entry goes.
    std::map<HWND, Control> controls_;
    // For each dialog, the last radio button made, which the next one without WS_GROUP joins.
    std::map<HWND, GtkWidget*> lastRadio_;
    bool syncing_ = false;
};

bool Start() {
    // GTK is the process's: started once, whichever host asks first.
    static const bool started = [] {
        // The result is kept even when it is a failure, so later calls return false without
        // another try.
        if (!StartGtk()) return false;
        GtkCssProvider* css = gtk_css_provider_new();
        // Themes give buttons and entries a minimum height and padding that could exceed the
        // rectangles the dialogs specify, so both are cut down.
        gtk_css_provider_load_from_data(css, "* { font-size: 9pt; } button, entry, combobox button { min-height: 0; padding: 1px 4px; }",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The screen keeps a reference of its own.
        g_object_unref(css);
        return true;
    }();
    return started;
}

CGtkDialogView& ViewOf(void* view) { return *static_cast<CGtkDialogView*>(view); }

// The entries are matched by position, so their order has to follow the fields of ViewModule. The
// view travels as a void pointer that the second entry after Start creates and the next one
// deletes.
const ViewModule kModule = {
    kViewModuleVersion,
    &Start,
    [](const ViewHost* host) -> void* { return new CGtkDialogView(*host); },
    [](void* view) { delete &ViewOf(view); },
    [](void* view, HWND dialog) { ViewOf(view).Shown(dialog); },
    [](void* view, HWND dialog) { ViewOf(view).Destroyed(dialog); },
    [](void* view, HWND control) { ViewOf(view).Changed(control); },
    [](void* view) { ViewOf(view).Pump(); },
    [](void* view, HWND dialog, const char* path) { return ViewOf(view).Snapshot(dialog, path); },
};

}  // namespace
}  // namespace tqgtk

// C linkage and default visibility let a loader find the function by its plain name. The table is
// static, so the pointer holds as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const tqgtk::ViewModule* tq_gtk_view_module() { return &tqgtk::kModule; }
