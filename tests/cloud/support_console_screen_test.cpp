#include "support_console_fixture.h"

#include "app/ui/section_screens.h"
#include "catalog/ui/products_screen.h"
#include "cloud/ui/support_console_screen.h"
#include "core/app_section.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/main_shell.h"
#include "core/ui/snack_bar.h"
#include "support/screenshots.h"
#include "support/waits.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace tarvo::test {
namespace {

using cloud::ui::SupportConsoleScreen;
using cloud::ui::SupportEmailSearchDialog;

// The console as the shell builds it for a signed-in administrator, on a page of its own.
class SupportConsoleScreenTest : public SupportConsoleTest {
protected:
    // Builds a new page at the given size and returns once its first load is over. A second call
    // replaces the host, which deletes the earlier page and its widgets, so pointers taken from it
    // must not be used afterwards.
    void open(QSize size = { 1086, 768 })
    {
        host = std::make_unique<QWidget>();
        host->resize(size);
        core::markAsPage(host.get());
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        core::SectionScreenArgs args;
        // Takes the newest administrator, the one signInStaff added last. Without an earlier
        // sign-in the row list is empty and value(0) gives an empty map as the user.
        args.user = device->rows(QStringLiteral("SELECT * FROM users WHERE role = 'ADMIN' ORDER BY id DESC")).value(0);
        QWidget* built = app::sectionScreens(*device->context)(core::AppSection::remoteSupport, args, host.get());
        // The factory returns a plain QWidget. The cast turns a wrong section into a null pointer,
        // which the next line reports before the page is used.
        screen = qobject_cast<SupportConsoleScreen*>(built);
        ASSERT_TRUE(screen);
        column->addWidget(screen);
        host->show();
        // Tests click right after open, so the list of registers has to be loaded by then.
        ASSERT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        // Searches all descendants of the host, dialogs parented below it included, and gives null
        // if the name or the type doesn't match.
        return host->findChild<T*>(name);
    }
    void click(QWidget* widget)
    {
        // Stops on null here, so a control that wasn't found is reported as a test failure and not
        // dereferenced in the next line.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void clickNamed(const QString& name) { click(find(name)); }
    QString message() const
    {
        const core::SnackBarHost* bars = core::SnackBarHost::existingFor(host.get());
        // No message host yet and no visible bar both read as an empty text, so callers needn't
        // tell them apart.
        return bars && bars->visibleBar() ? bars->visibleBar()->text() : QString();
    }
    QColor messageColor() const
    {
        const core::SnackBarHost* bars = core::SnackBarHost::existingFor(host.get());
        return bars && bars->visibleBar() ? bars->visibleBar()->background() : QColor();
    }
    // Fires the bar's own timer at once, so the message ends the way it would by itself but
    // without the wait.
    void dismissMessage() { fireTimer(core::SnackBarHost::existingFor(host.get()), QLatin1String(core::kSnackBarTimerName)); }
    // Any other message met on the way is dismissed so that it can't hold up the expected one. The
    // expected bar is left standing, which is why tests can read messageColor straight after this
    // call.
    bool waitForMessage(const QString& text)
    {
        return waitFor([&] {
            if (message() == text)
                return true;
            if (!message().isEmpty())
                dismissMessage();
            return false;
        });
    }
    // Waits for the dialog to appear and returns null when the wait runs out, so callers assert on
    // the result before using it.
    QDialog* openDialog(const QString& name) { return waitFor([&] { return find<QDialog>(name) != nullptr; }) ? find<QDialog>(name) : nullptr; }
    QStringList labels(QWidget* within) const
    {
        QStringList texts;
        // Visibility is judged relative to the given widget: a label hidden inside it is skipped,
        // while a hidden parent above it makes no difference.
        for (const core::KitLabel* label : within->findChildren<core::KitLabel*>())
            if (label->isVisibleTo(within))
                texts.append(label->text());
        return texts;
    }
    void addByCode(const QString& code, const QString& name = {})
    {
        clickNamed(QStringLiteral("supportAddCodeButton"));
        QDialog* dialog = openDialog(QStringLiteral("supportAddCodeDialog"));
        ASSERT_TRUE(dialog);
        // The text goes in exactly as given, with its spaces and letter case, so the console's own
        // clean-up of a code is part of what a test exercises.
        dialog->findChild<QLineEdit*>(QStringLiteral("supportCodeField"))->setText(code);
        dialog->findChild<QLineEdit*>(QStringLiteral("supportNameField"))->setText(name);
        click(dialog->findChild<QWidget*>(QStringLiteral("supportAddConfirm")));
    }
    void answerQuestion(bool yes)
    {
        QDialog* question = openDialog(QStringLiteral("supportConfirmDialog"));
        ASSERT_TRUE(question);
        click(question->findChild<QWidget*>(yes ? QStringLiteral("supportConfirmYes") : QStringLiteral("supportConfirmNo")));
    }
    // Counts each call of the support function, whatever it asked for, since the start of the
    // test.
    int pullRequests() { return supportRequests(); }

    // Belongs to the derived fixture, so it is destroyed before the base's members: the widgets
    // are gone before the device context they work with.
    std::unique_ptr<QWidget> host;
    // A guarded pointer, as the host owns the screen. It turns null when open replaces the host.
    QPointer<SupportConsoleScreen> screen;
};

TEST_P(SupportConsoleScreenTest, AddingByCodePullsAndShowsTheRegistersProductsForRemoteEditing)
{
    signInAll();
    open();
    const QString ownCode = device->code();
    EXPECT_EQ(find<core::KitLabel>(QStringLiteral("supportDeviceCode"))->text(),
        QStringLiteral("Bu cihaz: ") + ownCode + QStringLiteral("\nE-posta veya TARVO kodu ile müşteri ekleyin."));
    ASSERT_TRUE(find<core::KitLabel>(QStringLiteral("supportEmptyText")));
    EXPECT_EQ(find<core::KitLabel>(QStringLiteral("supportEmptyText"))->text(),
        QStringLiteral("Henüz müşteri kasası eklenmedi. Müşterinin e-postasını arayın veya TARVO-XXXX kodunu girin."));
    EXPECT_TRUE(find(QStringLiteral("supportExplanation"))->isVisible());

    // Spaces and lower case are both wrong on purpose: " tarvo-a1b2 " has to end up as TARVO-A1B2,
    // the code named in the message.
    addByCode(QStringLiteral(" tarvo-a1b2 "));
    ASSERT_TRUE(waitForMessage(QStringLiteral("TARVO-A1B2 verileri yüklendi. Yedek tarihi: 01.03.2026 09:30")));
    EXPECT_EQ(messageColor(), core::colors::success);
    ASSERT_EQ(screen->targets().size(), 1);
    // No name was entered, so the code serves as the label. That is also why the question further
    // down reads TARVO-A1B2 (TARVO-A1B2).
    EXPECT_EQ(screen->targets()[0].label, kCustomerRegister);
    QWidget* view = find(QStringLiteral("supportTargetView"));
    ASSERT_TRUE(view && view->isVisible());
    const QStringList shown = labels(find(QStringLiteral("supportTargetHeader")));
    EXPECT_TRUE(shown.contains(QStringLiteral("UZAKTAN DÜZENLEME")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Hedef kasa: TARVO-A1B2")));
    auto* products = qobject_cast<catalog::ui::ProductsScreen*>(screen->productsView());
    ASSERT_TRUE(products);
    EXPECT_EQ(products->objectName(), QStringLiteral("vendor_products_TARVO-A1B2"));
    EXPECT_EQ(products->tabs().size(), 1);
    // The product list loads on its own after the message, hence the wait. Two rows are the
    // customer's Çay and Simit; the support register's own product with id 100 would make it
    // three.
    ASSERT_TRUE(waitFor([&] { return !products->productsLoading() && products->allProducts().size() == 2; }));
    EXPECT_EQ(products->allProducts()[0].name, QStringLiteral("Çay"));

    // Another spelling and a new name don't get round the check: registers are compared by their
    // normalised code, not by their label.
    addByCode(QStringLiteral("Tarvo-A1b2"), QStringLiteral("Başka"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Bu kasa zaten listede: TARVO-A1B2")));
    EXPECT_EQ(messageColor(), core::colors::warning);
    EXPECT_EQ(screen->targets().size(), 1);

    dismissMessage();
    clickNamed(QStringLiteral("supportPushButton"));
    QDialog* question = openDialog(QStringLiteral("supportConfirmDialog"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Müşteri kasasına gönder"));
    EXPECT_TRUE(labels(question).contains(QStringLiteral("TARVO-A1B2 (TARVO-A1B2) için ürün ve stok değişiklikleri bulut yedeğine yazılacak.\n\n"
                                                          "Müşteri kasası bulut senkronu ile güncellenir. Devam?")));
    // Both paragraphs show whole: every label has the height its lines take at its width.
    drainEvents();
    for (const core::KitLabel* label : question->findChildren<core::KitLabel*>()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        // U+2026 is the ellipsis, so finding it in the visible lines means that text was cut
        // short.
        EXPECT_FALSE(label->visibleLines(label->width()).join(QString()).contains(QChar(0x2026))) << label->text().toStdString();
    }
    answerQuestion(true);
    ASSERT_TRUE(waitForMessage(QStringLiteral("TARVO-A1B2 kasasına gönderildi. Müşteri kasası senkron ile güncellenecek.")));
    EXPECT_EQ(messageColor(), core::colors::success);
    // Nothing was edited before sending, so the stored backup still has both products.
    EXPECT_EQ(storedCustomerBackup()->value(QStringLiteral("products")).toArray().size(), 2);

    // Removing the selected register brings the explanation back.
    clickNamed(QStringLiteral("supportTargetDelete_TARVO-A1B2"));
    answerQuestion(true);
    // The removal and the reload after it take time, so the wait covers both the empty list and
    // the end of loading.
    ASSERT_TRUE(waitFor([&] { return screen->targets().isEmpty() && !screen->isLoading(); }));
    EXPECT_FALSE(screen->selected());
    EXPECT_TRUE(find(QStringLiteral("supportExplanation")) && find(QStringLiteral("supportExplanation"))->isVisible());
}

TEST_P(SupportConsoleScreenTest, ARowTapDuringAPullDoesNothingAndAFailedPullShowsRed)
{
    signInAll();
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral("Ana Kasa"), kCustomerRegister)).target);
    // A register without a grant can be listed all the same. The refusal comes from the server
    // when its data is pulled, which the second half of this test relies on.
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral("Bahçe"), kUngrantedRegister)).target);
    open();
    standIn->setFault([](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function != cloud::kVendorSupportFunction)
            return std::nullopt;
        // The answer is held back so that the next clicks land while the pull is still under way.
        return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Delay, 0, {}, 1500 };
    });
    clickNamed(QStringLiteral("supportTargetRow_TARVO-A1B2"));
    // Checked with no wait after the click: the screen has to be busy at once, or a quick second
    // tap could start another pull.
    ASSERT_TRUE(screen->isBusy());
    EXPECT_FALSE(find(QStringLiteral("supportSearchButton"))->isEnabled());
    clickNamed(QStringLiteral("supportTargetRow_TARVO-C3D4"));
    clickNamed(QStringLiteral("supportPullButton"));
    EXPECT_EQ(screen->selected()->code, kCustomerRegister);
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && !screen->isLoading(); }));
    // One request for three clicks: the first row tap sent it, while the tap on the other row and
    // the pull button sent nothing.
    EXPECT_EQ(pullRequests(), 1);
    ASSERT_TRUE(waitForMessage(QStringLiteral("TARVO-A1B2 verileri yüklendi. Yedek tarihi: 01.03.2026 09:30")));

    answerNormally();
    dismissMessage();
    clickNamed(QStringLiteral("supportTargetRow_TARVO-C3D4"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Bu kasa için destek izni yok.")));
    EXPECT_EQ(messageColor(), core::colors::error);
    // The selection moves to the tapped register even though its pull failed, so the send below is
    // aimed at TARVO-C3D4.
    EXPECT_EQ(screen->selected()->code, kUngrantedRegister);

    // The failed pull left nothing to send.
    dismissMessage();
    clickNamed(QStringLiteral("supportPushButton"));
    answerQuestion(true);
    // The question is asked first and the refusal comes after the yes. The data pulled earlier for
    // TARVO-A1B2 doesn't count, as each register needs its own pull.
    ASSERT_TRUE(waitForMessage(cloud::kSupportPullFirstMessage));
    EXPECT_EQ(messageColor(), core::colors::error);
}

TEST_P(SupportConsoleScreenTest, SearchFindsTheCustomersRegistersAndAListedOneIsRefusedInOrange)
{
    signInAll();
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral("Ana Kasa"), kCustomerRegister)).target);
    open();
    clickNamed(QStringLiteral("supportSearchButton"));
    auto* dialog = qobject_cast<SupportEmailSearchDialog*>(openDialog(QStringLiteral("supportEmailSearchDialog")));
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("supportEmailField"));
    // From here to the end of the test this local hides the fixture's find method. Look up widgets
    // through the dialog or use clickNamed.
    auto* find = dialog->findChild<core::KitButton*>(QStringLiteral("supportFindButton"));
    field->setText(QStringLiteral("patron.kafe.test"));
    click(find);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Geçerli bir e-posta girin."));
    // An address without an @ is turned down in the dialog itself, before any request goes out.
    EXPECT_EQ(pullRequests(), 0);

    standIn->setFault([](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function != cloud::kVendorSupportFunction)
            return std::nullopt;
        return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Delay, 0, {}, 800 };
    });
    field->setText(QStringLiteral(" patron@kafe.test "));
    // Return in the field starts the search just as the button does, and the spaces around the
    // address don't spoil it.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(dialog->isSearching());
    EXPECT_FALSE(find->isEnabled());
    EXPECT_TRUE(labels(find).contains(QStringLiteral("Aranıyor...")));
    ASSERT_TRUE(waitFor([&] { return !dialog->isSearching(); }));
    answerNormally();
    // The customer has three registers but the search returns two, as TARVO-C3D4 has no grant.
    // Only TARVO-A1B2 has a stored backup, so only its line mentions one.
    ASSERT_EQ(dialog->results().size(), 2);
    EXPECT_TRUE(labels(dialog).contains(QStringLiteral("2 kasa bulundu")));
    QWidget* entry = dialog->findChild<QWidget*>(QStringLiteral("supportFound_TARVO-A1B2"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(labels(entry), (QStringList { QStringLiteral("Deneme Kafe"), QStringLiteral("TARVO-A1B2 · Bulut yedek var") }));
    EXPECT_EQ(labels(dialog->findChild<QWidget*>(QStringLiteral("supportFound_TARVO-B2C3"))),
        (QStringList { QStringLiteral("Deneme Kafe"), QStringLiteral("TARVO-B2C3") }));

    // The dialog may be deleted once an entry is chosen. The guard lets the later check accept a
    // deleted dialog as well as a hidden one; the plain pointer must not be used after the click.
    QPointer<QDialog> guard(dialog);
    click(entry);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Bu kasa zaten listede: TARVO-A1B2")));
    EXPECT_EQ(messageColor(), core::colors::warning);
    EXPECT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    // The register was listed under the name Ana Kasa, yet choosing it from the search neither
    // adds a second row nor replaces the first.
    EXPECT_EQ(screen->targets().size(), 1);

    // None found: the search says so and stays open.
    clickNamed(QStringLiteral("supportSearchButton"));
    auto* again = qobject_cast<SupportEmailSearchDialog*>(openDialog(QStringLiteral("supportEmailSearchDialog")));
    ASSERT_TRUE(again);
    again->findChild<QLineEdit*>(QStringLiteral("supportEmailField"))->setText(QStringLiteral("kimse@yok.test"));
    click(again->findChild<QWidget*>(QStringLiteral("supportFindButton")));
    // Waits for the text as well as for the end of the search, so a moment with neither can't pass
    // for a result.
    ASSERT_TRUE(waitFor([&] { return !again->isSearching() && !again->errorText().isEmpty(); }));
    EXPECT_EQ(again->errorText(), QStringLiteral("Bu hesapta bağlı kasa bulunamadı."));
    EXPECT_TRUE(again->isVisible());
}

// Rows of a list may lie scrolled out of view; what matters is the fixed chrome.
bool insideScrollArea(const QWidget* widget)
{
    // Starts at the parent, so a widget that is a scroll area itself isn't counted as lying inside
    // one.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    return false;
}

// Every control of the left panel and of the remote-edit header lies inside the page at the two
// desktop sizes the program supports (the shell's rail takes its part of the width).
TEST_P(SupportConsoleScreenTest, EveryControlFitsOnTheDesktopSizes)
{
    signInAll();
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral("Merkez Şube Kasası"), kCustomerRegister)).target);
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral("Bahçe"), kSecondRegister)).target);
    for (const QSize size : { QSize(1366 - core::railWidthFor(1366), 768), QSize(1024 - core::railWidthFor(1024), 700) }) {
        open(size);
        // The remote-edit header and the products view are checked with a register selected, so
        // each size starts with this tap and waits for its pull.
        clickNamed(QStringLiteral("supportTargetRow_TARVO-A1B2"));
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && !screen->isLoading(); }));
        auto* products = qobject_cast<catalog::ui::ProductsScreen*>(screen->productsView());
        ASSERT_TRUE(products);
        ASSERT_TRUE(waitFor([&] { return !products->productsLoading(); }));
        // The loaded rows post their layout requests; run them so the buttons stand where they stay.
        drainEvents();
        // Keeps the names of the measured buttons. The check after the loop uses them to fail the
        // test if the filter skipped the controls that matter.
        QStringList checked;
        for (QAbstractButton* button : host->findChildren<QAbstractButton*>()) {
            // Left out are hidden buttons, those in another window such as a dialog, and those
            // that may be scrolled away.
            if (!button->isVisibleTo(host.get()) || button->window() != host.get() || insideScrollArea(button))
                continue;
            checked.append(button->objectName());
            // A button's own position is relative to its parent, so it is mapped to the host
            // before the two rectangles are compared. Lying partly outside fails.
            const QRect inHost(button->mapTo(host.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(host->rect().contains(inHost)) << size.width() << " " << button->objectName().toStdString() << " "
                                                      << button->text().toStdString();
            // Kit buttons must also be at least as wide as their size hint, which catches one that
            // lies inside the page but is squeezed below the room its content asks for.
            if (qobject_cast<core::KitButton*>(button)) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << size.width() << " " << button->text().toStdString();
            }
        }
        // The left panel's and the header's own buttons were among those measured.
        for (const QString& name : { QStringLiteral("supportSearchButton"), QStringLiteral("supportAddCodeButton"),
                 QStringLiteral("supportPullButton"), QStringLiteral("supportPushButton") })
            EXPECT_TRUE(checked.contains(name)) << size.width() << " " << name.toStdString() << " not measured";
        // The width in the name keeps the pictures of the two sizes apart. It is the page's width
        // without the rail, not 1366 or 1024.
        test::keepScreenshot(host.get(), QStringLiteral("support_console_%1").arg(size.width()));
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SupportConsoleScreenTest, ::testing::Values(CloudStandIn::Storage::Sqlite), storageName);

} // namespace
} // namespace tarvo::test
