/*
 * Builds the themed parts that sign-in dialogs are put together from: captioned fields, a busy
 * button, a segmented choice, the dialog frame and a ready-made confirmation question. Colours
 * travel as a SignInLook, read once from a widget's theme and handed to each part when it is
 * built, so a later theme change does not reach parts that already exist. A dialog adds its own
 * widgets through bodyLayout() and buttonRow(), checks its fields with validateAll() and marks a
 * wait with BusyButton::setBusy(). askConfirmation() shows the pattern in full: build, connect the
 * buttons to accept and reject, open, await.
 */
#include "auth/ui/sign_in_widgets.h"

#include "core/ui/dialog_wait.h"

#include "core/kit_colors.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"

#include <QAction>
#include <QCoroFuture>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QRegularExpressionValidator>

#include <memory>

namespace tarvo::auth::ui {

namespace {

// Writes a colour for a Qt style sheet, with alpha as a fraction: an alpha of 128 out of 255
// becomes 0.502. QString::number() uses a point in every locale, where a decimal comma would break
// the rgba() list.
QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

// An eye, struck through while the text is hidden.
QIcon eyeIcon(bool struck, const QColor& color)
{
    // Drawn larger than a line edit shows it, because QIcon scales a pixmap down when needed but
    // not up.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath outline;
    // Two curves meet at the corners (5, 24) and (43, 24). A quadratic curve gets only halfway to
    // its control point, so the lids reach y = 14 and y = 34, not 4 and 44, which leaves room for
    // the pupil between 18 and 30.
    outline.moveTo(5, 24);
    outline.quadTo(24, 4, 43, 24);
    outline.quadTo(24, 44, 5, 24);
    painter.drawPath(outline);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(24, 24), 6, 6);
    if (struck)
        painter.drawLine(QPointF(9, 41), QPointF(39, 7));
    // Painting must end before the pixmap is copied into the icon; the painter's destructor would
    // run only after the return value is made.
    painter.end();
    return QIcon(pixmap);
}

// Shared by the title, body and button rows so their edges line up. The sized box adds it twice to
// the requested width: 400 becomes 448.
constexpr int kSideMargin = 24;

QString fieldSheet(const SignInLook& look)
{
    // The accent, %4, serves both the selection and the focus border. The five colours are filled
    // in by one arg() call, so their order must follow the numbers.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                          " padding: 11px 12px; font-size: 15px; selection-background-color: %4; }"
                          "QLineEdit:focus { border: 1.5px solid %4; }"
                          "QLineEdit:disabled { color: %5; }")
        .arg(css(look.raised), css(look.text), css(look.border), css(look.accent), css(look.textMuted));
}

// The secret on one line, whole: it is typed by hand where the code cannot be scanned. Its letters
// keep their full size where there is room and get smaller, down to a readable floor, in a narrow
// dialog (a phone) instead of running past the field's edge.
class SecretLine final : public QLineEdit {
public:
    SecretLine(const QString& secret, QWidget* parent)
        : QLineEdit(secret, parent)
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(kFullPixels);
        setFont(font);
        // Lets a layout squeeze the line only as far as the smallest letters still fit.
        setMinimumWidth(textWidthAt(kSmallestPixels) + kChrome);
    }

    QSize sizeHint() const override
    {
        // Measures at full size whatever the current font is. If it followed a shrunken font, the
        // line would ask for less room and have no reason to be given its full width again.
        return { textWidthAt(kFullPixels) + kChrome, QLineEdit::sizeHint().height() };
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Starts from the full size on each resize, so the letters grow back when the dialog
        // widens. If the text took 270 pixels at size 14 and 250 at 13, a field 290 wide would be
        // too narrow for 270 + 32 but wide enough for 250 + 32, and would settle on 13. At size 10
        // the search stops whether or not the text fits.
        int pixels = kFullPixels;
        while (pixels > kSmallestPixels && textWidthAt(pixels) + kChrome > event->size().width())
            --pixels;
        // Setting a font makes the widget update its geometry, so it is done only when the size
        // really changes.
        if (font().pixelSize() != pixels) {
            QFont smaller = font();
            smaller.setPixelSize(pixels);
            setFont(smaller);
        }
        QLineEdit::resizeEvent(event);
    }

