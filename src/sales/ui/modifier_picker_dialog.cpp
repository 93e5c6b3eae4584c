/*
 * Lets the user choose a product's options in a bottom sheet and hands back the chosen modifiers.
 * The constructor builds one checkable row per option, and m_selection is the single source for
 * what is checked and for the total. A tap changes the selection through tapOption(), and redraw()
 * then copies it back to the rows. confirm() validates the selection and stores the result before
 * closing, where showModifierPicker() picks it up.
 */
#include "sales/ui/modifier_picker_dialog.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QCheckBox>
#include <QFrame>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo::sales::ui {

namespace {

// The name carries both ids, the same pair that keys m_optionButtons: group 3 with option 12 gives
// "option-3-12".
QString optionObjectName(qint64 groupId, qint64 optionId)
{
    return QStringLiteral("option-%1-%2").arg(groupId).arg(optionId);
}

} // namespace

// The first selection is computed from m_groups, not from the moved-from parameter. That relies on
// m_groups being declared before m_selection in the class, because members are initialised in
// declaration order.
ModifierPickerDialog::ModifierPickerDialog(
    QString productName, double basePrice, QList<ModifierGroup> groups, QWidget* parent)
    : core::BottomSheetDialog(parent)
    , m_productName(std::move(productName))
    , m_basePrice(basePrice)
    , m_groups(std::move(groups))
    , m_selection(firstPickerSelection(m_groups))
{
    setWindowTitle(m_productName);
    QVBoxLayout* content = sheetLayout();

    auto* total = core::makeLabel(QString(), 16, 700, core::colors::primaryBlue, 1, sheet());
    total->setObjectName(QStringLiteral("pickerTotal"));
    m_total = total;
    m_closeButton = addTitleHeader(m_productName, total);

    auto* scroll = new QScrollArea(sheet());
    scroll->setObjectName(QStringLiteral("groupList"));
    // Messages show over the bottom of the list, so "Sepete Ekle" stays reachable under them.
    core::markAsPage(scroll);
    m_groupList = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cards = new QWidget;
    auto* cardColumn = core::makeColumn(cards, 12);
    for (const ModifierGroup& group : m_groups) {
        auto* card = new QFrame(cards);
        card->setObjectName(QStringLiteral("groupCard"));
        // The rule names the card's object name because style sheets also reach children: a bare
        // QFrame rule would draw the border around QLabel children too, as QLabel derives from
        // QFrame.
        card->setStyleSheet(QStringLiteral("QFrame#groupCard { background: white; border: 1px solid #E2E8F0; "
                                           "border-radius: 12px; }"));
        auto* cardLayout = core::makeColumn(card, 8);
        cardLayout->setContentsMargins(14, 12, 14, 12);
        auto* titleRow = core::makeRow(4);
        titleRow->addWidget(core::makeLabel(group.name, 15, 700, core::colors::headingInk, 2, card));
        if (group.isRequired)
            titleRow->addWidget(core::makeLabel(QStringLiteral("*"), 15, 700, core::colors::error, 1, card));
        titleRow->addStretch(1);
        cardLayout->addLayout(titleRow);
        for (const ModifierOption& option : group.options) {
            auto* row = new core::SheetRowButton(card);
            row->setObjectName(optionObjectName(group.id, option.id));
            // A checkable button flips its own state on a click before clicked is emitted, so
            // after each tap redraw() has to set the state that the selection really has.
            row->setCheckable(true);
            auto* rowLayout = core::makeRow(row, 10);
            rowLayout->setContentsMargins(10, 8, 12, 8);
            // The indicator only mirrors the selection; taps on it reach the row.
            QAbstractButton* indicator = group.isSingleChoice() ? static_cast<QAbstractButton*>(new QRadioButton(row))
                                                                : new QCheckBox(row);
            // redraw() finds the indicator by this name within its row; renaming it only here
            // would leave radio buttons and check boxes unmarked.
            indicator->setObjectName(QStringLiteral("indicator"));
            indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
            indicator->setFocusPolicy(Qt::NoFocus);
            // Radio buttons are auto-exclusive among siblings by default. Turning this off leaves
            // redraw() alone in charge of the mark, and the single-choice rule with the selection.
            if (auto* radio = qobject_cast<QRadioButton*>(indicator))
                radio->setAutoExclusive(false);
            rowLayout->addWidget(indicator);
            auto* optionName = core::makeLabel(option.name, 14, 500, core::colors::darkInk, 2, row);
            // The labels let the mouse through like the indicator, so a tap anywhere on the row
            // counts as a click on the row.
            optionName->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(optionName, 1);
            const QString price = modifierPriceDeltaText(option.priceDelta);
            if (!price.isEmpty()) {
                auto* priceLabel = core::makeLabel(price, 14, 600, core::colors::slateText, 1, row);
                priceLabel->setObjectName(QStringLiteral("priceDelta"));
                priceLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
                rowLayout->addWidget(priceLabel);
            }
            // Plain copies of the ids are captured, so the click handler does not depend on the
            // loop's references.
            const qint64 groupId = group.id;
            const qint64 optionId = option.id;
            connect(row, &QAbstractButton::clicked, this, [this, groupId, optionId] { tapOption(groupId, optionId); });
            cardLayout->addWidget(row);
            // The id pair has to be unique within the sheet: insert() replaces an earlier row with
            // the same key, and redraw() would no longer reach that one.
            m_optionButtons.insert({ group.id, option.id }, row);
        }
        cardColumn->addWidget(card);
    }
    // The scroll area stretches its content to the viewport, and this spacer takes the surplus
    // height so that a few cards stay at the top at their natural size.
    cardColumn->addStretch(1);
    scroll->setWidget(cards);
    // Has to come after setWidget(), which switches the background filling of its widget on.
    cards->setAutoFillBackground(false); // the sheet's white shows through
    content->addWidget(scroll, 1);

    auto addStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    addStyle.minHeight = 48;
    auto* add = new core::KitButton(QStringLiteral("Sepete Ekle"), addStyle, {}, sheet());
    add->setObjectName(QStringLiteral("addButton"));
    connect(add, &QAbstractButton::clicked, this, &ModifierPickerDialog::confirm);
    m_addButton = add;
    content->addWidget(add);

    // Runs last, because it needs the finished rows and the total label to show the first
    // selection.
    redraw();
}

