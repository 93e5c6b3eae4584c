/*
 * Shows one account with its balance and movements, takes new debts and payments, and prints a
 * statement. The constructor builds the widgets and starts reloadCariDetail, which reads the
 * account and its movements and then has render fill the labels and the first batch of rows;
 * scrolling calls render for further batches. enterCariMovement asks for an amount, checks the
 * right, writes and reloads. These steps are coroutines that can outlast the window, so each holds
 * a QPointer to the dialog and tests it after its waits before touching members. m_accountRead
 * holds back entries and printing until the account has been read.
 */
#include "accounts/ui/cari_account_detail_dialog.h"

#include "accounts/cari_account_service.h"
#include "accounts/cari_statement.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/account_card.h"
#include "accounts/ui/cari_dialogs.h"
#include "accounts/ui/receipt_detail_dialog.h"
#include "auth/right_keys.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/tap_area.h"
#include "reports/receipt_code.h"

#include <QCoroFuture>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::accounts::ui {

namespace {

// Rows are made as the list is scrolled: an account with thousands of movements opens at once.
constexpr int kRowBatch = 80;

const QColor kDebtInk(0xE6, 0x51, 0x00); // orange 800
const QColor kDebtFill(0xFF, 0xF3, 0xE0); // orange 50
const QColor kPaymentInk(0x2E, 0x7D, 0x32); // green 800
const QColor kPaymentFill(0xE8, 0xF5, 0xE9); // green 50
const QColor kReceiptBlue(0x15, 0x65, 0xC0);

enum class MovementRoute { account, supplierLedger };

QString movementTitle(const CariAccount& account, bool debt)
{
    // The wording follows the account's kind, not the mirror test: a payment reads "Tahsilat Al"
    // for a customer and "Ödeme Yap" for any other account.
    if (account.isCustomer())
        return debt ? QStringLiteral("Borçlandır") : QStringLiteral("Tahsilat Al");
    return debt ? QStringLiteral("Alış Borcu Ekle") : QStringLiteral("Ödeme Yap");
}

} // namespace

bool isSupplierMirror(const CariAccount& account)
{
    // Both tests must hold. An id in the range with another type, or a supplier with an id below
    // it, is handled as an ordinary account.
    return account.id >= kSupplierCariIdOffset && account.type == kSupplierType;
}

