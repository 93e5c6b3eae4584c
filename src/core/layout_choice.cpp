/*
 * Settles which layout a run uses from the start arguments and the saved preference.
 * settleLayoutChoice reads the arguments before it touches the preferences, so a bad value is
 * reported even if loading then fails. The command line and the saved value go through the same
 * text reader, so both accept the same words. The settled choice and a window width together give
 * the answer in showsPhoneLayout.
 */
#include "core/layout_choice.h"

#include "core/app_section.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>

#include <cstdio>

namespace tarvo::core {

namespace {

const QString kOption = QStringLiteral("--layout");

} // namespace

QString layoutChoiceText(LayoutChoice choice)
{
    return choice == LayoutChoice::phone ? QStringLiteral("phone") : QStringLiteral("auto");
}

// Case and outer spaces do not matter: " Phone " gives phone. A null or empty text matches neither
// word and gives none.
std::optional<LayoutChoice> layoutChoiceFromText(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("phone"))
        return LayoutChoice::phone;
    if (value == QLatin1String("auto"))
        return LayoutChoice::byWidth;
    return std::nullopt;
}

// The last option wins, because each match overwrites the value and the choice: "--layout phone
// --layout=auto" ends as byWidth, and an unreadable last value clears an earlier valid choice.
LayoutOption layoutOptionFromArguments(const QStringList& arguments)
{
    LayoutOption option;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kOption) {
            option.given = true;
            // The next argument is the value even if it looks like an option, and the extra step
            // over it keeps it from being read again. At the end of the list the value is empty,
            // which counts as given but invalid.
            option.value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
            ++i;
        } else if (argument.startsWith(kOption + QLatin1Char('='))) {
            option.given = true;
            option.value = argument.mid(kOption.size() + 1);
        } else {
            continue;
        }
        option.choice = layoutChoiceFromText(option.value);
    }
    return option;
}

// The arguments are taken by value so that the coroutine owns them; preferences is a reference and
// must outlive the wait.
QCoro::Task<LayoutChoice> settleLayoutChoice(platform::PreferencesLoader& preferences, QStringList arguments)
{
    const LayoutOption option = layoutOptionFromArguments(arguments);
    if (option.given && !option.choice) {
        const QByteArray message = QStringLiteral("Geçersiz --layout değeri \"%1\": \"phone\" veya \"auto\" olmalı; kayıtlı yerleşim kullanılıyor.")
                                       .arg(option.value)
                                       .toUtf8();
        std::fprintf(stderr, "%s\n", message.constData());
    }
    // Stays null when loading throws, and the code below then works without a store.
    std::shared_ptr<platform::PreferencesStore> store;
    try {
        auto loading = preferences.loadPreferences();
        store = co_await loading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Yerleşim tercihi okunamadı: "));
    }
    const QString key = QString::fromLatin1(kLayoutPreferenceKey);
    if (option.choice) {
        // A failed write has logged itself; the choice still holds for this run.
        if (store)
            store->writeText(key, layoutChoiceText(*option.choice));
        co_return *option.choice;
    }
    if (!store)
        co_return LayoutChoice::byWidth;
    // A missing key and an unknown saved text both end at the width rule.
    co_return layoutChoiceFromText(store->readText(key).value_or(QString())).value_or(LayoutChoice::byWidth);
}

bool showsPhoneLayout(LayoutChoice choice, qreal width)
{
    return choice == LayoutChoice::phone || isPhoneWidth(width);
}

} // namespace tarvo::core