// Looks the group up again by id, since the toggle needs the whole group for its rules. An unknown
// group id leaves the selection as it was.
void ModifierPickerDialog::tapOption(qint64 groupId, qint64 optionId)
{
    for (const ModifierGroup& group : m_groups) {
        if (group.id == groupId) {
            toggleModifierOption(m_selection, group, optionId);
            break;
        }
    }
    // Also after a refused tap: the row's own check state has to follow the selection again.
    redraw();
}

// A broken rule keeps the sheet open and leaves m_chosen empty. Otherwise m_chosen is filled
// before accept(), because it is what the caller reads once the sheet has closed.
void ModifierPickerDialog::confirm()
{
    if (const std::optional<QString> problem = validateModifierSelection(m_groups, m_selection)) {
        core::showInfoSnackBar(m_groupList, *problem, core::colors::darkInk, core::kLongSnackBarMs);
        return;
    }
    m_chosen = collectChosenModifiers(m_groups, m_selection);
    accept();
}

// Worked out afresh from the base price and the current selection, so no running sum can drift
// after repeated taps.
QString ModifierPickerDialog::totalText() const
{
    return core::formatLiraPlain(modifierPickerTotal(m_basePrice, m_groups, m_selection));
}

QAbstractButton* ModifierPickerDialog::optionButton(qint64 groupId, qint64 optionId) const
{
    return m_optionButtons.value({ groupId, optionId }, nullptr);
}

// Brings rows, indicators and total in line with m_selection. The row keyed (3, 12) is checked
// exactly when the selection's entry for group 3 contains 12; a group without an entry yields an
// empty value, so its rows are unchecked. setChecked() does not emit clicked, so this never leads
// back into tapOption().
void ModifierPickerDialog::redraw()
{
    for (auto it = m_optionButtons.cbegin(); it != m_optionButtons.cend(); ++it) {
        const bool selected = m_selection.value(it.key().first).contains(it.key().second);
        it.value()->setChecked(selected);
        if (auto* indicator = it.value()->findChild<QAbstractButton*>(QStringLiteral("indicator")))
            indicator->setChecked(selected);
    }
    m_total->setText(totalText());
}

QCoro::Task<std::optional<QList<CartLineModifier>>> showModifierPicker(
    QWidget* parent, QList<ModifierGroup> groups, QString productName, double basePrice)
{
    using Answer = std::optional<QList<CartLineModifier>>;
    // An empty list differs from nullopt: the list means "go on without options", while nullopt
    // means that the sheet was closed without confirming.
    if (groups.isEmpty())
        co_return QList<CartLineModifier> {}; // nothing to choose: the line is added without options
    auto* dialog = new ModifierPickerDialog(std::move(productName), basePrice, std::move(groups), parent);
    // The lambda reads the result from the dialog itself, and nullopt is the answer passed for a
    // sheet that was not confirmed.
    auto answer = core::openDialogForResult<Answer>(dialog, [dialog] { return dialog->chosen(); }, std::nullopt);
    co_return co_await answer;
}

// If the rows convert to no groups, showModifierPicker() answers with an empty list at once and no
// sheet opens.
QCoro::Task<std::optional<QList<CartLineModifier>>> showModifierPickerForRows(
    QWidget* parent, QList<QVariantMap> groupRows, QString productName, double basePrice)
{
    auto picking = showModifierPicker(parent, modifierGroupsFromRows(groupRows), std::move(productName), basePrice);
    co_return co_await picking;
}

} // namespace tarvo::sales::ui
