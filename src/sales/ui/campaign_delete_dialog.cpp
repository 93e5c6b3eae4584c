/*
 * Builds a modal yes-or-no question around a campaign name and hands the answer to a coroutine.
 * The two buttons map straight to accept and reject, and confirmCampaignDelete waits for the
 * dialog to end and returns the result. Nothing is deleted here; the caller does that after a
 * true.
 */
#include "sales/ui/campaign_delete_dialog.h"

#include "core/ui/dialog_wait.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPromise>

#include <memory>

namespace tarvo::sales::ui {

CampaignDeleteDialog::CampaignDeleteDialog(const QString& campaignName, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kampanyayı Sil"));
    setModal(true);
    auto* column = core::makeColumn(this, 16);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("Kampanyayı Sil"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* text = new QLabel(
        QLatin1Char('"') + campaignName + QStringLiteral("\" kampanyasını silmek istiyor musunuz?"), this);
    text->setObjectName(QStringLiteral("campaignDeleteText"));
    // A campaign name is free text, so the plain format keeps Qt from reading angle brackets in it
    // as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);

    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(
        QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    buttons->addWidget(m_cancel);
    m_delete = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::filled(core::colors::error), {}, this);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QAbstractButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> confirmCampaignDelete(QWidget* parent, QString campaignName)
{
    // The name comes in by value, so the coroutine owns its copy for as long as it runs.
    auto waiting = core::openDialogAndWait(new CampaignDeleteDialog(campaignName, parent));
    co_return co_await waiting;
}

} // namespace tarvo::sales::ui
