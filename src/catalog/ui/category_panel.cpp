/*
 * Lets the user add, edit, order, switch and delete product categories, in a desktop and a phone
 * look. The panel draws one row per record of the service's snapshot and rebuilds them when the
 * service emits categoriesChanged, so the write paths don't touch the rows on success. A write
 * starts from a click, asks for input where needed, asks the write check, and only then calls the
 * service. Each step is a coroutine that can outlive the panel, hence the QPointer to itself
 * tested after every wait before members are used.
 */
#include "catalog/ui/category_panel.h"

#include "catalog/category_inference.h"
#include "catalog/category_service.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "core/theme_data.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace tarvo::catalog::ui {

namespace {

const QColor kCategoryRowFill { 0xF8, 0xFA, 0xFC };

core::KitIcon categoryPanelIcon(const QString& name)
{
    // The kit draws a general category symbol for the names it has no drawing of.
    const core::KitIcon icon = core::KitIcon::named(categoryIconExtended(name).name);
    return icon.isNull() ? core::KitIcon::named(QStringLiteral("category")) : icon;
}

// The answer of the category editor, desktop dialog or phone sheet; none unless it was confirmed.
template <typename Editor>
QCoro::Task<std::optional<CategoryEditAnswer>> askCategoryIn(Editor* editor)
{
    QPointer<Editor> guard(editor);
    // The result is read through the guard because the editor may already be destroyed by then; a
    // destroyed editor counts as cancelled, just like one closed without confirming.
    auto asking = core::openDialogForResult<std::optional<CategoryEditAnswer>>(editor, [guard]() -> std::optional<CategoryEditAnswer> {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return guard->answer();
    });
    co_return co_await asking;
}

} // namespace

// The record only picks the wording and fills the fields. Its id is not kept here: the caller
// holds on to the record and decides between update and add.
CategoryEditDialog::CategoryEditDialog(const std::optional<CategoryRecord>& category, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("categoryEditDialog"));
    auto* column = editorDialogFrame(this, category ? QStringLiteral("Kategoriyi Düzenle") : QStringLiteral("Yeni Kategori"), 420);
    m_name = editorField(column, QStringLiteral("Kategori adı"), this);
    m_name->setPlaceholderText(QStringLiteral("Örn. Temel Gıda, Pizza, İçecekler"));
    m_nameError = editorFieldError(column, this);
    m_subtitle = editorField(column, QStringLiteral("Açıklama (isteğe bağlı)"), this);
    if (category) {
        m_name->setText(category->name);
        m_subtitle->setText(category->subtitle.value_or(QString()));
    }
    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_confirm = editorFilledButton(category ? QStringLiteral("Kaydet") : QStringLiteral("Ekle"), core::colors::primaryBlue, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { confirm(); });
    m_name->setFocus();
}

// Both the button and Return in the name field end here, so neither can accept a blank name. A
// name of spaces counts as blank; the dialog then stays open with the error shown and the cursor
// back in the field.
void CategoryEditDialog::confirm()
{
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError->setText(QStringLiteral("Kategori adı gerekli"));
        m_nameError->setVisible(true);
        m_name->setFocus();
        return;
    }
    accept();
}

CategoryEditDialog::Answer CategoryEditDialog::answer() const
{
    const QString subtitle = m_subtitle->text().trimmed();
    // Texts are trimmed, and a blank description becomes "none" instead of an empty text: "  Pizza
    // " with spaces below it gives the name "Pizza" and no subtitle.
    return { m_name->text().trimmed(), subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle) };
}

