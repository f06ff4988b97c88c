/*
 * Checks the pure helpers behind the profile menu and avatar: making initials from a name, reading
 * a hex colour with two different fallbacks, naming a dot colour by its hue, labelling a role, and
 * building the menu's sections. Most tests loop one helper over a table of inputs and expected
 * outputs. The input is streamed into each failure message so a failing row can be identified. The
 * menu tests index the returned sections by position, so they fix both the order of sections and
 * the order of entries within each.
 */
#include "ui/ProfileMenu.hpp"
#include "ui/Avatar.hpp"
#include "ui/HexColor.hpp"
#include "ui/SymbolIcons.hpp"

#include <gtest/gtest.h>

using ui::ProfileMenu;
using ui::ProfileMenuEntry;
using ui::Rgba;

namespace {
// In C++20 a u8 literal has type const char8_t[] and no longer converts to std::string, so its
// UTF-8 bytes are reinterpreted as char to compare with the helpers' std::string results.
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
} // namespace

// The rows fix three rules. Pieces are split on any Unicode blank, not only the ASCII space. Only
// the first two pieces count, so a three-word name still gives two letters. Upper-casing uses the
// full mapping, so the result can be longer than two characters. A name made only of blanks gives
// an empty string rather than failing.
TEST(ProfileInitials, FirstCharacterOfTheFirstTwoPiecesUpperCased)
{
    struct Case {
        std::string name;
        std::string initials;
    } cases[] = {
        { "Jan Novák", "JN" }, { "Jan Amos Komenský", "JA" }, { "Madonna", "M" }, { "   ", "" }, { "", "" },
        { u8(u8"\u00a0\u2003\n\t"), "" }, // blanks of every kind
        { u8(u8"žofie čermáková"), u8(u8"ŽČ") },
        { u8(u8"  jan\u00a0\u2028novák\n"), "JN" }, // no-break space and line separator split too
        { u8(u8"ßen otto"), "SSO" }, // full mapping: one character may become two
        { u8(u8"e\u0301va adam"), u8(u8"E\u0301A") }, // the first character keeps its mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::initials(c.name), c.initials) << c.name;
}

// Blanks and no-break spaces around the value are trimmed, one optional leading "#" is allowed,
// and exactly six characters must remain. The rows fit those six being read as one number:
// "+14b8a" is 0x14b8a, padded to 0x014b8a and split into 0x01, 0x4b and 0x8a. A minus sign passes
// only when the value is zero.
TEST(ProfileColour, HexRuleAcceptsSixHexDigitsOnly)
{
    const Rgba teal { 0x14 / 255.0, 0xb8 / 255.0, 0xa6 / 255.0, 1 };
    struct Case {
        std::optional<std::string> value;
        std::optional<Rgba> colour;
    } cases[] = {
        { "#14b8a6", teal }, { "14b8a6", teal }, { "#14B8A6", teal }, { u8(u8" \t#14b8a6\u00a0 "), teal },
        { "+14b8a", Rgba { 0x01 / 255.0, 0x4b / 255.0, 0x8a / 255.0, 1 } }, // a sign counts as a character
        { "-00000", Rgba { 0, 0, 0, 1 } }, // "-" parses for zero only
        { "-00001", std::nullopt }, { "#000000", Rgba { 0, 0, 0, 1 } }, { "#ffffff", Rgba { 1, 1, 1, 1 } },
        { std::nullopt, std::nullopt }, { "", std::nullopt }, { "   ", std::nullopt }, { "#", std::nullopt },
        { "#abc", std::nullopt }, { "#14b8a6ff", std::nullopt }, { "##14b8a6", std::nullopt },
        { "#14b8a", std::nullopt }, { "teal", std::nullopt }, { "#14b8ag", std::nullopt }, { "+-1234", std::nullopt },
        { "0x14b8", std::nullopt }, { "\n#14b8a6", std::nullopt }, // line breaks are not trimmed
        { u8(u8"#١٤b8a6"), std::nullopt }, // other scripts' digits are no hex digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::parseHexColor(c.value), c.colour) << c.value.value_or("<absent>");
}

// A valid hex gives the same colour to both helpers whatever its case and padding. An invalid or
// absent value falls back differently: the avatar to kAvatarFallbackColor, and the project dot to
// #94a3b8, checked here once as channels and once as text. The last line shows that hex() writes
// lowercase digits.
TEST(ProfileColour, FallbacksDifferForAvatarAndProjectDot)
{
    EXPECT_EQ(ui::avatarColor("#14b8a6"), ui::projectDotColor(" 14B8A6 "));
    EXPECT_EQ(ui::avatarColor("#abc"), ui::kAvatarFallbackColor);
    EXPECT_EQ(ui::avatarColor(std::nullopt), ui::kAvatarFallbackColor);
    EXPECT_EQ(ui::projectDotColor("blue"), (Rgba { 0.58, 0.64, 0.72, 1 }));
    EXPECT_EQ(ui::projectDotColor(std::nullopt).hex(), "#94a3b8");
    EXPECT_EQ(ui::parseHexColor("#14B8A6")->hex(), "#14b8a6");
}

// Each value goes through projectDotColor first, so an absent value is named after the fallback
// colour.
TEST(ProfileColour, ADotsColourIsNamedByItsHueInCzech)
{
    struct Case {
        std::optional<std::string> value;
        std::string name;
    } cases[] = {
        { "#EF4444", u8(u8"červená") }, { "#F43F5E", u8(u8"červená") }, // rose wraps round to red
        { "#F97316", u8(u8"oranžová") }, { "#EAB308", u8(u8"žlutá") }, { "#22C55E", u8(u8"zelená") },
        { "#14B8A6", u8(u8"tyrkysová") }, { "#3B82F6", u8(u8"modrá") }, { "#8B5CF6", u8(u8"fialová") },
        { "#EC4899", u8(u8"růžová") }, { "#64748B", u8(u8"šedá") }, { "#000000", u8(u8"černá") },
        { "#FFFFFF", u8(u8"bílá") }, { std::nullopt, u8(u8"šedá") }, // the blue-gray fallback reads as gray
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::colourName(ui::projectDotColor(c.value)), c.name) << c.value.value_or("<absent>");
}

// Only the six exact keys have labels; any other text, the empty string included, comes back
// unchanged.
TEST(ProfileMenu, RoleLabelsComeFromTheFixedTable)
{
    struct Case {
        const char* role;
        std::string label;
    } cases[] = {
        { "superadmin", "Super admin" },
        { "admin", "Administrátor" },
        { "office", "Administrativa" },
        { "sales", "Obchodník" },
        { "worker", "Montážník / technik" },
        { "guest", "Externista" },
        { "Admin", "Admin" }, // compared exactly; unknown keys are shown as they are
        { "installer", "installer" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::roleLabel(c.role), c.label) << c.role;
}

// The first section has no heading and shows the name, then the e-mail and the role label joined
// by a middle dot. In the appearance section only the choice whose value equals the passed "dark"
// is chosen. Sign-out is the only destructive action, and the last section holds the version text.
TEST(ProfileMenu, WithAProfileTheMenuHasFourSectionsInOrder)
{
    const ui::ProfileSummary eva { "Eva Dvořáková", "eva@firma.cz", "worker", "#14b8a6" };
    const auto sections = ProfileMenu::sections(eva, "dark", "1.4.2");
    ASSERT_EQ(sections.size(), 4u);

    EXPECT_FALSE(sections[0].heading);
    ASSERT_EQ(sections[0].entries.size(), 2u);
    EXPECT_EQ(sections[0].entries[0], (ProfileMenuEntry { .text = "Eva Dvořáková" }));
    EXPECT_EQ(sections[0].entries[1].kind, ProfileMenuEntry::Kind::text);
    EXPECT_EQ(sections[0].entries[1].text, u8(u8"eva@firma.cz \u00b7 Montážník / technik"));

    EXPECT_EQ(sections[1].heading, "Vzhled");
    ASSERT_EQ(sections[1].entries.size(), 3u);
    const char* labels[] = { "Světlý", "Tmavý", "Podle systému" };
    const char* values[] = { "light", "dark", "system" };
    const char* symbols[] = { "sun.max", "moon", "circle.lefthalf.filled" };
    for (size_t i = 0; i < 3; ++i) {
        const auto& entry = sections[1].entries[i];
        EXPECT_EQ(entry.kind, ProfileMenuEntry::Kind::choice);
        EXPECT_EQ(entry.text, labels[i]);
        EXPECT_EQ(entry.value, values[i]);
        EXPECT_EQ(entry.symbol, symbols[i]);
        EXPECT_EQ(entry.chosen, i == 1);
    }

    using Action = ProfileMenuEntry::Action;
    ASSERT_EQ(sections[2].entries.size(), 3u);
    const std::tuple<const char*, const char*, Action, bool> actions[] = {
        { "Nastavení", "gearshape", Action::openSettings, false },
        { "Nápověda", "questionmark.circle", Action::openHelp, false },
        { "Odhlásit se", "rectangle.portrait.and.arrow.right", Action::signOut, true },
    };
    for (size_t i = 0; i < 3; ++i) {
        const auto& entry = sections[2].entries[i];
        EXPECT_EQ(entry.kind, ProfileMenuEntry::Kind::action);
        EXPECT_EQ(entry.text, std::get<0>(actions[i]));
        EXPECT_EQ(entry.symbol, std::get<1>(actions[i]));
        EXPECT_EQ(entry.action, std::get<2>(actions[i]));
        EXPECT_EQ(entry.destructive, std::get<3>(actions[i]));
    }

    EXPECT_EQ(sections[3].entries, (std::vector<ProfileMenuEntry> { { .text = "Verze 1.4.2" } }));

    // Every symbol the menu names has an icon.
    for (const auto& section : sections) {
        for (const auto& entry : section.entries) {
            // Text entries carry no symbol and are skipped; a symbol counts as mapped when its
            // icon name is not "image-missing-symbolic".
            if (!entry.symbol.empty()) {
                EXPECT_NE(ui::iconNameForSymbol(entry.symbol), "image-missing-symbolic") << entry.symbol;
            }
        }
    }
}

// With no profile the identity section is left out, so appearance moves to index 0 and the version
// to index 2.
TEST(ProfileMenu, WithoutAProfileTheMenuBeginsWithTheAppearance)
{
    const auto sections = ProfileMenu::sections(std::nullopt, "system", "1.0");
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].heading, "Vzhled");
    EXPECT_TRUE(sections[0].entries[2].chosen); // "Podle systému", the default when nothing is stored
    EXPECT_EQ(sections[2].entries[0].text, "Verze 1.0");
}

// Appearance values are compared exactly, so "Dark" matches none of the three choices; a profile
// with no colour still builds the menu.
TEST(ProfileMenu, AnUnknownAppearanceMarksNoChoiceAndRoleKeysShowUnchanged)
{
    const ui::ProfileSummary someone { "X", "x@y.cz", "installer", std::nullopt };
    const auto sections = ProfileMenu::sections(someone, "Dark", "1.0");
    for (const auto& entry : sections[1].entries)
        EXPECT_FALSE(entry.chosen) << entry.value;
    EXPECT_EQ(sections[0].entries[1].text, u8(u8"x@y.cz \u00b7 installer"));
}
