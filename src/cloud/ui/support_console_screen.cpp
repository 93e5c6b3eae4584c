/*
 * Lets a support agent keep a list of customer registers, download one's cloud backup, edit its
 * products and send the changes back. The screen is two stacked pages, a spinner and the content;
 * the content has the register list on the left and either an explanation or the selected
 * register's view on the right. Its actions are coroutines that await the console service, then
 * reload the targets and rebuild both sides from `m_targets` and `m_selected`. `m_busy` marks a
 * running pull or push and holds back the other controls. The dialogs collect a code or an e-mail
 * search result, and both feed `addRegister`, which saves the register and starts its first pull.
 */
#include "cloud/ui/support_console_screen.h"

#include "cloud/support_console.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"

#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::cloud::ui {

namespace {

// The navy shades belong to the left panel and its rows, the badge pair to the remote-editing mark
// in the selected register's header, and the page fill to the screen behind everything.
const QColor kSupportNavy(0x0D, 0x21, 0x37);
const QColor kSupportNavyText(0xB0, 0xBE, 0xC5);
const QColor kSupportNavySelected(0x1C, 0x3A, 0x5C);
const QColor kSupportBadge(0xFF, 0xF3, 0xE0);
const QColor kSupportBadgeText(0xE6, 0x51, 0x00);
const QColor kSupportPageFill(0xF5, 0xF7, 0xFA);

// The border width follows from whether a colour was given: `supportBox(Qt::white, 0, hairline)`
// gets a 1-wide line, while `supportBox(kSupportNavy)` gets width 0 and no line.
core::BoxDecoration supportBox(const QColor& fill, qreal radius = 0, std::optional<QColor> border = std::nullopt)
{
    core::BoxDecoration decoration;
    decoration.fill = fill;
    decoration.radius = radius;
    decoration.borderColor = border;
    decoration.borderWidth = border ? 1 : 0;
    return decoration;
}

QFrame* supportDivider(const QColor& color, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain widget paints its palette's Window colour only with auto-fill on, so without this
    // the line would take up its one pixel of height but stay invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

QLineEdit* supportField(const QString& placeholder, QWidget* parent, const QString& objectName)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(40);
    return field;
}

// Gives the support dialogs their common start: kept on screen, modal, with the title both in the
// window bar and as the first line. The returned column already belongs to the dialog, so callers
// just append below the title, in the order the rows should appear.
QVBoxLayout* supportDialogFrame(QDialog* dialog, const QString& title)
{
    core::keepDialogOnScreen(dialog);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = core::makeColumn(dialog, 12);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(core::makeLabel(title, 18, 700, core::colors::headingInk, 1, dialog));
    return column;
}

// A question with "Vazgeç" and a confirming button; true only on the confirming one.
class SupportConfirmDialog : public QDialog {
public:
    // The two buttons end the dialog through `reject` and `accept`, so the caller learns the
    // answer from the dialog's result and nothing is stored here. Closing the window in another
    // way counts as a rejection too.
    SupportConfirmDialog(const QString& title, const QString& text, const QString& yes, const QColor& yesColor, QWidget* parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("supportConfirmDialog"));
        auto* column = supportDialogFrame(this, title);
        column->addWidget(core::makeLabel(text, 14, 400, core::colors::darkInk, 0, this));
        auto* buttons = core::makeRow(8);
        buttons->addStretch(1);
        auto* no = new core::KitButton(QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
        no->setObjectName(QStringLiteral("supportConfirmNo"));
        auto* confirm = new core::KitButton(yes, core::KitButtonStyle::filled(yesColor), {}, this);
        confirm->setObjectName(QStringLiteral("supportConfirmYes"));
        buttons->addWidget(no);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        connect(no, &QAbstractButton::clicked, this, &QDialog::reject);
        connect(confirm, &QAbstractButton::clicked, this, &QDialog::accept);
        // A window does not ask its wrapped lines for their height: it is given the height its text
        // takes at its width, so no paragraph is cut.
        const int width = int(core::dialogWidth(parent, 480));
        setFixedWidth(width);
        // The height is measured only after the width is fixed and the layout has been brought up
        // to date. Measuring earlier could give the height for another line wrapping, and a long
        // question would then not fit.
        column->activate();
        setMinimumHeight(column->totalHeightForWidth(width));
    }
};

// Takes a widget out of view at once and deletes it later: it may be the one whose tap is being
// handled, and nothing may find it by its name meanwhile.
void retireWidget(QWidget* widget)
{
    // Deletion waits for the event loop, so the handler that led here can still finish. Until then
    // the widget and its whole subtree stay alive, which is why the names are cleared on all
    // descendants too: a rebuilt row or page uses the same object names again.
    widget->hide();
    widget->setObjectName(QString());
    for (QObject* child : widget->findChildren<QObject*>())
        child->setObjectName(QString());
    widget->deleteLater();
}

// The texts and colour are taken by value because the coroutine's frame has to own them while it
// is suspended; references to a caller's temporaries could be dangling by then.
QCoro::Task<bool> askSupportQuestion(QWidget* parent, QString title, QString text, QString yes, QColor yesColor)
{
    auto waiting = core::openDialogAndWait(new SupportConfirmDialog(title, text, yes, yesColor, parent));
    co_return co_await waiting;
}

} // namespace

