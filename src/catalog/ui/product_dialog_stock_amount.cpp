/*
 * Asks for a whole-number stock amount in a small modal-style form and hands it back to a waiting
 * coroutine. The static ask() creates the dialog and suspends until it finishes; the Apply handler
 * stores the parsed number in m_result before closing, and ask() reads it through amount(). Cancel
 * closes without touching m_result.
 */
#include "catalog/ui/product_dialog_stock_amount.h"

#include "core/ui/dialog_wait.h"
#include "core/ui/dialog_size_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tarvo::catalog {

ProductStockAmountDialog::ProductStockAmountDialog(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    core::keepDialogOnScreen(this);
    setObjectName(QStringLiteral("productStockAmountDialog"));
    setWindowTitle(title);
    setFixedWidth(320);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    // Plain text keeps a title containing markup characters from being rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* label = new QLabel(QStringLiteral("Miktar"), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    m_amount = new QLineEdit(QStringLiteral("1"), this);
    m_amount->setObjectName(QStringLiteral("stockAmount"));
    // The pattern admits digits only, so no sign or decimal separator can be typed, but it also
    // matches an empty field.
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_amount));
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_amount);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("İptal"), this);
    m_apply = new QPushButton(QStringLiteral("Uygula"), this);
    m_apply->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    m_amount->setFocus();
    m_amount->selectAll();

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const qint64 value = m_amount->text().trimmed().toLongLong(&ok, 10);
        // Empty text or a number beyond the qint64 range fails to parse and gives nullopt, though
        // the dialog is still accepted; "0" parses and gives 0.
        m_result = ok ? std::optional<qint64>(value) : std::nullopt;
        accept();
    });
}

QCoro::Task<std::optional<qint64>> ProductStockAmountDialog::ask(QWidget* parent, QString title)
{
    auto* dialog = new ProductStockAmountDialog(title, parent);
    auto waiting = core::openDialogForResult<std::optional<qint64>>(dialog, [dialog] { return dialog->amount(); });
    co_return co_await waiting;
}

} // namespace tarvo::catalog
