/*
 * Checks how the user's profile and the app settings rows are decoded from JSON, which queries
 * fetch them, and how the two combine into the sections the user may open. decode rejects a row
 * with a missing or mistyped required field, and decodeAll fails as a whole on one bad row.
 * formDisabledSections merges the switched-off keys. visibleSections filters the fixed section
 * list by role and by that set.
 */
#include "session/SectionAccess.hpp"
#include "session/Profile.hpp"
#include "session/SettingRow.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using session::Profile;
using session::SettingRow;

namespace {

// Builds a valid profile row, then overwrites the given keys. The id is in uppercase so the tests
// can see decoding lowercase it.
json profileRow(const json& patch = json::object())
{
    json row = {
        { "id", "5F0C6A1E-2B3D-4C5E-8F90-A1B2C3D4E5F6" },
        { "full_name", "Olga Kancelářová" },
        { "email", "office@veltan.test" },
        { "role", "office" },
        { "color", "#3B82F6" },
        { "disabled_sections", { "finance" } },
        { "is_active", true },
    };
    // merge_patch would delete on null; these cases need real nulls.
    for (auto& [key, value] : patch.items())
        row[key] = value;
    return row;
}

// A profile with the given role and neither a colour nor a switched-off list, for the role tests.
Profile profileWithRole(std::string role)
{
    return Profile { "5f0c6a1e-2b3d-4c5e-8f90-a1b2c3d4e5f6", "Test", "t@veltan.test", std::move(role), {}, {} };
}

// Reduces sections to their keys so that order and membership can be compared as plain strings.
std::vector<std::string> keys(const std::vector<sections::AppSection>& sections)
{
    std::vector<std::string> out;
    for (const auto& section : sections)
        out.push_back(section.key);
    return out;
}

// The full section list in the order visibleSections returns it; the expectations compare ordered
// vectors, so this order matters.
const std::vector<std::string> kAll
    = { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "finance", "provoz", "nastaveni" };

} // namespace

// id, full_name, email and role are required, each of the right type, and the id must be a UUID.
// color and disabled_sections may be missing or null, which decodes as nullopt. A present value of
// the wrong type, or a list holding a non-string, fails. A JSON array in place of an object fails
// too.
TEST(ProfileDecoding, FollowsTheRequiredAndOptionalRules)
{
    const auto complete = Profile::decode(profileRow());
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->id, "5f0c6a1e-2b3d-4c5e-8f90-a1b2c3d4e5f6");
    EXPECT_EQ(complete->fullName, "Olga Kancelářová");
    EXPECT_EQ(complete->email, "office@veltan.test");
    EXPECT_EQ(complete->role, "office");
    EXPECT_EQ(complete->color, "#3B82F6");
    EXPECT_EQ(complete->disabledSections, std::vector<std::string> { "finance" });

    struct Case {
        const char* name;
        json patch;
        bool decodes;
    };
    const Case cases[] = {
        { "color and list null", { { "color", nullptr }, { "disabled_sections", nullptr } }, true },
        { "unknown keys are ignored", { { "avatar", 3 }, { "extra", { 1, 2 } } }, true },
        { "empty list", { { "disabled_sections", json::array() } }, true },
        { "role null", { { "role", nullptr } }, false },
        { "full name null", { { "full_name", nullptr } }, false },
        { "email a number", { { "email", 7 } }, false },
        { "id not a UUID", { { "id", "42" } }, false },
        { "id a number", { { "id", 42 } }, false },
        { "color a number", { { "color", 255 } }, false },
        { "list a text", { { "disabled_sections", "finance" } }, false },
        { "list with a number", { { "disabled_sections", { "finance", 3 } } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Profile::decode(profileRow(c.patch)).has_value(), c.decodes);
    }
    // Removing a key is tested separately from setting it to null, since the patch loop can only
    // add or overwrite keys.
    for (const char* key : { "id", "full_name", "email", "role" }) {
        json row = profileRow();
        row.erase(key);
        EXPECT_FALSE(Profile::decode(row)) << key;
    }
    json withoutOptionals = profileRow();
    withoutOptionals.erase("color");
    withoutOptionals.erase("disabled_sections");
    auto bare = Profile::decode(withoutOptionals);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->color, std::nullopt);
    EXPECT_EQ(bare->disabledSections, std::nullopt);
    EXPECT_FALSE(Profile::decode(json::array()));

    // One bad row fails the whole read.
    EXPECT_EQ(Profile::decodeAll({ profileRow(), profileRow() })->size(), 2u);
    EXPECT_FALSE(Profile::decodeAll({ profileRow(), profileRow({ { "role", nullptr } }) }));
    EXPECT_TRUE(Profile::decodeAll({})->empty());
}

