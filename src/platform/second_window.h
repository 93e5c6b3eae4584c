#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::platform {

// What a window of this program is: its id and the argument text it was created with. The main
// window has the id "0" and an empty argument.
struct WindowDefinition {
    QString windowId;
    QString windowArgument;

    bool operator==(const WindowDefinition&) const = default;
};

// A second window runs as a second process of this program, started with the options below; this is
// how that process learns which window it is.
inline constexpr char kWindowIdOption[] = "--window-id=";
inline constexpr char kWindowArgumentOption[] = "--window-argument=";
WindowDefinition windowDefinitionFromArguments(const QStringList& arguments);
QStringList windowDefinitionArguments(const WindowDefinition& definition);

// The multi-window facility: reads this window's definition, and opens, talks to and closes the one
// second window (the customer display) of the main window. Use it from the UI thread.
class SecondWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nullopt when the definition cannot be read.
    virtual std::optional<WindowDefinition> currentWindowDefinition() const = 0;

    // Starts the second window with the argument text; true once it runs.
    virtual QCoro::Task<bool> open(QString windowArgument) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // One message over the named channel; false when no window is open to take it.
    virtual bool send(const QByteArray& message) = 0;

signals:
    void messageReceived(const QByteArray& message);
    void closed();
};

// Stands in until the customer display's channel exists: it reads this window's definition from the
// arguments and opens nothing.
class NoSecondWindow final : public SecondWindow {
    Q_OBJECT
public:
    explicit NoSecondWindow(QStringList arguments, QObject* parent = nullptr);

    std::optional<WindowDefinition> currentWindowDefinition() const override;
    QCoro::Task<bool> open(QString windowArgument) override;
    bool isOpen() const override { return false; }
    void close() override { }
    bool send(const QByteArray&) override { return false; }

private:
    QStringList m_arguments;
};

} // namespace tarvo::platform
