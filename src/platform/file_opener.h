#pragma once

#include <QString>
#include <QUrl>

namespace tarvo::platform {

// Hands a file or a link to the application the desktop associates with it. Call from the UI thread.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // False when the desktop refused the request; callers that do not care may ignore it.
    virtual bool openFile(const QString& path) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
};

class DesktopFileOpener final : public FileOpener {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
};

} // namespace tarvo::platform
