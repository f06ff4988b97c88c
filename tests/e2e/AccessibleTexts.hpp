// Reads what a running client says to assistive technologies, over AT-SPI on the accessibility
// bus of the test's session: the one reliable way to read a label's text from the outside, and
// the tree a screen reader walks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e::accessible {

// The names and texts of every accessible object of the process `pid`, in tree order; empty
// when the process has not registered with the accessibility bus (yet).
std::vector<std::string> textsOf(int pid);

// One accessible object the process serves itself (what a page's web process serves is not
// part of it), as a screen reader meets it.
struct Node {
    // The role's name as GTK gives it: "button", "list item", "text box", "search box", ...
    std::string role;
    std::string name;
    std::string description;
    // The names of the objects above it that have one, outermost first.
    std::vector<std::string> ancestors;
    // The texts of the objects below it (a button's label, a row's title).
    std::vector<std::string> inside;
    bool focused = false;
    bool inActiveWindow = false;
    bool selected = false;
    bool showing = false;
    // Where the object lives on the accessibility bus, to act on it (doAction, setText).
    std::string connection;
    std::string path;
    // The index of the object above it in the list nodesOf returns; -1 for the application.
    int parent = -1;

    // `button "Odhlásit se" in "VELTAN Hub" › "Profil"`: what a failure message names.
    std::string describe() const;
};

// The process's objects in tree order (depth first); empty as textsOf is.
std::vector<Node> nodesOf(int pid);

// Whether the role is one a user operates: buttons of every kind, list items and rows,
// entries, check and radio boxes, links, menu items.
bool isControl(const Node& node);
// Whether the object has a name of its own, read once: not the widget type's name GTK falls
// back to, nor one text twice.
bool isNamed(const Node& node);

// Every control in the tree without a name, each described. The tree holds what is shown and
// what waits to be shown (the other sign-in step, a closed find bar), not what is hidden.
std::vector<std::string> unnamedControls(const std::vector<Node>& nodes);

// The object holding the keyboard focus, if the process reports one: the focused object of the
// active window.
std::optional<Node> focused(const std::vector<Node>& nodes);

// Acting on an object as an assistive technology does, for displays without input injection
// (Wayland): runs the object's action of that name ("click" on a button, "activate" on an
// entry or a row; the first one when `action` is empty), and replaces an entry's text.
bool doAction(const Node& node, const std::string& action = {});
bool setText(const Node& node, const std::string& text);

// An object's size as it reports it (Wayland gives windows no position, so none is read).
struct Extents {
    int width = 0;
    int height = 0;
};
std::optional<Extents> extents(const Node& node);

} // namespace e2e::accessible
