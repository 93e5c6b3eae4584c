/*
 * Asks the cashier for one thing at a time: a new quantity, a yes or no on a looked-up product, or
 * a sale price. The constructors build the widgets; the static ask() coroutines create the dialog
 * on the heap, open it through core::openDialogForResult and await the outcome. The answer travels
 * in an optional member that starts empty and is filled just before the dialog closes, so an empty
 * optional tells the caller that nothing was answered.
 */
#include "sales/ui/sales_screen_dialogs.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::sales::ui {

namespace {

// The button is made without a parent and gets one when the row that holds it is added to the
// dialog's layout.
core::KitButton* dialogButton(const QString& text, bool filled, const QString& name)
{
    auto* button = new core::KitButton(text,
        filled ? core::KitButtonStyle::filled(core::colors::primaryBlue)
               : core::KitButtonStyle::text(core::colors::primaryBlue));
    button->setObjectName(name);
    return button;
}

QHBoxLayout* buttonRow(core::KitButton* cancel, core::KitButton* confirm)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    return row;
}

} // namespace

QuantityDialog::QuantityDialog(const QString& productName, const QString& initialText, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(initialText))
    , m_apply(dialogButton(QStringLiteral("Uygula"), true, QStringLiteral("quantity-apply")))
    , m_cancel(dialogButton(QStringLiteral("İptal"), false, QStringLiteral("quantity-cancel")))
{
    core::keepDialogOnScreen(this);
    setWindowTitle(QStringLiteral("Miktar Değiştir"));
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    auto* title = core::plainLabel(QStringLiteral("Miktar Değiştir"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    if (!productName.isEmpty())
        layout->addWidget(core::plainLabel(productName));
    layout->addWidget(core::plainLabel(QStringLiteral("Adet")));
    m_field->setObjectName(QStringLiteral("quantity-field"));
    m_field->setPlaceholderText(QStringLiteral("Örn. 5"));
    // Takes six digits at most: 123456 fits, a seventh digit is refused while typing. Empty text
    // matches too, so Enter also works on an empty field and the caller must handle an empty
    // string.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), m_field));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    // With the old quantity selected, the first typed digit replaces it: 3 followed by a typed 5
    // gives 5, not 35.
    m_field->selectAll();
    layout->addWidget(m_field);
    layout->addLayout(buttonRow(m_cancel, m_apply));
    // Shared by the button and Enter. The text is stored before accept(), because accept()
    // finishes the dialog and the waiting ask() reads the result from the member.
    const auto apply = [this] {
        m_result = m_field->text().trimmed();
        accept();
    };
    connect(m_apply, &QAbstractButton::clicked, this, apply);
    connect(m_field, &QLineEdit::returnPressed, this, apply);
    // Rejecting leaves m_result untouched, so a cancelled dialog reports nullopt and not an empty
    // string.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

// The strings are taken by value because a coroutine keeps its own copies of such parameters while
// it is suspended. The guard turns null if the dialog is destroyed, and the result then reads as
// nullopt.
QCoro::Task<std::optional<QString>> QuantityDialog::ask(QWidget* parent, QString productName, QString initialText)
{
    auto* dialog = new QuantityDialog(productName, initialText, parent);
    QPointer guard(dialog);
    auto waiting = core::openDialogForResult<std::optional<QString>>(
        dialog, [guard]() -> std::optional<QString> { return guard ? guard->enteredText() : std::nullopt; }, std::nullopt);
    co_return co_await waiting;
}

FoundProductDialog::FoundProductDialog(const QString& name, const QString& sourceLabel, double price, QWidget* parent)
    : QDialog(parent)
    , m_text(core::plainLabel({}))
    , m_save(dialogButton(QStringLiteral("Kaydet & Ekle"), true, QStringLiteral("found-save")))
    , m_cancel(dialogButton(QStringLiteral("İptal"), false, QStringLiteral("found-cancel")))
{
    core::keepDialogOnScreen(this);
    setWindowTitle(QStringLiteral("Yeni Ürün Bulundu"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    auto* title = core::plainLabel(QStringLiteral("Yeni Ürün Bulundu"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    // A price of 0 or less counts as unknown and is replaced by the note that one must be entered;
    // 12.5 is shown as "12.50 TL".
    const QString priceText = price > 0 ? QString::number(price, 'f', 2) + QStringLiteral(" TL")
                                        : QStringLiteral("Fiyat girilmesi gerekecek");
    m_text->setObjectName(QStringLiteral("found-text"));
    m_text->setText(QStringLiteral("Ürün: ") + name + QStringLiteral("\nKaynak: ") + sourceLabel
        + QStringLiteral("\nFiyat: ") + priceText + QStringLiteral("\n\nBu ürünü kaydedip sepete eklemek ister misiniz?"));
    layout->addWidget(m_text);
    layout->addLayout(buttonRow(m_cancel, m_save));
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });
    // Cancel stores false before rejecting, which keeps it apart from Escape: that calls reject()
    // directly and leaves m_answer empty. Callers must therefore test for a value before they read
    // the bool.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        m_answer = false;
        reject();
    });
}

QCoro::Task<std::optional<bool>> FoundProductDialog::ask(QWidget* parent, QString name, QString sourceLabel, double price)
{
    auto* dialog = new FoundProductDialog(name, sourceLabel, price, parent);
    QPointer guard(dialog);
    auto waiting = core::openDialogForResult<std::optional<bool>>(
        dialog, [guard]() -> std::optional<bool> { return guard ? guard->answer() : std::nullopt; }, std::nullopt);
    co_return co_await waiting;
}

// The initial price is put into the field with two decimals, and that text is what submit() reads
// back. An initial 7.129 appears as 7.13, and confirming it unchanged gives 7.13. Without an
// initial price the field starts empty.
SalePriceDialog::SalePriceDialog(const QString& productName, std::optional<double> initialPrice, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(initialPrice ? QString::number(*initialPrice, 'f', 2) : QString()))
    , m_add(dialogButton(QStringLiteral("Sepete Ekle"), true, QStringLiteral("price-add")))
    , m_cancel(dialogButton(QStringLiteral("İptal"), false, QStringLiteral("price-cancel")))
{
    core::keepDialogOnScreen(this);
    setWindowTitle(QStringLiteral("Satış Fiyatı Girin"));
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    auto* title = core::plainLabel(QStringLiteral("Satış Fiyatı Girin"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    auto* name = core::plainLabel(productName);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(name);
    layout->addWidget(core::plainLabel(QStringLiteral("Satış fiyatı (₺)")));
    m_field->setObjectName(QStringLiteral("price-field"));
    // This is only a hint for on-screen keyboards and restricts nothing; the check of the typed
    // text happens in submit().
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_field);
    layout->addLayout(buttonRow(m_cancel, m_add));
    connect(m_add, &QAbstractButton::clicked, this, &SalePriceDialog::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &SalePriceDialog::submit);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

// Text that is no number, or a negative one, returns early: the dialog stays open and m_price
// stays empty. Zero passes, so "0" closes the dialog with a price of 0, which callers must tell
// apart from nullopt.
void SalePriceDialog::submit()
{
    const std::optional<double> typed = core::readDecimalText(m_field->text());
    if (!typed || *typed < 0)
        return;
    const double value = *typed;
    m_price = value;
    accept();
}

QCoro::Task<std::optional<double>> SalePriceDialog::ask(QWidget* parent, QString productName, std::optional<double> initialPrice)
{
    auto* dialog = new SalePriceDialog(productName, initialPrice, parent);
    QPointer guard(dialog);
    auto waiting = core::openDialogForResult<std::optional<double>>(
        dialog, [guard]() -> std::optional<double> { return guard ? guard->price() : std::nullopt; }, std::nullopt);
    co_return co_await waiting;
}

} // namespace tarvo::sales::ui
