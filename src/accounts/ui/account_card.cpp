/*
 * Draws one account as a tappable card and decides the colour that marks which side its balance is
 * on. The constructor does all the building: it moves the account in, then makes a badge, a text
 * column and an amount column from that copy. Nothing here updates them later, so changed data
 * needs a new card. Labels and buttons that do not apply are not created, which leaves their
 * pointers null. The detail dialog takes its balance colour from cariSideColor too, so both show a
 * balance alike.
 */
#include "accounts/ui/account_card.h"

#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::accounts::ui {

namespace {

QToolButton* smallIconButton(const QString& icon, const QColor& color, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(core::KitIcon::named(icon).icon(16, color));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QColor cariSideColor(const CariAccount& account)
{
    // Debt is asked first and credit second; a balance that is neither falls through to the grey
    // at the end.
    if (account.isDebtBalance())
        return QColor(0xD3, 0x2F, 0x2F);
    if (account.isCreditBalance())
        return QColor(0x38, 0x8E, 0x3C);
    return QColor(0x61, 0x61, 0x61);
}

AccountCard::AccountCard(CariAccount account, std::function<void()> onTap, std::function<void()> onEdit,
    std::function<void()> onDelete, bool showAmount, QWidget* parent)
    : core::DecoratedBox({ Qt::white, 12, QColor(0xBB, 0xDE, 0xFB), 1, {} }, parent)
    , m_account(std::move(account))
{
    // onTap is moved away here and must not be used below. onEdit and onDelete stay intact because
    // the code further down still tests and copies them.
    setOnTap(std::move(onTap));
    setCursor(Qt::PointingHandCursor);
    auto* row = core::makeRow(this, 12);
    setContentsMargins(14, 12, 14, 12);

    const bool customer = m_account.isCustomer();
    const core::KitIcon badgeIcon = customer ? core::KitIcon::named(QStringLiteral("person"))
                                             : core::shellIcon(QStringLiteral("shipping"), 22, QColor(0xEF, 0x6C, 0x00));
    auto* badge = core::makeIconBox(badgeIcon, 22, customer ? core::colors::primaryBlue : QColor(0xEF, 0x6C, 0x00),
        customer ? core::colors::lightBlue : QColor(0xFF, 0xF3, 0xE0), 22, 10, this);
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto* texts = core::makeColumn(2);
    m_name = core::makeLabel(m_account.name, 15, 700, core::colors::headingInk, 2, this);
    texts->addWidget(m_name);
    m_kind = core::makeLabel(customer ? QStringLiteral("Müşteri") : QStringLiteral("Toptancı"), 12, 400, core::colors::slateText, 1, this);
    texts->addWidget(m_kind);
    // A missing phone and one made only of blanks end up alike: both give an empty text, no label
    // is made and m_phone stays null.
    const QString phone = m_account.phone.value_or(QString()).trimmed();
    if (!phone.isEmpty()) {
        m_phone = core::makeLabel(phone, 12, 400, core::colors::slateText, 1, this);
        texts->addWidget(m_phone);
    }
    row->addLayout(texts, 1);

    auto* right = core::makeColumn(2);
    const QColor side = cariSideColor(m_account);
    // The sign is dropped because the colour and the word below carry it: -1250.5 reads "1250.50
    // ₺". With showAmount off the colour turns neutral as well, since red or green would still
    // tell the side.
    m_amount = core::makeLabel(showAmount ? QString::number(std::fabs(m_account.balance), 'f', 2) + QStringLiteral(" ₺")
                                          : QStringLiteral("—"),
        17, 800, showAmount ? side : core::colors::slateText, 1, this);
    m_amount->setAlignment(Qt::AlignRight);
    right->addWidget(m_amount);
    if (showAmount) {
        m_side = core::makeLabel(m_account.accountBalanceLabel(), 12, 600, side, 1, this);
        m_side->setAlignment(Qt::AlignRight);
        right->addWidget(m_side);
    }
    // With neither action the whole row is left out, so no empty layout takes up space under the
    // amount.
    if (onEdit || onDelete) {
        auto* buttons = core::makeRow(2);
        buttons->addStretch();
        if (onEdit) {
            m_edit = smallIconButton(QStringLiteral("edit"), core::colors::primaryBlue, QStringLiteral("Düzenle"), this);
            // The callback is copied into the connection because the parameter ends with the
            // constructor.
            connect(m_edit, &QAbstractButton::clicked, this, [onEdit] { onEdit(); });
            buttons->addWidget(m_edit);
        }
        if (onDelete) {
            m_delete = smallIconButton(QStringLiteral("delete"), core::colors::error, QStringLiteral("Sil"), this);
            connect(m_delete, &QAbstractButton::clicked, this, [onDelete] { onDelete(); });
            buttons->addWidget(m_delete);
        }
        right->addLayout(buttons);
    }
    row->addLayout(right);
}

} // namespace tarvo::accounts::ui
