/*
 * Reads a process's accessibility tree over AT-SPI's D-Bus interfaces for the end-to-end tests.
 * Each public call opens its own connection to the accessibility bus, whose address the session
 * bus's launcher gives, and a Closing closes it when the call returns. Walks start at the root
 * object of every bus connection the given process owns: textsOf gathers each text it meets, while
 * nodesOf builds Nodes with parent indices, named ancestors, contained texts and state flags,
 * which isControl, isNamed, unnamedControls and focused then judge. doAction, extents and setText
 * reach one node again through the connection name and path stored in it.
 */
#include "e2e/AccessibleTexts.hpp"

#include "base/GRef.hpp"

#include <array>
#include <gio/gio.h>
#include <regex>
#include <set>

namespace e2e::accessible {
namespace {

    // Every synchronous call waits at most this long; a peer that does not answer gives a null
    // reply, which each caller reads as "nothing there".
    constexpr int kCallTimeoutMs = 5000;
    // A window's tree is a few hundred objects deep at most; this bounds a tree that loops.
    constexpr int kMaxObjects = 5000;

    // Returns null on any error or timeout, and a null `replyType` leaves the reply's type
    // unchecked; the caller owns a non-null reply and must unref it.
    GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
        GVariant* parameters, const char* replyType)
    {
        return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
            replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    }

