#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tarvo::auth {

// The first administrator's password of this installation lives in a file of the configuration
// folder, never in the program: a value built into the source would open every installation.
inline constexpr const char* kInitialAdminPasswordFileName = "initialAdminPassword";

class InitialPasswordError : public std::runtime_error {
public:
    explicit InitialPasswordError(const QString& message);
};

// The file's text as UTF-8 with one trailing line break ("\n", "\r\n" or "\r") removed; nullopt when
// the file is missing or holds nothing else. Throws InitialPasswordError when it exists but cannot be read.
std::optional<QString> readInitialAdminPasswordFile(const QString& path);

// Gives the installation's initial password, creating the file first when it is missing or empty:
// 16 random letters and digits, readable by this user only. The path of a file it made is announced
// once, the value never. Safe to call from any thread (the first-run seed asks from the database worker).
class InitialAdminPasswordFile {
public:
    using Announce = std::function<void(const QString& path)>;

    // announce defaults to one line on the console.
    explicit InitialAdminPasswordFile(QString configFolder, Announce announce = {});

    QString path() const { return m_path; }
    QString password(); // throws InitialPasswordError

private:
    QString create();

    const QString m_path;
    Announce m_announce;
    std::mutex m_mutex;
};

} // namespace tarvo::auth