CariAccountDetailDialog::CariAccountDetailDialog(CariScreenServices services, CariAccount account, CariDetailRights rights,
    std::function<QCoro::Task<>()> onChanged, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_account(std::move(account))
    , m_rights(rights)
    , m_onChanged(std::move(onChanged))
{
    setWindowTitle(m_account.name);
    core::markAsPage(this);
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = core::makeRow(8);
    m_title = core::makeLabel(m_account.name, 18, 800, core::colors::headingInk, 1, this);
    titleRow->addWidget(m_title, 1);
    // Without showAmounts the button is never made and m_statement stays null, so later code tests
    // the pointer before using it. It starts disabled, and render enables it once the account has
    // been read.
    if (m_rights.showAmounts) {
        m_statement = new QToolButton(this);
        m_statement->setIcon(core::KitIcon::named(QStringLiteral("print")).icon(22, QColor(0xB7, 0x1C, 0x1C)));
        m_statement->setIconSize(QSize(22, 22));
        m_statement->setText(QStringLiteral("PDF"));
        m_statement->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_statement->setToolTip(QStringLiteral("PDF Ekstre"));
        m_statement->setAutoRaise(true);
        m_statement->setEnabled(false);
        connect(m_statement, &QAbstractButton::clicked, this, [this] { printStatementFromDetail(); });
        titleRow->addWidget(m_statement);
    }
    layout->addLayout(titleRow);

    // Page 0 is the spinner and page 1 the content. render switches by these numbers, so the order
    // of the addWidget calls matters.
    m_states = new QStackedWidget(this);
    auto* loading = new QWidget(m_states);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, loading), 0, Qt::AlignCenter);
    m_states->addWidget(loading);

    auto* content = new QWidget(m_states);
    auto* column = core::makeColumn(content, 10);
    auto* summary = new core::DecoratedBox({ core::colors::fieldFill, 12, core::colors::hairline, 1, {} }, content);
    summary->setContentsMargins(14, 12, 14, 12);
    auto* summaryRow = core::makeRow(summary, 8);
    auto* figures = core::makeColumn(2);
    // The balance labels start empty, as does the payment button below; render writes their texts
    // after the first read.
    m_kind = core::makeLabel(QString(), 12, 400, core::colors::slateText, 1, summary);
    figures->addWidget(m_kind);
    m_balance = core::makeLabel(QString(), 22, 800, core::colors::darkInk, 1, summary);
    figures->addWidget(m_balance);
    m_side = core::makeLabel(QString(), 12, 600, core::colors::darkInk, 1, summary);
    figures->addWidget(m_side);
    summaryRow->addLayout(figures, 1);
    m_debt = new core::KitButton(QStringLiteral("Borçlandır"),
        core::KitButtonStyle::filled(core::colors::lightBlue, core::colors::primaryBlue), {}, summary);
    m_payment = new core::KitButton(QString(), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, summary);
    summaryRow->addWidget(m_debt, 0, Qt::AlignVCenter);
    summaryRow->addWidget(m_payment, 0, Qt::AlignVCenter);
    connect(m_debt, &QAbstractButton::clicked, this, [this] { enterCariMovement(true); });
    connect(m_payment, &QAbstractButton::clicked, this, [this] { enterCariMovement(false); });
    column->addWidget(summary);
    column->addWidget(core::makeLabel(QStringLiteral("Hareket Geçmişi"), 15, 700, core::colors::headingInk, 1, content));

    // Page 0 is the scrolling list and page 1 the text for an empty one; render picks between them
    // by number.
    m_listStates = new QStackedWidget(content);
    auto* scroll = new QScrollArea(m_listStates);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = core::makeColumn(m_list, 0);
    // The stretch keeps the rows at the top and must stay the last item, because render inserts at
    // count() - 1, just before it.
    m_listLayout->addStretch();
    scroll->setWidget(m_list);
    m_listStates->addWidget(scroll);
    // Coming within 200 pixels of the bottom adds the next batch. The count test ends this once
    // each movement has its row.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int value) {
        if (value >= scroll->verticalScrollBar()->maximum() - 200 && m_shownRows < m_movements.size())
            render();
    });
    m_empty = core::makeLabel(QStringLiteral("Henüz hareket yok"), 14, 500, core::colors::slateText, 1, m_listStates);
    m_empty->setAlignment(Qt::AlignCenter);
    m_listStates->addWidget(m_empty);
    column->addWidget(m_listStates, 1);
    m_states->addWidget(content);
    layout->addWidget(new core::DialogSizeBox(m_states, 520, 460, this), 1);

    core::addDialogCloseRow(this, layout, QStringLiteral("cariDetailClose"));

    // This has to come last: a QCoro task starts running at the call, and its render step uses the
    // widgets made above. Dropping the returned task does not stop the coroutine.
    reloadCariDetail();
}

QList<QWidget*> CariAccountDetailDialog::movementRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        // The layout also holds the divider lines and the closing stretch. widget() is null for
        // the stretch, and the object name tells rows from lines.
        QWidget* widget = m_listLayout->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("cariMovementRow"))
            rows.append(widget);
    }
    return rows;
}

