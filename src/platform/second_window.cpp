/*
 * Converts a window's id and argument text to and from command-line options, one function
 * reversing the other, and supplies a SecondWindow that reads its definition from the arguments it
 * was constructed with and answers open with false.
 */
#include "platform/second_window.h"

namespace tarvo::platform {

WindowDefinition windowDefinitionFromArguments(const QStringList& arguments)
{
    // The main window's definition, which stands when neither option is given.
    WindowDefinition definition { QStringLiteral("0"), QString() };
    const QString idOption = QString::fromLatin1(kWindowIdOption);
    const QString argumentOption = QString::fromLatin1(kWindowArgumentOption);
    for (const QString& argument : arguments) {
        // Other arguments are skipped, and a repeated option overwrites the earlier one:
        // "--window-id=1 --window-id=2" gives "2".
        if (argument.startsWith(idOption))
            definition.windowId = argument.mid(idOption.size());
        else if (argument.startsWith(argumentOption))
            definition.windowArgument = argument.mid(argumentOption.size());
    }
    return definition;
}

QStringList windowDefinitionArguments(const WindowDefinition& definition)
{
    return { QString::fromLatin1(kWindowIdOption) + definition.windowId,
        QString::fromLatin1(kWindowArgumentOption) + definition.windowArgument };
}

NoSecondWindow::NoSecondWindow(QStringList arguments, QObject* parent)
    : SecondWindow(parent)
    , m_arguments(std::move(arguments))
{
}

std::optional<WindowDefinition> NoSecondWindow::currentWindowDefinition() const
{
    return windowDefinitionFromArguments(m_arguments);
}

QCoro::Task<bool> NoSecondWindow::open(QString windowArgument)
{
    Q_UNUSED(windowArgument)
    co_return false;
}

} // namespace tarvo::platform
