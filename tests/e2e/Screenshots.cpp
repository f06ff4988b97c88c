// Pictures of the real client for the README, taken by scripts/screenshots.sh: the sign-in
// screen, the main window in the light and the dark appearance, and the profile and new-item
// menus open. Not a test of its own: it runs only when HUB_SCREENSHOT_DIR names the folder
// for the pictures.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <filesystem>
#include <glib.h>

using nlohmann::json;

namespace e2e {
namespace {

    constexpr int kStillIntervalMs = 400;
    constexpr int kBlankInset = 40;

    bool isDark(Pixel p) { return p.r + p.g + p.b < 3 * 90; }

    class Screenshots : public HubClientTest {
    protected:
        void SetUp() override
        {
            const char* folder = g_getenv("HUB_SCREENSHOT_DIR");
            if (!folder || !*folder)
                GTEST_SKIP() << "HUB_SCREENSHOT_DIR is not set (scripts/screenshots.sh sets it)";
            m_folder = folder;
            std::error_code error;
            std::filesystem::create_directories(m_folder, error);
            HubClientTest::SetUp();
        }

        // The main window with the client's other windows (popovers) drawn over it where they
        // are on screen.
        std::optional<ScreenImage> picture()
        {
            auto main = mainWindow();
            if (!main)
                return std::nullopt;
            auto image = desktop::capture(*main);
            if (!image)
                return std::nullopt;
            for (const auto& window : desktop::windowsOf(m_client.pid())) {
                if (window.id == main->id || window.isTooltip())
                    continue;
                if (auto over = desktop::capture(window))
                    image->paste(*over, window.x - main->x, window.y - main->y);
            }
            return image;
        }

        // Saves the picture once two taken a moment apart are the same: pages have drawn
        // themselves and popovers have finished fading in.
        void save(const std::string& name)
        {
            std::optional<ScreenImage> last;
            std::optional<ScreenImage> still;
            ASSERT_TRUE(pollUntil(
                [&] {
                    auto now = picture();
                    if (now && last && *now == *last)
                        still = std::move(now);
                    else
                        last = std::move(now);
                    return still.has_value();
                },
                kStepTimeoutMs, kStillIntervalMs))
                << "the window did not settle for " << name;
            const auto file = m_folder / (name + ".png");
            ASSERT_TRUE(still->savePng(file.string())) << "cannot write " << file;
            std::cout << "wrote " << file.string() << "\n";
        }

        // Opens a menu by clicking its button and waits for its popover.
        void openMenuAt(int x, int y)
        {
            const std::size_t before = desktop::windowsOf(m_client.pid()).size();
            ASSERT_NO_FATAL_FAILURE(focusMain());
            ASSERT_NO_FATAL_FAILURE(clickInMain(x, y));
            ASSERT_TRUE(pollUntil([&] { return desktop::windowsOf(m_client.pid()).size() > before; }, kStepTimeoutMs))
                << "no menu opened";
        }

        // Closes the open menu with a click into the empty end of the sidebar (with Escape, the
        // keyboard's focus ring would stay on the menu's button in the next picture).
        void closeMenu()
        {
            auto window = mainWindow();
            ASSERT_TRUE(window);
            ASSERT_NO_FATAL_FAILURE(clickInMain(kBlankInset, window->height - kBlankInset));
            ASSERT_TRUE(pollUntil([&] { return desktop::windowsOf(m_client.pid()).size() == 1; }, kStepTimeoutMs));
        }

        std::pair<int, int> avatar()
        {
            std::optional<std::pair<int, int>> centre;
            EXPECT_TRUE(waitForLook("the avatar", [&](const ScreenImage& image) {
                return (centre = looks::avatarCentre(image, kWorkerColour)).has_value();
            }));
            return centre.value_or(std::pair { 0, 0 });
        }

        // The "Nový" button is the first thing right of the search field, which is 360 wide in
        // the middle of the header bar.
        std::optional<std::pair<int, int>> newItemButton()
        {
            auto image = captureMain();
            if (!image)
                return std::nullopt;
            const int searchEnd = image->width() / 2 + 180;
            for (int x = searchEnd + 8; x < image->width(); ++x) {
                if (image->count({ x, 10, 1, looks::kHeaderBarHeight - 20 }, isDark) > 0)
                    return std::pair { x + 24, looks::kHeaderBarHeight / 2 };
            }
            return std::nullopt;
        }

        bool setAppearance(const std::string& value)
        {
            GKeyFile* settings = g_key_file_new();
            const std::string file = m_installation->settingsFile().string();
            g_key_file_load_from_file(settings, file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
            // The key-file backend stores values in GVariant text form.
            g_key_file_set_string(settings, "Hub", "appearance", ("'" + value + "'").c_str());
            const bool saved = g_key_file_save_to_file(settings, file.c_str(), nullptr);
            g_key_file_free(settings);
            return saved;
        }

        std::filesystem::path m_folder;
    };

    TEST_F(Screenshots, OfTheSignInScreenMainWindowAndMenus)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForSignInScreen());
        ASSERT_NO_FATAL_FAILURE(save("sign-in"));

        ASSERT_NO_FATAL_FAILURE(requestCode(kWorker));
        ASSERT_TRUE(waitForCodeStep());
        ASSERT_NO_FATAL_FAILURE(save("sign-in-code"));

        ASSERT_NO_FATAL_FAILURE(enterCode(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark()));
        ASSERT_NO_FATAL_FAILURE(save("main-light"));

        const auto [avatarX, avatarY] = avatar();
        ASSERT_NO_FATAL_FAILURE(openMenuAt(avatarX, avatarY));
        ASSERT_NO_FATAL_FAILURE(save("profile-menu"));
        ASSERT_NO_FATAL_FAILURE(closeMenu());

        auto newItem = newItemButton();
        ASSERT_TRUE(newItem) << "no \"Nový\" button right of the search field";
        ASSERT_NO_FATAL_FAILURE(openMenuAt(newItem->first, newItem->second));
        ASSERT_NO_FATAL_FAILURE(save("new-menu"));
        ASSERT_NO_FATAL_FAILURE(closeMenu());

        // The dark appearance, set as the profile menu's "Tmavý" sets it: in the client's own
        // settings file, which it watches. (Choosing it with the keyboard would leave a focus
        // ring on the profile button in the picture.)
        ASSERT_TRUE(setAppearance("dark"));
        ASSERT_TRUE(
            waitForLook("the dark appearance", [](const ScreenImage& image) { return isDark(image.at(8, 8)); }));
        ASSERT_NO_FATAL_FAILURE(save("main-dark"));
    }

} // namespace
} // namespace e2e
