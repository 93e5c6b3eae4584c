#pragma once

#include <QString>

namespace tarvo::platform {

// The folders the program reads and writes. Tests build one over a temporary folder.
struct KnownFolders {
    QString documents;
    QString downloads;
    QString config; // this program's own configuration folder
    QString temp;

    static KnownFolders system();
    static KnownFolders under(const QString& root); // all four as sub-folders of root
};

} // namespace tarvo::platform