// The phone form of the editor, with the same fields and the same answer as the dialog. It makes
// no cancel button; an editor left without confirming gives no answer, because askCategoryIn
// checks for Accepted.
CategoryEditSheet::CategoryEditSheet(const std::optional<CategoryRecord>& category, QWidget* parent)
    : core::BottomSheetDialog(parent)
{
    setObjectName(QStringLiteral("categoryEditSheet"));
    const QString title = category ? QStringLiteral("Kategoriyi Düzenle") : QStringLiteral("Yeni Kategori");
    setWindowTitle(title);
    setHeightFraction(0.55);
    QVBoxLayout* column = sheetLayout();
    auto* heading = core::makePlainLabel(title, 18, 700, core::colors::headingInk, sheet());
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    m_name = editorField(column, QStringLiteral("Kategori adı"), sheet());
    m_nameError = editorFieldError(column, sheet());
    m_subtitle = editorField(column, QStringLiteral("Açıklama (isteğe bağlı)"), sheet());
    if (category) {
        m_name->setText(category->name);
        m_subtitle->setText(category->subtitle.value_or(QString()));
    }
    column->addSpacing(8);
    core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
    style.minHeight = 48;
    m_confirm = new core::KitButton(category ? QStringLiteral("Kaydet") : QStringLiteral("Ekle"), style, {}, sheet());
    column->addWidget(m_confirm);
    column->addStretch(1);
    // Shared by the button and the Return key, and the same rule as in the dialog: accept() is
    // reached only with a name that is not blank after trimming.
    const auto confirm = [this] {
        if (m_name->text().trimmed().isEmpty()) {
            m_nameError->setText(QStringLiteral("Kategori adı gerekli"));
            m_nameError->setVisible(true);
            m_name->setFocus();
            return;
        }
        accept();
    };
    connect(m_confirm, &QAbstractButton::clicked, this, confirm);
    connect(m_name, &QLineEdit::returnPressed, this, confirm);
    m_name->setFocus();
}

CategoryEditAnswer CategoryEditSheet::answer() const
{
    // Must follow the same trimming and blank rule as the dialog's answer, since
    // openCategoryEditor treats both answers alike.
    const QString subtitle = m_subtitle->text().trimmed();
    return { m_name->text().trimmed(), subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle) };
}

