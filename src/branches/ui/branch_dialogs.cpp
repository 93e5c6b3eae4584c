/*
 * Builds the dialogs for adding and deleting branches, linking registers, showing account and link
 * details, and entering a stock transfer. Each one starts from the same frame and column, adds its
 * own widgets and ends with a button row. The dialogs that ask are coroutines: they wait for the
 * dialog to finish and turn its widgets into an answer, with an empty optional or false for a
 * cancelled one. The dialogs that only show something open without waiting and delete themselves
 * when closed. Entries are handed back to the caller, which has to act on them and deal with
 * unsuitable ones.
 */
#include "branches/ui/branch_dialogs.h"

#include "catalog/stock_quantity.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

namespace tarvo::branches::ui {

namespace {

// The dialog belongs to its parent but is not set to delete itself on closing; a dialog that
// nobody waits for has to set that itself. The width is a minimum, so longer content can still
// widen it.
QDialog* makeDialog(QWidget* parent, const QString& objectName, const QString& title, int width = 380)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(width);
    return dialog;
}

QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title)
{
    auto* column = core::makeColumn(dialog, 12);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(core::makeLabel(title, 18, 700, core::colors::headingInk, 0, dialog));
    return column;
}

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    return core::makePlainLabel(text, 13, 600, core::colors::slateText, parent);
}

// The hint comes before the preset text, so a caller that wants only a preset passes an empty hint
// first. The hint shows only while the field is empty and is never part of the answer.
QLineEdit* addField(QDialog* dialog, QVBoxLayout* column, const QString& caption, const QString& objectName,
    const QString& hint = {}, const QString& text = {})
{
    column->addWidget(fieldCaption(caption, dialog));
    auto* field = new QLineEdit(text, dialog);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(38);
    column->addWidget(field);
    return field;
}

// The box comes back empty. The caller fills it and then sets the current index, because adding
// the first item to an empty box already selects it.
QComboBox* addChoice(QDialog* dialog, QVBoxLayout* column, const QString& caption, const QString& objectName)
{
    column->addWidget(fieldCaption(caption, dialog));
    auto* box = new QComboBox(dialog);
    box->setObjectName(objectName);
    box->setMinimumHeight(38);
    column->addWidget(box);
    return box;
}

// "İptal" rejects; the confirming button accepts.
core::KitButton* addButtons(QDialog* dialog, QVBoxLayout* column, const QString& confirm, const QColor& confirmColor)
{
    auto* row = core::makeRow(8);
    row->addStretch(1);
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, dialog);
    auto* ok = new core::KitButton(confirm, core::KitButtonStyle::filled(confirmColor), {}, dialog);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addSpacing(4);
    column->addLayout(row);
    // These two connections set the dialog result that the waiting functions later compare with
    // QDialog::Accepted. Neither checks the fields, so the dialog closes even on an unusable
    // entry.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    return ok;
}

// The single button accepts, but the dialogs that use it never read the result.
void addCloseButton(QDialog* dialog, QVBoxLayout* column, const QString& text)
{
    auto* row = core::makeRow(8);
    row->addStretch(1);
    auto* ok = new core::KitButton(text, core::KitButtonStyle::filled(core::colors::primaryBlue), {}, dialog);
    row->addWidget(ok);
    column->addSpacing(4);
    column->addLayout(row);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
}

