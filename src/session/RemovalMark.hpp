// Remembers, outside the secret storage, that the stored session must be removed. A removal
// can fail (a locked or absent keyring); without this mark the next launch would restore the
// session the user signed out of.
#pragma once

namespace session {

class RemovalMark {
public:
    virtual ~RemovalMark() = default;

    virtual bool isSet() const = 0;
    virtual void set(bool pending) = 0;
};

} // namespace session