QCoro::Task<> CariAccountDetailDialog::reloadCariDetail()
{
    // The pointer turns null when the dialog is destroyed. It has to be tested after a co_await
    // before members are used, since "this" would dangle by then.
    QPointer<CariAccountDetailDialog> self(this);
    // Setting the flag does not switch the page: the old content stays on show during the reads
    // unless something calls render meanwhile.
    m_loading = true;
    if (m_statement)
        m_statement->setEnabled(false);
    const qint64 id = m_account.id;
    auto reading = m_services.accounts->getCariAccount(id);
    const std::optional<CariAccount> account = co_await reading;
    if (!self)
        co_return;
    auto listing = m_services.accounts->listCariTransactions(id);
    QList<CariMovement> movements = co_await listing;
    if (!self)
        co_return;
    // When no account is found, the one already held stays on show and m_accountRead keeps its
    // value. After a first read that is false, which blocks entries and printing; after an earlier
    // success it stays true.
    if (account) {
        m_account = *account;
        m_accountRead = true;
    }
    m_movements = std::move(movements);
    // Must be cleared before render, which would otherwise show the spinner and return without
    // making rows.
    m_loading = false;
    // The rows are made anew from the first batch.
    core::clearLayout(m_listLayout, 1);
    // Zero makes render start from the first movement; with the old count it would skip the rows
    // that were just cleared.
    m_shownRows = 0;
    render();
    emit reloaded();
}

void CariAccountDetailDialog::render()
{
    // render serves both a finished reload and each scroll batch. The header is rewritten every
    // time, while rows are only appended from m_shownRows on.
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    m_states->setCurrentIndex(1);
    m_title->setText(m_account.name);
    setWindowTitle(m_account.name);
    if (m_statement)
        m_statement->setEnabled(m_accountRead);
    m_kind->setText(m_account.isCustomer() ? QStringLiteral("Müşteri") : QStringLiteral("Toptancı"));
    const QColor side = cariSideColor(m_account);
    if (m_rights.showAmounts) {
        m_balance->setText(cariBalanceText(m_account));
        m_balance->setColor(side);
        m_side->setText(m_account.accountBalanceLabel());
        m_side->setColor(side);
        // A balance of less than a cent counts as settled here: 0.005 hides the word, 0.01 shows
        // it, whichever the sign.
        m_side->setVisible(std::fabs(m_account.balance) > 0.009);
    } else {
        m_balance->setText(QStringLiteral("—"));
        m_balance->setColor(core::colors::slateText);
        m_side->hide();
    }
    // The rights follow the mirror test, not the account's kind, so a supplier account that is no
    // mirror uses the customer rights. enterCariMovement chooses its right keys by the same test,
    // and the two must change together.
    const bool mirror = isSupplierMirror(m_account);
    m_payment->setText(m_account.isCustomer() ? QStringLiteral("Tahsilat") : QStringLiteral("Ödeme"));
    m_debt->setVisible(mirror ? m_rights.supplierPurchase : m_rights.customerDebt);
    m_payment->setVisible(mirror ? m_rights.supplierPayment : m_rights.customerPayment);

    m_listStates->setCurrentIndex(m_movements.isEmpty() ? 1 : 0);
    // Adds at most kRowBatch rows to those shown. With 200 movements the calls reach 80, then 160,
    // then 200, as the last sum of 240 is capped by the size.
    const int until = int(std::min<qsizetype>(m_movements.size(), m_shownRows + kRowBatch));
    for (int i = m_shownRows; i < until; ++i) {
        // The index counts over the whole list, so a line is also drawn where two batches meet:
        // index 80 gets one above it, index 0 does not.
        if (i > 0) {
            auto* line = new QFrame(m_list);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
            m_listLayout->insertWidget(m_listLayout->count() - 1, line);
        }
        m_listLayout->insertWidget(m_listLayout->count() - 1, movementRow(m_movements.at(i), m_list));
    }
    m_shownRows = until;
}

