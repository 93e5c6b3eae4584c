/*
 * Builds the modal dialogs that ask for a manual income or expense entry, a day-end count and the
 * deletion of an entry, and turns the typed texts into checked values. Each builder fills a body
 * widget, hands it to dialogFrame() and adds its own buttons under it. The ask functions open a
 * dialog over the given screen and wait for its end; a cancelled one gives no values. Amounts are
 * read as decimal text and rounded to kuruş, so the live difference lines and the day-end figures
 * rest on the same numbers. Nothing is stored here: the caller gets the values and writes them.
 */
#include "register/ui/accounting_dialogs.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/amount_field.h"
#include "register/ui/register_dialog_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::cashregister::ui {

namespace {

const QColor kDialogIncomeGreen = core::colors::success;
const QColor kDialogExpenseRed = core::colors::error;
const QColor kDayEndBlue = core::colors::primaryBlue;

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    return textLabel(text, 13, 600, core::colors::darkInk, parent);
}

QString fieldStyle()
{
    // The selectors name the field types, so the captions in the same body keep their own look. %1
    // is the field background and %2 the border colour.
    return QStringLiteral("QLineEdit, QComboBox, QPlainTextEdit { background: %1; border: 1px solid %2; "
                          "border-radius: 10px; padding: 8px 10px; font-size: 14px; }"
                          "QComboBox::drop-down { border: none; width: 26px; }")
        .arg(core::colors::fieldFill.name(), core::colors::hairline.name());
}

// The dialog frame of this file: a sized body and a right-aligned button row under it.
QVBoxLayout* dialogFrame(QDialog* dialog, const QString& title, QWidget* body, double width, const QString& icon = {})
{
    // The layout is returned so that the caller can add its button row below the body. The title
    // is used twice, for the window and for the heading inside it; an empty icon leaves the
    // heading as text alone.
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    auto* heading = core::makeRow(8);
    if (!icon.isEmpty())
        heading->addWidget(new core::KitIconView(core::KitIcon::named(icon), 22, kDayEndBlue, dialog));
    heading->addWidget(textLabel(title, 18, 700, core::colors::headingInk, dialog), 1);
    layout->addLayout(heading);
    layout->addWidget(new core::DialogSizeBox(body, width, std::nullopt, dialog));
    return layout;
}

// The green-or-red colour of a difference: no difference and a surplus are fine.
QColor differenceColor(double difference)
{
    // Anything under one kuruş either way counts as no difference, the same limit as in
    // dayEndDifferenceLine(), so text and colour agree: -0.004 is green and reads "Tam", -10 is
    // red and reads "Eksi".
    return std::abs(difference) < 0.01 || difference > 0 ? core::colors::success : core::colors::error;
}

} // namespace

QString dayEndDifferenceLine(const QString& label, double difference)
{
    // The tolerance absorbs what subtracting two doubles leaves over: refreshLines() passes
    // counted minus expected without rounding it again, so amounts that match to the kuruş can
    // still differ by a tiny fraction.
    if (std::abs(difference) < 0.01)
        return label + QStringLiteral(": Tam");
    if (difference > 0)
        return label + QStringLiteral(": Fazla ") + core::formatLiraPlain(difference);
    return label + QStringLiteral(": Eksi ") + core::formatLiraPlain(std::abs(difference));
}

double countedAmount(const QString& text)
{
    // The 0 for unreadable text lets the live lines follow a half-typed amount. Closing the day
    // does not rest on it, since the button's handler first needs both fields to read.
    return core::roundToKurus(core::readDecimalText(text).value_or(0));
}