private:
    static constexpr int kFullPixels = 14;
    static constexpr int kSmallestPixels = 10;
    // Padding, border and the line edit's own inner margins.
    static constexpr int kChrome = 32;

    // Measures with a copy of the font, leaving the widget's own font alone.
    int textWidthAt(int pixels) const
    {
        QFont sized = font();
        sized.setPixelSize(pixels);
        return QFontMetrics(sized).horizontalAdvance(text());
    }
};

} // namespace

// Falls back to fixed light colours when the widget has no theme. That list is positional and must
// keep the order in which SignInLook declares its fields; a theme without an input fill uses its
// surface colour for raised.
SignInLook SignInLook::of(const QWidget* widget)
{
    if (const std::optional<core::ThemeData> theme = core::themeOf(widget)) {
        SignInLook look;
        look.background = theme->pageBackground;
        look.surface = theme->colorScheme.surface;
        look.raised = theme->input.fill.value_or(theme->colorScheme.surface);
        look.border = theme->dividerColor;
        look.text = theme->colorScheme.onSurface;
        look.textSecondary = theme->bodySmall.color;
        look.textMuted = theme->input.hintColor;
        look.accent = theme->colorScheme.primary;
        look.onAccent = theme->colorScheme.onPrimary;
        look.danger = theme->colorScheme.error;
        return look;
    }
    return { Qt::white, Qt::white, core::colors::fieldFill, core::colors::hairline, core::colors::headingInk,
        core::colors::slateText, core::colors::mutedIcon, core::colors::primaryBlue, Qt::white, core::colors::error };
}

// The bar colours are constants and do not follow the theme, unlike the danger colour of a look.
QColor errorBarColor() { return core::colors::error; }
QColor successBarColor() { return core::colors::success; }
QColor warningBarColor() { return core::colors::warning; }

FormField::FormField(const QString& caption, const SignInLook& look, QWidget* parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_look(look)
{
    auto* column = core::makeColumn(this, 6);
    column->addWidget(core::makeLabel(caption, 13, 600, look.textSecondary, 2, this));
    m_edit = new QLineEdit(this);
    m_edit->setStyleSheet(fieldSheet(look));
    m_edit->setAccessibleName(caption);
    column->addWidget(m_edit);
    m_error = core::makeLabel(QString(), 12, 500, look.danger, 3, this);
    m_error->hide();
    column->addWidget(m_error);
    // textEdited fires for the user's typing but not for setText(), so text set by code leaves a
    // shown message in place.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { setErrorText(QString()); });
}

void FormField::setLeadingIcon(const core::KitIcon& icon)
{
    m_edit->addAction(icon.icon(20, m_look.textSecondary), QLineEdit::LeadingPosition);
}

// Call it once per field: a second call would add another eye button, and m_visibility would point
// at the newer one. The action starts with an empty icon, which updateVisibilityIcon() fills in
// once m_visibility is set.
void FormField::makePasswordField()
{
    m_edit->setEchoMode(QLineEdit::Password);
    m_visibility = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(m_visibility, &QAction::triggered, this, [this] {
        m_edit->setEchoMode(isTextHidden() ? QLineEdit::Normal : QLineEdit::Password);
        updateVisibilityIcon();
    });
    updateVisibilityIcon();
}

bool FormField::isTextHidden() const { return m_edit->echoMode() != QLineEdit::Normal; }

void FormField::updateVisibilityIcon()
{
    if (!m_visibility)
        return;
    const bool hidden = isTextHidden();
    // Icon and tooltip both stand for what the next press does: a plain eye while the text is
    // hidden, a struck one while it can be read.
    m_visibility->setIcon(eyeIcon(!hidden, m_look.textSecondary));
    m_visibility->setToolTip(hidden ? QStringLiteral("Şifreyi göster") : QStringLiteral("Şifreyi gizle"));
}

// The validator refuses letters and spaces but accepts an empty or half-typed code, so the full
// length has to be tested by the field's check.
void FormField::makeCodeField()
{
    m_edit->setMaxLength(6);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_edit));
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // setStyleSheet() replaces the earlier sheet, so the base rules are given again. The added
    // rule has the same selector and comes later, so its 22px wins over the base 15px.
    m_edit->setStyleSheet(fieldSheet(m_look)
        + QStringLiteral("QLineEdit { font-size: 22px; font-weight: 700; letter-spacing: 6px; }"));
}

