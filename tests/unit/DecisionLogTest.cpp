#include "base/DecisionLog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DecisionLog, KeepsTheNewestDecisionsInOrderAndPassesEachToTheSink)
{
    std::vector<std::string> sunk;
    base::setDecisionSink(
        [&](std::string_view area, const std::string& text) { sunk.push_back(std::string(area) + "|" + text); });
    for (std::size_t i = 0; i < base::kRecentDecisions + 5; ++i)
        base::logDecision("renewal", "attempt ", i, " refused (status ", 400, ")");
    base::setDecisionSink(nullptr);

    const auto recent = base::recentDecisions();
    ASSERT_EQ(recent.size(), base::kRecentDecisions);
    EXPECT_EQ(recent.front(), "renewal: attempt 5 refused (status 400)");
    EXPECT_EQ(
        recent.back(), "renewal: attempt " + std::to_string(base::kRecentDecisions + 4) + " refused (status 400)");
    ASSERT_EQ(sunk.size(), base::kRecentDecisions + 5);
    EXPECT_EQ(sunk.front(), "renewal|attempt 0 refused (status 400)");
}