// Each row needs an object "value". Inside it, "disabled" may be absent or null, giving an empty
// optional, or a list of strings.
TEST(ProfileDecoding, SettingRowsFollowTheSameRules)
{
    struct Case {
        const char* name;
        json row;
        std::optional<std::optional<std::vector<std::string>>> disabled; // outer none: fails
    };
    using List = std::vector<std::string>;
    const Case cases[] = {
        { "list", { { "value", { { "disabled", { "finance", "provoz" } } } } }, List { "finance", "provoz" } },
        { "no list", { { "value", json::object() } }, std::optional<List>() },
        { "null list", { { "value", { { "disabled", nullptr } } } }, std::optional<List>() },
        { "other keys ignored",
            { { "key", "sections" }, { "value", { { "other", 1 }, { "disabled", json::array() } } } }, List {} },
        { "no value", { { "key", "sections" } }, std::nullopt },
        { "value null", { { "value", nullptr } }, std::nullopt },
        { "value a list", { { "value", { "finance" } } }, std::nullopt },
        { "list of numbers", { { "value", { { "disabled", { 1 } } } } }, std::nullopt },
        { "list a text", { { "value", { { "disabled", "finance" } } } }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = SettingRow::decode(c.row);
        ASSERT_EQ(row.has_value(), c.disabled.has_value());
        if (row) {
            EXPECT_EQ(row->value.disabled, *c.disabled);
        }
    }
    // One row whose value is not an object fails the whole decodeAll.
    EXPECT_FALSE(SettingRow::decodeAll({ json { { "value", json::object() } }, json { { "value", 1 } } }));
}

// The profile query lowercases the user id it filters on, keeps only active profiles and asks for
// one row; the settings query has no limit.
TEST(ProfileDecoding, ReadsTheRightRows)
{
    const session::RowQuery profile = Profile::query("5F0C6A1E-2B3D-4C5E-8F90-A1B2C3D4E5F6");
    EXPECT_EQ(profile.table, "profiles");
    EXPECT_EQ(profile.columns, "id, full_name, email, role, color, disabled_sections");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(profile.filters,
        (Filters { { "auth_user_id", "5f0c6a1e-2b3d-4c5e-8f90-a1b2c3d4e5f6" }, { "is_active", "true" } }));
    EXPECT_EQ(profile.limit, 1);

    const session::RowQuery settings = SettingRow::sectionsQuery();
    EXPECT_EQ(settings.table, "app_settings");
    EXPECT_EQ(settings.columns, "value");
    EXPECT_EQ(settings.filters, (Filters { { "key", "sections" } }));
    EXPECT_EQ(settings.limit, std::nullopt);
}

// The result is the union of the profile's own list and the first settings row's list, with the
// set merging duplicates: {finance, provoz} and {finance, reporty} give three keys. No settings
// row, or a row without a list, adds nothing.
TEST(SectionAccess, FormsTheSwitchedOffSet)
{
    using Set = std::set<std::string>;
    using List = std::vector<std::string>;
    Profile profile = profileWithRole("admin");
    auto setting = [](std::optional<List> disabled) { return SettingRow { { std::move(disabled) } }; };

    EXPECT_EQ(session::formDisabledSections({}, profile), Set {});
    EXPECT_EQ(session::formDisabledSections({ setting(std::nullopt) }, profile), Set {});
    profile.disabledSections = List { "finance", "provoz" };
    EXPECT_EQ(session::formDisabledSections({ setting(List { "finance", "reporty" }) }, profile),
        (Set { "finance", "provoz", "reporty" }));
    // Only the first settings row counts.
    EXPECT_EQ(session::formDisabledSections({ setting(List {}), setting(List { "ukoly" }) }, profile),
        (Set { "finance", "provoz" }));
}

// Roles are matched exactly. Any role outside the five with wider access, a case variant or a
// missing profile falls back to prehled, ukoly and nastaveni. Switched-off keys are then removed
// without reordering, and keys that name no section are ignored. nastaveni can be switched off
// like any other section.
TEST(SectionAccess, EachRoleSeesItsSections)
{
    struct Case {
        const char* name;
        std::optional<Profile> profile;
        std::set<std::string> disabled;
        std::vector<std::string> visible;
    };
    const std::vector<std::string> sales
        = { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "nastaveni" };
    const std::vector<std::string> unrestricted = { "prehled", "ukoly", "nastaveni" };
    const Case cases[] = {
        { "superadmin", profileWithRole("superadmin"), {}, kAll },
        { "admin", profileWithRole("admin"), {}, kAll },
        { "office", profileWithRole("office"), {}, kAll },
        { "sales", profileWithRole("sales"), {}, sales },
        { "worker", profileWithRole("worker"), {}, { "prehled", "ukoly", "montaze", "nastaveni" } },
        { "guest", profileWithRole("guest"), {}, unrestricted },
        { "role outside the list", profileWithRole("auditor"), {}, unrestricted },
        { "empty role", profileWithRole(""), {}, unrestricted },
        { "role differing in case", profileWithRole("Admin"), {}, unrestricted },
        { "superadmin differing in case", profileWithRole("SuperAdmin"), {}, unrestricted },
        { "no profile", std::nullopt, {}, unrestricted },
        { "no profile, tasks switched off", std::nullopt, { "ukoly" }, { "prehled", "nastaveni" } },
        { "superadmin with finance switched off", profileWithRole("superadmin"), { "finance" },
            { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "provoz", "nastaveni" } },
        { "overview switched off keeps the order", profileWithRole("worker"), { "prehled" },
            { "ukoly", "montaze", "nastaveni" } },
        { "unknown keys have no effect", profileWithRole("guest"), { "kalendar", "PREHLED", "" }, unrestricted },
        { "everything switched off", profileWithRole("superadmin"), std::set<std::string>(kAll.begin(), kAll.end()),
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys(session::visibleSections(c.profile, c.disabled)), c.visible);
    }
}
