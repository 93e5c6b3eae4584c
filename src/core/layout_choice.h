#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::platform {
class PreferencesLoader;
}

namespace tarvo::core {

// Which layout the main window shows: by its width (the phone layout below 600 logical pixels), or
// the phone layout at every width, for a waiter's or owner's touch device with a wide screen.
enum class LayoutChoice { byWidth, phone };

// The preferences key that keeps the choice between runs, and its stored texts.
inline constexpr char kLayoutPreferenceKey[] = "ui_layout";
QString layoutChoiceText(LayoutChoice choice); // "auto" or "phone"
std::optional<LayoutChoice> layoutChoiceFromText(const QString& text);

// The start option "--layout phone" / "--layout=phone" ("auto" goes back to the width rule).
struct LayoutOption {
    bool given = false;
    QString value; // as typed
    std::optional<LayoutChoice> choice; // none when the value is not one of the two
};
LayoutOption layoutOptionFromArguments(const QStringList& arguments);

// The layout of this run: a valid start option is saved for the runs after it and applies now; without
// one the saved choice applies. A value that is neither is reported and leaves the saved choice in
// force, as does a preferences file that cannot be read.
QCoro::Task<LayoutChoice> settleLayoutChoice(platform::PreferencesLoader& preferences, QStringList arguments);

// Whether a window of this width shows the phone layout under the choice.
bool showsPhoneLayout(LayoutChoice choice, qreal width);

} // namespace tarvo::core
