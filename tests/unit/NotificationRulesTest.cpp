#include "desktop/NotificationRules.hpp"

#include <gtest/gtest.h>

namespace {

using Kind = desktop::NotificationVerdict::Kind;
using namespace std::chrono_literals;

TEST(NotificationRules, WhatReachesTheDesktop)
{
    const auto start = std::chrono::steady_clock::time_point {} + 1h;
    struct Arrival {
        std::string key;
        std::chrono::milliseconds at;
        Kind kind;
        std::size_t recent;
    };
    struct Row {
        const char* name;
        desktop::NotificationChoices choices;
        std::vector<Arrival> arrivals;
    };
    const std::vector<Row> rows = {
        { "off: nothing goes out", { .enabled = false }, { { "ukoly", 0ms, Kind::drop, 0 } } },
        { "a muted section stays in its page, another does not", { .enabled = true, .mutedSections = { "zakazky" } },
            { { "zakazky", 0ms, Kind::drop, 0 }, { "ukoly", 0ms, Kind::show, 1 } } },
        { "the fourth within ten seconds starts a summary, which counts on", {},
            { { "ukoly", 0ms, Kind::show, 1 }, { "ukoly", 1s, Kind::show, 2 }, { "ukoly", 2s, Kind::show, 3 },
                { "ukoly", 3s, Kind::summarise, 4 }, { "ukoly", 4s, Kind::summarise, 5 } } },
        { "sections burst apart", {},
            { { "ukoly", 0ms, Kind::show, 1 }, { "ukoly", 1s, Kind::show, 2 }, { "ukoly", 2s, Kind::show, 3 },
                { "montaze", 3s, Kind::show, 1 } } },
        { "ten seconds later the burst is over", {},
            { { "ukoly", 0ms, Kind::show, 1 }, { "ukoly", 1s, Kind::show, 2 }, { "ukoly", 2s, Kind::show, 3 },
                { "ukoly", 12s, Kind::show, 1 } } },
    };
    for (const auto& row : rows) {
        desktop::NotificationBursts bursts;
        for (std::size_t i = 0; i < row.arrivals.size(); ++i) {
            const auto& arrival = row.arrivals[i];
            const auto verdict = bursts.decide(row.choices, arrival.key, start + arrival.at);
            EXPECT_EQ(verdict.kind, arrival.kind) << row.name << ", arrival " << i;
            EXPECT_EQ(verdict.recent, arrival.recent) << row.name << ", arrival " << i;
        }
    }
}

TEST(NotificationRules, SummaryTitleCountsInCzech)
{
    EXPECT_EQ(desktop::burstSummaryTitle(1, "Úkoly"), "1 nové oznámení v sekci Úkoly");
    EXPECT_EQ(desktop::burstSummaryTitle(4, "Úkoly"), "4 nová oznámení v sekci Úkoly");
    EXPECT_EQ(desktop::burstSummaryTitle(5, "Montáže"), "5 nových oznámení v sekci Montáže");
}

} // namespace
