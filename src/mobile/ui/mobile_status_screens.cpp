/*
 * Builds two phone pages that show a status without changing it: one for the QR menu, one for the
 * open shift. Each constructor sets up a spinner page and a scrolling column once, then starts its
 * load. A load raises m_loading, redraws to the spinner, waits for the result, stores it, lowers
 * the flag and redraws again. The cards are built only in redraw, from the stored result, so both
 * the result and the flag must be set before redraw is called. The refresh action runs the same
 * load again.
 */
#include "mobile/ui/mobile_status_screens.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "mobile/ui/phone_widgets.h"
#include "register/z_report_run.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>

namespace tarvo::mobile::ui {

namespace {

const QColor kStatusPage(0xF4, 0xF6, 0xF9);

// The body of a status view: a spinner page and a scrolling column, the column's layout returned.
QWidget* statusBody(QStackedLayout*& stack, QVBoxLayout*& column)
{
    // Returns the page widget itself; the stack and the column come back through the reference
    // parameters, so both are valid only after this call.
    auto* body = new QWidget;
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, kStatusPage);
    body->setPalette(palette);
    // Qt paints a plain child widget's Window colour only when it fills its own background, so the
    // palette alone would not show.
    body->setAutoFillBackground(true);
    stack = new QStackedLayout(body);
    auto* waiting = new QWidget;
    auto* waitingColumn = core::makeColumn(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, waiting), 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    // The order of the two addWidget calls is a contract with redraw, which picks a page by
    // number: 0 is the spinner, 1 the scrolling list.
    stack->addWidget(waiting);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, so with the horizontal bar off long texts have to fit
    // that width instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setPalette(palette);
    list->setAutoFillBackground(true);
    column = core::makeColumn(list, 12);
    column->setContentsMargins(16, 16, 16, 20);
    scroll->setWidget(list);
    stack->addWidget(scroll);
    return body;
}

// Callers add their rows through card->layout(), which is the column made here.
core::DecoratedBox* statusCard(QWidget* parent)
{
    auto* card = new core::DecoratedBox(core::cardDecoration(), parent);
    auto* column = core::makeColumn(card, 10);
    column->setContentsMargins(16, 16, 16, 16);
    return card;
}

QWidget* statusLine(const QString& icon, const QColor& color, const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = core::makeRow(line, 10);
    row->addWidget(new core::KitIconView(core::KitIcon::named(icon), 24, color, line));
    auto* label = core::makeLabel(text, 16, 700, core::colors::headingInk, 2, line);
    // MobileShiftScreen::statusText finds the headline by this object name, so the two must change
    // together.
    label->setObjectName(QStringLiteral("statusLine"));
    row->addWidget(label, 1);
    return line;
}

QWidget* refreshAction(std::function<void()> run)
{
    return new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("refresh")), std::move(run), QStringLiteral("Yenile"));
}

} // namespace

// Searches the whole widget tree below root for value labels and matches on the accessible name,
// since the label's text is the value being looked for. The first match wins; a label that is not
// found gives an empty string.
QString statusRowValue(const QWidget* root, const QString& label)
{
    for (const core::KitLabel* value : root->findChildren<core::KitLabel*>(QStringLiteral("statusValue"))) {
        if (value->accessibleName() == label)
            return value->text();
    }
    return {};
}

MobileQrStatusScreen::MobileQrStatusScreen(std::function<QFuture<QrMenuStatus>()> load, QWidget* parent)
    : QWidget(parent)
    , m_load(std::move(load))
{
    setObjectName(QStringLiteral("mobileQrStatusScreen"));
    QWidget* body = statusBody(m_stack, m_column);
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("QR Menü");
    fields.body = body;
    fields.actions = { refreshAction([this] { loadQrMenuStatus(); }) };
    m_scaffold = new core::MobilePageScaffold(fields, this);
    core::makeColumn(this)->addWidget(m_scaffold);
    redraw();
    // The returned task is dropped here and in the refresh action. A QCoro task starts at once and
    // keeps running without its Task object, so the load still reaches its final redraw.
    loadQrMenuStatus();
}

