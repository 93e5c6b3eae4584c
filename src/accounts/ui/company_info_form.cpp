/*
 * Shows and stores one record of company details in a form that switches between a spinner and the
 * fields. The constructor builds both states and starts the load, which fills the fields, clears
 * m_loading and emits loaded(). A save is refused while a load or another save runs; otherwise it
 * checks the name, takes the field values, asks for the edit right again and then writes. Both
 * coroutines can resume after the form has been destroyed, so they test a QPointer to it before
 * touching any member.
 */
#include "accounts/ui/company_info_form.h"

#include "auth/right_keys.h"
#include "catalog/product_store.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"
#include "settings/company_info.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Adds a caption and, below it, a row with an icon and the field. The fields are created without a
// parent, and this is where they get one, so each must pass through here to be owned. The caption
// goes straight into the column, not into the returned row, so hiding that row leaves the caption
// visible.
QWidget* companyFieldRow(const QString& label, const QString& icon, QWidget* field, QVBoxLayout* column, QWidget* parent)
{
    column->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* row = new QWidget(parent);
    auto* line = core::makeRow(row, 8);
    line->addWidget(new core::KitIconView(core::shellIcon(icon, 20, core::colors::slateText), 20, core::colors::slateText, row), 0, Qt::AlignTop);
    field->setParent(row);
    line->addWidget(field, 1);
    column->addWidget(row);
    return row;
}

// Keeps "no value" apart from text: "  " becomes nullopt, while " 123 " becomes "123".
std::optional<QString> blankAsNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// A key missing from the row and a stored null both come out as an empty string, because value()
// returns an invalid QVariant for a missing key and that counts as null.
QString storedCompanyText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

CompanyInfoForm::CompanyInfoForm(SupplierScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // Decided once, from the user passed in. Without the right m_save and m_saveSpinner stay null,
    // which setSaving() and saveCompanyInfoForm() rely on to do nothing.
    const bool mayEdit = auth::permissionSetAllows(
        auth::buildPermissionSet(user), kSupplierModule, auth::kEditSupplierRight);
    auto* outer = core::makeColumn(this);
    // Page 0 is the spinner and page 1 the form; loadCompanyInfoForm() switches by these numbers,
    // so the order of the addWidget calls matters.
    m_states = new QStackedWidget(this);
    outer->addWidget(m_states);
    m_states->addWidget(core::centredSpinner(m_states));

    auto* scroll = new QScrollArea(m_states);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* pageRow = core::makeRow(page);
    pageRow->setContentsMargins(16, 20, 16, 20);
    auto* card = new core::DecoratedBox(core::cardDecoration(), page);
    card->setMaximumWidth(560);
    card->setContentsMargins(24, 22, 24, 22);
    // With stretches of 1, 100 and 1 the card takes nearly the whole width until it reaches its
    // 560 px maximum; from there the two sides share the rest equally and keep it centred.
    pageRow->addStretch(1);
    pageRow->addWidget(card, 100, Qt::AlignTop);
    pageRow->addStretch(1);
    auto* column = core::makeColumn(card, 8);

    auto* head = core::makeRow(12);
    head->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("storefront")), 26, core::colors::primaryBlue,
        core::colors::lightBlue, 12, 10, card));
    auto* titles = core::makeColumn(2);
    titles->addWidget(core::makeLabel(QStringLiteral("Kendi Firma Bilgilerim"), 18, 800, core::colors::headingInk, 1, card));
    titles->addWidget(core::makeLabel(
        QStringLiteral("Dükkan adı, vergi no ve iletişim bilgileriniz"), 13, 400, core::colors::slateText, 2, card));
    head->addLayout(titles, 1);
    column->addLayout(head);
    column->addSpacing(10);

    m_name = new QLineEdit;
    m_name->setMinimumHeight(38);
    companyFieldRow(QStringLiteral("Firma / Dükkan Adı *"), QStringLiteral("business"), m_name, column, card);
    m_nameError = core::makeLabel(QStringLiteral("Firma adı zorunludur"), 12, 500, core::colors::error, 1, card);
    m_nameError->hide();
    column->addWidget(m_nameError);
    m_tax = new QLineEdit;
    m_tax->setMinimumHeight(38);
    companyFieldRow(QStringLiteral("Vergi No"), QStringLiteral("tag"), m_tax, column, card);
    m_phone = new QLineEdit;
    m_phone->setMinimumHeight(38);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    companyFieldRow(QStringLiteral("Telefon"), QStringLiteral("phone"), m_phone, column, card);
    m_address = new QPlainTextEdit;
    // Tab moves on to the next field here instead of putting a tab character into the address.
    m_address->setTabChangesFocus(true);
    // Room for three lines of text plus 18 px: a line spacing of 16 gives 3 * 16 + 18 = 66 px.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 18);
    companyFieldRow(QStringLiteral("Adres"), QStringLiteral("location"), m_address, column, card);

    if (mayEdit) {
        column->addSpacing(10);
        core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
        style.minHeight = 46;
        m_save = new core::KitButton(QStringLiteral("Kaydet / Güncelle"), style, core::KitIcon::named(QStringLiteral("save")), card);
        m_save->setObjectName(QStringLiteral("companyInfoSave"));
        // Stays hidden until setSaving(true) makes it the button's content.
        auto* spinnerBox = new QWidget(m_save);
        spinnerBox->hide();
        auto* spinnerRow = core::makeRow(spinnerBox, 8);
        spinnerRow->addStretch(1);
        spinnerRow->addWidget(new core::BusySpinner(18, 2, Qt::white, spinnerBox));
        spinnerRow->addWidget(core::makeLabel(QStringLiteral("Kaydediliyor..."), 14, 600, Qt::white, 1, spinnerBox));
        spinnerRow->addStretch(1);
        m_saveSpinner = spinnerBox;
        column->addWidget(m_save);
        connect(m_save, &QAbstractButton::clicked, this, [this] { saveCompanyInfoForm(); });
    }
    column->addStretch(1);
    scroll->setWidget(page);
    m_states->addWidget(scroll);
    // textEdited reports typing but not setText(), so filling the fields from a load leaves the
    // error label alone.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_nameError->hide(); });

    // The coroutine runs at once up to its first wait. With no product store there is no wait, so
    // loaded() is emitted before a caller can connect to it; isLoading() tells the state in both
    // cases.
    loadCompanyInfoForm();
}