// ---- the screen ----

SupportConsoleScreen::SupportConsoleScreen(SupportConsoleScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("supportConsoleScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kSupportPageFill);
    setPalette(palette);

    auto* outer = core::makeColumn(this);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    // Page 0 is the spinner and page 1, added further down, is the content. `loadTargets` and
    // `showTargets` switch by these numbers, so the order of the two `addWidget` calls must not
    // change.
    m_pages->addWidget(core::centredSpinner(m_pages));

    auto* content = new QWidget(m_pages);
    auto* row = core::makeRow(content);

    auto* left = new core::DecoratedBox(supportBox(kSupportNavy), content);
    left->setObjectName(QStringLiteral("supportTargetsPanel"));
    left->setFixedWidth(300);
    auto* leftColumn = core::makeColumn(left, 12);
    leftColumn->setContentsMargins(16, 20, 16, 16);
    auto* titleRow = core::makeRow(10);
    titleRow->addWidget(new core::KitIconView(core::shellIcon(QStringLiteral("support_agent"), 26, Qt::white), 26, Qt::white, left));
    titleRow->addWidget(core::makeLabel(QStringLiteral("Destek Konsolu"), 20, 700, Qt::white, 1, left), 1);
    leftColumn->addLayout(titleRow);
    m_deviceCode = core::makeLabel(QString(), 13, 400, kSupportNavyText, 0, left);
    m_deviceCode->setObjectName(QStringLiteral("supportDeviceCode"));
    leftColumn->addWidget(m_deviceCode);
    m_searchButton = new core::KitButton(QStringLiteral("E-posta ile Ara"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("search")), left);
    m_searchButton->setObjectName(QStringLiteral("supportSearchButton"));
    leftColumn->addWidget(m_searchButton);
    core::KitButtonStyle onNavy = core::KitButtonStyle::outlined(Qt::white, kSupportNavyText);
    // The outlined style is adjusted so that the panel's navy shows through the button instead of
    // a fill of its own.
    onNavy.background = Qt::transparent;
    m_addCodeButton = new core::KitButton(QStringLiteral("Kasa Kodu Ekle"), onNavy, core::KitIcon::named(QStringLiteral("add")), left);
    m_addCodeButton->setObjectName(QStringLiteral("supportAddCodeButton"));
    leftColumn->addWidget(m_addCodeButton);
    leftColumn->addWidget(supportDivider(QColor(0x2A, 0x44, 0x62), left));

    auto* scroll = new QScrollArea(left);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the list holder each could paint a background over the
    // navy panel, so each is made transparent. The rows then show on the panel's own colour.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* listHolder = new QWidget(scroll);
    listHolder->setObjectName(QStringLiteral("supportTargetList"));
    // The `#supportTargetList` selector limits the style to the holder itself. A bare `background`
    // rule would also reach the rows inside and override the highlight of the selected one.
    listHolder->setStyleSheet(QStringLiteral("#supportTargetList { background: transparent; }"));
    listHolder->setAutoFillBackground(false);
    m_listColumn = core::makeColumn(listHolder, 4);
    m_listColumn->addStretch(1);
    scroll->setWidget(listHolder);
    leftColumn->addWidget(scroll, 1);
    row->addWidget(left);

    m_right = new QStackedWidget(content);
    m_right->setObjectName(QStringLiteral("supportRightSide"));
    row->addWidget(m_right, 1);
    m_pages->addWidget(content);

    connect(m_searchButton, &QAbstractButton::clicked, this, [this] { searchByEmail(); });
    connect(m_addCodeButton, &QAbstractButton::clicked, this, [this] { addByCode(); });

    // These calls come last because a coroutine runs straight away up to its first real
    // suspension. If a reading is ready at once, `loadTargets` goes on into `showTargets` before
    // the constructor returns, and that needs the pages, list column, buttons and right side to
    // exist.
    m_deviceCode->setText(deviceCodeText());
    readDeviceCode();
    loadTargets();
}

// Shows a dash while the code is unknown, so the constructor can fill the label at once and
// `readDeviceCode` can write it again with the real code later.
QString SupportConsoleScreen::deviceCodeText() const
{
    return QStringLiteral("Bu cihaz: ") + (m_code.isEmpty() ? QStringLiteral("—") : m_code)
        + QStringLiteral("\nE-posta veya TARVO kodu ile müşteri ekleyin.");
}

// The device code is a courtesy line: with no reader supplied, or when the reader throws, the
// coroutine ends quietly and the label keeps its dash. The rest of the screen does not depend on
// it.
QCoro::Task<> SupportConsoleScreen::readDeviceCode()
{
    if (!m_services.deviceCode)
        co_return;
    // A suspended coroutine can outlive the screen it was started from. The `QPointer` becomes
    // null when the screen is destroyed, so it is checked after an await and before any member is
    // touched; the other coroutines here follow the same pattern.
    QPointer<SupportConsoleScreen> self(this);
    QString code;
    try {
        auto reading = m_services.deviceCode();
        code = co_await reading;
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    m_code = code;
    m_deviceCode->setText(deviceCodeText());
}

// Reads the list afresh and shows it, with the spinner page covering the controls meanwhile. The
// add, remove, pull and push paths all end up here, so the visible list comes from the stored one
// and is not patched row by row.
QCoro::Task<> SupportConsoleScreen::loadTargets()
{
    QPointer<SupportConsoleScreen> self(this);
    m_loading = true;
    m_pages->setCurrentIndex(0);
    auto reading = m_services.console->readManagedTargets();
    QList<ManagedTarget> targets = co_await reading;
    if (!self)
        co_return;
    m_loading = false;
    m_targets = std::move(targets);
    // The selection is a copy, not a pointer into the list, so it is matched again by code after
    // each reload. If the register is still listed, the copy is refreshed, for example with a
    // changed label; if it is gone, the selection is dropped and the right side falls back to the
    // explanation.
    if (m_selected) {
        const auto kept = std::find_if(m_targets.cbegin(), m_targets.cend(),
            [this](const ManagedTarget& target) { return target.code == m_selected->code; });
        if (kept == m_targets.cend())
            m_selected.reset();
        else
            m_selected = *kept;
    }
    showTargets();
}

// The order matters: both rebuilds create new widgets in their enabled state, so `refreshControls`
// has to follow them to apply `m_busy`. The content page is brought forward last, when it is
// complete.
void SupportConsoleScreen::showTargets()
{
    rebuildList();
    rebuildRight();
    refreshControls();
    m_pages->setCurrentIndex(1);
}

void SupportConsoleScreen::rebuildList()
{
    // These are plain pointers to rows about to be retired. They are dropped first so that
    // `refreshControls` cannot reach a widget that has since been deleted.
    m_rowControls.clear();
    while (m_listColumn->count() > 0) {
        QLayoutItem* item = m_listColumn->takeAt(0);
        // Taking an item from a layout leaves its widget alive under its parent, so widget and
        // item are disposed of separately. The closing stretch is an item without a widget, hence
        // the test.
        if (item->widget())
            retireWidget(item->widget());
        delete item;
    }
    QWidget* holder = m_listColumn->parentWidget();
    if (m_targets.isEmpty()) {
        auto* empty = core::makeLabel(
            QStringLiteral("Henüz müşteri kasası eklenmedi. Müşterinin e-postasını arayın veya TARVO-XXXX kodunu girin."), 13, 400,
            kSupportNavyText, 0, holder);
        empty->setObjectName(QStringLiteral("supportEmptyText"));
        m_listColumn->addWidget(empty);
    }
    for (const ManagedTarget& target : m_targets)
        m_listColumn->addWidget(makeTargetRow(target));
    m_listColumn->addStretch(1);
}

// Builds one list row: a tap on it pulls the register, and the button at its end removes it from
// the list. The row is highlighted when its code equals the selected one; labels are not compared.
QWidget* SupportConsoleScreen::makeTargetRow(const ManagedTarget& target)
{
    QWidget* holder = m_listColumn->parentWidget();
    const bool chosen = m_selected && m_selected->code == target.code;
    auto* box = new core::DecoratedBox(supportBox(chosen ? kSupportNavySelected : QColor(Qt::transparent), 10), holder);
    box->setObjectName(QStringLiteral("supportTargetRow_") + target.code);
    auto* row = core::makeRow(box, 10);
    row->setContentsMargins(10, 8, 4, 8);
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 20, kSupportNavyText, box), 0, Qt::AlignTop);
    auto* texts = core::makeColumn(2);
    auto* label = core::makeLabel(target.label, 14, chosen ? 700 : 500, Qt::white, 2, box);
    label->setObjectName(QStringLiteral("supportTargetLabel"));
    texts->addWidget(label);
    texts->addWidget(core::makeLabel(target.code, 12, 400, kSupportNavyText, 1, box));
    row->addLayout(texts, 1);
    core::KitButtonStyle deleteStyle = core::KitButtonStyle::text(kSupportNavyText);
    deleteStyle.padding = QMargins(8, 6, 8, 6);
    auto* remove = new core::KitButton(QString(), deleteStyle, core::KitIcon::named(QStringLiteral("delete")), box);
    remove->setObjectName(QStringLiteral("supportTargetDelete_") + target.code);
    remove->setToolTip(QStringLiteral("Listeden kaldır"));
    row->addWidget(remove, 0, Qt::AlignVCenter);
    // The handlers capture `target` by value, since `m_targets` is replaced on each reload and a
    // reference into it would dangle. They read `m_busy` at the moment of the tap, not as it was
    // when the row was built.
    box->setOnTap([this, target] {
        if (!m_busy)
            pullTarget(target);
    });
    connect(remove, &QAbstractButton::clicked, this, [this, target] {
        if (!m_busy)
            removeTarget(target);
    });
    // Both the row and its delete button are registered so that `refreshControls` can switch them
    // off during a pull or push.
    m_rowControls.append(box);
    m_rowControls.append(remove);
    return box;
}

