#include "web/PageProblem.hpp"
#include "base/RetryDelay.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using web::PageProblem;

TEST(RetryDelay, BacksOffFromTwoSecondsToAMinute)
{
    const std::pair<unsigned, std::chrono::milliseconds> rows[] = {
        { 0, 2s },
        { 1, 4s },
        { 2, 8s },
        { 3, 16s },
        { 4, 32s },
        { 5, 60s },
        { 6, 60s },
        { 4000000000u, 60s },
    };
    for (const auto& [attempt, delay] : rows)
        EXPECT_EQ(base::retryDelay(attempt), delay) << attempt;
}

TEST(PageProblem, EachProblemHasItsCzechNotice)
{
    EXPECT_FALSE(web::pageNoticeFor(PageProblem::none));
    auto offline = web::pageNoticeFor(PageProblem::unreachable);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->title, "Hub není dostupný");
    EXPECT_EQ(offline->action, "Zkusit znovu");
    auto crashed = web::pageNoticeFor(PageProblem::crashedRepeatedly);
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->title, "Stránka se opakovaně nepodařilo zobrazit");
    EXPECT_EQ(crashed->action, "Načíst znovu");
}