// Both kinds share one form: kind only picks the title and the colour of the save button. It is
// not part of input(), so the caller has to remember which kind it asked for.
AccountingEntryDialog::AccountingEntryDialog(AccountingEntryKind kind, QWidget* parent)
    : QDialog(parent)
{
    const bool income = kind == AccountingEntryKind::income;
    setObjectName(QStringLiteral("accountingEntryDialog"));
    auto* body = new QWidget(this);
    body->setStyleSheet(fieldStyle());
    auto* column = core::makeColumn(body, 6);

    column->addWidget(fieldCaption(QStringLiteral("Başlık *"), body));
    m_title = new QLineEdit(body);
    m_title->setObjectName(QStringLiteral("entryTitle"));
    m_title->setPlaceholderText(QStringLiteral("Örn: Elektrik Faturası"));
    column->addWidget(m_title);
    column->addSpacing(6);

    column->addWidget(fieldCaption(QStringLiteral("Kategori"), body));
    m_category = new QComboBox(body);
    m_category->setObjectName(QStringLiteral("entryCategory"));
    m_category->addItems({ QStringLiteral("Fatura"), QStringLiteral("Maaş"), QStringLiteral("Kira"), QStringLiteral("Diğer") });
    column->addWidget(m_category);
    column->addSpacing(6);

    column->addWidget(fieldCaption(QStringLiteral("Tutar *"), body));
    m_amountField = new core::AmountField(QString(), body);
    m_amount = m_amountField->lineEdit();
    m_amount->setObjectName(QStringLiteral("entryAmount"));
    column->addWidget(m_amountField);
    column->addSpacing(6);

    column->addWidget(fieldCaption(QStringLiteral("Ödeme Yöntemi"), body));
    m_method = new QComboBox(body);
    m_method->setObjectName(QStringLiteral("entryMethod"));
    // The second argument is the item's data: input() hands out KASA or BANKA, not the text on
    // screen, so the labels can be reworded without changing the value. The category box has no
    // such data; there the visible text is the value.
    m_method->addItem(QStringLiteral("Kasa (Nakit)"), QStringLiteral("KASA"));
    m_method->addItem(QStringLiteral("Banka (Kart/Hesap)"), QStringLiteral("BANKA"));
    column->addWidget(m_method);

    QVBoxLayout* layout = dialogFrame(this, income ? QStringLiteral("Gelir Ekle") : QStringLiteral("Gider Ekle"), body, 400);
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, this);
    m_cancel->setObjectName(QStringLiteral("entryCancel"));
    m_save = new core::KitButton(
        QStringLiteral("Kaydet"), core::KitButtonStyle::filled(income ? kDialogIncomeGreen : kDialogExpenseRed), {}, this);
    m_save->setObjectName(QStringLiteral("entrySave"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // read() stands first so that a bad amount is reported even when the title is blank too;
    // input() then refuses a blank title or an amount that rounds to 0, and the dialog stays open.
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // A typed amount that cannot be read says why under the field.
        if (m_amountField->read() && input())
            accept();
    });
    m_title->setFocus();
}

std::optional<AccountingEntryInput> AccountingEntryDialog::input() const
{
    const QString title = m_title->text().trimmed();
    const std::optional<double> amount = core::readDecimalText(m_amount->text());
    // The test is on the rounded amount: 0,004 is above 0 as typed but rounds to 0 and is refused.
    // The value returned below is rounded the same way, so it is at least one kuruş.
    if (title.isEmpty() || !amount || core::roundToKurus(*amount) <= 0)
        return std::nullopt;
    return AccountingEntryInput { title, m_category->currentText(), core::roundToKurus(*amount),
        m_method->currentData().toString() };
}