QWidget* SupportConsoleScreen::makeExplanation()
{
    auto* page = new QWidget(m_right);
    page->setObjectName(QStringLiteral("supportExplanation"));
    auto* outer = core::makeColumn(page);
    // The stretches of 1 above and 2 below place the text a little above the middle: with 300
    // pixels to spare, about 100 go above it and 200 below.
    outer->addStretch(1);
    auto* middle = new QWidget(page);
    middle->setMaximumWidth(440);
    auto* column = core::makeColumn(middle, 12);
    column->setContentsMargins(24, 0, 24, 0);
    column->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("qr_code")), 64, core::colors::mutedIcon, middle), 0,
        Qt::AlignHCenter);
    auto* title = core::makeLabel(QStringLiteral("Müşteri e-postası arayın veya kasa kodu ekleyin"), 18, 700, core::colors::headingInk, 0, middle);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
    auto* text = core::makeLabel(
        QStringLiteral("E-posta araması, müşterinin hesabına bağlı ana kasaları bulur. Seçtiğiniz kasanın bulut yedeği bu cihaza indirilir; "
                       "fiyat ve stokları düzenledikten sonra değişiklikleri \"Müşteri Kasına Gönder\" ile gönderin."),
        14, 400, core::colors::slateText, 0, middle);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);
    auto* centre = core::makeRow();
    centre->addStretch(1);
    // With stretch 10 between two of 1, the text takes about ten twelfths of a narrow page, and on
    // a wide one it stops at its maximum of 440 while the sides share the rest.
    centre->addWidget(middle, 10);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(2);
    return page;
}

