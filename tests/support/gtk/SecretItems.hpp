// Looking at the keyring as an outsider: items matched by their two attributes alone, whatever
// schema stored them.
#pragma once

#include <libsecret/secret.h>

namespace testsupport {

inline const SecretSchema* attributesOnlySchema()
{
    static const SecretSchema kSchema = {
        "any",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &kSchema;
}

} // namespace testsupport
