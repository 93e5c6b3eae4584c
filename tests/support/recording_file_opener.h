#pragma once

#include "platform/file_opener.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace tarvo::test {

// Records what the program asked the desktop to open, and answers as told.
class RecordingFileOpener final : public platform::FileOpener {
public:
    bool openFile(const QString& path) override
    {
        openedFiles.append(path);
        return answer;
    }
    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return answer;
    }

    QStringList openedFiles;
    QList<QUrl> openedUrls;
    bool answer = true;
};

} // namespace tarvo::test