// Builds the right side for one register and stores its header buttons, spinner, layout and
// product view in members for later updates. Those members must have been reset first, which
// `rebuildRight` does before calling this.
QWidget* SupportConsoleScreen::makeTargetView(const ManagedTarget& target)
{
    auto* page = new QWidget(m_right);
    page->setObjectName(QStringLiteral("supportTargetView"));
    auto* column = core::makeColumn(page);
    auto* header = new core::DecoratedBox(supportBox(Qt::white, 0, core::colors::hairline), page);
    header->setObjectName(QStringLiteral("supportTargetHeader"));
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_headerLayout->setSpacing(12);
    m_headerLayout->setContentsMargins(20, 12, 20, 12);
    auto* texts = core::makeColumn(4);
    auto* badgeRow = core::makeRow();
    auto* badge = new core::DecoratedBox(supportBox(kSupportBadge, 6), header);
    auto* badgeLayout = core::makeRow(badge);
    badgeLayout->setContentsMargins(8, 3, 8, 3);
    badgeLayout->addWidget(core::makeLabel(QStringLiteral("UZAKTAN DÜZENLEME"), 11, 700, kSupportBadgeText, 1, badge));
    badgeRow->addWidget(badge);
    badgeRow->addStretch(1);
    texts->addLayout(badgeRow);
    auto* label = core::makeLabel(target.label, 17, 700, core::colors::headingInk, 1, header);
    label->setObjectName(QStringLiteral("supportSelectedLabel"));
    texts->addWidget(label);
    auto* code = core::makeLabel(QStringLiteral("Hedef kasa: ") + target.code, 13, 400, core::colors::slateText, 1, header);
    code->setObjectName(QStringLiteral("supportSelectedCode"));
    texts->addWidget(code);
    m_headerLayout->addLayout(texts, 1);
    auto* row = core::makeRow(12);
    row->addStretch(1);
    m_headerSpinner = new core::BusySpinner(20, 2.5, core::colors::primaryBlue, header);
    row->addWidget(m_headerSpinner, 0, Qt::AlignVCenter);
    m_pullButton = new core::KitButton(QStringLiteral("Yeniden İndir"), core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("refresh")), header);
    m_pullButton->setObjectName(QStringLiteral("supportPullButton"));
    row->addWidget(m_pullButton, 0, Qt::AlignVCenter);
    m_pushButton = new core::KitButton(QStringLiteral("Müşteri Kasına Gönder"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("cloud_upload")), header);
    m_pushButton->setObjectName(QStringLiteral("supportPushButton"));
    row->addWidget(m_pushButton, 0, Qt::AlignVCenter);
    m_headerLayout->addLayout(row);
    column->addWidget(header);
    // A new header starts out side by side, and a rebuild need not bring a resize event, so the
    // direction is fitted to the current width right away.
    fitHeader();

    connect(m_pullButton, &QAbstractButton::clicked, this, [this] {
        if (m_selected && !m_busy)
            pullTarget(*m_selected);
    });
    connect(m_pushButton, &QAbstractButton::clicked, this, [this] { pushSelected(); });

    // The product view is made for this register's code with the page as its parent, so it goes
    // away together with the page. The factory may be absent or return null; a stretch then takes
    // the free space and keeps the header at the top.
    m_products = m_services.makeTargetProducts ? m_services.makeTargetProducts(target.code, page) : nullptr;
    if (m_products) {
        m_products->setObjectName(QStringLiteral("vendor_products_") + target.code);
        auto* body = core::makeColumn(12);
        body->setContentsMargins(16, 12, 16, 0);
        body->addWidget(m_products, 1);
        column->addLayout(body, 1);
    } else {
        column->addStretch(1);
    }
    return page;
}