QWidget* CariAccountDetailDialog::movementRow(const CariMovement& movement, QWidget* parent)
{
    // Any type other than kDebtMovement is drawn as a payment.
    const bool debt = movement.type == kDebtMovement;
    const QString description = movement.description.value_or(QString());
    // Only a description that parses as a receipt code makes the row tappable. Otherwise onTap
    // stays empty and the hint, the blue text and the receipt icon are left out.
    const bool hasReceipt = reports::parseReceiptCode(description).has_value();
    std::function<void()> onTap;
    if (hasReceipt) {
        QPointer<CariAccountDetailDialog> self(this);
        ReceiptDetailSources sources = m_services.receipts;
        // The description and sources are captured by value: movement refers to an element of
        // m_movements, and a reload replaces that list.
        onTap = [self, description, sources] {
            if (self)
                openReceiptFromCode(self, description, sources);
        };
    }
    // A movement with a receipt opens it when tapped.
    auto* row = new core::TapArea(onTap, parent);
    row->setObjectName(QStringLiteral("cariMovementRow"));
    auto* layout = core::makeRow(row, 12);
    layout->setContentsMargins(4, 8, 4, 8);
    auto* badge = core::makeIconBox(core::KitIcon::named(debt ? QStringLiteral("add") : QStringLiteral("payments")), 18,
        debt ? kDebtInk : kPaymentInk, debt ? kDebtFill : kPaymentFill, 18, 9, row);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = core::makeColumn(2);
    texts->addWidget(core::makeLabel(debt ? QStringLiteral("Borçlandırma") : QStringLiteral("Tahsilat / Ödeme"), 14, 600,
        core::colors::headingInk, 1, row));
    // The subtitle holds one to three parts joined by " · ": the date, the description if there is
    // one, and the tap hint for a receipt.
    QStringList parts { formatDottedDateTime(movement.date) };
    if (!description.isEmpty())
        parts.append(description);
    if (hasReceipt)
        parts.append(QStringLiteral("Ürünleri görmek için tıklayın"));
    auto* subtitle = core::makeLabel(parts.join(QStringLiteral(" · ")), 12, 400, hasReceipt ? kReceiptBlue : core::colors::slateText, 2, row);
    subtitle->setObjectName(QStringLiteral("cariMovementSubtitle"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    if (hasReceipt)
        layout->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("receipt")), 18, kReceiptBlue, row), 0, Qt::AlignVCenter);
    // Unlike the balance on the card, the amount is printed with the sign it has in the record;
    // the icon and colour tell a debt from a payment.
    auto* amount = core::makeLabel(m_rights.showAmounts ? QString::number(movement.amount, 'f', 2) + QStringLiteral(" ₺") : QStringLiteral("—"),
        14, 700, debt ? kDebtInk : kPaymentInk, 1, row);
    amount->setObjectName(QStringLiteral("cariMovementAmount"));
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<> CariAccountDetailDialog::enterCariMovement(bool debt)
{
    QPointer<CariAccountDetailDialog> self(this);
    // movementFinished is emitted on this early exit too, so that a listener waiting for the entry
    // to end is not left waiting.
    if (!m_accountRead) {
        emit movementFinished();
        co_return;
    }
    // A copy, so the entry is booked on the account it was opened for even if a reload replaces
    // m_account during the waits.
    const CariAccount account = m_account;
    auto* entry = new CariMovementDialog(movementTitle(account, debt), debt, this);
    QPointer<CariMovementDialog> entryGuard(entry);
    auto asking = core::openDialogForResult<std::optional<std::pair<double, QString>>>(
        entry, [entry]() -> std::optional<std::pair<double, QString>> {
            if (entry->result() != QDialog::Accepted)
                return std::nullopt;
            return std::make_pair(entry->amount(), entry->description());
        });
    const std::optional<std::pair<double, QString>> answer = co_await asking;
    if (!self)
        co_return;
    // A cancelled entry ends here without a message, and so does an accepted one with a blank
    // amount, which amount() gives as 0. Written as !(x > 0), the test also turns away negative
    // values and NaN.
    if (!answer || !(answer->first > 0)) {
        emit movementFinished();
        co_return;
    }
    const double amount = answer->first;
    const QString description = answer->second;

    // The values the write needs are copied here: the write runs to its end even when the dialog
    // is closed meanwhile, and only its message is lost then.
    CariScreenServices services = m_services;
    const bool mirror = isSupplierMirror(account);
    bool viaSupplier = false;
    // A mirror's id is the supplier's id plus the offset, so offset + 7 leads back to supplier 7.
    // For other accounts the number has no meaning and goes unused.
    const qint64 supplierId = account.id - kSupplierCariIdOffset;
    // If the supplier is not found, viaSupplier stays false and the movement is recorded on the
    // mirror account itself.
    if (mirror) {
        auto reading = services.suppliers->getSupplier(supplierId);
        const auto supplier = co_await reading;
        viaSupplier = supplier.has_value();
    }
    // The right depends on mirror and not on viaSupplier, so a mirror whose supplier is gone still
    // needs the right from the suppliers module.
    const QString module = mirror ? auth::kSuppliersModule : auth::kCustomersModule;
    const QString key = mirror ? (debt ? auth::kPurchaseInvoiceRight : auth::kPaySupplierRight)
                               : (debt ? auth::kEditCustomerRight : auth::kCollectRight);
    auto checking = services.checkRight(module, key);
    const bool allowed = co_await checking;
    // A refusal has to return before either write below. The return stands outside the self test,
    // so it also holds when the dialog has been closed.
    if (!allowed) {
        if (self) {
            core::showColoredSnackBar(self, core::kNoRightText, core::colors::error, core::kLongSnackBarMs);
            emit self->movementFinished();
        }
        co_return;
    }

    bool written = false;
    if (viaSupplier) {
        auto writing = debt ? services.suppliers->addSupplierPurchaseDebt(supplierId, amount, description)
                            : services.suppliers->paySupplier(supplierId, amount, description);
        written = co_await writing;
    } else {
        auto writing = debt ? services.accounts->recordCariDebt(account.id, description, amount)
                            : services.accounts->recordCariPayment(account.id, description, amount);
        written = co_await writing;
    }
    if (!self)
        co_return;
    QString failure = QStringLiteral("Kayıt başarısız.");
    if (viaSupplier && !debt)
        failure = QStringLiteral("Ödeme kaydedilemedi! Tutarı kontrol edin.");
    core::showColoredSnackBar(self, written ? QStringLiteral("Hareket kaydedildi.") : failure,
        written ? core::colors::success : core::colors::error, core::kLongSnackBarMs);
    // The reload runs after a failed write as well, so the figures shown come from a fresh read.
    // m_onChanged is called only after it, while the dialog still exists.
    auto reloading = reloadCariDetail();
    co_await reloading;
    if (!self)
        co_return;
    if (m_onChanged) {
        auto changing = m_onChanged();
        co_await changing;
    }
    if (self)
        emit self->movementFinished();
}

