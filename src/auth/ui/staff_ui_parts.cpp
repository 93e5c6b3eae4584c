#include "auth/ui/staff_ui_parts.h"

#include "auth/ui/sign_in_widgets.h"
#include "core/kit_colors.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvo::auth::ui {

QCoro::Task<bool> confirmStaffDelete(QWidget* page, QString fullName)
{
    auto* dialog = new SignInDialog(QStringLiteral("Personeli Sil"), true, page, 380);
    dialog->setObjectName(QStringLiteral("staffDeleteDialog"));
    dialog->bodyLayout()->addWidget(bodyText(
        QLatin1Char('"') + fullName + QStringLiteral("\" personelini silmek istediğinize emin misiniz?"), dialog->look(), dialog));
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), textStyle(dialog->look()), {}, dialog);
    cancel->setObjectName(QStringLiteral("staffDeleteCancel"));
    auto* confirm = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::filled(core::colors::error), {}, dialog);
    confirm->setObjectName(QStringLiteral("staffDeleteConfirm"));
    dialog->buttonRow()->addWidget(cancel);
    dialog->buttonRow()->addWidget(confirm);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

QString staffNameText(const QVariantMap& row)
{
    const QVariant name = row.value(QStringLiteral("full_name"));
    return name.isNull() || !name.isValid() ? QStringLiteral("—") : name.toString();
}

} // namespace tarvo::auth::ui
