/*
 * Builds a modal, read-only dialog that sets permission rows against role columns. The constructor
 * does it all in one pass: a chip for each role, then the table, then a legend for the marks.
 * permissionTableCell() works out the state for a role and a row, and cellItem() turns that state
 * into a mark. Nothing is refreshed afterwards, so changed data needs a new dialog, which
 * showOver() creates and opens.
 */
#include "auth/ui/permission_table_screen.h"

#include "auth/permission_table.h"
#include "core/kit_colors.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace tarvo::auth::ui {

namespace {

const QColor kGreyMark { 0xB0, 0xBE, 0xC5 };
const QColor kModuleShade { 0xF5, 0xF9, 0xFC };

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    return line;
}

QWidget* roleChip(PermissionMatrixRole role, QWidget* parent)
{
    core::BoxDecoration look;
    look.fill = core::colors::lightBlue;
    look.radius = 14;
    look.borderColor = QColor(0x90, 0xCA, 0xF9);
    look.borderWidth = 1;
    auto* chip = new core::DecoratedBox(look, parent);
    chip->setObjectName(QStringLiteral("permissionRoleChip"));
    chip->setContentsMargins(12, 6, 12, 6);
    core::makeRow(chip)->addWidget(
        core::makeLabel(permissionMatrixRoleLabel(role), 12, 600, core::colors::primaryBlue, 1, chip));
    chip->setToolTip(permissionMatrixRoleDescription(role));
    return chip;
}

// The item has no parent; the table takes ownership when it is passed to setItem(). The na state
// leaves the text empty, which keeps it apart from the grey dash of no.
QTableWidgetItem* cellItem(PermissionCellState state)
{
    auto* item = new QTableWidgetItem;
    // Enabled alone drops the selectable and editable flags, yet keeps the item from being drawn
    // as disabled.
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    QFont font = item->font();
    font.setPixelSize(18);
    font.setBold(true);
    item->setFont(font);
    switch (state) {
    case PermissionCellState::yes:
        item->setText(QStringLiteral("✓"));
        item->setForeground(core::colors::success);
        break;
    case PermissionCellState::no:
        item->setText(QStringLiteral("—"));
        item->setForeground(kGreyMark);
        break;
    case PermissionCellState::na:
        break;
    }
    return item;
}

} // namespace

PermissionTableScreen::PermissionTableScreen(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("permissionTableScreen"));
    setWindowTitle(QStringLiteral("Yetki tablosu"));
    setModal(true);
    // Has no parent yet because it is handed to the DialogSizeBox at the end, and that box is what
    // enters the dialog's own layout.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("permissionTableBody"));
    auto* column = core::makeColumn(body, 12);
    column->setContentsMargins(24, 20, 24, 16);

    auto* titleRow = core::makeRow(12);
    auto* titles = core::makeColumn(4);
    titles->addWidget(core::makeLabel(QStringLiteral("Yetki tablosu"), 20, 700, core::colors::primaryBlue, 1, body));
    titles->addWidget(core::makeLabel(
        QStringLiteral("Kim ne yapabilir? Rol şablonları ve menü erişimi."), 13, 400, core::colors::slateText, 2, body));
    titleRow->addLayout(titles, 1);
    auto* close = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::slateText),
        core::KitIcon::named(QStringLiteral("close")), body);
    close->setObjectName(QStringLiteral("permissionTableClose"));
    close->setToolTip(QStringLiteral("Kapat"));
    // Escape also ends in reject(), so both ways out take the same path, and with WA_DeleteOnClose
    // set either one deletes the dialog.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    m_close = close;
    titleRow->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    auto* chips = new QWidget(body);
    auto* flow = new core::FlowLayout(chips, 8, 8);
    for (PermissionMatrixRole role : permissionMatrixRoles())
        flow->addWidget(roleChip(role, chips));
    column->addWidget(chips);
    column->addWidget(divider(body));

    const QList<PermissionTableRow> rows = buildPermissionTableRows();
    const QList<PermissionMatrixRole>& roles = permissionMatrixRoles();
    // Column 0 holds the row labels, so the role at index c sits in column c + 1; four roles make
    // five columns.
    m_table = new QTableWidget(int(rows.size()), int(roles.size()) + 1, body);
    m_table->setObjectName(QStringLiteral("permissionTable"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(32);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setStyleSheet(QStringLiteral("QHeaderView::section { background: #E3F2FD; font-weight: bold; "
                                          "font-size: 12px; border: none; padding: 6px 2px; }"));
    // Headers and cells both follow the order of roles, which keeps each mark under its own role.
    QStringList headers { QStringLiteral("Yetki") };
    for (PermissionMatrixRole role : roles)
        headers.append(permissionMatrixRoleLabel(role));
    m_table->setHorizontalHeaderLabels(headers);
    // The label column takes the width the fixed role columns leave: five roles use 5 × 116 = 580
    // pixels. The minimum of 72 is below 116, so it matters just for this column, which stops
    // shrinking there.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(72);
    for (int c = 1; c <= roles.size(); ++c) {
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        m_table->setColumnWidth(c, 116);
    }

    for (int r = 0; r < rows.size(); ++r) {
        const PermissionTableRow& row = rows[r];
        // A module header must meet all three conditions: section flag, no target and a dash as
        // label. It then shows its group name instead of the dash. A section row that has a target
        // keeps its own label and gets the 14 pixel demi-bold font without shading.
        const bool moduleHeader = row.sectionFlag && !row.target && row.label == QStringLiteral("—");
        auto* label = new QTableWidgetItem(moduleHeader ? row.group : row.label);
        label->setFlags(Qt::ItemIsEnabled);
        QFont font = label->font();
        font.setPixelSize(row.sectionFlag ? 14 : 13);
        font.setWeight(moduleHeader ? QFont::Bold : (row.sectionFlag ? QFont::DemiBold : QFont::Normal));
        label->setFont(font);
        if (moduleHeader) {
            label->setForeground(core::colors::primaryBlue);
            label->setBackground(kModuleShade);
        }
        m_table->setItem(r, 0, label);
        for (int c = 0; c < roles.size(); ++c) {
            QTableWidgetItem* item = cellItem(permissionTableCell(roles[c], row));
            // Background belongs to the single item, so each role cell needs it too; otherwise the
            // shaded band would end after the label column.
            if (moduleHeader)
                item->setBackground(kModuleShade);
            m_table->setItem(r, c + 1, item);
        }
    }
    // The stretch factor gives spare height to the table, while the title, chips and legend keep
    // theirs.
    column->addWidget(m_table, 1);
    column->addWidget(divider(body));
    column->addWidget(core::makeLabel(QStringLiteral("✓ = yetkili · — = kapalı · Personel satırı özel işaretlenir. "
                                                     "Şube yöneticisi yalnızca bağlı olduğu şubeyi görür."),
        11, 400, core::colors::slateText, 3, body));

    auto* outer = core::makeColumn(this);
    outer->addWidget(new core::DialogSizeBox(body, 1100, 720, this));
}

// The returned pointer is valid until the dialog closes, so a caller that keeps it longer should
// hold it in a QPointer.
PermissionTableScreen* PermissionTableScreen::showOver(QWidget* page)
{
    auto* dialog = new PermissionTableScreen(page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and leaves the dialog modal to its window, where exec() would block
    // here until it closed.
    dialog->open();
    return dialog;
}

} // namespace tarvo::auth::ui
