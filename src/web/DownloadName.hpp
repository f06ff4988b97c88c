// The file names downloads are saved under.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace web {

// The name used when a suggested name has nothing usable left.
inline constexpr const char* kNeutralDownloadName = "Stažený soubor";

// Reduces a name suggested by a server or page to a plain file name: without bidirectional
// controls and invisible characters (dropped before anything else), only the part after the
// last "/" or "\", without control characters, surrounding blanks or leading dots (so
// it can be neither "..", nor a hidden file), and at most kMaxDownloadNameBytes bytes (the
// extension kept). Nothing left gives kNeutralDownloadName.
std::string plainFileName(std::string_view suggested);

// Leaves room under the usual 255-byte file-name limit for a " (n)" counter.
inline constexpr std::size_t kMaxDownloadNameBytes = 240;

// The first name under which a download of `name` does not overwrite anything: `name` itself
// when `taken(name)` is false, otherwise base + " (n)" + "." + extension for n = 2, 3, …
// The extension is what follows the last "." (none without a dot), so "archiv.tar.gz" goes
// on as "archiv.tar (2).gz" and "README" as "README (2)".
std::string freeDownloadName(const std::string& name, const std::function<bool(const std::string&)>& taken);

} // namespace web
