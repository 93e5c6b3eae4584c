#pragma once

#include <QString>

namespace tarvo::platform {

// Owner-only access (folders 0700, files 0600) where the platform keeps POSIX modes; elsewhere these
// change nothing and answer true. A missing path, or one that is a symbolic link, is left alone and
// counts as done; false when a mode could not be set.
bool makeFolderOwnerOnly(const QString& path);
bool makeFileOwnerOnly(const QString& path);
// The folder and every plain file directly inside it.
bool makeFolderAndFilesOwnerOnly(const QString& path);

} // namespace tarvo::platform