// Only nullopt counts as a pass. A check that returns an empty text fails the field without
// showing anything, and a field without a check passes and loses any earlier message.
bool FormField::validate()
{
    const std::optional<QString> problem = m_check ? m_check(m_edit->text()) : std::nullopt;
    setErrorText(problem.value_or(QString()));
    return !problem;
}

QString FormField::errorText() const { return m_error->text(); }

// Keeps the label visible exactly when it has text; a hidden label takes no room in the column.
void FormField::setErrorText(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

bool validateAll(const QList<FormField*>& fields)
{
    bool passed = true;
    // validate() stands to the left of && so that it runs even after an earlier field has failed.
    // The other way round, later fields would not show their messages. An empty list passes.
    for (FormField* field : fields)
        passed = field->validate() && passed;
    return passed;
}

BusyButton::BusyButton(const QString& text, const core::KitButtonStyle& style, const QColor& spinnerColor, QWidget* parent)
    : core::KitButton(text, style, {}, parent)
    , m_spinner(new core::BusySpinner(20, 2.5, spinnerColor))
{
    setContentWidget(m_spinner);
    m_spinner->hide();
}

// Ending the busy state enables the button outright, even if it was disabled for another reason
// beforehand.
void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

core::KitButtonStyle filledStyle(const SignInLook& look)
{
    core::KitButtonStyle style = core::KitButtonStyle::filled(look.accent, look.onAccent);
    style.textSize = 15;
    style.padding = { 18, 13, 18, 13 };
    style.minHeight = 48;
    return style;
}

core::KitButtonStyle textStyle(const SignInLook& look) { return core::KitButtonStyle::text(look.accent); }

// Also the resting look of a SegmentedSelector segment, on which restyle() builds the selected
// one.
core::KitButtonStyle outlinedStyle(const SignInLook& look)
{
    core::KitButtonStyle style = core::KitButtonStyle::outlined(look.text, look.border);
    style.background = look.raised;
    style.textSize = 14;
    style.minHeight = 44;
    return style;
}

SegmentedSelector::SegmentedSelector(const QStringList& labels, int selected, const SignInLook& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_selected(selected)
{
    auto* row = core::makeRow(this, 8);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new core::KitButton(labels.at(i), outlinedStyle(look), {}, this);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // Compared before setSelectedIndex() overwrites m_selected. Pressing the segment
            // already chosen makes Qt uncheck it; the restyle checks it again, and no signal is
            // sent.
            const bool changed = i != m_selected;
            setSelectedIndex(i);
            if (changed)
                emit selectionChanged(i);
        });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    restyle();
}

// Emits nothing, so selectionChanged() reports only the user's presses. The index is not checked
// against the segments: -1, for one, leaves none of them marked.
void SegmentedSelector::setSelectedIndex(int index)
{
    m_selected = index;
    restyle();
}

void SegmentedSelector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