void SupportConsoleScreen::rebuildRight()
{
    if (m_rightPage) {
        m_right->removeWidget(m_rightPage);
        retireWidget(m_rightPage);
    }
    // These pointed into the page just retired. Clearing them matters most when the explanation is
    // shown next, since it sets none of them; `refreshControls` and `fitHeader` take null as "no
    // header now".
    m_products = nullptr;
    m_headerLayout = nullptr;
    m_pullButton = nullptr;
    m_pushButton = nullptr;
    m_headerSpinner = nullptr;
    m_rightPage = m_selected ? makeTargetView(*m_selected) : makeExplanation();
    m_right->addWidget(m_rightPage);
    m_right->setCurrentWidget(m_rightPage);
}

void SupportConsoleScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeader();
}

// Measures the right side, not the whole window, because the left panel's 300 pixels are not
// available to the header. At a width of 759 the buttons go below the name; at 760 they stand
// beside it. With the explanation showing there is no header layout and nothing happens.
void SupportConsoleScreen::fitHeader()
{
    // The register's name keeps its room: on a narrow page the buttons go under it.
    if (m_headerLayout)
        m_headerLayout->setDirection(m_right->width() < 760 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Carries `m_busy` over to the visible controls. It has to be called after each change of the flag
// and after new rows or a new header are built, as neither happens by itself.
void SupportConsoleScreen::refreshControls()
{
    m_searchButton->setEnabled(!m_busy);
    m_addCodeButton->setEnabled(!m_busy);
    for (QWidget* control : std::as_const(m_rowControls))
        control->setEnabled(!m_busy);
    if (m_pullButton)
        m_pullButton->setEnabled(!m_busy);
    if (m_pushButton)
        m_pushButton->setEnabled(!m_busy);
    if (m_headerSpinner)
        m_headerSpinner->setVisible(m_busy);
}

// Selects the register and downloads its backup. `target` is taken by value because callers pass
// `*m_selected` or a copy held by a row, and both the selection and the row can be replaced while
// the download runs.
QCoro::Task<> SupportConsoleScreen::pullTarget(ManagedTarget target)
{
    if (m_busy)
        co_return;
    QPointer<SupportConsoleScreen> self(this);
    m_busy = true;
    // Compared before `m_selected` is overwritten, otherwise it would never be true. When the same
    // register is downloaded again, its page stays in place during the pull and only its buttons
    // and spinner change.
    const bool another = !m_selected || m_selected->code != target.code;
    m_selected = target;
    rebuildList();
    if (another)
        rebuildRight();
    refreshControls();
    auto pulling = m_services.console->pullCustomerBackup(target.code);
    const SupportActionResult result = co_await pulling;
    if (!self)
        co_return;
    auto finishing = finishAction(result);
    co_await finishing;
}

// The shared ending of a pull and a push, run for success and failure alike, so a failed action
// also releases the controls.
QCoro::Task<> SupportConsoleScreen::finishAction(SupportActionResult result)
{
    QPointer<SupportConsoleScreen> self(this);
    // The flag is cleared before the reload because `loadTargets` ends in `refreshControls`, which
    // reads it. Were it still set, the rebuilt buttons would come up disabled and the spinner
    // would keep showing.
    m_busy = false;
    auto loading = loadTargets();
    co_await loading;
    if (!self)
        co_return;
    // Shown after the reload, so the message appears over the finished content and not over the
    // loading spinner.
    core::showColoredSnackBar(this, result.message, result.ok ? core::colors::success : core::colors::error);
}

// Sends the edited products to the register's cloud backup once the agent has confirmed. The busy
// state starts after the answer, so declining leaves nothing to undo.
QCoro::Task<> SupportConsoleScreen::pushSelected()
{
    if (!m_selected || m_busy)
        co_return;
    QPointer<SupportConsoleScreen> self(this);
    // Copied before the question so that the register named in the text is the one that is sent,
    // even if the selection changes while the dialog is open. For the same reason `m_busy` is
    // tested again after the answer.
    const ManagedTarget target = *m_selected;
    auto asking = askSupportQuestion(this, QStringLiteral("Müşteri kasasına gönder"),
        target.label + QStringLiteral(" (") + target.code
            + QStringLiteral(") için ürün ve stok değişiklikleri bulut yedeğine yazılacak.\n\nMüşteri kasası bulut senkronu ile güncellenir. Devam?"),
        QStringLiteral("Gönder"), core::colors::primaryBlue);
    const bool yes = co_await asking;
    if (!self || !yes || m_busy)
        co_return;
    m_busy = true;
    refreshControls();
    auto pushing = m_services.console->pushCustomerBackup(target.code);
    const SupportActionResult result = co_await pushing;
    if (!self)
        co_return;
    auto finishing = finishAction(result);
    co_await finishing;
}

// Asks first, then removes the register from the managed list and reloads. If it was the selected
// one, the selection is cleared before the reload, so the right side returns to the explanation.
QCoro::Task<> SupportConsoleScreen::removeTarget(ManagedTarget target)
{
    if (m_busy)
        co_return;
    QPointer<SupportConsoleScreen> self(this);
    auto asking = askSupportQuestion(this, QStringLiteral("Listeden kaldır"), target.label + QStringLiteral(" listeden silinsin mi?"),
        QStringLiteral("Sil"), core::colors::error);
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    auto removing = m_services.console->removeManagedTarget(target.code);
    co_await removing;
    if (!self)
        co_return;
    if (m_selected && m_selected->code == target.code)
        m_selected.reset();
    auto loading = loadTargets();
    co_await loading;
}

QCoro::Task<> SupportConsoleScreen::addByCode()
{
    if (m_busy)
        co_return;
    QPointer<SupportConsoleScreen> self(this);
    auto* dialog = new SupportAddCodeDialog(this);
    // The result is read through a guarded pointer, so a dialog that was destroyed instead of
    // closed counts as cancelled. An accepted one yields the pair in the order name, code, which
    // is how `addRegister` takes them.
    QPointer<SupportAddCodeDialog> guard(dialog);
    using Typed = std::optional<std::pair<QString, QString>>;
    auto waiting = core::openDialogForResult<Typed>(dialog, [guard]() -> Typed {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return std::make_pair(guard->name(), guard->code());
    });
    const Typed typed = co_await waiting;
    if (!self || !typed)
        co_return;
    auto adding = addRegister(typed->first, typed->second);
    co_await adding;
}

QCoro::Task<> SupportConsoleScreen::searchByEmail()
{
    if (m_busy)
        co_return;
    QPointer<SupportConsoleScreen> self(this);
    // The dialog keeps a reference to the console, not a copy, so the service has to outlive it.
    auto* dialog = new SupportEmailSearchDialog(*m_services.console, this);
    QPointer<SupportEmailSearchDialog> guard(dialog);
    auto waiting = core::openDialogForResult<std::optional<FoundRegister>>(dialog, [guard]() -> std::optional<FoundRegister> {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return guard->chosen();
    });
    const std::optional<FoundRegister> found = co_await waiting;
    if (!self || !found)
        co_return;
    auto adding = addRegister(found->displayName(), found->code);
    co_await adding;
}

// The common path of both ways to add. A refused register leaves the list untouched and shows the
// service's reason as a warning.
QCoro::Task<> SupportConsoleScreen::addRegister(QString name, QString code)
{
    QPointer<SupportConsoleScreen> self(this);
    auto adding = m_services.console->addManagedTarget(name, code);
    const ManagedTargetAdd added = co_await adding;
    if (!self)
        co_return;
    if (!added.target) {
        core::showColoredSnackBar(this, added.refusal, core::colors::warning);
        co_return;
    }
    // The list is reloaded before the pull so that the new register already has a row when
    // `pullTarget` selects and highlights it. `pullTarget` returns at once if another action has
    // become busy in the meantime.
    auto loading = loadTargets();
    co_await loading;
    if (!self)
        co_return;
    auto pulling = pullTarget(*added.target);
    co_await pulling;
}

// ---- adding by code ----

SupportAddCodeDialog::SupportAddCodeDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("supportAddCodeDialog"));
    auto* column = supportDialogFrame(this, QStringLiteral("Müşteri kasası ekle"));
    column->addWidget(core::makeLabel(
        QStringLiteral("Müşterinin TARVO ekranındaki bilgisayar kodunu girin (ör. ") + kExampleRegisterCode + QStringLiteral(")."), 14, 400,
        core::colors::darkInk, 0, this));
    column->addWidget(core::makeLabel(QStringLiteral("Kasa kodu *"), 13, 600, core::colors::darkInk, 1, this));
    m_code = supportField(kExampleRegisterCode, this, QStringLiteral("supportCodeField"));
    column->addWidget(m_code);
    column->addWidget(core::makeLabel(QStringLiteral("İşletme adı"), 13, 600, core::colors::darkInk, 1, this));
    m_name = supportField(QStringLiteral("Örn. Merkez Şube"), this, QStringLiteral("supportNameField"));
    column->addWidget(m_name);
    // Letters show as capitals while they are typed, as the code is written on the customer's screen.
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString& text) {
        // `textEdited` reports typing but not `setText`, so this handler does not call itself
        // again. `setText` moves the cursor to the end, hence saving and restoring it: typing "b"
        // after "TA" in "TAVO" gives "TAbVO" with the cursor at 3, and it stays at 3 in "TABVO"
        // instead of jumping to 5.
        const int cursor = m_code->cursorPosition();
        QString upper = text;
        for (QChar& c : upper)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        if (upper != text) {
            m_code->setText(upper);
            m_code->setCursorPosition(cursor);
        }
    });
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    auto* cancel = new core::KitButton(QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    cancel->setObjectName(QStringLiteral("supportAddCancel"));
    auto* add = new core::KitButton(QStringLiteral("Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    add->setObjectName(QStringLiteral("supportAddConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    column->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(add, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_name, &QLineEdit::returnPressed, this, &QDialog::accept);
    setMinimumWidth(420);
    setMaximumWidth(520);
}

// Both return the text as it stands in the field, without trimming, and are meant to be read once
// the dialog has been accepted.
QString SupportAddCodeDialog::code() const { return m_code->text(); }
QString SupportAddCodeDialog::name() const { return m_name->text(); }

// ---- searching by e-mail ----

SupportEmailSearchDialog::SupportEmailSearchDialog(SupportConsole& console, QWidget* parent)
    : QDialog(parent)
    , m_console(console)
{
    setObjectName(QStringLiteral("supportEmailSearchDialog"));
    auto* column = supportDialogFrame(this, QStringLiteral("E-posta ile müşteri ara"));
    column->addWidget(core::makeLabel(QStringLiteral("Müşterinin web sitesinde kayıtlı e-postasını girin."), 14, 400, core::colors::darkInk, 0, this));
    column->addWidget(core::makeLabel(
        QStringLiteral("Bu hesaba bağlı ana kasalar listelenir; seçtiğiniz kasa listenize eklenir ve bulut yedeği indirilir."), 13, 400,
        core::colors::slateText, 0, this));
    column->addWidget(core::makeLabel(QStringLiteral("Müşteri e-postası *"), 13, 600, core::colors::darkInk, 1, this));
    m_email = supportField(QStringLiteral("musteri@ornek.com"), this, QStringLiteral("supportEmailField"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(m_email);
    m_searchButton = new core::KitButton(QStringLiteral("Kasaları Bul"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("search")), this);
    m_searchButton->setObjectName(QStringLiteral("supportFindButton"));
    m_searchSpinner = new core::BusySpinner(16, 2, Qt::white, this);
    m_searchSpinner->hide();
    column->addWidget(m_searchButton);
    m_error = core::makeLabel(QString(), 13, 400, core::colors::error, 0, this);
    m_error->setObjectName(QStringLiteral("supportSearchError"));
    m_error->hide();
    column->addWidget(m_error);

    m_resultsBox = new QWidget(this);
    auto* results = core::makeColumn(m_resultsBox, 8);
    results->addWidget(supportDivider(core::colors::hairline, m_resultsBox));
    m_count = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, m_resultsBox);
    m_count->setObjectName(QStringLiteral("supportResultCount"));
    results->addWidget(m_count);
    m_resultsScroll = new QScrollArea(m_resultsBox);
    m_resultsScroll->setWidgetResizable(true);
    m_resultsScroll->setFrameShape(QFrame::NoFrame);
    m_resultsScroll->setMaximumHeight(280);
    auto* list = new QWidget(m_resultsScroll);
    m_resultsColumn = core::makeColumn(list, 6);
    m_resultsScroll->setWidget(list);
    results->addWidget(m_resultsScroll);
    m_resultsBox->hide();
    column->addWidget(m_resultsBox);

    core::addDialogCloseRow(this, column, QStringLiteral("supportSearchClose"));

    connect(m_searchButton, &QAbstractButton::clicked, this, [this] { search(); });
    connect(m_email, &QLineEdit::returnPressed, this, [this] { search(); });
    setMinimumWidth(460);
    setMaximumWidth(560);
}

// Asks `isHidden` and not `isVisible`, since the latter is also false while the dialog itself is
// not on screen. An old text left in a hidden label counts as no error.
QString SupportEmailSearchDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

// Runs one search and shows either the registers found or an error line. Earlier results are
// cleared at the start, so they cannot be picked while a new search is running or after it has
// failed.
QCoro::Task<> SupportEmailSearchDialog::search()
{
    // Disabling the button is not enough: Enter in the e-mail field also starts a search, so this
    // flag keeps a second one from overlapping the first.
    if (m_searching)
        co_return;
    QPointer<SupportEmailSearchDialog> self(this);
    const QString address = m_email->text().trimmed();
    m_results.clear();
    if (address.isEmpty() || !address.contains(QLatin1Char('@'))) {
        m_error->setText(QStringLiteral("Geçerli bir e-posta girin."));
        m_error->show();
        showResults();
        co_return;
    }
    m_searching = true;
    m_error->hide();
    showResults();
    m_searchButton->setEnabled(false);
    m_searchButton->setContentWidget(nullptr);
    // The caption gives way to "Aranıyor..." with a small spinner beside it.
    auto* busy = new QWidget(m_searchButton);
    auto* busyRow = core::makeRow(busy, 8);
    busyRow->addStretch(1);
    m_searchSpinner->setParent(busy);
    busyRow->addWidget(m_searchSpinner);
    // Moving a widget to a new parent hides it, so the spinner has to be shown again after
    // `setParent`.
    m_searchSpinner->show();
    busyRow->addWidget(core::makeLabel(QStringLiteral("Aranıyor..."), 14, 600, Qt::white, 1, busy));
    busyRow->addStretch(1);
    busy->adjustSize();
    m_searchButton->setContentWidget(busy);

    auto looking = m_console.lookupRegistersByEmail(address);
    const RegisterLookupResult result = co_await looking;
    if (!self)
        co_return;
    m_searching = false;
    // The spinner is kept for the next search, so it goes back to the dialog before `busy` is
    // deleted; as a child of `busy` it would be destroyed along with it.
    m_searchSpinner->setParent(this);
    m_searchSpinner->hide();
    m_searchButton->setContentWidget(nullptr);
    busy->deleteLater();
    m_searchButton->setEnabled(true);
    if (result.ok) {
        m_results = result.registers;
        if (m_results.isEmpty()) {
            m_error->setText(QStringLiteral("Bu hesapta bağlı kasa bulunamadı."));
            m_error->show();
        }
    } else {
        // A failure may come without a message or with a blank one. Trimming serves just to detect
        // that case, where a general text is used; otherwise the message is shown as it was
        // received.
        const QString message = result.message.value_or(QString());
        m_error->setText(message.trimmed().isEmpty() ? QStringLiteral("Arama başarısız.") : message);
        m_error->show();
    }
    showResults();
}

// Rebuilds the list from `m_results`. With no results the whole box, divider and count included,
// is hidden, so it also serves to clear the view before a search.
void SupportEmailSearchDialog::showResults()
{
    while (m_resultsColumn->count() > 0) {
        QLayoutItem* item = m_resultsColumn->takeAt(0);
        if (item->widget())
            retireWidget(item->widget());
        delete item;
    }
    m_resultsBox->setVisible(!m_results.isEmpty());
    if (m_results.isEmpty())
        return;
    m_count->setText(QStringLiteral("%1 kasa bulundu").arg(m_results.size()));
    QWidget* list = m_resultsColumn->parentWidget();
    for (const FoundRegister& found : std::as_const(m_results)) {
        auto* entry = new core::DecoratedBox(supportBox(core::colors::fieldFill, 10, core::colors::hairline), list);
        entry->setObjectName(QStringLiteral("supportFound_") + found.code);
        auto* row = core::makeRow(entry, 10);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 20, core::colors::primaryBlue, entry));
        auto* texts = core::makeColumn(2);
        texts->addWidget(core::makeLabel(found.displayName(), 14, 600, core::colors::headingInk, 1, entry));
        QString detail = found.code;
        if (found.latestBackup)
            detail += QStringLiteral(" · Bulut yedek var");
        auto* detailLabel = core::makeLabel(detail, 12, 400, core::colors::slateText, 1, entry);
        detailLabel->setObjectName(QStringLiteral("supportFoundDetail"));
        texts->addWidget(detailLabel);
        row->addLayout(texts, 1);
        row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("add")), 20, core::colors::primaryBlue, entry));
        // The entry holds its own copy of the register, independent of `m_results`. `m_chosen` is
        // set before `accept`, because the waiting `searchByEmail` reads `chosen()` once the
        // dialog ends as accepted.
        entry->setOnTap([this, found] {
            m_chosen = found;
            accept();
        });
        m_resultsColumn->addWidget(entry);
    }
    m_resultsColumn->addStretch(1);
}

} // namespace tarvo::cloud::ui