// Selectable by mouse and keyboard, so a user name or password can be copied instead of retyped.
QLabel* selectableText(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = core::makePlainLabel(text, 14, 600, core::colors::darkInk, parent);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

QCoro::Task<std::optional<QString>> newBranchDialog(QWidget* parent)
{
    QDialog* dialog = makeDialog(parent, QStringLiteral("newBranchDialog"), QStringLiteral("Yeni Şube"));
    QVBoxLayout* column = dialogColumn(dialog, QStringLiteral("Yeni Şube"));
    QLineEdit* name = addField(dialog, column, QStringLiteral("Şube Adı"), QStringLiteral("branchNameField"), QStringLiteral("Örn. BALGAT"));
    addButtons(dialog, column, QStringLiteral("Ekle"), core::colors::primaryBlue);
    // The pointer turns null if the field is destroyed before the answer is read, for example
    // together with the parent window. That case then counts as cancelled.
    QPointer<QLineEdit> field(name);
    auto answering = core::openDialogForResult<std::optional<QString>>(dialog, [dialog, field]() -> std::optional<QString> {
        if (dialog->result() != QDialog::Accepted || !field)
            return std::nullopt;
        // The text is returned as typed. Confirming an empty field gives an empty string, which is
        // not the same as the empty optional of a cancelled dialog.
        return field->text();
    });
    co_return co_await answering;
}

// A count of 0 gives the short question. From 1 up the text states the number and says that past
// sales stay in the reports.
QString deleteBranchQuestion(const QString& name, qint64 salesCount)
{
    if (salesCount < 1)
        return name + QStringLiteral(" şubesini silmek istediğinize emin misiniz?");
    return name + QStringLiteral(" şubesinde ") + QString::number(salesCount)
        + QStringLiteral(" satış kaydı var. Şubeyi silerseniz geçmiş satışlar raporda kalır ancak şube listesinden "
                         "kaldırılır. Devam etmek istiyor musunuz?");
}

// There is no field to read afterwards, so waiting for the result is enough and no reader function
// is passed.
QCoro::Task<bool> confirmDeleteBranch(QWidget* parent, const QString& name, qint64 salesCount)
{
    QDialog* dialog = makeDialog(parent, QStringLiteral("deleteBranchDialog"), QStringLiteral("Şubeyi Sil"), 420);
    QVBoxLayout* column = dialogColumn(dialog, QStringLiteral("Şubeyi Sil"));
    auto* question = core::plainLabel(deleteBranchQuestion(name, salesCount), dialog, QStringLiteral("deleteQuestion"));
    column->addWidget(question);
    addButtons(dialog, column, QStringLiteral("Sil"), core::colors::error);
    auto asking = core::openDialogAndWait(dialog);
    co_return co_await asking;
}

void showManagerAccountDialog(QWidget* parent, const QString& branchName, const BranchManagerAccountResult& result)
{
    const QString title = branchName + QStringLiteral(" — Şube Yöneticisi");
    QDialog* dialog = makeDialog(parent, QStringLiteral("managerAccountDialog"), title, 420);
    // open() returns at once and nobody keeps the pointer, so without this each closed dialog
    // would stay in memory as long as its parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* column = dialogColumn(dialog, title);
    column->addWidget(core::plainLabel(result.message, dialog, QStringLiteral("managerMessage")));
    if (result.username)
        column->addWidget(selectableText(QStringLiteral("Kullanıcı: ") + *result.username, dialog, QStringLiteral("managerUsername")));
    // The user name and the password are shown independently of each other. The advice to pass
    // them on and change the password appears only when there is a temporary password.
    if (result.temporaryPassword) {
        column->addWidget(selectableText(QStringLiteral("Geçici şifre: ") + *result.temporaryPassword, dialog,
            QStringLiteral("managerPassword")));
        auto* note = core::makePlainLabel(
            QStringLiteral("Bu bilgileri yöneticiye e-posta ile iletin. İlk girişte şifre değiştirmesi önerilir."), 12, 400,
            core::colors::greyBlueText, dialog);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    addCloseButton(dialog, column, QStringLiteral("Tamam"));
    // The texts have been copied into labels by now, so the caller's result may go away while the
    // dialog is still open.
    dialog->open();
}

QCoro::Task<std::optional<RegisterLinkAnswer>> registerLinkDialog(QWidget* parent, const BranchRecord& branch)
{
    const QString title = branch.name + QStringLiteral(" — Kasa Bağla");
    QDialog* dialog = makeDialog(parent, QStringLiteral("registerLinkDialog"), title, 360);
    QVBoxLayout* column = dialogColumn(dialog, title);
    column->addWidget(core::plainLabel(
        QStringLiteral("Hedef kasanın TARVO kodunu ve o kasada üretilen 6 haneli bağlantı kodunu girin."), dialog));
    // A branch that already has a register starts with its code filled in, so confirming can keep
    // it.
    QLineEdit* code = addField(dialog, column, QStringLiteral("Bağlı Kasa (TARVO-XXXX)"), QStringLiteral("registerCodeField"),
        QStringLiteral("TARVO-A1B2"), branch.primaryDeviceId.value_or(QString()));
    // Letters appear in capitals as they are typed.
    QObject::connect(code, &QLineEdit::textEdited, code, [code](const QString& text) {
        // textEdited fires for the user's typing but not for setText, so writing the capitals back
        // does not call this again. setText moves the cursor to the end, hence the restore: typing
        // "a" after the T of "TRVO" leaves the cursor at 2, where it would otherwise jump to 5.
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = code->cursorPosition();
            code->setText(upper);
            code->setCursorPosition(cursor);
        }
    });
    QLineEdit* link = addField(dialog, column, QStringLiteral("Bağlantı Kodu"), QStringLiteral("linkCodeField"));
    // The cap stops typing at six characters, and the hint only suggests a digit keyboard. A
    // shorter code or one with letters still reaches the caller.
    link->setMaxLength(6);
    link->setInputMethodHints(Qt::ImhDigitsOnly);
    addButtons(dialog, column, QStringLiteral("Bağla"), core::colors::primaryBlue);
    QPointer<QLineEdit> codeField(code);
    QPointer<QLineEdit> linkField(link);
    auto answering = core::openDialogForResult<std::optional<RegisterLinkAnswer>>(
        dialog, [dialog, codeField, linkField]() -> std::optional<RegisterLinkAnswer> {
            if (dialog->result() != QDialog::Accepted || !codeField || !linkField)
                return std::nullopt;
            // Capitals are applied again because the prefilled code never went through the typing
            // handler.
            return RegisterLinkAnswer { codeField->text().trimmed().toUpper(), linkField->text().trimmed() };
        });
    co_return co_await answering;
}

void showLinkCodeDialog(QWidget* parent, const QString& deviceCode, const LinkCodeResult& result)
{
    QDialog* dialog = makeDialog(parent, QStringLiteral("linkCodeDialog"), QStringLiteral("Kasa Bağlantı Kodu"), 380);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* column = dialogColumn(dialog, QStringLiteral("Kasa Bağlantı Kodu"));
    column->addWidget(core::plainLabel(
        QStringLiteral("Bu kodu merkez kasadan ") + deviceCode + QStringLiteral(" cihazına bağlanırken girin."), dialog,
        QStringLiteral("linkCodeIntro")));
    // A result without a code leaves this label empty; the dialog opens all the same.
    auto* code = core::makePlainLabel(result.linkCode.value_or(QString()), 43, 800, core::colors::headingInk, dialog);
    code->setObjectName(QStringLiteral("linkCodeText"));
    QFont font = code->font();
    // Six extra pixels between the characters make the code easier to read out and type elsewhere.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    code->setFont(font);
    code->setAlignment(Qt::AlignCenter);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(code);
    // The expiry is shown as the text it arrived in, and the line is left out when there is none.
    if (result.expiresAt) {
        auto* expiry = core::makePlainLabel(QStringLiteral("Geçerlilik: ") + *result.expiresAt, 12, 400, core::colors::greyBlueText, dialog);
        expiry->setObjectName(QStringLiteral("linkCodeExpiry"));
        column->addWidget(expiry);
    }
    addCloseButton(dialog, column, QStringLiteral("Tamam"));
    dialog->open();
}

QCoro::Task<std::optional<TransferChoice>> stockTransferDialog(
    QWidget* parent, const QList<BranchRecord>& branches, const QList<ProductChoice>& products)
{
    QDialog* dialog = makeDialog(parent, QStringLiteral("stockTransferDialog"), QStringLiteral("Stok Transferi"), 380);
    QVBoxLayout* column = dialogColumn(dialog, QStringLiteral("Stok Transferi"));
    QComboBox* from = addChoice(dialog, column, QStringLiteral("Kaynak şube"), QStringLiteral("transferFrom"));
    QComboBox* to = addChoice(dialog, column, QStringLiteral("Hedef şube"), QStringLiteral("transferTo"));
    for (const BranchRecord& branch : branches) {
        from->addItem(branch.name, branch.id);
        to->addItem(branch.name, branch.id);
    }
    from->setCurrentIndex(branches.isEmpty() ? -1 : 0);
    // The boxes start on different branches when there are at least two. With a single branch the
    // target is set to -1, since adding the item had selected it. The user can still pick the same
    // branch in both, and that choice is passed on unchanged.
    to->setCurrentIndex(branches.size() > 1 ? 1 : -1);
    QComboBox* product = addChoice(dialog, column, QStringLiteral("Ürün"), QStringLiteral("transferProduct"));
    // The answer is read only after the dialog closes, so the lambda carries its own copy of this
    // map and does not depend on the caller's product list.
    QHash<qint64, bool> wholeUnits; // per product: counted in pieces
    for (const ProductChoice& choice : products) {
        const bool whole = catalog::isWholeUnit(choice.unitType);
        // A measured product shows its unit after the name, so the user knows what the quantity
        // counts; piece products show the name alone.
        product->addItem(whole ? choice.name : choice.name + QStringLiteral(" (") + choice.unitType.trimmed() + QLatin1Char(')'), choice.id);
        wholeUnits.insert(choice.id, whole);
    }
    product->setCurrentIndex(products.isEmpty() ? -1 : 0);
    // "1,5" for a measured product; a piece product's decimals are refused with their reason.
    QLineEdit* quantity = addField(dialog, column, QStringLiteral("Miktar"), QStringLiteral("transferQuantity"), {}, QStringLiteral("1"));
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    addButtons(dialog, column, QStringLiteral("Oluştur"), core::colors::primaryBlue);
    QPointer<QComboBox> fromBox(from), toBox(to), productBox(product);
    QPointer<QLineEdit> quantityField(quantity);
    auto answering = core::openDialogForResult<std::optional<TransferChoice>>(
        dialog, [dialog, fromBox, toBox, productBox, quantityField, wholeUnits]() -> std::optional<TransferChoice> {
            if (dialog->result() != QDialog::Accepted || !fromBox || !toBox || !productBox || !quantityField)
                return std::nullopt;
            // An index of -1 means nothing is selected. Without this check the missing data would
            // read as id 0 and look like a real choice.
            const auto chosen = [](QComboBox* box) -> std::optional<qint64> {
                return box->currentIndex() < 0 ? std::nullopt : std::optional<qint64>(box->currentData().toLongLong());
            };
            TransferChoice choice;
            choice.fromBranchId = chosen(fromBox);
            choice.toBranchId = chosen(toBox);
            choice.productId = chosen(productBox);
            // With no product chosen, the quantity is read as a count of pieces.
            const bool whole = !choice.productId || wholeUnits.value(*choice.productId, true);
            const QString invalid = QStringLiteral("Geçerli bir miktar girin.");
            const catalog::StockQuantityReading reading = catalog::readStockQuantityText(quantityField->text().trimmed(), whole, invalid);
            // A refused quantity still returns a choice, with the reason in quantityRefusal, so
            // the caller can tell it from a cancelled dialog. "1,5" for a measured product sets
            // the quantity to 1.5, and the same text for a piece product passes on the reader's
            // own refusal. "0" is a readable number but leaves nothing to move, so it gets the
            // general message.
            if (reading.value && catalog::hasStockLeft(*reading.value))
                choice.quantity = *reading.value;
            else
                choice.quantityRefusal = reading.value ? invalid : reading.refusal;
            return choice;
        });
    co_return co_await answering;
}

} // namespace tarvo::branches::ui
