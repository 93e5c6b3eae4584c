/*
 * Manages modifier groups and their options: a page of group cards, dialogs for editing a group or
 * an option, an editor listing one group's options, and a card and a window that lead to the page.
 * An edit runs as a coroutine that shows a dialog, reads its form, checks it, asks for write
 * permission, writes through the modifier service and then reads the lists again. The screen owns
 * the group and product lists; the options editor works on copies and calls back so that the
 * screen reloads too. Dialogs and screens can be destroyed during a wait, so each coroutine tests
 * a QPointer to its owner before going on.
 */
#include "catalog/ui/modifier_groups_screen.h"

#include "catalog/modifier_service.h"
#include "catalog/product_store.h"
#include "catalog/ui/card_list_pages.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "catalog/ui/product_list_dialogs.h"
#include "core/amount_input.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "sales/product_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace tarvo::catalog::ui {

namespace {

// Accepts from no digit up to six, so 999999 is the largest entry and a sign cannot be typed. An
// empty field is acceptable too, which leaves its meaning to the code that reads the form.
void setModifierDigitsOnly(QLineEdit* field)
{
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), field));
}

// Digits with one decimal mark; the price may take a leading minus, the amount to deduct may not.
void setModifierDecimal(QLineEdit* field, bool signedValue)
{
    // Up to nine digits, then optionally a point or comma with up to four more: "12,5" fits,
    // "12.34567" does not. Every part is optional, so a lone "," or, for the price, "-" also
    // matches; a match does not prove that a number was typed.
    const QString pattern = signedValue ? QStringLiteral("-?\\d{0,9}([.,]\\d{0,4})?") : QStringLiteral("\\d{0,9}([.,]\\d{0,4})?");
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    // This merely suggests a keypad to on-screen keyboards; the validator does the restricting.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

// Turns a stored number into text for an edit field. A missing or null value gives the fallback;
// otherwise the 'g' format drops trailing zeros, so 2.50 becomes "2.5" and 10.0 becomes "10".
// QString::number writes a point whatever the locale, which the field's pattern accepts.
QString modifierNumberText(const QVariant& value, const QString& fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    const double number = core::parseDoubleLoose(value);
    return QString::number(number, 'g', 12);
}

QCheckBox* modifierSwitch(QBoxLayout* into, const QString& caption, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setChecked(on);
    into->addWidget(box);
    return box;
}

// Passes 0 as the fallback id for a row without one.
qint64 rowId(const QVariantMap& row) { return core::readInt(row, QStringLiteral("id"), 0); }

void showModifierFailure(QWidget* view)
{
    core::showColoredSnackBar(view, kModifierWriteFailed, core::colors::error, core::kLongSnackBarMs);
}

} // namespace

// Serves both adding and editing. Without a group the row is an empty map, so the readers below
// return their fallbacks. The dialog writes nothing itself; the caller collects form() after it
// has been accepted.
ModifierGroupDialog::ModifierGroupDialog(const std::optional<QVariantMap>& group, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("modifierGroupDialog"));
    auto* column = editorDialogFrame(this, group ? QStringLiteral("Grubu Düzenle") : QStringLiteral("Yeni Modifier Grubu"), 420);
    m_name = editorField(column, QStringLiteral("Grup Adı *"), this);
    auto* limits = core::makeRow(12);
    auto* minColumn = core::makeColumn(4);
    auto* maxColumn = core::makeColumn(4);
    m_min = editorField(minColumn, QStringLiteral("Min seçim"), this);
    m_max = editorField(maxColumn, QStringLiteral("Max (0=sınırsız)"), this);
    setModifierDigitsOnly(m_min);
    setModifierDigitsOnly(m_max);
    limits->addLayout(minColumn, 1);
    limits->addLayout(maxColumn, 1);
    column->addLayout(limits);
    const QVariantMap row = group.value_or(QVariantMap {});
    m_name->setText(core::readText(row, QStringLiteral("name")));
    // A new group starts with "0" and "1", that is no minimum and one choice. In the maximum field
    // 0 means unlimited, as its caption says.
    m_min->setText(QString::number(group ? core::readInt(row, QStringLiteral("min_select"), 0) : 0));
    m_max->setText(QString::number(group ? core::readInt(row, QStringLiteral("max_select"), 1) : 1));
    // The two flags read differently: required needs exactly 1, while active is anything but 0,
    // and a row without the value counts as active.
    m_required = modifierSwitch(column, QStringLiteral("Zorunlu"), core::readInt(row, QStringLiteral("is_required"), 0) == 1, this);
    // A new group gets no such switch; form() then takes the null pointer to mean active.
    if (group)
        m_active = modifierSwitch(column, QStringLiteral("Aktif"), core::readInt(row, QStringLiteral("is_active"), 1) != 0, this);
    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_save = editorFilledButton(QStringLiteral("Kaydet"), core::colors::primaryBlue, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Accepts without checking the input. A blank name is dealt with by the caller once the dialog
    // has closed.
    connect(m_save, &QAbstractButton::clicked, this, &QDialog::accept);
    m_name->setFocus();
}