QCoro::Task<> MobileQrStatusScreen::loadQrMenuStatus()
{
    // Taken before the wait, because the screen can be destroyed while the load is under way.
    QPointer<MobileQrStatusScreen> self(this);
    m_loading = true;
    redraw();
    auto loading = m_load();
    const QrMenuStatus status = co_await loading;
    // The pointer has to be tested first: m_hooks is a member, and reading it after the screen is
    // gone would touch freed memory. In either case the result is dropped and nothing is redrawn.
    if (!self || !m_hooks.isOpen())
        co_return;
    m_status = status;
    m_loading = false;
    redraw();
}

void MobileQrStatusScreen::copyMenuLink()
{
    // The copy button is built only when there is a link, so this covers calls that come by
    // another way. The clipboard keeps its content.
    if (m_status.menuLink.isEmpty()) {
        core::showColoredSnackBar(m_scaffold, QStringLiteral("Menü linki henüz oluşturulmamış."), core::colors::warning, core::kLongSnackBarMs);
        return;
    }
    QGuiApplication::clipboard()->setText(m_status.menuLink);
    core::showColoredSnackBar(m_scaffold, QStringLiteral("Menü linki kopyalandı."), core::colors::success, core::kLongSnackBarMs);
}

void MobileQrStatusScreen::redraw()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    // Leaves before the column is cleared, so during a reload the previous card stays built behind
    // the spinner and m_copy still points to its button.
    if (m_loading)
        return;
    core::clearLayout(m_column);
    // The old button goes with the cleared rows. The pointer stays null unless a link is present
    // and a new button is made below.
    m_copy = nullptr;
    QWidget* list = m_column->parentWidget();
    auto* card = statusCard(list);
    // The headline depends on the slug alone: "kafe" gives the active line, while an empty slug or
    // one of spaces gives the warning.
    const bool active = !m_status.slug.trimmed().isEmpty();
    card->layout()->addWidget(active ? statusLine(QStringLiteral("check_circle"), core::colors::success, QStringLiteral("Menü aktif"), card)
                                     : statusLine(QStringLiteral("warning"), core::colors::warning, QStringLiteral("Menü yayında değil"), card));
    card->layout()->addWidget(statusRow(QStringLiteral("Slug"), m_status.slug.isEmpty() ? QStringLiteral("—") : m_status.slug, 96, card));
    card->layout()->addWidget(statusRow(QStringLiteral("Masa sayısı"), QString::number(m_status.tableCount), 96, card));
    // Decided by the link, not by the slug, so a card can say the menu is active and still show
    // the hint instead of the copy button.
    if (!m_status.menuLink.isEmpty()) {
        auto* link = core::makeLabel(m_status.menuLink, 13, 600, core::colors::primaryBlue, 3, card);
        link->setObjectName(QStringLiteral("menuLink"));
        card->layout()->addWidget(link);
        auto* copy = new core::KitButton(QStringLiteral("Linki Kopyala"),
            core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("content_copy")), card);
        connect(copy, &QAbstractButton::clicked, this, [this] { copyMenuLink(); });
        card->layout()->addWidget(copy);
        m_copy = copy;
    } else {
        auto* hint = core::makeLabel(QStringLiteral("Ana kasada QR Menü → Menüyü Yayınla ile link oluşturulur."), 13, 400,
            core::colors::slateText, 0, card);
        hint->setObjectName(QStringLiteral("menuLinkHint"));
        card->layout()->addWidget(hint);
    }
    m_column->addWidget(card);
    m_column->addWidget(noteBox(
        QStringLiteral("Masa düzeni, QR kod üretimi ve menü yayınlama yalnızca masaüstü ana kasa uygulamasından yapılır."), list));
    // Takes up the spare height, which keeps the card and the note at the top of a tall screen.
    m_column->addStretch(1);
}