// The position is copied into m_position, so the expected amounts behind the difference lines and
// in figures() stay those shown at the top, even if the screen reloads while the dialog is open.
DayEndDialog::DayEndDialog(const CashBankPosition& position, QWidget* parent)
    : QDialog(parent)
    , m_position(position)
{
    setObjectName(QStringLiteral("dayEndDialog"));
    auto* body = new QWidget(this);
    body->setStyleSheet(fieldStyle());
    auto* column = core::makeColumn(body, 6);

    auto* figures = new QFrame(body);
    figures->setObjectName(QStringLiteral("dayEndFigures"));
    // The selector matches the object name set above and keeps the tint on this box; without it
    // the background and radius would pass on to the labels inside.
    figures->setStyleSheet(QStringLiteral("#dayEndFigures { background: %1; border-radius: 10px; }")
                               .arg(core::colors::lightBlue.name()));
    auto* figuresColumn = core::makeColumn(figures, 4);
    figuresColumn->setContentsMargins(12, 10, 12, 10);
    QLabel* systemCash = textLabel(QStringLiteral("Sistemdeki Nakit: ") + core::formatLiraPlain(position.kasa), 14, 600,
        core::colors::darkInk, figures);
    systemCash->setObjectName(QStringLiteral("systemCash"));
    QLabel* systemBank = textLabel(QStringLiteral("Sistemdeki Banka (POS/Kart): ") + core::formatLiraPlain(position.banka),
        14, 600, core::colors::darkInk, figures);
    systemBank->setObjectName(QStringLiteral("systemBank"));
    figuresColumn->addWidget(systemCash);
    figuresColumn->addWidget(systemBank);
    column->addWidget(figures);
    column->addSpacing(8);

    column->addWidget(fieldCaption(QStringLiteral("Fiziksel Kasa Sayımı (Nakit) *"), body));
    m_cashField = new core::AmountField(QString(), body);
    m_cash = m_cashField->lineEdit();
    m_cash->setObjectName(QStringLiteral("countedCash"));
    column->addWidget(m_cashField);
    column->addSpacing(6);
    column->addWidget(fieldCaption(QStringLiteral("POS Cihazı Gün Sonu Tutarı (Kart) *"), body));
    m_cardField = new core::AmountField(QString(), body);
    m_card = m_cardField->lineEdit();
    m_card->setObjectName(QStringLiteral("countedCard"));
    column->addWidget(m_cardField);
    column->addSpacing(6);
    column->addWidget(fieldCaption(QStringLiteral("Not (opsiyonel)"), body));
    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("dayEndNote"));
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 28);
    column->addWidget(m_note);

    m_lines = new QWidget(body);
    auto* lines = core::makeColumn(m_lines, 4);
    lines->setContentsMargins(0, 8, 0, 0);
    m_cashLine = textLabel(QString(), 14, 600, core::colors::success, m_lines);
    m_cashLine->setObjectName(QStringLiteral("cashDifference"));
    m_bankLine = textLabel(QString(), 14, 600, core::colors::success, m_lines);
    m_bankLine->setObjectName(QStringLiteral("bankDifference"));
    m_totalLine = textLabel(QString(), 15, 700, core::colors::success, m_lines);
    m_totalLine->setObjectName(QStringLiteral("totalDifference"));
    lines->addWidget(m_cashLine);
    lines->addWidget(m_bankLine);
    lines->addWidget(m_totalLine);
    column->addWidget(m_lines);

    QVBoxLayout* layout = dialogFrame(this, QStringLiteral("Gün Sonu (Z Raporu)"), body, 440, QStringLiteral("moon"));
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, this);
    m_cancel->setObjectName(QStringLiteral("dayEndCancel"));
    m_close = new core::KitButton(QStringLiteral("Günü Kapat ve Kaydet"), core::KitButtonStyle::filled(kDayEndBlue), {}, this);
    m_close->setObjectName(QStringLiteral("dayEndSave"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_cash, &QLineEdit::textChanged, this, &DayEndDialog::refreshLines);
    connect(m_card, &QLineEdit::textChanged, this, &DayEndDialog::refreshLines);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Both counts typed, and both read: a count that cannot be read is never closed as 0.
        const bool cashRead = m_cashField->read().has_value();
        // Both fields are read before the && is evaluated; calling read() inside the condition
        // would stop at a bad cash count and leave the card field without its message.
        const bool cardRead = m_cardField->read().has_value();
        if (cashRead && cardRead)
            accept();
    });
    // No textChanged has reached the slot yet, so the first state is set by hand: both fields are
    // empty and the lines are hidden.
    refreshLines();
    m_cash->setFocus();
}

