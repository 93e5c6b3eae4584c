/*
 * Builds the product list's two modal dialogs, a confirmation question and an entry for one stock
 * figure, and wraps them in coroutines that hand the answer to the caller. Both dialogs share one
 * frame for the heading and one kind of body text, and end through QDialog's accept or reject. The
 * coroutines create the dialog on the heap, open it through a core helper and suspend, so the
 * caller awaits a bool or an optional number.
 */
#include "catalog/ui/product_list_dialogs.h"

#include "core/kit_colors.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

namespace tarvo::catalog::ui {

namespace {

QVBoxLayout* dialogFrame(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = core::makeColumn(dialog, 16);
    column->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(title, dialog);
    // QLabel guesses the format by default, so a title holding markup would be rendered instead of
    // shown as typed.
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column->addWidget(heading);
    return column;
}

QLabel* plainText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("dialogText"));
    // The text can carry a product name, so markup characters in it must show literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

ProductConfirmDialog::ProductConfirmDialog(
    const QString& title, const QString& text, const QString& confirmLabel, QWidget* parent)
    : QDialog(parent)
{
    core::keepDialogOnScreen(this);
    auto* column = dialogFrame(this, title);
    column->addWidget(plainText(text, this));
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_confirm = new core::KitButton(confirmLabel, core::KitButtonStyle::filled(core::colors::error), {}, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
}

BulkStockDialog::BulkStockDialog(qsizetype selectedCount, QWidget* parent)
    : QDialog(parent)
{
    core::keepDialogOnScreen(this);
    auto* column = dialogFrame(this, QStringLiteral("Toplu stok güncelle (%1 ürün)").arg(selectedCount));
    column->addWidget(plainText(QStringLiteral("Seçili ürünlerin stok miktarını bu değere ayarlar."), this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("bulkStockField"));
    m_field->setPlaceholderText(QStringLiteral("Yeni stok"));
    // At most nine digits and no sign can be typed, so the largest entry is 999999999, well inside
    // qint64. The pattern accepts an empty field too.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), m_field));
    column->addWidget(m_field);
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_apply = new core::KitButton(QStringLiteral("Uygula"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // An empty field fails the conversion and leaves m_answer unset, yet the dialog still accepts,
    // so the caller sees the same nullopt as after a cancel. A typed 0 converts and is a real
    // answer.
    connect(m_apply, &QAbstractButton::clicked, this, [this] {
        const QString text = m_field->text().trimmed();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok, 10);
        if (ok)
            m_answer = value;
        accept();
    });
    m_field->setFocus();
}

// The strings are taken by value because the coroutine can outlive the caller's temporaries; its
// frame keeps the copies.
QCoro::Task<bool> confirmProductQuestion(QWidget* parent, QString title, QString text)
{
    auto waiting = core::openDialogAndWait(new ProductConfirmDialog(title, text, QStringLiteral("Sil"), parent));
    co_return co_await waiting;
}

QCoro::Task<bool> confirmProductDelete(QWidget* parent, QString productName)
{
    auto asking = confirmProductQuestion(parent, QStringLiteral("Ürünü Sil"),
        QLatin1Char('"') + productName + QStringLiteral("\" ürününü silmek istediğinize emin misiniz?"));
    co_return co_await asking;
}

QCoro::Task<std::optional<qint64>> askBulkStock(QWidget* parent, qsizetype selectedCount)
{
    auto* dialog = new BulkStockDialog(selectedCount, parent);
    // The dialog can be destroyed together with its parent while the question is open. The guard
    // then turns null and the reader below gives nullopt instead of touching freed memory.
    QPointer<BulkStockDialog> guard(dialog);
    auto waiting = core::openDialogForResult<std::optional<qint64>>(dialog, [guard]() -> std::optional<qint64> {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return guard->answer();
    });
    co_return co_await waiting;
}

} // namespace tarvo::catalog::ui
