#include "web/NavigationPolicy.hpp"

#include <gtest/gtest.h>

using namespace web;

namespace {

constexpr auto Action = NavigationStage::Action;
constexpr auto NewWindow = NavigationStage::NewWindow;
constexpr auto Response = NavigationStage::Response;
constexpr auto Allow = NavigationDecision::Allow;
constexpr auto Download = NavigationDecision::Download;
constexpr auto External = NavigationDecision::OpenExternally;
constexpr auto Drop = NavigationDecision::Drop;
constexpr auto InView = NavigationDecision::LoadInView;

struct Row {
    const char* name;
    NavigationFacts facts;
    NavigationDecision expected;
};

NavigationFacts action(const char* url, TargetFrame frame = TargetFrame::Unknown)
{
    return { Action, url ? std::optional<std::string>(url) : std::nullopt, false, frame, true, false };
}
NavigationFacts response(const char* url, TargetFrame frame, bool canShow = true, bool attachment = false)
{
    return { Response, std::string(url), false, frame, canShow, attachment };
}
NavigationFacts newWindow(const char* url)
{
    return { NewWindow, url ? std::optional<std::string>(url) : std::nullopt, false, TargetFrame::Unknown, true,
        false };
}

} // namespace

TEST(NavigationPolicy, DecisionTable)
{
    const std::optional<std::string> hub = "hub.example";
    NavigationFacts downloadAsked = action("https://elsewhere.example/x.zip", TargetFrame::Main);
    downloadAsked.downloadRequested = true;

    const Row rows[] = {
        { "download asked for", downloadAsked, Download },
        { "request without URL", action(nullptr), Allow },
        { "no scheme goes nowhere", action("/relative/path"), Drop },
        { "hub page", action("https://hub.example/zakazky", TargetFrame::Main), Allow },
        { "hub host, other port", action("https://hub.example:8443/x", TargetFrame::Main), Allow },
        { "hub host, other web scheme", action("http://hub.example/x", TargetFrame::Main), Allow },
        { "hub host, capital scheme", action("HTTPS://hub.example/x", TargetFrame::Main), Allow },
        { "hub host written in capitals", action("https://HUB.example/x", TargetFrame::Main), Allow },
        { "sub-frame on another host", action("https://video.example/embed", TargetFrame::Sub), Allow },
        { "other host, frame not known yet", action("https://other.example/", TargetFrame::Unknown), Allow },
        { "other host in the main frame", action("https://other.example/", TargetFrame::Main), External },
        { "blob document", action("blob:https://hub.example/1234"), Allow },
        { "data document", action("data:text/html,hi"), Allow },
        { "blank page", action("about:blank"), Allow },
        { "built-in PDF viewer", action("webkit-pdfjs-viewer://pdfjs/web/viewer.html"), Allow },
        { "mail link", action("mailto:office@hub.example"), External },
        { "telephone link", action("tel:+420123456789"), External },
        { "capital mail scheme", action("MAILTO:office@hub.example"), External },
        { "local file goes nowhere", action("file:///etc/passwd"), Drop },
        { "script address goes nowhere", action("javascript:alert(1)"), Drop },
        { "custom scheme goes nowhere", action("zoommtg://join?x=1"), Drop },
        { "ftp goes nowhere", action("ftp://files.example/a"), Drop },

        { "hub response", response("https://hub.example/x", TargetFrame::Main), Allow },
        { "other host answers in the main frame", response("https://other.example/", TargetFrame::Main), External },
        { "redirect to another host, then a download",
            response("https://other.example/f.zip", TargetFrame::Main, false, true), External },
        { "other host answers in a sub-frame", response("https://other.example/", TargetFrame::Sub), Allow },
        { "type the view cannot show", response("https://hub.example/a.zip", TargetFrame::Main, false), Download },
        { "attachment", response("https://hub.example/a.pdf", TargetFrame::Main, true, true), Download },
        { "attachment in a sub-frame", response("https://other.example/a.pdf", TargetFrame::Sub, true, true),
            Download },
        { "PDF viewer response", response("webkit-pdfjs-viewer://pdfjs/web/viewer.html", TargetFrame::Sub), Allow },
        { "blob response in the main frame", response("blob:https://hub.example/1", TargetFrame::Main), Allow },

        { "new window without URL", newWindow(nullptr), Drop },
        { "new window on the hub", newWindow("https://hub.example/ukoly"), InView },
        { "new window on the hub, other port", newWindow("http://hub.example:9000/ukoly"), InView },
        { "new window with a blob", newWindow("blob:https://hub.example/1"), InView },
        { "new window with a capital blob scheme", newWindow("BLOB:https://hub.example/1"), Drop },
        { "new window on another host", newWindow("https://other.example/"), External },
        { "new window with a mail link", newWindow("mailto:a@b.example"), External },
        { "new window with data", newWindow("data:text/html,hi"), Drop },
        { "new window with a file", newWindow("file:///home/user/x"), Drop },
        { "new window without scheme", newWindow("//other.example/x"), Drop },
    };
    for (const Row& row : rows)
        EXPECT_EQ(decideNavigation(row.facts, hub), row.expected) << row.name;
}

TEST(NavigationPolicy, HubWithoutHostHasNoAddresses)
{
    EXPECT_EQ(decideNavigation(action("https://other.example/", TargetFrame::Main), std::nullopt), External);
    EXPECT_EQ(decideNavigation(newWindow("data:text/html,hi"), std::nullopt), Drop);
    EXPECT_EQ(decideNavigation(newWindow("https:///ukoly"), std::nullopt), External);
}