void DayEndDialog::refreshLines()
{
    // One typed field is enough to show the lines; the other counts as 0 meanwhile. With 500
    // expected in cash and 300 in the bank, typing 500 as cash alone gives differences of 0 and
    // -300 and a total of -300.
    const bool typed = !m_cash->text().trimmed().isEmpty() || !m_card->text().trimmed().isEmpty();
    m_lines->setVisible(typed);
    if (!typed)
        return;
    const double cash = countedAmount(m_cash->text()) - m_position.kasa;
    const double bank = countedAmount(m_card->text()) - m_position.banka;
    // Cash and bank offset each other here: +20 and -20 give 0, while their own lines still show
    // the surplus and the shortage.
    const double total = core::roundToKurus(cash + bank);
    const auto paint = [](QLabel* label, const QString& text, double difference) {
        label->setText(text);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(differenceColor(difference).name()));
    };
    paint(m_cashLine, dayEndDifferenceLine(QStringLiteral("Kasa"), cash), cash);
    paint(m_bankLine, dayEndDifferenceLine(QStringLiteral("POS/Banka"), bank), bank);
    // Zero and a surplus get a plus written in front, a shortage gets no sign from here. A total
    // within half a kuruş of 0 is replaced by 0.0, so a negative zero cannot reach the formatter.
    paint(m_totalLine,
        QStringLiteral("Toplam Fark: ") + (total >= 0 || std::abs(total) < 0.005 ? QStringLiteral("+") : QString())
            + core::formatLiraPlain(std::abs(total) < 0.005 ? 0.0 : total),
        total);
}

DayEndFigures DayEndDialog::figures() const
{
    const QString note = m_note->toPlainText().trimmed();
    // The values are matched to DayEndFigures by position, expected before counted and cash before
    // bank; swapped counts would still compile. A note of blanks alone becomes no note.
    return DayEndFigures { m_position.kasa, countedAmount(m_cash->text()), m_position.banka, countedAmount(m_card->text()),
        note.isEmpty() ? std::nullopt : std::optional<QString>(note) };
}

QCoro::Task<std::optional<AccountingEntryInput>> askAccountingEntry(QWidget* screen, AccountingEntryKind kind)
{
    auto* dialog = new AccountingEntryDialog(kind, screen);
    // The fields are read only after an accept, so a cancelled entry gives none, whatever was
    // typed.
    auto waiting = core::openDialogForResult<std::optional<AccountingEntryInput>>(dialog, [dialog] {
        return dialog->result() == QDialog::Accepted ? dialog->input() : std::nullopt;
    });
    co_return co_await waiting;
}

QCoro::Task<std::optional<DayEndFigures>> askDayEnd(QWidget* screen, CashBankPosition position)
{
    auto* dialog = new DayEndDialog(position, screen);
    auto waiting = core::openDialogForResult<std::optional<DayEndFigures>>(dialog, [dialog] {
        // The optional is spelled out because DayEndFigures and std::nullopt have no common type
        // for the conditional operator; in askAccountingEntry() input() already returns an
        // optional.
        return dialog->result() == QDialog::Accepted ? std::optional<DayEndFigures>(dialog->figures()) : std::nullopt;
    });
    co_return co_await waiting;
}

QCoro::Task<bool> confirmAccountingEntryDelete(QWidget* screen, QString title)
{
    auto* dialog = new QDialog(screen);
    dialog->setObjectName(QStringLiteral("accountingDeleteDialog"));
    auto* body = new QWidget(dialog);
    auto* column = core::makeColumn(body);
    QLabel* text = textLabel(QLatin1Char('"') + title + QStringLiteral("\" kaydını silmek istediğinize emin misiniz?"), 14,
        400, core::colors::darkInk, body);
    text->setWordWrap(true);
    column->addWidget(text);
    QVBoxLayout* layout = dialogFrame(dialog, QStringLiteral("Kaydı Sil"), body, 380);
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, dialog);
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    auto* confirm = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::filled(core::colors::error), {}, dialog);
    confirm->setObjectName(QStringLiteral("deleteConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // There are no fields to check, so the buttons go straight to reject() and accept() and a
    // plain QDialog does.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

} // namespace tarvo::cashregister::ui