MobileShiftScreen::MobileShiftScreen(QVariantMap user, FindOpenShift findOpenShift, QWidget* parent)
    : QWidget(parent)
    , m_user(std::move(user))
    , m_findOpenShift(std::move(findOpenShift))
{
    setObjectName(QStringLiteral("mobileShiftScreen"));
    QWidget* body = statusBody(m_stack, m_column);
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Vardiya");
    fields.body = body;
    fields.actions = { refreshAction([this] { loadOpenShiftStatus(); }) };
    m_scaffold = new core::MobilePageScaffold(fields, this);
    core::makeColumn(this)->addWidget(m_scaffold);
    redraw();
    loadOpenShiftStatus();
}

QCoro::Task<> MobileShiftScreen::loadOpenShiftStatus()
{
    QPointer<MobileShiftScreen> self(this);
    m_loading = true;
    redraw();
    // The namespace is needed: inside this class the plain name finds the member function, which
    // hides the free one.
    auto loading = cashregister::loadOpenShiftStatus(m_user, m_findOpenShift);
    const std::optional<QVariantMap> shift = co_await loading;
    // Same order as in the QR screen: first whether the screen still exists, then its hooks.
    if (!self || !m_hooks.isOpen())
        co_return;
    // An empty optional is a normal result meaning that no shift is open; redraw turns it into the
    // grey headline.
    m_shift = shift;
    m_loading = false;
    redraw();
}

QString MobileShiftScreen::rowValue(const QString& label) const { return statusRowValue(this, label); }

// Gives the headline of the card as built, not the state of the load: while a reload runs it is
// still the previous text, as findChildren also finds widgets on the hidden page. It is empty
// until a first card exists.
QString MobileShiftScreen::statusText() const
{
    for (const core::KitLabel* line : findChildren<core::KitLabel*>(QStringLiteral("statusLine"))) {
        return line->text();
    }
    return {};
}

void MobileShiftScreen::redraw()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    if (m_loading)
        return;
    core::clearLayout(m_column);
    QWidget* list = m_column->parentWidget();
    auto* card = statusCard(list);
    // The figures are worked out only when a shift is present, since dereferencing the empty
    // optional would be undefined. Without a shift the card holds just its headline and no
    // amounts.
    if (m_shift) {
        card->layout()->addWidget(statusLine(QStringLiteral("lock"), core::colors::success, QStringLiteral("Kasa açık"), card));
        const cashregister::OpenShiftStatusFigures figures = cashregister::openShiftStatusFigures(*m_shift);
        card->layout()->addWidget(statusRow(QStringLiteral("Başlangıç"), figures.startText, 120, card));
        card->layout()->addWidget(statusRow(QStringLiteral("Açılış bakiyesi"), core::formatLira(figures.openingBalance), 120, card));
        card->layout()->addWidget(statusRow(QStringLiteral("Nakit satış"), core::formatLira(figures.cashSales), 120, card));
        card->layout()->addWidget(statusRow(QStringLiteral("Kart satış"), core::formatLira(figures.cardSales), 120, card));
        card->layout()->addWidget(statusRow(QStringLiteral("Beklenen kasa"), core::formatLira(figures.expectedCash), 120, card));
    } else {
        card->layout()->addWidget(statusLine(QStringLiteral("lock"), core::colors::mutedIcon, QStringLiteral("Açık vardiya yok"), card));
    }
    m_column->addWidget(card);
    m_column->addWidget(noteBox(QStringLiteral("Vardiya açma, Z raporu ve kasa kapanışı yalnızca masaüstü ana kasa uygulamasından "
                                               "yapılır. Mobil cihazda yalnızca durum görüntülenir."),
        list));
    m_column->addStretch(1);
}

} // namespace tarvo::mobile::ui