    // The accessibility bus of the session, started on demand by its launcher.
    base::GRef<GDBusConnection> accessibilityBus()
    {
        // The reference from g_bus_get_sync is adopted, so it is released when `session` goes at
        // the end of this function.
        auto session = base::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!session)
            return {};
        GVariant* reply
            = call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
        if (!reply)
            return {};
        const char* address = nullptr;
        // "&s" borrows the string from `reply`, so `address` stays valid only until the unref
        // below, which therefore comes after the new connection is made.
        g_variant_get(reply, "(&s)", &address);
        // MESSAGE_BUS_CONNECTION makes the connection register on the bus, which the
        // org.freedesktop.DBus calls (ListNames, GetConnectionUnixProcessID) need.
        auto bus = base::GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        g_variant_unref(reply);
        return bus;
    }

    // Closes the connection when a walk ends: an unreferenced connection stays open on the bus
    // until its worker lets go of it, and a test walks the tree many times.
    struct Closing {
        // Borrowed: the GRef of the caller still holds the reference. Each caller declares its
        // Closing after that GRef, so the close runs while the reference is still held.
        GDBusConnection* bus;
        ~Closing()
        {
            if (bus)
                g_dbus_connection_close_sync(bus, nullptr, nullptr);
        }
    };

    struct Object {
        std::string name;
        std::string path;
    };

    // A failed call yields no children, so that branch of the walk simply ends. Each child is a
    // (bus name, object path) pair and may live on another connection than its parent.
    std::vector<Object> childrenOf(GDBusConnection* bus, const Object& object)
    {
        std::vector<Object> children;
        GVariant* reply = call(bus, object.name.c_str(), object.path.c_str(), "org.a11y.atspi.Accessible",
            "GetChildren", nullptr, "(a(so))");
        if (!reply)
            return children;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(so))", &iter);
        const char* name = nullptr;
        const char* path = nullptr;
        while (g_variant_iter_next(iter, "(&s&o)", &name, &path))
            children.push_back({ name, path });
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return children;
    }

    // Reads an Accessible property through org.freedesktop.DBus.Properties; a failed call or a
    // value that is not a string both give an empty text, so empty cannot tell "missing" from
    // "blank".
    std::string stringProperty(GDBusConnection* bus, const Object& object, const char* property)
    {
        GVariant* reply = call(bus, object.name.c_str(), object.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", property), "(v)");
        if (!reply)
            return {};
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        std::string text
            = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
        g_variant_unref(value);
        g_variant_unref(reply);
        return text;
    }

    // GetText from 0 to -1 asks for the whole text; objects without the Text interface fail the
    // call and give an empty string.
    std::string textOf(GDBusConnection* bus, const Object& object)
    {
        GVariant* reply = call(bus, object.name.c_str(), object.path.c_str(), "org.a11y.atspi.Text", "GetText",
            g_variant_new("(ii)", 0, -1), "(s)");
        if (!reply)
            return {};
        const char* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        std::string result = text;
        g_variant_unref(reply);
        return result;
    }

    // -1 when the bus does not answer for `name`.
    int processOf(GDBusConnection* bus, const std::string& name)
    {
        GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
        if (!reply)
            return -1;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        return static_cast<int>(pid);
    }

    // The process's own connections to the bus: each serves its tree from the root object
    // (the registry's list of applications is not needed for one process).
    std::vector<std::string> connectionsOf(GDBusConnection* bus, int pid)
    {
        std::vector<std::string> names;
        GVariant* reply = call(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr, "(as)");
        if (!reply)
            return names;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(as)", &iter);
        const char* name = nullptr;
        // Only unique names (":1.42") are asked about: a well-known name aliases one of them, and
        // walking it too would read the same tree twice.
        while (g_variant_iter_next(iter, "&s", &name))
            if (name[0] == ':' && processOf(bus, name) == pid)
                names.emplace_back(name);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return names;
    }

    constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

    std::string roleOf(GDBusConnection* bus, const Object& object)
    {
        GVariant* reply = call(
            bus, object.name.c_str(), object.path.c_str(), "org.a11y.atspi.Accessible", "GetRoleName", nullptr, "(s)");
        if (!reply)
            return {};
        const char* role = nullptr;
        g_variant_get(reply, "(&s)", &role);
        std::string result = role;
        g_variant_unref(reply);
        return result;
    }

    // The AT-SPI state set as its two 32-bit words.
    std::array<guint32, 2> statesOf(GDBusConnection* bus, const Object& object)
    {
        // Words the reply does not fill stay zero, so on any failure every state reads as not set.
        std::array<guint32, 2> words {};
        GVariant* reply = call(
            bus, object.name.c_str(), object.path.c_str(), "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
        if (!reply)
            return words;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(au)", &iter);
        guint32 word = 0;
        for (std::size_t i = 0; i < words.size() && g_variant_iter_next(iter, "u", &word); ++i)
            words[i] = word;
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return words;
    }

    // Positions in AT-SPI's state enumeration.
    enum State : unsigned { activeState = 1, focusedState = 12, selectedState = 23, showingState = 25 };

    // `state / 32` picks the word and `state % 32` the bit: focusedState 12 is bit 12 of word 0,
    // showingState 25 bit 25 of word 0. All four states lie in word 0.
    bool has(const std::array<guint32, 2>& words, State state) { return (words[state / 32] >> (state % 32)) & 1U; }

} // namespace

// Breadth first (taken from the front, children appended), with up to kMaxObjects objects per
// connection. Unlike nodesOf it follows children on any connection, so texts served by other
// processes are included; a text may appear more than once.
std::vector<std::string> textsOf(int pid)
{
    std::vector<std::string> texts;
    auto bus = accessibilityBus();
    if (!bus)
        return texts;
    const Closing closing { bus.get() };
    for (const auto& connection : connectionsOf(bus.get(), pid)) {
        std::vector<Object> pending { { connection, kRootPath } };
        for (int visited = 0; !pending.empty() && visited < kMaxObjects; ++visited) {
            const Object object = pending.front();
            pending.erase(pending.begin());
            for (const char* property : { "Name", "Description" }) {
                if (auto text = stringProperty(bus.get(), object, property); !text.empty())
                    texts.push_back(std::move(text));
            }
            if (auto text = textOf(bus.get(), object); !text.empty())
                texts.push_back(std::move(text));
            auto children = childrenOf(bus.get(), object);
            pending.insert(pending.end(), children.begin(), children.end());
        }
    }
    return texts;
}

std::vector<Node> nodesOf(int pid)
{
    std::vector<Node> nodes;
    std::vector<int> parents;
    auto bus = accessibilityBus();
    if (!bus)
        return nodes;
    const Closing closing { bus.get() };
    for (const auto& connection : connectionsOf(bus.get(), pid)) {
        // Depth first, each object with the index of its parent among `nodes`.
        std::vector<std::pair<Object, int>> pending { { { connection, kRootPath }, -1 } };
        // The bound counts the nodes of all connections together, so a large first tree can leave
        // the later ones unread.
        while (!pending.empty() && nodes.size() < static_cast<std::size_t>(kMaxObjects)) {
            // Children are pushed in reverse below, so taking from the back visits them in their
            // own order, depth first.
            auto [object, parent] = pending.back();
            pending.pop_back();
            Node node;
            node.role = roleOf(bus.get(), object);
            node.name = stringProperty(bus.get(), object, "Name");
            node.description = stringProperty(bus.get(), object, "Description");
            const auto states = statesOf(bus.get(), object);
            node.focused = has(states, focusedState);
            node.selected = has(states, selectedState);
            node.showing = has(states, showingState);
            node.connection = object.name;
            node.path = object.path;
            node.parent = parent;
            // What counts as this node's text for the objects above it: its name, or, when it has
            // none, its Text content (an entry's typed text, a label's words).
            std::string text = node.name.empty() ? textOf(bus.get(), object) : node.name;
            // A window is the application's child; everything in it shares whether it is active.
            if (parent >= 0)
                node.inActiveWindow = parents[static_cast<std::size_t>(parent)] < 0
                    ? has(states, activeState)
                    : nodes[static_cast<std::size_t>(parent)].inActiveWindow;
            // Ancestors are the names of the named objects above, nearest last: a child of
            // "Profil" whose own ancestors are ["Okno"] gets ["Okno", "Profil"]; unnamed parents
            // add nothing, so waitForFocus's `ancestors.back()` is the nearest named one.
            if (parent >= 0) {
                node.ancestors = nodes[static_cast<std::size_t>(parent)].ancestors;
                if (const auto& above = nodes[static_cast<std::size_t>(parent)].name; !above.empty())
                    node.ancestors.push_back(above);
            }
            // A text counts for every object above it, so a button can be told by its label.
            for (int up = parent; up >= 0 && !text.empty(); up = parents[static_cast<std::size_t>(up)])
                nodes[static_cast<std::size_t>(up)].inside.push_back(text);
            // `parents` grows in step with `nodes`, so `parents[i]` is the parent index of
            // `nodes[i]`; the loops above read only entries already pushed.
            parents.push_back(parent);
            nodes.push_back(std::move(node));
            const int index = static_cast<int>(nodes.size()) - 1;
            auto children = childrenOf(bus.get(), object);
            // What another connection serves (a page's web process) is not the client's own.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (child->name == connection)
                    pending.push_back({ *child, index });
        }
    }
    return nodes;
}

std::string Node::describe() const
{
    // For example `button "" with "Zrušit" in "Odhlásit se"`: role and quoted name, the
    // description in parentheses, at most the first three contained texts, then every named
    // ancestor joined by "›".
    std::string text = role + " \"" + name + "\"";
    if (!description.empty())
        text += " (" + description + ")";
    if (!inside.empty()) {
        text += " with";
        for (std::size_t i = 0; i < inside.size() && i < 3; ++i)
            text += " \"" + inside[i] + "\"";
    }
    if (!ancestors.empty()) {
        text += " in";
        for (std::size_t i = 0; i < ancestors.size(); ++i)
            text += (i ? " › \"" : " \"") + ancestors[i] + "\"";
    }
    return text;
}

bool isControl(const Node& node)
{
    // GTK 4.8 names the roles of its own ontology (ARIA's words) in GetRoleName.
    static const std::set<std::string> controls { "button", "toggle button", "checkbox", "radio", "switch", "link",
        "list item", "row", "tree item", "text box", "search box", "combo box", "spin button", "slider", "tab",
        "menu item", "menu item checkbox", "menu item radio" };
    // Roles outside this set (labels, panels, images) are never checked for a name by
    // unnamedControls.
    return controls.contains(node.role);
}

bool isNamed(const Node& node)
{
    // Without a name of its own, GTK 4.8 offers the widget's type name ("GtkImage"), which is
    // what a screen reader then reads.
    static const std::regex typeName("(Gtk|Adw|WebKit)[A-Z][A-Za-z]*");
    // An empty name, or one such as "GtkImage" that the regex matches whole, is not a name.
    if (node.name.empty() || std::regex_match(node.name, typeName))
        return false;
    // A name made of one text twice ("Zrušit Zrušit") is read twice: the text came from two
    // sources, and that is a naming fault too.
    const std::size_t half = node.name.size() / 2;
    // Sizes are bytes: "Zrušit Zrušit" is 15 bytes (š takes two), `half` is 7, byte 7 is the
    // space, and bytes 0–6 equal bytes 8–14, so it counts as doubled. A name of even length is
    // never doubled.
    const bool doubled = node.name.size() % 2 == 1 && node.name[half] == ' '
        && node.name.compare(0, half, node.name, half + 1, std::string::npos) == 0;
    return !doubled;
}

std::vector<std::string> unnamedControls(const std::vector<Node>& nodes)
{
    std::vector<std::string> unnamed;
    for (const auto& node : nodes)
        if (isControl(node) && !isNamed(node))
            unnamed.push_back(node.describe());
    return unnamed;
}

std::optional<Node> focused(const std::vector<Node>& nodes)
{
    // Every window keeps its own focus widget; the keyboard is in the active window's. Where
    // the toolkit does not say which window is active, the newest window's focus counts.
    std::optional<Node> last;
    // Nodes are in walk order, so among focused nodes outside an active window the one walked last
    // is kept; the first one inside an active window wins at once.
    for (const auto& node : nodes) {
        if (!node.focused)
            continue;
        if (node.inActiveWindow)
            return node;
        last = node;
    }
    return last;
}

bool doAction(const Node& node, const std::string& action)
{
    auto bus = accessibilityBus();
    if (!bus)
        return false;
    const Closing closing { bus.get() };
    GVariant* actions = call(bus.get(), node.connection.c_str(), node.path.c_str(), "org.a11y.atspi.Action",
        "GetActions", nullptr, "(a(sss))");
    if (!actions)
        return false;
    // GetActions lists the names translated; GetName gives each one's own.
    GVariantIter* iter = nullptr;
    g_variant_get(actions, "(a(sss))", &iter);
    // Only the count of the translated list is used; the names are then read one by one with
    // GetName.
    const int count = static_cast<int>(g_variant_iter_n_children(iter));
    g_variant_iter_free(iter);
    g_variant_unref(actions);
    int index = -1;
    // An empty `action` takes the first index whose GetName answers; an index whose GetName fails
    // is skipped.
    for (int i = 0; i < count && index < 0; ++i) {
        GVariant* name = call(bus.get(), node.connection.c_str(), node.path.c_str(), "org.a11y.atspi.Action", "GetName",
            g_variant_new("(i)", i), "(s)");
        if (!name)
            continue;
        const char* text = nullptr;
        g_variant_get(name, "(&s)", &text);
        if (action.empty() || action == text)
            index = i;
        g_variant_unref(name);
    }
    if (index < 0)
        return false;
    GVariant* reply = call(bus.get(), node.connection.c_str(), node.path.c_str(), "org.a11y.atspi.Action", "DoAction",
        g_variant_new("(i)", index), "(b)");
    if (!reply)
        return false;
    gboolean done = FALSE;
    // The result is DoAction's own answer, not whether the action's effect was seen.
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
    return done;
}

std::optional<Extents> extents(const Node& node)
{
    auto bus = accessibilityBus();
    if (!bus)
        return std::nullopt;
    const Closing closing { bus.get() };
    // Relative to the window: the coordinates do not matter, only the size.
    constexpr guint32 kWindowCoordinates = 1;
    GVariant* reply = call(bus.get(), node.connection.c_str(), node.path.c_str(), "org.a11y.atspi.Component",
        "GetExtents", g_variant_new("(u)", kWindowCoordinates), "((iiii))");
    if (!reply)
        return std::nullopt;
    Extents size;
    // The two null pointers skip x and y; only the width and height are kept.
    g_variant_get(reply, "((iiii))", nullptr, nullptr, &size.width, &size.height);
    g_variant_unref(reply);
    return size;
}

// Replaces the object's whole text through EditableText; false when the call fails (an object
// without that interface) or the toolkit refuses.
bool setText(const Node& node, const std::string& text)
{
    auto bus = accessibilityBus();
    if (!bus)
        return false;
    const Closing closing { bus.get() };
    GVariant* reply = call(bus.get(), node.connection.c_str(), node.path.c_str(), "org.a11y.atspi.EditableText",
        "SetTextContents", g_variant_new("(s)", text.c_str()), "(b)");
    if (!reply)
        return false;
    gboolean done = FALSE;
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
    return done;
}

} // namespace e2e::accessible