CategoryDeleteDialog::CategoryDeleteDialog(const QString& name, qint64 productCount, const QStringList& targets,
    const QString& preselected, QWidget* parent, CategoryPanelLook look)
    : QDialog(parent)
    , m_chosen(preselected)
{
    setObjectName(QStringLiteral("categoryDeleteDialog"));
    auto* column = editorDialogFrame(this, QStringLiteral("Kategoriyi Sil"), 420);
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    m_text = editorText(productCount == 0
            ? quoted + QStringLiteral(" kategorisi silinecek.")
            : quoted + QStringLiteral(" kategorisinde ") + QString::number(productCount)
                + (look == CategoryPanelLook::phone ? QStringLiteral(" ürün var. Silmeden önce başka kategoriye taşınacak.")
                                                    : QStringLiteral(" ürün var. Silmeden önce başka bir kategoriye taşınacak.")),
        14, core::colors::darkInk, this);
    column->addWidget(m_text);
    // The box appears only when there are products to move; with a count of 0 the dialog just asks
    // for confirmation.
    if (productCount > 0) {
        column->addSpacing(2);
        column->addWidget(core::makePlainLabel(QStringLiteral("Ürünleri taşı"), 13, 600, core::colors::slateText, this));
        m_target = new QComboBox(this);
        m_target->setAccessibleName(QStringLiteral("Ürünleri taşı"));
        m_target->addItems(targets);
        // indexOf gives -1 for a name not in the list, which would leave the box without a
        // selection; max turns that into the first entry.
        m_target->setCurrentIndex(std::max<qsizetype>(0, targets.indexOf(preselected)));
        column->addWidget(m_target);
        // Connected after the box is filled, so addItems and setCurrentIndex do not write to
        // m_chosen; from here on it follows the user's choice.
        connect(m_target, &QComboBox::currentTextChanged, this, [this](const QString& text) { m_chosen = text; });
    }
    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_confirm = editorFilledButton(QStringLiteral("Sil"), core::colors::error, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
}

CategoryPanelRow::CategoryPanelRow(const CategoryRecord& category, bool first, bool last, QWidget* parent)
    : QWidget(parent)
    , m_category(category)
{
    setObjectName(QStringLiteral("categoryRow"));
    auto* outer = core::makeColumn(this);
    auto* box = new core::DecoratedBox(core::BoxDecoration { kCategoryRowFill, 10, core::colors::hairline, 1, {} }, this);
    outer->addWidget(box);
    auto* row = core::makeRow(box, 10);
    row->setContentsMargins(8, 6, 8, 6);

    // A category without an id is shown, but its arrows, switch, edit and delete are disabled: the
    // service calls behind them need an id.
    const bool stored = category.id.has_value();
    auto* arrows = core::makeColumn(0);
    m_up = editorIconButton(QStringLiteral("arrow_up"), QStringLiteral("Yukarı"), core::colors::slateText, box);
    m_down = editorIconButton(QStringLiteral("arrow_down"), QStringLiteral("Aşağı"), core::colors::slateText, box);
    // The ends of the list have nowhere to go. In a list of one the row is both first and last,
    // and both arrows are off.
    m_up->setEnabled(stored && !first);
    m_down->setEnabled(stored && !last);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    row->addLayout(arrows);

    row->addWidget(new core::KitIconView(categoryPanelIcon(category.name), 24, core::colors::primaryBlue, box));

    auto* texts = core::makeColumn(2);
    m_name = core::makePlainLabel(category.name, 15, 600, core::colors::headingInk, box);
    texts->addWidget(m_name);
    // A missing or empty subtitle gets no label, so it leaves no blank line under the name.
    if (category.subtitle && !category.subtitle->isEmpty()) {
        m_subtitle = core::makePlainLabel(*category.subtitle, 12, 400, core::colors::slateText, box);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    m_switch = new QCheckBox(box);
    m_switch->setAccessibleName(category.name);
    m_switch->setChecked(category.active);
    m_switch->setEnabled(stored);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_edit = editorIconButton(QStringLiteral("edit"), QStringLiteral("Düzenle"), core::colors::primaryBlue, box);
    m_delete = editorIconButton(QStringLiteral("delete"), QStringLiteral("Sil"), core::colors::error, box);
    m_edit->setEnabled(stored);
    m_delete->setEnabled(stored);
    row->addWidget(m_edit);
    row->addWidget(m_delete);
}

// The header depends on the look, but either branch must set m_allOn and m_allOff, which are
// connected below without a check. The service is kept by reference and has to outlive the panel.
CategoryManagementPanel::CategoryManagementPanel(
    CategoryService& categories, CatalogWriteCheck mayWrite, QWidget* parent, CategoryPanelLook look)
    : QWidget(parent)
    , m_categories(categories)
    , m_mayWrite(std::move(mayWrite))
    , m_look(look)
{
    setObjectName(QStringLiteral("categoryManagementPanel"));
    auto* column = core::makeColumn(this, 12);
    const core::KitButtonStyle outline = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue);
    if (m_look == CategoryPanelLook::phone) {
        auto* card = new core::DecoratedBox(core::cardDecoration(), this);
        card->setContentsMargins(8, 8, 8, 8);
        auto* switches = core::makeRow(card, 6);
        core::KitButtonStyle narrow = outline;
        narrow.padding = { 8, 8, 8, 8 };
        narrow.textSize = 13;
        m_allOn = new core::KitButton(QStringLiteral("Tümünü Aç"), narrow, core::KitIcon::named(QStringLiteral("visibility")), card);
        m_allOff = new core::KitButton(QStringLiteral("Tümünü Kapat"), narrow, core::KitIcon::named(QStringLiteral("visibility_off")), card);
        switches->addWidget(m_allOn, 1);
        switches->addWidget(m_allOff, 1);
        column->addWidget(card);
        m_switchCard = card;
    } else {
        buildDesktopHeader(column, outline);
    }
    m_list = core::makeColumn(8);
    column->addLayout(m_list);
    column->addStretch(1);

    // The phone branch makes no add button. There the panel itself offers adding only through the
    // empty view's button, made in rebuild().
    if (m_add)
        connect(m_add, &QAbstractButton::clicked, this, [this] { openCategoryEditor(std::nullopt); });
    connect(m_allOn, &QAbstractButton::clicked, this, [this] { setAllCategoriesActive(true); });
    connect(m_allOff, &QAbstractButton::clicked, this, [this] { setAllCategoriesActive(false); });
    // The list follows the service from here on, whoever changed the categories; the call after it
    // fills the list the first time.
    m_hooks.follow(&m_categories, &CategoryService::categoriesChanged, [this] { rebuild(); }, core::ScreenHooks::Check::always);
    rebuild();
}

void CategoryManagementPanel::buildDesktopHeader(QVBoxLayout* column, const core::KitButtonStyle& outline)
{
    auto* header = core::makeRow(10);
    header->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("category")), 24, core::colors::primaryBlue, this));
    // Worked out in whole numbers from left to right: 16 * 4 is 64, and 64 / 3 gives 21.
    header->addWidget(core::makePlainLabel(QStringLiteral("Ürün Kategorileri"), 16 * 4 / 3, 700, core::colors::headingInk, this), 1);
    m_add = new core::KitButton(QStringLiteral("Kategori Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), this);
    header->addWidget(m_add);
    column->addLayout(header);

    column->addWidget(editorText(QStringLiteral("Kendi kategorilerinizi ekleyebilir veya mevcutları düzenleyebilirsiniz. "
                                                "Kapalı kategoriler POS ve ürün listesinde görünmez; ürünler silinmez."),
        13, core::colors::slateText, this));

    auto* switches = core::makeRow(8);
    m_allOn = new core::KitButton(QStringLiteral("Tümünü Aç"), outline, core::KitIcon::named(QStringLiteral("visibility")), this);
    m_allOff = new core::KitButton(QStringLiteral("Tümünü Kapat"), outline, core::KitIcon::named(QStringLiteral("visibility_off")), this);
    switches->addWidget(m_allOn, 1);
    switches->addWidget(m_allOff, 1);
    column->addLayout(switches);
}

// Closed here, while the members that rebuild() uses still exist, so that no change signal runs it
// on a half-destroyed panel.
CategoryManagementPanel::~CategoryManagementPanel() { m_hooks.close(); }

// Throws all rows away and makes them anew from the snapshot; no state is carried over from the
// old rows. That also makes it the way to undo a switch the user has flipped but may not change.
void CategoryManagementPanel::rebuild()
{
    for (CategoryPanelRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    const QList<CategoryRecord> categories = m_categories.categorySnapshot();
    if (m_look == CategoryPanelLook::phone) {
        m_switchCard->setVisible(!categories.isEmpty());
        // The empty view is made on the first empty snapshot and kept while the list stays empty,
        // so repeated rebuilds do not stack a second one. It goes as soon as there are categories.
        if (categories.isEmpty() && !m_empty) {
            m_empty = new core::EmptyStateView(QStringLiteral("Kategori bulunamadı."), core::KitIcon::named(QStringLiteral("category")),
                QStringLiteral("Kategori Ekle"), [this] { openCategoryEditor(std::nullopt); }, this);
            m_list->addWidget(m_empty);
        } else if (!categories.isEmpty()) {
            delete m_empty;
        }
    }
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const CategoryRecord& category = categories[i];
        auto* row = new CategoryPanelRow(category, i == 0, i == categories.size() - 1, this);
        if (m_look == CategoryPanelLook::phone)
            row->nameLabel()->setWordWrap(true); // a long name takes two lines, the buttons stay on the screen
        m_list->addWidget(row);
        m_rows.append(row);
        // The 0 for a record without an id does not reach the service from these buttons, because
        // the row has disabled its controls in that case.
        const qint64 id = category.id.value_or(0);
        connect(row->upButton(), &QAbstractButton::clicked, this, [this, id] { moveCategory(id, -1); });
        connect(row->downButton(), &QAbstractButton::clicked, this, [this, id] { moveCategory(id, 1); });
        // clicked reports the user's own action, while toggled would also fire when code sets the
        // box. The box has already flipped by the time the handler runs.
        connect(row->activeSwitch(), &QCheckBox::clicked, this, [this, id](bool on) { setCategoryActive(id, on); });
        // Captured by value: category refers into the local snapshot, which is gone when the
        // button is pressed.
        connect(row->editButton(), &QAbstractButton::clicked, this, [this, category] { openCategoryEditor(category); });
        connect(row->deleteButton(), &QAbstractButton::clicked, this, [this, category] { confirmAndDeleteCategory(category); });
    }
}

// Refusals that come from the category actions themselves. A missing write right is reported
// separately, by allowCatalogWrite.
void CategoryManagementPanel::say(const QString& text)
{
    if (m_look == CategoryPanelLook::phone)
        core::showColoredSnackBar(this, text, core::colors::errorBanner, core::kSnackBarMs);
    else
        core::showInfoSnackBar(this, text, core::colors::darkInk, core::kLongSnackBarMs);
}

QCoro::Task<std::optional<CategoryEditAnswer>> CategoryManagementPanel::askCategory(std::optional<CategoryRecord> category)
{
    if (m_look == CategoryPanelLook::phone) {
        auto asking = askCategoryIn(new CategoryEditSheet(category, this));
        co_return co_await asking;
    }
    auto asking = askCategoryIn(new CategoryEditDialog(category, this));
    co_return co_await asking;
}

QCoro::Task<bool> CategoryManagementPanel::allowed()
{
    auto asking = allowCatalogWrite(m_mayWrite, QPointer<QWidget>(this));
    co_return co_await asking;
}

// One path for adding and editing: no record, or one without an id, leads to addCategory. The
// record is taken by value, so it stays valid while the coroutine waits, even if a rebuild has
// deleted the row it came from.
QCoro::Task<> CategoryManagementPanel::openCategoryEditor(std::optional<CategoryRecord> category)
{
    QPointer<CategoryManagementPanel> self(this);
    auto asking = askCategory(category);
    const std::optional<CategoryEditAnswer> answer = co_await asking;
    if (!answer || !self)
        co_return;
    // Asked after the editor is confirmed, not before it opens, so the answer reflects the right
    // at the moment of writing, however long the editor stood open.
    auto allowing = allowed();
    const bool mayWrite = co_await allowing;
    if (!mayWrite || !self)
        co_return;
    if (category && category->id) {
        auto updating = m_categories.updateCategory(*category->id, answer->name, answer->subtitle);
        const bool updated = co_await updating;
        // The service has finished its work even if the panel is gone; only the message needs the
        // panel, so self is tested just for that.
        if (!updated && self)
            say(kUpdateRefused);
    } else {
        auto adding = m_categories.addCategory(answer->name, answer->subtitle);
        const std::optional<CategoryRecord> added = co_await adding;
        if (!added && self)
            say(kAddRefused);
    }
}

// Counts the products, lets the user pick where they go, asks the write check and then has the
// service move and delete in one call. Leaving at any step before that call changes nothing. The
// record is a copy for the same reason as in openCategoryEditor.
QCoro::Task<> CategoryManagementPanel::confirmAndDeleteCategory(CategoryRecord category)
{
    QPointer<CategoryManagementPanel> self(this);
    if (!category.id)
        co_return;
    QFuture<qint64> counting = m_categories.countProductsInCategory(category.name);
    const qint64 productCount = co_await counting;
    if (!self)
        co_return;
    QStringList targets;
    // The snapshot is taken after the count has arrived, so it is the current one. Only other
    // active categories qualify: with A and B active and C off, deleting A offers just B.
    for (const CategoryRecord& other : m_categories.categorySnapshot()) {
        if (other.id != category.id && other.active)
            targets.append(other.name);
    }
    // With no other active category the deletion stops here, even when the category holds no
    // products, since the later call needs a target name.
    if (targets.isEmpty()) {
        say(kLastActive);
        co_return;
    }
    auto* dialog = new CategoryDeleteDialog(category.name, productCount, targets, targets.first(), this, m_look);
    QPointer<CategoryDeleteDialog> guard(dialog);
    auto asking = core::openDialogForResult<std::optional<QString>>(dialog, [guard]() -> std::optional<QString> {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        // Also set when the dialog had no selection box: it is then the first target. The delete
        // call thus gets a target whatever the count was.
        return guard->chosenTarget();
    });
    const std::optional<QString> target = co_await asking;
    if (!target || !self)
        co_return;
    auto allowing = allowed();
    const bool mayWrite = co_await allowing;
    if (!mayWrite || !self)
        co_return;
    // The target is passed by name, as it was listed when the dialog opened, and the category by
    // id. The count is not passed on; it served only the dialog.
    auto deleting = m_categories.deleteCategoryMovingProducts(*category.id, *target);
    const bool deleted = co_await deleting;
    if (!deleted && self)
        say(kDeleteRefused);
}

QCoro::Task<> CategoryManagementPanel::setCategoryActive(qint64 id, bool active)
{
    QPointer<CategoryManagementPanel> self(this);
    auto allowing = allowed();
    const bool mayWrite = co_await allowing;
    // Tested apart from mayWrite, because the refusal branch calls rebuild() and needs a living
    // panel.
    if (!self)
        co_return;
    if (!mayWrite) {
        // Qt flips a check box before it emits clicked, so after a refusal the box shows a state
        // that was not written; new rows take it from the snapshot.
        rebuild(); // the switch goes back to what is stored
        co_return;
    }
    auto writing = m_categories.setCategoryActive(id, active);
    co_await writing;
}

// Unlike the single switch, these two buttons hold no state, so a refusal needs no rebuild.
QCoro::Task<> CategoryManagementPanel::setAllCategoriesActive(bool active)
{
    QPointer<CategoryManagementPanel> self(this);
    auto allowing = allowed();
    const bool mayWrite = co_await allowing;
    if (!mayWrite || !self)
        co_return;
    auto writing = m_categories.setAllCategoriesActive(active);
    co_await writing;
}

// step is -1 for up and 1 for down, as the row's arrows pass it. This method does not check the
// ends of the list; the first and last rows have the matching arrow disabled.
QCoro::Task<> CategoryManagementPanel::moveCategory(qint64 id, int step)
{
    QPointer<CategoryManagementPanel> self(this);
    auto allowing = allowed();
    const bool mayWrite = co_await allowing;
    if (!mayWrite || !self)
        co_return;
    auto moving = m_categories.moveCategory(id, step);
    co_await moving;
}

// Wraps the panel in a scrolling dialog and returns it without showing it; that is left to the
// caller. It deletes itself when closed, so a pointer kept longer should be a QPointer, and
// categories must outlive it.
QDialog* makeCategoryPanelDialog(CategoryService& categories, CatalogWriteCheck mayWrite, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("categoryPanelDialog"));
    dialog->setWindowTitle(QStringLiteral("Ürün Kategorileri"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = core::makeColumn(dialog, 8);
    column->setContentsMargins(0, 0, 0, 12);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* panel = new CategoryManagementPanel(categories, std::move(mayWrite));
    panel->setContentsMargins(20, 20, 20, 8);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(panel);
    column->addWidget(new core::DialogSizeBox(scroll, 620, 620, dialog), 1);
    auto* buttons = core::makeRow(8);
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addStretch(1);
    auto* close = editorTextButton(QStringLiteral("Kapat"), dialog);
    buttons->addWidget(close);
    column->addLayout(buttons);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

} // namespace tarvo::catalog::ui