// Derives every segment's style and checked state from m_selected alone, starting from the plain
// style, so the previous choice loses its accent without being remembered.
void SegmentedSelector::restyle()
{
    for (int i = 0; i < m_segments.size(); ++i) {
        core::KitButtonStyle style = outlinedStyle(m_look);
        if (i == m_selected) {
            style.background = core::colors::withOpacity(m_look.accent, 0.16);
            style.foreground = m_look.accent;
            style.border = m_look.accent;
            style.borderWidth = 1.5;
        }
        m_segments.at(i)->setButtonStyle(style);
        m_segments.at(i)->setChecked(i == m_selected);
    }
}

SignInDialog::SignInDialog(const QString& title, bool dismissible, QWidget* page, double width)
    : QDialog(page)
    , m_dismissible(dismissible)
{
    setWindowTitle(title);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (const std::optional<core::ThemeData> theme = core::themeOf(page))
        core::applyTheme(this, *theme);
    else
        setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    // Read from the dialog itself, so it comes after the page's theme has been applied to it.
    m_look = SignInLook::of(this);

    // The side margins belong to the sized box, so the whole dialog, margins included, keeps inside a
    // narrow window (a phone); a wide one shows the body at the requested width as before.
    auto* outer = core::makeColumn(this, 16);
    outer->setContentsMargins(0, 22, 0, 18);
    // The dialog keeps to its layout's size hint and cannot be resized by hand. Rows added later,
    // or an error text appearing, therefore make it grow by themselves.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    m_title = core::makeLabel(title, 20, 700, m_look.text, 2, this);
    auto* titleRow = core::makeRow(0);
    titleRow->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    titleRow->addWidget(m_title, 1);
    outer->addLayout(titleRow);

    auto* body = new QWidget;
    m_body = core::makeColumn(body, 12);
    m_body->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    outer->addWidget(new core::DialogSizeBox(body, width + 2 * kSideMargin, std::nullopt, this));

    m_buttons = core::makeRow(8);
    m_buttons->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    // The stretch goes in first, so buttons added afterwards gather at the right in the order they
    // are added.
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);
}

QString SignInDialog::title() const { return m_title->text(); }

void SignInDialog::setTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

// Without a parent the dialog carries its own bars.
QWidget* SignInDialog::barPage() { return parentWidget() ? parentWidget() : this; }

void SignInDialog::showErrorBar(const QString& text) { core::showColoredSnackBar(barPage(), text, errorBarColor()); }

void SignInDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog turns Escape into reject(), so the key is taken before the base class sees it. Other
    // keys keep their usual handling.
    if (!m_dismissible && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

core::KitLabel* bodyText(const QString& text, const SignInLook& look, QWidget* parent)
{
    return core::makeLabel(text, 14, 400, look.textSecondary, 0, parent);
}

QLineEdit* secretText(const QString& secret, const SignInLook& look, QWidget* parent)
{
    auto* field = new SecretLine(secret, parent);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(QStringLiteral("2FA anahtarı"));
    // No font-size here, as it would override the pixel size SecretLine picks. Padding and border
    // take 14 of the 32 pixels that kChrome sets aside, so wider ones need that constant checked.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: 1px dashed %2;"
                                        " border-radius: 8px; padding: 6px; font-family: monospace; }")
                             .arg(css(look.text), css(look.border)));
    // A line edit scrolls to its cursor, which starts at the end of the text. Moving it to the
    // front shows the beginning of a secret that is too long even at the smallest size.
    field->setCursorPosition(0);
    return field;
}

// The dialog is dismissible, so Escape takes the same reject() path as the cancel button.
QCoro::Task<bool> askConfirmation(QWidget* page, QString title, QString text, QString confirmText)
{
    auto* dialog = new SignInDialog(title, true, page, 360);
    dialog->bodyLayout()->addWidget(bodyText(text, dialog->look(), dialog));
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), textStyle(dialog->look()), {}, dialog);
    auto* confirm = new core::KitButton(confirmText, filledStyle(dialog->look()), {}, dialog);
    dialog->buttonRow()->addWidget(cancel);
    dialog->buttonRow()->addWidget(confirm);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

} // namespace tarvo::auth::ui