// Returns the limits as typed; readModifierGroupForm() turns them into values. The braces fill
// ModifierGroupForm by position, so reordering its fields would silently swap the two texts or the
// two flags.
ModifierGroupForm ModifierGroupDialog::form() const
{
    return { m_name->text(), m_min->text(), m_max->text(), m_required->isChecked(), !m_active || m_active->isChecked() };
}

ModifierOptionDialog::ModifierOptionDialog(
    const std::optional<QVariantMap>& option, const QList<ProductRecord>& products, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("modifierOptionDialog"));
    auto* column = editorDialogFrame(this, option ? QStringLiteral("Seçeneği Düzenle") : QStringLiteral("Seçenek Ekle"), 420);
    const QVariantMap row = option.value_or(QVariantMap {});
    m_name = editorField(column, QStringLiteral("Seçenek Adı *"), this);
    m_name->setText(core::readText(row, QStringLiteral("name")));
    m_price = editorField(column, QStringLiteral("Fiyat Farkı (₺)"), this);
    setModifierDecimal(m_price, true);
    m_price->setText(modifierNumberText(row.value(QStringLiteral("price_delta")), QStringLiteral("0")));

    column->addWidget(core::makePlainLabel(QStringLiteral("Stok Düşülecek Ürün (opsiyonel)"), 13, 600, core::colors::slateText, this));
    m_ingredient = new QComboBox(this);
    m_ingredient->setAccessibleName(QStringLiteral("Stok Düşülecek Ürün (opsiyonel)"));
    // This entry must stay at index 0 and carry no id: the visibility of the amount block and
    // form() both take an index above 0 to mean that a product is chosen. The first product
    // therefore sits at index 1.
    m_ingredient->addItem(QStringLiteral("Yok"), QVariant());
    for (const ProductRecord& product : products)
        m_ingredient->addItem(product.name, product.id);
    const std::optional<qint64> ingredient = core::readOptionalInt(row, QStringLiteral("ingredient_product_id"));
    if (ingredient) {
        // findData() returns -1 when the linked product is not in the given list, and max() turns
        // that into 0, the "Yok" entry.
        const int index = m_ingredient->findData(*ingredient);
        m_ingredient->setCurrentIndex(std::max(0, index));
    }
    column->addWidget(m_ingredient);

    m_deductBlock = new QWidget(this);
    auto* deductColumn = core::makeColumn(m_deductBlock, 4);
    m_deduct = editorField(deductColumn, QStringLiteral("Düşülecek Miktar (satış başına)"), m_deductBlock);
    setModifierDecimal(m_deduct, false);
    m_deduct->setText(modifierNumberText(row.value(QStringLiteral("deduct_quantity")), QStringLiteral("1")));
    column->addWidget(m_deductBlock);
    // Set by hand once, because the signal is connected after the stored product was selected and
    // so did not fire for it.
    m_deductBlock->setVisible(m_ingredient->currentIndex() > 0);
    connect(m_ingredient, &QComboBox::currentIndexChanged, this, [this](int index) { m_deductBlock->setVisible(index > 0); });

    m_default = modifierSwitch(column, QStringLiteral("Varsayılan seçili"), core::readInt(row, QStringLiteral("is_default"), 0) == 1, this);
    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_save = editorFilledButton(QStringLiteral("Kaydet"), core::colors::primaryBlue, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &QDialog::accept);
    m_name->setFocus();
}

