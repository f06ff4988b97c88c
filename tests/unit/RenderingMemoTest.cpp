/*
 * Checks the memo that records, per display, what OpenGL support the last run found, and how that
 * memo shapes the rendering plan for this start. planRendering turns the environment and any
 * stored memo into a plan. The memo is read and written as key=value lines, and displayKey names
 * the display a memo belongs to.
 */
#include "desktop/RenderingMemo.hpp"

#include <gtest/gtest.h>

using namespace desktop;

// What the last run found decides whether this start may keep GTK from loading OpenGL.
TEST(RenderingMemo, PlanFollowsTheEnvironmentAndTheLastRun)
{
    const RenderingMemo software { .display = "x11 :0", .openGL = OpenGL::software };
    const RenderingMemo none { .display = "x11 :0", .openGL = OpenGL::none };
    const RenderingMemo hardware { .display = "x11 :0", .openGL = OpenGL::hardware };
    const RenderingMemo otherDisplay { .display = "wayland wayland-0", .openGL = OpenGL::software };
    const RenderingPlan skipAndCheckLater { .withoutOpenGL = true, .checkLater = true, .remember = true };
    const RenderingPlan checkAndRemember { .checkAtStart = true, .remember = true };
    struct Row {
        const char* name;
        RenderingFacts facts;
        RenderingPlan plan;
    };
    // This start may skip OpenGL only when a memo for the same display found software rendering or
    // no OpenGL, and the check then runs later. A renderer chosen by the user gives an empty plan.
    // OpenGL disabled by the user is checked at start but not remembered.
    const Row rows[] = {
        { "first start", { .display = "x11 :0" }, checkAndRemember },
        { "last run found software", { .display = "x11 :0", .memo = software }, skipAndCheckLater },
        { "last run found no OpenGL", { .display = "x11 :0", .memo = none }, skipAndCheckLater },
        { "last run found a GPU", { .display = "x11 :0", .memo = hardware }, checkAndRemember },
        { "memo of another display", { .display = "x11 :0", .memo = otherDisplay }, checkAndRemember },
        { "renderer chosen by the user", { .rendererChosen = true, .display = "x11 :0", .memo = software }, {} },
        { "OpenGL disabled by the user", { .openGLDisabled = true, .display = "x11 :0", .memo = hardware },
            { .checkAtStart = true } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(planRendering(row.facts), row.plan) << row.name;
}

TEST(RenderingMemo, ReadsOnlyCompleteMemos)
{
    struct Row {
        const char* text;
        std::optional<RenderingMemo> memo;
    };
    // Lines may come in any order and unknown keys are skipped. Both display and a known opengl
    // value must be present, so empty, partial or non-text input gives no memo.
    const Row rows[] = {
        { "display=x11 :0\nopengl=software\n", RenderingMemo { "x11 :0", OpenGL::software } },
        { "opengl=none\ndisplay=wayland wayland-0", RenderingMemo { "wayland wayland-0", OpenGL::none } },
        { "display=x11 :1\nvulkan=yes\nopengl=hardware\n", RenderingMemo { "x11 :1", OpenGL::hardware } },
        { "display=x11 :0\n", std::nullopt },
        { "opengl=software\n", std::nullopt },
        { "display=x11 :0\nopengl=quantum\n", std::nullopt },
        { "display=x11 :0\nopengl=\n", std::nullopt },
        { "", std::nullopt },
        { "\x7f"
          "ELF\x01\x02",
            std::nullopt },
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseRenderingMemo(row.text), row.memo) << row.text;

    const RenderingMemo written { .display = "x11 :0", .openGL = OpenGL::software };
    EXPECT_EQ(parseRenderingMemo(formatRenderingMemo(written)), written);
}

// The first argument picks the backend. When it is empty, wayland is used if a wayland display is
// named and x11 otherwise. A comma list uses its first entry.
TEST(RenderingMemo, NamesTheDisplayGtkWillOpen)
{
    EXPECT_EQ(displayKey("", "wayland-0", ":0"), "wayland wayland-0");
    EXPECT_EQ(displayKey("x11", "wayland-0", ":0"), "x11 :0");
    EXPECT_EQ(displayKey("", "", ":1"), "x11 :1");
    EXPECT_EQ(displayKey("wayland,x11", "wayland-1", ":0"), "wayland wayland-1");
}
