#pragma once

#include <QString>

namespace tarvo::updater {

struct ZipExtraction {
    bool ok = false;
    QString error; // why not, in Turkish
};

// Unpacks every entry of the archive below the folder (which must exist). An entry with an absolute
// path, a ".." segment or a symbolic link refuses the whole archive before anything is written, so a
// package can never place a file outside its own folder. Executable bits recorded by a Unix zip are
// kept. Blocking: run it off the UI thread.
ZipExtraction extractZipPackage(const QString& zipPath, const QString& folder);

} // namespace tarvo::updater