QCoro::Task<> CariAccountDetailDialog::printStatementFromDetail()
{
    QPointer<CariAccountDetailDialog> self(this);
    // The click is ignored during a reload, when m_account and m_movements may be about to change,
    // and when there is no print hand-off to dereference.
    if (!m_accountRead || m_loading || !m_rights.showAmounts || !m_services.printHandOff) {
        emit statementFinished();
        co_return;
    }
    // The printing works on copies, so the account and its movements stay a matching pair even if
    // a reload replaces the members or the dialog goes away during the wait.
    const CariAccount account = m_account;
    const QList<CariMovement> movements = m_movements;
    CariScreenServices services = m_services;
    QString error;
    try {
        auto printing = printCariStatement(*services.printHandOff, *services.database, *services.clock, account, movements);
        co_await printing;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        // Further down an empty error means success, so an exception without text is given a fixed
        // wording; otherwise the failure would go unreported.
        if (error.isEmpty())
            error = QStringLiteral("bilinmeyen hata");
    }
    if (!self)
        co_return;
    if (!error.isEmpty())
        core::showColoredSnackBar(self, QStringLiteral("PDF oluşturulamadı: ") + error, core::colors::error, core::kLongSnackBarMs);
    emit statementFinished();
}

} // namespace tarvo::accounts::ui
