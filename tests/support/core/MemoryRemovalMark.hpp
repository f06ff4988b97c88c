// A removal mark in a flag the test keeps, so that it outlives the store like the preferences.
#pragma once

#include "session/RemovalMark.hpp"

#include <memory>

namespace testsupport {

class MemoryRemovalMark final : public session::RemovalMark {
public:
    explicit MemoryRemovalMark(std::shared_ptr<bool> flag)
        : m_flag(std::move(flag))
    {
    }
    bool isSet() const override { return *m_flag; }
    void set(bool pending) override { *m_flag = pending; }

private:
    std::shared_ptr<bool> m_flag;
};

} // namespace testsupport