// Can be called again to refresh: the spinner returns and the stored values replace what the
// fields hold. If no row comes back, the fields keep their present text and the form is shown all
// the same.
QCoro::Task<> CompanyInfoForm::loadCompanyInfoForm()
{
    QPointer<CompanyInfoForm> self(this);
    m_loading = true;
    m_states->setCurrentIndex(0);
    std::optional<QVariantMap> row;
    if (m_services.products) {
        auto reading = m_services.products->getCompanyInfo();
        row = co_await reading;
    }
    if (!self)
        co_return;
    if (row) {
        m_name->setText(storedCompanyText(*row, "my_company_name"));
        m_tax->setText(storedCompanyText(*row, "tax_no"));
        m_address->setPlainText(storedCompanyText(*row, "address"));
        m_phone->setText(storedCompanyText(*row, "phone"));
    }
    m_loading = false;
    m_states->setCurrentIndex(1);
    emit loaded();
}

// Locks the button and puts the spinner row in place of its label while a save runs, then undoes
// both. m_saving is set before the early return, so the flag is right even when there is no
// button.
void CompanyInfoForm::setSaving(bool saving)
{
    m_saving = saving;
    if (!m_save)
        return;
    m_save->setEnabled(!saving);
    if (saving) {
        // The spinner row has no layout of its parent to size it, so it gets its preferred size
        // before it is shown.
        m_saveSpinner->resize(m_saveSpinner->sizeHint());
        m_save->setContentWidget(m_saveSpinner);
    } else {
        m_saveSpinner->hide();
        m_save->setContentWidget(nullptr);
    }
}

QCoro::Task<> CompanyInfoForm::saveCompanyInfoForm()
{
    QPointer<CompanyInfoForm> self(this);
    // A call turned away here emits no saveFinished(), so a caller must not wait for the signal
    // without checking isSaving() and isLoading() first.
    if (m_saving || m_loading || !m_save)
        co_return;
    // A name of spaces counts as empty. This path ends before the right is asked for and before
    // anything is written, but still reports saveFinished().
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError->show();
        emit saveFinished();
        co_return;
    }
    m_nameError->hide();
    // Read before the first wait, so typing while the save runs doesn't change what gets stored.
    // The name is plain text because it is required; the other three may be absent.
    const settings::CompanyInfoValues values { m_name->text().trimmed(), blankAsNone(m_tax->text()),
        blankAsNone(m_address->toPlainText()), blankAsNone(m_phone->text()) };
    // A copy kept in the coroutine, since m_services goes away with the form. If the form closes
    // during the right check, an allowed save is still written; just the message and the signal
    // are dropped.
    SupplierScreenServices services = m_services;
    setSaving(true);
    auto checking = services.cari.checkRight(kSupplierModule, auth::kEditSupplierRight);
    const bool allowed = co_await checking;
    if (!allowed) {
        if (self) {
            setSaving(false);
            core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
            emit self->saveFinished();
        }
        co_return;
    }
    auto saving = settings::saveCompanyInfo(*services.cari.database, values);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    setSaving(false);
    core::showInfoSnackBar(self, saved ? QStringLiteral("Firma bilgileri kaydedildi.") : QStringLiteral("Kayıt başarısız!"),
        saved ? core::colors::success : core::colors::error);
    emit saveFinished();
}

} // namespace tarvo::accounts::ui
