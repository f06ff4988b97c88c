#include "web/PageReports.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using web::PageReports;

namespace {
struct Recorder {
    explicit Recorder(PageReports& reports)
    {
        signOut = reports.signOutRequested.connect([this] { ++signOuts; });
        tokens = reports.tokensHandedOver.connect(
            [this](std::string access, std::string refresh) { handed.emplace_back(access, refresh); });
        unread = reports.unread.observe([this](int) { ++unreadNotices; });
        projects = reports.projects.observe([this](const auto&) { ++projectNotices; });
    }
    ~Recorder()
    {
        signOut.disconnect();
        tokens.disconnect();
    }
    int signOuts = 0;
    int unreadNotices = 0;
    int projectNotices = 0;
    std::vector<std::pair<std::string, std::string>> handed;
    sigc::connection signOut;
    sigc::connection tokens;
    base::Subscription unread;
    base::Subscription projects;
};
} // namespace

TEST(PageReports, EachMessageReachesItsStateOrSignal)
{
    PageReports reports;
    Recorder seen(reports);
    for (const char* body : {
             R"({"type":"unread","count":4})",
             R"({"type":"projects","items":[{"id":"a","name":"A"}]})",
             R"({"type":"projects","items":[{"id":"a","name":"A"}]})", // the same list: no notice
             R"({"type":"searchDone"})",
             R"({"type":"searchDone"})",
             R"({"type":"session","access_token":"at","refresh_token":"rt"})",
             R"({"type":"signOut"})",
             R"({"type":"SignOut"})", // unknown type
             R"(not json)",
         })
        reports.handleMessage(body);
    EXPECT_EQ(reports.unread.get(), 4);
    EXPECT_EQ(seen.unreadNotices, 1);
    EXPECT_EQ(reports.projects.get(), (std::vector<web::HubProject> { { "a", "A", std::nullopt } }));
    EXPECT_EQ(seen.projectNotices, 1);
    EXPECT_EQ(reports.searchDone.get(), 2);
    EXPECT_EQ(seen.handed, (std::vector<std::pair<std::string, std::string>> { { "at", "rt" } }));
    EXPECT_EQ(seen.signOuts, 1);
}

TEST(PageReports, ClearForgetsWhatThePagesReported)
{
    PageReports reports;
    reports.handleMessage(R"({"type":"unread","count":2})");
    reports.handleMessage(R"({"type":"projects","items":[{"id":"a","name":"A"}]})");
    reports.clear();
    EXPECT_EQ(reports.unread.get(), 0);
    EXPECT_TRUE(reports.projects.get().empty());
}
