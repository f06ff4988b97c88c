#include "web/WindowViews.hpp"

#include "web/WebViewStore.hpp"

namespace web {

WindowViews::WindowViews(WebViewStore& pool)
    : m_pool(&pool)
{
    pool.addWindow(*this);
}

WindowViews::~WindowViews()
{
    if (m_pool)
        m_pool->dropWindow(*this);
}

WebKitWebView* WindowViews::webViewForSection(const sections::AppSection& section)
{
    return m_pool ? m_pool->webViewForSection(*this, section) : nullptr;
}

WebKitWebView* WindowViews::existingWebView(const std::string& key) const
{
    return m_pool ? m_pool->existingWebView(*this, key) : nullptr;
}

void WindowViews::loadSectionHome(const sections::AppSection& section)
{
    if (m_pool)
        m_pool->loadSectionHome(*this, section);
}

void WindowViews::loadSectionPath(const sections::AppSection& section, const std::string& path)
{
    if (m_pool)
        m_pool->loadSectionPath(*this, section, path);
}

void WindowViews::focusSection(const sections::AppSection& section)
{
    if (m_pool)
        m_pool->focusSection(*this, section);
}

void WindowViews::sendCommand(const CommandMap& command, const sections::AppSection& section)
{
    if (m_pool)
        m_pool->sendCommand(*this, command, section);
}

PageProblem WindowViews::problemOf(const std::string& key) const
{
    return m_pool ? m_pool->problemOf(*this, key) : PageProblem::none;
}

void WindowViews::retrySection(const std::string& key)
{
    if (m_pool)
        m_pool->retrySection(*this, key);
}

std::size_t WindowViews::viewCount() const { return m_pool ? m_pool->viewCountOf(*this) : 0; }

} // namespace web