// Gathers the raw texts and leaves parsing to the caller. The product id stays unset for "Yok",
// while the amount text is passed on even when its block is hidden.
ModifierOptionForm ModifierOptionDialog::form() const
{
    ModifierOptionForm form;
    form.name = m_name->text();
    form.priceText = m_price->text();
    form.deductText = m_deduct->text();
    const QVariant ingredient = m_ingredient->currentData();
    if (m_ingredient->currentIndex() > 0 && ingredient.isValid())
        form.ingredientProductId = ingredient.toLongLong();
    form.isDefault = m_default->isChecked();
    return form;
}

// Takes options that have already been read, so the first display needs no query. The products are
// a copy made at opening; reloadOptions() refreshes the options but not this list.
ModifierOptionsEditor::ModifierOptionsEditor(CatalogEditorServices services, QVariantMap group, QList<QVariantMap> options,
    QList<ProductRecord> products, std::function<void()> reloadGroups, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_group(std::move(group))
    , m_options(std::move(options))
    , m_products(std::move(products))
    , m_reloadGroups(std::move(reloadGroups))
{
    setObjectName(QStringLiteral("modifierOptionsEditor"));
    auto* column = editorDialogFrame(this, core::readText(m_group, QStringLiteral("name")) + QStringLiteral(" — Seçenekler"), 520);
    // Needs no parent here: the scroll area adopts it in setWidget(). showOptions() later finds it
    // again through m_list->parentWidget().
    auto* body = new QWidget;
    m_list = core::makeColumn(body, 0);
    m_list->setAlignment(Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(new core::DialogSizeBox(scroll, 520, 420, this), 1);
    auto* buttons = editorButtonRow(column);
    m_close = editorTextButton(QStringLiteral("Kapat"), this);
    m_add = new core::KitButton(QStringLiteral("Seçenek Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), this);
    buttons->addWidget(m_close);
    buttons->addWidget(m_add);
    // Closing has nothing left to save, because each change is written as it is made.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);
    // No option means "add"; the edit buttons in the rows pass their option to the same method.
    connect(m_add, &QAbstractButton::clicked, this, [this] { editModifierOption(std::nullopt); });
    showOptions();
}

ModifierOptionsEditor::~ModifierOptionsEditor() { m_hooks.close(); }

// Returns null for an index outside the rows, such as -1 or the row count. Dividers and the empty
// text are not counted.
QWidget* ModifierOptionsEditor::optionRow(int index) const { return index >= 0 && index < m_rows.size() ? m_rows[index] : nullptr; }

// Rebuilds the list from m_options. m_shown holds every widget added, so that the next call can
// delete them, and m_rows only the option rows: three options give three rows and two dividers,
// hence five entries in m_shown and three in m_rows.
void ModifierOptionsEditor::showOptions()
{
    for (QWidget* shown : std::as_const(m_shown))
        delete shown;
    m_shown.clear();
    m_rows.clear();
    QWidget* host = m_list->parentWidget();
    if (m_options.isEmpty()) {
        auto* empty = core::makePlainLabel(QStringLiteral("Henüz seçenek yok"), 14, 400, core::colors::slateText, host);
        empty->setObjectName(QStringLiteral("modifierOptionsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(80);
        m_list->addWidget(empty);
        m_shown.append(empty);
        return;
    }
    for (const QVariantMap& option : std::as_const(m_options)) {
        // m_rows is still empty at the first option, so dividers fall between rows and not above
        // the first.
        if (!m_rows.isEmpty()) {
            auto* divider = new QFrame(host);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
            m_list->addWidget(divider);
            m_shown.append(divider);
        }
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("modifierOptionRow"));
        auto* line = core::makeRow(row, 8);
        line->setContentsMargins(4, 8, 4, 8);
        auto* texts = core::makeColumn(2);
        QLabel* name = core::makePlainLabel(core::readText(option, QStringLiteral("name")), 15, 600, core::colors::headingInk, row);
        name->setObjectName(QStringLiteral("optionName"));
        QLabel* detail = core::makePlainLabel(modifierOptionLine(option), 13, 400, core::colors::slateText, row);
        detail->setObjectName(QStringLiteral("optionDetail"));
        texts->addWidget(name);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        QToolButton* edit = editorIconButton(QStringLiteral("edit"), QStringLiteral("Düzenle"), core::colors::primaryBlue, row);
        edit->setObjectName(QStringLiteral("optionEdit"));
        QToolButton* remove = editorIconButton(QStringLiteral("delete"), QStringLiteral("Sil"), core::colors::error, row);
        remove->setObjectName(QStringLiteral("optionRemove"));
        line->addWidget(edit);
        line->addWidget(remove);
        // The handlers keep their own copy of the option, since a reload replaces m_options while
        // the loop's reference is long gone.
        connect(edit, &QAbstractButton::clicked, this, [this, option] { editModifierOption(option); });
        connect(remove, &QAbstractButton::clicked, this, [this, option] { removeModifierOption(option); });
        m_list->addWidget(row);
        m_rows.append(row);
        m_shown.append(row);
    }
}

// Runs after a successful write to bring the editor and the groups page up to date. The option
// read may throw, while the service writes report failure through their return value.
QCoro::Task<> ModifierOptionsEditor::reloadOptions()
{
    QPointer<ModifierOptionsEditor> self(this);
    const qint64 groupId = rowId(m_group);
    data::DatabaseService* database = m_services.database;
    std::optional<QList<QVariantMap>> options;
    // The try covers the await as well as the call, because an exception from the coroutine is
    // rethrown where it is awaited.
    try {
        auto reading = sales::getModifierOptionsWithIngredient(*database, groupId, false);
        options = co_await reading;
    } catch (const std::exception&) {
        options.reset();
    }
    if (!self)
        co_return;
    // After a failed read the rows shown before stay in place instead of being replaced by an
    // empty list.
    if (options) {
        m_options = std::move(*options);
        showOptions();
    }
    // Runs even if the options could not be read: the write before it has succeeded, so the group
    // cards may be out of date. The callback may be empty, and calling an empty std::function
    // would throw.
    if (m_reloadGroups)
        m_reloadGroups();
}

// Adds an option when none is given, otherwise edits the given one. Cancelling, a blank name, a
// refused amount or a refused permission ends it before anything is written.
QCoro::Task<> ModifierOptionsEditor::editModifierOption(std::optional<QVariantMap> option)
{
    QPointer<ModifierOptionsEditor> self(this);
    auto* dialog = new ModifierOptionDialog(option, m_products, this);
    // The callback below outlives this statement, and the dialog can go away with its parent, so
    // it is reached through a QPointer.
    QPointer<ModifierOptionDialog> guard(dialog);
    auto asking = core::openDialogForResult<std::optional<ModifierOptionForm>>(dialog, [guard]() -> std::optional<ModifierOptionForm> {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return guard->form();
    });
    const std::optional<ModifierOptionForm> form = co_await asking;
    if (!form || !self)
        co_return;
    // An edited option keeps its stored position. A new one gets the number of options held now:
    // with three options it gets 3, which follows positions 0, 1 and 2.
    const qint64 sortOrder = option ? core::readInt(*option, QStringLiteral("sort_order"), 0) : qint64(m_options.size());
    const std::optional<ModifierOptionValues> values = readModifierOptionForm(*form, rowId(m_group), sortOrder);
    if (!values)
        co_return; // a blank name is ignored
    // A typed price or amount that does not read is never stored as some other figure.
    for (const QString& typed : { form->priceText, form->deductText }) {
        // An empty answer means the text passed. The check is needed besides the field patterns,
        // which also let through texts without a digit. It runs before the permission request, so
        // the user is not asked to approve input that is then refused.
        if (const QString refused = core::amountRefusalOr(typed, QString()); !refused.isEmpty()) {
            core::showColoredSnackBar(this, refused, core::colors::warning, core::kLongSnackBarMs);
            co_return;
        }
    }
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    bool written = false;
    if (option) {
        QFuture<int> updating = m_services.modifiers->updateModifierOption(rowId(*option), *values);
        // A negative count signals failure. Zero changed rows is no error here and goes on to the
        // reload.
        written = co_await updating >= 0;
    } else {
        QFuture<qint64> inserting = m_services.modifiers->insertModifierOption(*values);
        // An insert must return a positive id, so unlike the update above, 0 counts as failure
        // here.
        written = co_await inserting > 0;
    }
    if (!self)
        co_return;
    if (!written) {
        showModifierFailure(this);
        co_return;
    }
    // Reads the list again instead of patching m_options, so the rows show what the database
    // holds.
    auto reloading = reloadOptions();
    co_await reloading;
}

// The option arrives by value, which keeps the id valid over the waits even when the row it came
// from has been deleted.
QCoro::Task<> ModifierOptionsEditor::removeModifierOption(QVariantMap option)
{
    QPointer<ModifierOptionsEditor> self(this);
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    QFuture<int> deleting = m_services.modifiers->deleteModifierOption(rowId(option));
    const int deleted = co_await deleting;
    if (!self)
        co_return;
    // Only a negative result is a failure; 0, for instance when the row is already gone, still
    // leads to a reload that brings the list up to date.
    if (deleted < 0) {
        showModifierFailure(this);
        co_return;
    }
    auto reloading = reloadOptions();
    co_await reloading;
}

// Shows one group and turns clicks into signals; the screen decides what they do. An inactive
// group differs by its muted name colour and keeps its full menu.
ModifierGroupCard::ModifierGroupCard(const QVariantMap& group, QWidget* parent)
    : QWidget(parent)
    , m_group(group)
{
    setObjectName(QStringLiteral("modifierGroupCard"));
    setCursor(Qt::PointingHandCursor);
    auto* outer = core::makeColumn(this);
    auto* box = new core::DecoratedBox(core::cardDecoration(), this);
    // Keeps the box a target for the mouse. In Qt a mouse event that a child ignores moves up to
    // its parent, which is how a click inside the box can reach the card's handler.
    box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    outer->addWidget(box);
    auto* row = core::makeRow(box, 10);
    row->setContentsMargins(16, 12, 8, 12);
    const bool active = core::readInt(group, QStringLiteral("is_active"), 1) != 0;
    auto* texts = core::makeColumn(4);
    m_name = core::makePlainLabel(core::readText(group, QStringLiteral("name")), 16, 600,
        active ? core::colors::headingInk : core::colors::mutedIcon, box);
    m_subtitle = core::makePlainLabel(modifierGroupSubtitle(group), 13, 400, core::colors::slateText, box);
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_menu = editorIconButton(QStringLiteral("more_vert"), QStringLiteral("İşlemler"), core::colors::slateText, box);
    // The menu opens on press, and the button takes that press itself, so opening the menu does
    // not also count as a click on the card.
    m_menu->setPopupMode(QToolButton::InstantPopup);
    // The button is the parent because QToolButton::setMenu() does not take ownership.
    auto* menu = new QMenu(m_menu);
    connect(menu->addAction(QStringLiteral("Düzenle")), &QAction::triggered, this, &ModifierGroupCard::editRequested);
    connect(menu->addAction(QStringLiteral("Seçenekler")), &QAction::triggered, this, &ModifierGroupCard::optionsRequested);
    connect(menu->addAction(QStringLiteral("Sil")), &QAction::triggered, this, &ModifierGroupCard::deleteRequested);
    m_menu->setMenu(menu);
    row->addWidget(m_menu);
}

// A click anywhere on the card opens the options. Releasing outside the card cancels it, which is
// why the position is tested. The base class is called after the signal, so a connected slot must
// not delete the card directly.
void ModifierGroupCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit optionsRequested();
    QWidget::mouseReleaseEvent(event);
}

ModifierGroupsScreen::ModifierGroupsScreen(CatalogEditorServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("modifierGroupsScreen"));
    auto* column = core::makeColumn(this);
    auto* bar = new core::DecoratedBox(core::BoxDecoration { core::colors::primaryBlue, 0, std::nullopt, 0, {} }, this);
    auto* barRow = core::makeRow(bar);
    barRow->setContentsMargins(20, 14, 20, 14);
    barRow->addWidget(core::makePlainLabel(QStringLiteral("Modifier Yönetimi"), 20, 600, Qt::white, bar));
    column->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_spinner = centredSpinner(m_body);
    m_empty = new QWidget(m_body);
    auto* emptyColumn = core::makeColumn(m_empty, 6);
    emptyColumn->addStretch(1);
    for (const QString& line : { QStringLiteral("Henüz modifier grubu yok."), QStringLiteral("Örn: Boy, Süt, Ekstra shot") }) {
        QLabel* label = core::makePlainLabel(line, 15, 400, core::colors::slateText, m_empty);
        label->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(label);
    }
    emptyColumn->addStretch(1);
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listPage = new QWidget;
    m_list = core::makeColumn(m_listPage, 10);
    // The wide bottom margin lets the last card scroll clear of the floating button, which sits 24
    // pixels above the edge; that leaves 64 pixels for the button.
    m_list->setContentsMargins(16, 16, 16, 88);
    // This stretch keeps a short list at the top and must remain the last item, because
    // showGroups() inserts cards just before it.
    m_list->addStretch(1);
    scroll->setWidget(m_listPage);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_empty);
    // Must be added third: showGroups() selects this page as index 2.
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    // Belongs to no layout, so that it can float over the list; placeAddButton() sets its
    // geometry.
    m_addGroup = new core::KitButton(QStringLiteral("Grup Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), this);
    m_addGroup->raise();
    connect(m_addGroup, &QAbstractButton::clicked, this, [this] { editModifierGroup(std::nullopt); });
    // Starts the first load, and with no groups yet it also puts up the spinner.
    reloadModifierGroups();
}

// The body runs while the members and child widgets still exist; they are destroyed after it.
ModifierGroupsScreen::~ModifierGroupsScreen() { m_hooks.close(); }

// Needed because no layout moves the button: without this it would stay behind when the window
// changes size.
void ModifierGroupsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void ModifierGroupsScreen::placeAddButton()
{
    const QSize hint = m_addGroup->sizeHint();
    // Anchors the button 24 pixels from the right and bottom edges. In a 900 by 680 screen a
    // button of 140 by 40 lands at x 736, y 616.
    m_addGroup->setGeometry(width() - hint.width() - 24, height() - hint.height() - 24, hint.width(), hint.height());
    m_addGroup->raise();
}

// Draws the page that fits the state: spinner while loading, the empty text without groups, else
// one card per group. The old cards go first, so the early returns leave none behind and m_cards
// holds no dangling pointers.
void ModifierGroupsScreen::showGroups()
{
    for (ModifierGroupCard* card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    if (m_loading) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    if (m_groups.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    for (const QVariantMap& group : std::as_const(m_groups)) {
        auto* card = new ModifierGroupCard(group, m_listPage);
        // Inserts before the trailing stretch. With only the stretch present the count is 1 and
        // the first card goes to index 0, the second to 1, which keeps the order of m_groups.
        m_list->insertWidget(m_list->count() - 1, card);
        m_cards.append(card);
        // Each handler holds a copy of its group, as a reload replaces m_groups.
        connect(card, &ModifierGroupCard::editRequested, this, [this, group] { editModifierGroup(group); });
        connect(card, &ModifierGroupCard::optionsRequested, this, [this, group] { openModifierOptions(group); });
        connect(card, &ModifierGroupCard::deleteRequested, this, [this, group] { deleteModifierGroupConfirmed(group); });
    }
    m_body->setCurrentIndex(2);
}

// Reads the groups and then the products, and stores both together at the end, so the screen never
// pairs new groups with an old product list. Calls may overlap, for example when options change
// quickly.
QCoro::Task<> ModifierGroupsScreen::reloadModifierGroups()
{
    QPointer<ModifierGroupsScreen> self(this);
    // Numbers this reload. If a second starts while the first waits, the counter goes from 1 to 2;
    // the first then finds that its 1 no longer matches and drops its result.
    const quint64 generation = ++m_loadGeneration;
    // The spinner appears only when there is nothing to show yet. Otherwise the old cards stay up
    // until the new data is in, which avoids flicker after each edit.
    if (m_groups.isEmpty()) {
        m_loading = true;
        showGroups();
    }
    QFuture<QList<QVariantMap>> readingGroups = m_services.products->getModifierGroups(false);
    QList<QVariantMap> groups = co_await readingGroups;
    if (!self)
        co_return;
    QFuture<QList<ProductRecord>> readingProducts = m_services.products->getAllProducts();
    QList<ProductRecord> products = co_await readingProducts;
    if (!self || generation != m_loadGeneration)
        co_return; // a later reload answers
    m_groups = std::move(groups);
    m_products = std::move(products);
    m_loading = false;
    showGroups();
}

// Adds a group when none is given, otherwise edits it, in the same order as for an option: dialog,
// form, permission, write, reload.
QCoro::Task<> ModifierGroupsScreen::editModifierGroup(std::optional<QVariantMap> group)
{
    QPointer<ModifierGroupsScreen> self(this);
    auto* dialog = new ModifierGroupDialog(group, this);
    QPointer<ModifierGroupDialog> guard(dialog);
    auto asking = core::openDialogForResult<std::optional<ModifierGroupForm>>(dialog, [guard]() -> std::optional<ModifierGroupForm> {
        // A dialog that was cancelled or is already gone gives no form, which ends the edit below.
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return guard->form();
    });
    const std::optional<ModifierGroupForm> form = co_await asking;
    if (!form || !self)
        co_return;
    std::optional<ModifierGroupValues> values = readModifierGroupForm(*form);
    if (!values)
        co_return; // a blank name is ignored
    // A new group takes the number of groups loaded, so with three groups it gets 3. For an edited
    // group the position is left as readModifierGroupForm() returned it.
    if (!group)
        values->sortOrder = m_groups.size();
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    bool written = false;
    if (group) {
        QFuture<int> updating = m_services.modifiers->updateModifierGroup(rowId(*group), *values);
        // As with options, an update fails on a negative result, while the insert below needs a
        // positive id.
        written = co_await updating >= 0;
    } else {
        QFuture<qint64> inserting = m_services.modifiers->insertModifierGroup(*values);
        written = co_await inserting > 0;
    }
    if (!self)
        co_return;
    if (!written) {
        showModifierFailure(this);
        co_return;
    }
    auto reloading = reloadModifierGroups();
    co_await reloading;
}

// Counts the products using the group, asks the user, asks for permission and then deletes. The
// count comes first because the question quotes it.
QCoro::Task<> ModifierGroupsScreen::deleteModifierGroupConfirmed(QVariantMap group)
{
    QPointer<ModifierGroupsScreen> self(this);
    const qint64 id = rowId(group);
    QFuture<qint64> counting = m_services.modifiers->countProductsUsingGroup(id);
    const qint64 used = co_await counting;
    if (!self)
        co_return;
    // A negative count means the usage could not be read. Deletion stops here, since the question
    // could not tell the user what is affected.
    if (used < 0) {
        showModifierFailure(this);
        co_return;
    }
    // Nothing uses the group: a plain question. With a count of 5 the text reads "Bu grup 5 üründe
    // kullanılıyor", followed by the same request to confirm.
    const QString text = used == 0 ? QStringLiteral("Bu modifier grubunu silmek istediğinize emin misiniz?")
                                   : QStringLiteral("Bu grup ") + QString::number(used)
            + QStringLiteral(" üründe kullanılıyor. Silmek istediğinize emin misiniz?");
    auto asking = confirmProductQuestion(this, QStringLiteral("Grubu Sil"), text);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    QFuture<int> deleting = m_services.modifiers->deleteModifierGroup(id);
    const int deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted < 0) {
        showModifierFailure(this);
        co_return;
    }
    auto reloading = reloadModifierGroups();
    co_await reloading;
}

// Reads the options before creating the editor, so a failed read ends in a message and not in an
// editor that looks empty.
QCoro::Task<> ModifierGroupsScreen::openModifierOptions(QVariantMap group)
{
    QPointer<ModifierGroupsScreen> self(this);
    data::DatabaseService* database = m_services.database;
    std::optional<QList<QVariantMap>> options;
    try {
        auto reading = sales::getModifierOptionsWithIngredient(*database, rowId(group), false);
        options = co_await reading;
    } catch (const std::exception&) {
        options.reset();
    }
    if (!self)
        co_return;
    if (!options) {
        core::showColoredSnackBar(this, QStringLiteral("Seçenekler okunamadı"), core::colors::error, core::kLongSnackBarMs);
        co_return;
    }
    // The editor gets copies of the services, group and products. Its callback may run much later,
    // so it captures the QPointer and tests it instead of relying on a bare this.
    auto* editor = new ModifierOptionsEditor(m_services, group, std::move(*options), m_products, [self] {
        if (self)
            self->reloadModifierGroups();
    }, this);
    auto waiting = core::openDialogAndWait(editor);
    co_await waiting;
}

// Knows nothing of the groups page itself; whoever creates the card supplies the action that opens
// it.
ModifierManagementCard::ModifierManagementCard(std::function<void()> openGroupsPage, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("modifierManagementCard"));
    auto* outer = core::makeColumn(this);
    auto* card = new core::DecoratedBox(core::cardDecoration(), this);
    outer->addWidget(card);
    auto* column = core::makeColumn(card, 10);
    column->setContentsMargins(20, 16, 20, 16);
    auto* header = core::makeRow(10);
    header->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("tune")), 22, core::colors::primaryBlue, card));
    // Evaluated from left to right in integers: 16 * 4 is 64, and 64 / 3 gives 21. Writing 4 / 3
    // first would yield 1 and leave the size at 16.
    header->addWidget(core::makePlainLabel(QStringLiteral("Modifier Yönetimi"), 16 * 4 / 3, 700, core::colors::headingInk, card), 1);
    column->addLayout(header);
    column->addWidget(editorText(QStringLiteral("Perakende ve restoran ürünleri için boy, renk, ekstra gibi seçenek grupları "
                                                "oluşturun ve ürünlere atayın."),
        13, core::colors::slateText, card));
    m_manage = new core::KitButton(QStringLiteral("Modifier Gruplarını Yönet"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("open_in_new")), card);
    auto* buttons = core::makeRow(0);
    buttons->addWidget(m_manage);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The function moves into the handler, which lives as long as the connection. An empty one
    // makes the button do nothing instead of throwing.
    connect(m_manage, &QAbstractButton::clicked, this, [openGroupsPage = std::move(openGroupsPage)] {
        if (openGroupsPage)
            openGroupsPage();
    });
}

// Wraps the groups screen in a window of its own. The window lives on the heap because open()
// returns at once, long before the user closes it.
void openModifierGroupsPage(const CatalogEditorServices& services, QWidget* parent)
{
    auto* window = new QDialog(parent);
    window->setObjectName(QStringLiteral("modifierGroupsWindow"));
    window->setWindowTitle(QStringLiteral("Modifier Yönetimi"));
    // Closing destroys the window and the screen inside it; coroutines still waiting then find
    // their QPointer null and stop.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // boundedTo() takes the smaller width and the smaller height: a 1280 by 720 host gives 900 by
    // 680, an 800 by 600 host gives 800 by 600.
    window->resize(core::hostWindowSize(parent).boundedTo(QSize(900, 680)));
    auto* layout = core::makeColumn(window);
    layout->addWidget(new ModifierGroupsScreen(services, window), 1);
    auto* closing = core::makeColumn();
    closing->setContentsMargins(16, 4, 16, 12);
    layout->addLayout(closing);
    core::addDialogCloseRow(window, closing, QStringLiteral("modifierGroupsClose"));
    window->open();
}

} // namespace tarvo::catalog::ui
