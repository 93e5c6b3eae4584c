#include "platform/ui/qt_print_hand_off.h"
#include "support/phone_fit.h"
#include "support/recording_printing_facility.h"
#include "support/test_screen.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tarvo::test {
namespace {

QPrintDialog* shownPrintDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QPrintDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// What of the dialog a user could not reach: the frame off the screen or at its very edge, a button or
// field outside the screen, or what the phone check finds inside (cut controls and texts).
QStringList offScreen(QDialog* dialog, const QRect& screen)
{
    QStringList faults = phoneFitFaults(dialog);
    const QRect inner = screen.adjusted(8, 8, -8, -8);
    if (!inner.contains(dialog->frameGeometry()))
        faults.append(QStringLiteral("frame %1,%2 %3x%4 not inside the screen's margins")
                          .arg(dialog->frameGeometry().x())
                          .arg(dialog->frameGeometry().y())
                          .arg(dialog->frameGeometry().width())
                          .arg(dialog->frameGeometry().height()));
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(dialog) || !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)))
            continue;
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        if (!screen.contains(onScreen))
            faults.append(QStringLiteral("%1 '%2' off the screen").arg(QString::fromLatin1(control->metaObject()->className()),
                qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text() : control->objectName()));
    }
    return faults;
}

QAbstractButton* buttonNamed(QDialog* dialog, const QString& part)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().contains(part))
            return button;
    }
    return nullptr;
}

// Qt's print dialog, opened for a statement's PDF from a window that fills the screen: on a phone it
// narrows to the screen with its options folded and unfolded, every button on the screen; on the
// desktop it stays as Qt lays it out. Cancel ends the hand-off without a target.
TEST(PrintDialogFitTest, ThePrintDialogKeepsInsideThePhoneAndAsItIsOnTheDesktop)
{
    if (!onTestScreen()) {
        for (const QSize size : { kPhoneLarge, kPhoneSmall, QSize(1366, 768) })
            EXPECT_TRUE(rerunOnScreen(size));
        return;
    }
    QWidget window;
    const QRect screen = window.screen()->availableGeometry();
    const bool phone = screen.width() < 600;
    window.setGeometry(screen);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));

    RecordingPrintingFacility printing;
    platform::QtPrintHandOff handOff(printing);
    std::optional<platform::PrintHandOffResult> result;
    auto running = [](platform::QtPrintHandOff* handOff, std::optional<platform::PrintHandOffResult>* result) -> QCoro::Task<> {
        auto handing = handOff->handOffPdf({ QStringLiteral("Hesap Ekstresi"), QByteArray("%PDF-1.4"), platform::a4PrintFormat() });
        *result = co_await handing;
    }(&handOff, &result);
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shownPrintDialog()) != nullptr; }));

    if (phone) {
        QStringList faults;
        EXPECT_TRUE(waitFor([&] { return (faults = offScreen(dialog, screen)).isEmpty(); })) << faults.join(QLatin1Char('\n')).toStdString();
        QAbstractButton* options = buttonNamed(dialog, QStringLiteral(">>"));
        ASSERT_TRUE(options);
        const int folded = dialog->height();
        QTest::mouseClick(options, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return dialog->height() > folded && (faults = offScreen(dialog, screen)).isEmpty(); }))
            << faults.join(QLatin1Char('\n')).toStdString();

        // The printer's properties open in a dialog of their own, modal over this one: Qt lays out its
        // job options wider than a phone, so it keeps at least its OK and Cancel on the screen.
        QAbstractButton* properties = dialog->findChild<QAbstractButton*>(QStringLiteral("properties"));
        ASSERT_TRUE(properties);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QDialog* inner = nullptr;
            EXPECT_TRUE(waitFor([&] { return (inner = qobject_cast<QDialog*>(QApplication::activeModalWidget())) && inner != dialog; }));
            if (!inner || inner == dialog)
                return;
            auto* innerButtons = inner->findChild<QDialogButtonBox*>();
            EXPECT_TRUE(innerButtons && innerButtons->buttons().size() >= 2);
            QStringList cut;
            EXPECT_TRUE(waitFor([&] {
                cut.clear();
                for (QAbstractButton* button : innerButtons ? innerButtons->buttons() : QList<QAbstractButton*> {}) {
                    if (!screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                        cut.append(button->text());
                }
                return cut.isEmpty();
            })) << cut.join(QLatin1Char(' ')).toStdString();
            checked = true;
            inner->reject();
        });
        properties->click(); // returns once the properties dialog has closed
        EXPECT_TRUE(checked);
    } else {
        drainEvents();
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        EXPECT_FALSE(labels.isEmpty());
        for (const QLabel* label : labels)
            EXPECT_FALSE(label->wordWrap()) << label->text().toStdString();
        EXPECT_EQ(dialog->maximumWidth(), QWIDGETSIZE_MAX);
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
    }

    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Cancel));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->target.kind, platform::PrintTarget::Kind::cancelled);
    EXPECT_TRUE(printing.jobs.isEmpty());
}

} // namespace
} // namespace tarvo::test
