/*
 * Builds the modal dialog for adding or changing a staff member and carries its input through to
 * the save. The working state is the permission matrix, the branch manager flag, the chosen branch
 * and the loaded branch list; refresh() copies that state into the check boxes, the branch combo
 * and the JSON summary. Check box handlers and the two templates change the state first and then
 * call refresh(), while names, password and profile texts live in their widgets until saving.
 * Branch loading, the branch manager template and saving are coroutines that can outlast the
 * dialog, so each checks a QPointer after a wait before touching members.
 */
#include "auth/ui/staff_edit_dialog.h"

#include "auth/permission_catalogue.h"
#include "auth/staff_editor_rules.h"
#include "auth/ui/sign_in_widgets.h"
#include "core/kit_colors.h"
#include "core/record_reader.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

namespace tarvo::auth::ui {

namespace {

// An index into the tabs as the constructor adds them: catalogue modules in catalogue order, with
// kAccount left out. Reordering the catalogue therefore changes which page a template jumps to.
constexpr int kRightsTab = 1; // "Restoran / Garson", shown after a template

// Recursive writer behind indentedPermissionsJson(). The caller has already placed the cursor
// where the value starts, so only the lines after the first are indented here. An object holding
// "a", which in turn holds "b": true, puts "a" after two spaces, "b" after four, the inner closing
// brace after two and the outer one after none.
void appendIndented(QByteArray& out, const core::OrderedJson& value, int depth)
{
    // Children sit one level deeper than the closing bracket: at depth 1 the members get 4 spaces
    // and the bracket gets 2.
    const QByteArray pad((depth + 1) * 2, ' ');
    const QByteArray closingPad(depth * 2, ' ');
    // Empty objects and arrays fail this test and the array test below, so they reach the compact
    // branch with the plain values and stay on one line instead of opening a block with nothing in
    // it.
    if (value.isObject() && !value.members().empty()) {
        out += "{\n";
        bool first = true;
        for (const core::OrderedJson::Member& member : value.members()) {
            // The separator is written before each member except the first, so no comma is left
            // hanging before the closing bracket.
            if (!first)
                out += ",\n";
            first = false;
            out += pad;
            core::appendJsonString(out, member.key);
            out += ": ";
            appendIndented(out, member.value, depth + 1);
        }
        out += '\n' + closingPad + '}';
    } else if (value.isArray() && !value.elements().empty()) {
        out += "[\n";
        bool first = true;
        for (const core::OrderedJson& element : value.elements()) {
            if (!first)
                out += ",\n";
            first = false;
            out += pad;
            appendIndented(out, element, depth + 1);
        }
        out += '\n' + closingPad + ']';
    } else {
        out += value.toCompactJson();
    }
}

// Wraps a tab page so that a long one scrolls inside its tab. The page builders return widgets
// without a parent; setWidget() hands the page over to the scroll area, which then deletes it.
QWidget* scrolled(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    // Lets the page follow the width of the viewport. Without it the page would keep its own size
    // and the stretches in its layout would have no room to fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// A bold caption with a subtitle, the box at the end of the row, in an optional framed box.
QWidget* accountRow(const QString& caption, const QString& subtitle, QCheckBox* box, const std::optional<QColor>& frame,
    QWidget* parent)
{
    core::BoxDecoration look;
    // The frame colour serves twice: at 6% opacity as the fill here and at 35% as the border
    // below. Without a frame the box is transparent and gets no border settings.
    look.fill = frame ? core::colors::withOpacity(*frame, 0.06) : QColor(Qt::transparent);
    look.radius = 12;
    if (frame) {
        look.borderColor = core::colors::withOpacity(*frame, 0.35);
        look.borderWidth = 1;
    }
    auto* row = new core::DecoratedBox(look, parent);
    row->setContentsMargins(14, 10, 14, 10);
    auto* line = core::makeRow(row, 12);
    auto* texts = core::makeColumn(2);
    texts->addWidget(core::makeLabel(caption, 14, 700, core::colors::headingInk, 2, row));
    texts->addWidget(core::makeLabel(subtitle, 12, 400, core::colors::slateText, 3, row));
    line->addLayout(texts, 1);
    // The account page creates its check boxes without a parent; from here on the row owns the
    // box.
    box->setParent(row);
    line->addWidget(box, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

QString indentedPermissionsJson(const core::OrderedJson& permissions)
{
    // One byte buffer is passed down the whole recursion and decoded once at the end, so nested
    // levels append to it instead of joining strings of their own.
    QByteArray out;
    appendIndented(out, permissions, 0);
    return QString::fromUtf8(out);
}

// A missing user means a new member, and isEditing() depends on nothing else. The order of the
// body matters: the pages create the widgets that the profile loop and refresh() use, so both have
// to come after them, and loading the branches comes last because it ends in a refresh() of its
// own.
StaffEditDialog::StaffEditDialog(StaffScreenServices services, std::optional<QVariantMap> user, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("staffEditDialog"));
    setWindowTitle(isEditing() ? QStringLiteral("Personeli Düzenle") : QStringLiteral("Yeni Personel Ekle"));
    setModal(true);
    const SignInLook look = SignInLook::of(parent);

    // The state the editor opens with.
    StaffProfile profile = emptyStaffProfile();
    // A new member keeps this empty matrix and the empty profile; for an existing one both are
    // replaced from the row just below.
    m_permissions = emptyPermissionMatrix();
    if (m_user) {
        profile = staffProfileFromRow(decodeUserPersonalInfo(*m_user));
        m_permissions = editorPermissionsForRow(*m_user);
        // Being a branch manager is read from the role in the row and kept as a separate flag, not
        // looked up in the permission matrix.
        if (m_user->value(QStringLiteral("role")).toString() == QLatin1String(StaffRoles::kBranchManager)) {
            m_branchManager = true;
            const std::optional<qint64> branch = core::readOptionalInt(*m_user, QStringLiteral("branch_id"));
            // An id of zero or less counts as no branch. A row with branch_id 0 leaves
            // m_chosenBranch empty, and applying the branch manager template later can then pick
            // one.
            if (branch && *branch > 0)
                m_chosenBranch = branch;
        }
    }

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("staffEditBody"));
    auto* column = core::makeColumn(body, 14);
    column->setContentsMargins(24, 18, 24, 16);

    auto* header = core::makeRow(10);
    header->addWidget(new core::KitIconView(core::shellIcon(QStringLiteral("badge"), 28, core::colors::primaryBlue), 28,
        core::colors::primaryBlue, body));
    header->addWidget(core::makeLabel(windowTitle(), 20, 800, core::colors::primaryBlue, 1, body), 1);
    m_close = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::slateText),
        core::KitIcon::named(QStringLiteral("close")), body);
    m_close->setObjectName(QStringLiteral("staffEditClose"));
    m_close->setToolTip(QStringLiteral("Kapat"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    // Identity.
    auto* identity = core::makeRow(12);
    m_name = new FormField(QStringLiteral("Personel Adı *"), look, body);
    m_name->setObjectName(QStringLiteral("staffName"));
    m_name->setCheck(requiredFieldError);
    m_code = new FormField(QStringLiteral("Personel Kodu *"), look, body);
    m_code->setObjectName(QStringLiteral("staffCode"));
    m_code->setCheck(requiredFieldError);
    const bool adding = !isEditing();
    m_password = new FormField(adding ? QStringLiteral("Parola *") : QStringLiteral("Parola (boş = değişmez)"), look, body);
    m_password->setObjectName(QStringLiteral("staffPassword"));
    m_password->makePasswordField();
    // The mode is captured by value and passed to the check, because a blank password has a
    // different meaning in each: required when adding, "unchanged" when editing, as the caption
    // tells the user.
    m_password->setCheck([adding](const QString& typed) { return staffPasswordFieldError(typed, adding); });
    // Puts a small hint under a field. The stretch at the bottom takes up spare height, so fields
    // in blocks of different heights still line up at the top of the row.
    auto withHint = [body](FormField* field, const QString& hint) {
        auto* block = new QWidget(body);
        auto* blockColumn = core::makeColumn(block, 2);
        blockColumn->addWidget(field);
        blockColumn->addWidget(core::makeLabel(hint, 11, 400, core::colors::slateText, 2, block));
        blockColumn->addStretch(1);
        return block;
    };
    // The name has no hint, but it gets the same kind of block with a stretch so that it starts
    // level with the code and password fields.
    auto* nameBlock = new QWidget(body);
    auto* nameColumn = core::makeColumn(nameBlock);
    nameColumn->addWidget(m_name);
    nameColumn->addStretch(1);
    identity->addWidget(nameBlock, 2);
    identity->addWidget(withHint(m_code, QStringLiteral("Giriş kullanıcı adı")), 1);
    identity->addWidget(withHint(m_password, QStringLiteral("En az 6 karakter")), 1);
    column->addLayout(identity);
    // The password field is not filled from the row; it opens empty, which in edit mode stands for
    // keeping the present password.
    if (m_user) {
        m_name->lineEdit()->setText(core::readText(*m_user, QStringLiteral("full_name")));
        m_code->lineEdit()->setText(core::readText(*m_user, QStringLiteral("username")));
    }

    // Templates.
    auto* templates = core::makeRow(10);
    m_waiterTemplate = new core::KitButton(QStringLiteral("Garson şablonu uygula"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::shellIcon(QStringLiteral("restaurant"), 18, core::colors::primaryBlue), body);
    m_waiterTemplate->setObjectName(QStringLiteral("staffWaiterTemplate"));
    connect(m_waiterTemplate, &QAbstractButton::clicked, this, [this] { applyWaiterTemplateInEditor(); });
    m_branchTemplate = new core::KitButton(QStringLiteral("Şube yöneticisi şablonu"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("apartment")), body);
    m_branchTemplate->setObjectName(QStringLiteral("staffBranchTemplate"));
    // The returned task is dropped on purpose of the signal: a QCoro task starts running when
    // called and goes on after its handle is gone. The coroutine therefore has to guard itself
    // against the dialog being deleted meanwhile.
    connect(m_branchTemplate, &QAbstractButton::clicked, this, [this] { applyBranchManagerTemplateInEditor(); });
    templates->addWidget(m_waiterTemplate);
    templates->addWidget(m_branchTemplate);
    templates->addWidget(core::makeLabel(QStringLiteral("Garson: QR onay + masa siparişi. Satış ve patron paneli kapalı kalır."),
                             12, 400, core::colors::slateText, 2, body),
        1);
    column->addLayout(templates);

    // Tabs.
    m_tabs = new QTabBar(body);
    m_tabs->setObjectName(QStringLiteral("staffEditTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar { background: #F5F9FD; } QTabBar::tab { color: #64748B; padding: 8px 14px; } "
                                         "QTabBar::tab:selected { color: #1565C0; border-bottom: 2px solid #1565C0; }"));
    m_pages = new QStackedWidget(body);
    // Each tab is added together with its page, here and for the two fixed pages below, so a tab
    // and its page share one index. The connection further down passes the tab index straight to
    // the stack and breaks if one is added without the other.
    for (const PermissionModule& module : permissionCatalogue()) {
        // The account module gets no generated page; buildAccountPage() offers its rights through
        // check boxes of its own.
        if (module.key == kAccount)
            continue;
        m_tabs->addTab(module.tableLabel);
        m_pages->addWidget(scrolled(buildModulePage(module.key), m_pages));
    }
    m_tabs->addTab(QStringLiteral("Kişisel Bilgiler"));
    m_pages->addWidget(scrolled(buildProfilePage(), m_pages));
    m_tabs->addTab(QStringLiteral("Hesap Yetkisi"));
    m_pages->addWidget(scrolled(buildAccountPage(), m_pages));
    // Connecting after the tabs are filled loses nothing, since a tab bar and a stack both make
    // their first entry current and so start together at index 0.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_tabs);
    column->addWidget(m_pages, 1);
    // m_profile is filled by buildProfilePage(), so this has to run after the pages are built.
    // Keys without a line edit give a null pointer and are skipped; the address is one, as it
    // lives in a multi-line editor and is set separately.
    for (const QString& key : staffProfileKeys()) {
        if (QLineEdit* field = m_profile.value(key))
            field->setText(profile.value(key));
    }
    m_address->setPlainText(profile.value(QStringLiteral("address")));

    // Footer.
    auto* footer = core::makeRow(10);
    footer->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_cancel->setObjectName(QStringLiteral("staffEditCancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_save = new BusyButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue), Qt::white, this);
    m_save->setObjectName(QStringLiteral("staffEditSave"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveStaffFromEditor(); });
    footer->addWidget(m_cancel);
    footer->addWidget(m_save);

    footer->setContentsMargins(24, 4, 24, 16);
    // The buttons stay under the box: a body taller than the screen scrolls, "Kaydet" never does.
    auto* outer = core::makeColumn(this);
    // Leaves part of the host window visible: a window 1000 pixels high gives a limit of 880.
    const double height = core::hostWindowSize(parent).height() * 0.88;
    outer->addWidget(new core::DialogSizeBox(body, 820, height, this), 1);
    outer->addLayout(footer);
    core::markAsPage(this);
    // Shows the opening state before any branch has arrived. The branch list is still empty at
    // this point, so the branch row stays hidden until loadBranches() refreshes again.
    refresh();
    // Runs at once up to its first wait. With no listBranches service it finishes inside the
    // constructor, before a caller can connect to branchesReady(); branchesLoaded() tells such a
    // caller that it is done.
    loadBranches();
}

// Makes one check box per right of the module. The key must exist in the catalogue, because the
// lookup result is used without a null test; the constructor takes its keys from that same
// catalogue.
QWidget* StaffEditDialog::buildModulePage(const QString& moduleKey)
{
    const PermissionModule* module = findPermissionModule(moduleKey);
    auto* page = new QWidget;
    auto* column = core::makeColumn(page, 8);
    column->setContentsMargins(4, 12, 4, 12);
    column->addWidget(core::makeLabel(module->tableLabel + QStringLiteral(" Yetkileri"), 16, 700, core::colors::primaryBlue, 1, page));
    column->addWidget(core::makeLabel(
        QStringLiteral("Bu modül için personelin sahip olacağı yetkileri işaretleyin."), 13, 400, core::colors::slateText, 2, page));
    for (const PermissionRight& right : module->rights) {
        auto* box = new QCheckBox(right.editorLabel, page);
        box->setObjectName(QStringLiteral("right_") + module->key + QLatin1Char('_') + right.key);
        // Copies for the handler below, which runs long after this loop has ended.
        const QString module_ = module->key;
        const QString key = right.key;
        connect(box, &QCheckBox::toggled, this, [this, module_, key](bool on) { setEditorPermission(module_, key, on); });
        // refresh() splits this key at its first dot to get the module and right back, so a module
        // key must not contain a dot, while a right key may: "a.b.c" is read as module "a" and
        // right "b.c".
        m_rightBoxes.insert(module->key + QLatin1Char('.') + right.key, box);
        column->addWidget(box);
    }
    column->addStretch(1);
    return page;
}

QWidget* StaffEditDialog::buildProfilePage()
{
    auto* page = new QWidget;
    auto* column = core::makeColumn(page, 10);
    column->setContentsMargins(4, 12, 4, 12);
    column->addWidget(core::makeLabel(QStringLiteral("Kişisel Bilgiler"), 16, 700, core::colors::primaryBlue, 1, page));
    auto* fields = new QWidget(page);
    auto* flow = new core::FlowLayout(fields, 12, 10);
    // Captures by reference, so each call adds to whatever "fields" and "flow" point to at that
    // moment. It also registers the line edit in m_profile, which is what makes the field take
    // part in loading and saving.
    auto addField = [&](const QString& key, const QString& caption) {
        auto* block = new QWidget(fields);
        block->setFixedWidth(360);
        auto* blockColumn = core::makeColumn(block, 4);
        blockColumn->addWidget(core::makeLabel(caption, 13, 600, core::colors::slateText, 1, block));
        auto* edit = new QLineEdit(block);
        edit->setObjectName(QStringLiteral("profile_") + key);
        blockColumn->addWidget(edit);
        flow->addWidget(block);
        m_profile.insert(key, edit);
        return edit;
    };
    // An input method hint steers on-screen keyboards but does not filter what is typed, unlike
    // the validator on the next field.
    addField(QStringLiteral("phone"), QStringLiteral("Telefon"))->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QLineEdit* tc = addField(QStringLiteral("tc_kimlik"), QStringLiteral("TC Kimlik"));
    // Accepts from none to eleven digits, so a partial number such as "12345" can be typed and
    // left standing; the pattern limits the characters and does not demand a full length.
    tc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,11}")), tc));
    tc->setMaxLength(11);
    addField(QStringLiteral("iban"), QStringLiteral("IBAN"));
    column->addWidget(fields);
    column->addWidget(core::makeLabel(QStringLiteral("Adres"), 13, 600, core::colors::slateText, 1, page));
    m_address = new QPlainTextEdit(page);
    m_address->setObjectName(QStringLiteral("profile_address"));
    // Room for three lines of text plus 16 pixels: with a line spacing of 17 that is 67.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(m_address);
    auto* more = new QWidget(page);
    // Redirects addField() to a second group, so that the remaining fields land below the address
    // box instead of joining the first group above it.
    fields = more;
    flow = new core::FlowLayout(more, 12, 10);
    addField(QStringLiteral("blood_type"), QStringLiteral("Kan Grubu"));
    QLineEdit* salary = addField(QStringLiteral("salary"), QStringLiteral("Başlangıç Maaşı"));
    salary->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for typing but not for setText(). The correction below therefore does not
    // call this handler again, and the value loaded from the row is shown without being cut.
    connect(salary, &QLineEdit::textEdited, salary, [salary](const QString& typed) {
        const QString kept = salaryPrefix(typed);
        if (kept != typed)
            salary->setText(kept);
    });
    addField(QStringLiteral("position"), QStringLiteral("Görevi"));
    column->addWidget(more);
    column->addStretch(1);
    return page;
}

QWidget* StaffEditDialog::buildAccountPage()
{
    auto* page = new QWidget;
    auto* column = core::makeColumn(page, 12);
    column->setContentsMargins(4, 12, 4, 12);
    column->addWidget(core::makeLabel(QStringLiteral("Hesap Yetkisi"), 16, 700, core::colors::primaryBlue, 1, page));

    m_branchManagerBox = new QCheckBox;
    m_branchManagerBox->setObjectName(QStringLiteral("staffBranchManager"));
    // Ticking runs the whole template and so replaces the current rights. Unticking just clears
    // the flag: rights, position text and chosen branch stay, though saving no longer sends the
    // branch.
    connect(m_branchManagerBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            applyBranchManagerTemplateInEditor();
        else {
            m_branchManager = false;
            refresh();
        }
    });
    column->addWidget(accountRow(QStringLiteral("Şube Yöneticisi"),
        QStringLiteral("Yalnızca kendi şubesinin rapor ve muhasebesini görür."), m_branchManagerBox, std::nullopt, page));

    m_branchRow = new QWidget(page);
    auto* branchLine = core::makeRow(m_branchRow, 10);
    branchLine->addWidget(core::makeLabel(QStringLiteral("Bağlı şube"), 13, 600, core::colors::slateText, 1, m_branchRow));
    m_branchCombo = new QComboBox(m_branchRow);
    m_branchCombo->setObjectName(QStringLiteral("staffBranchCombo"));
    // activated fires when the user picks an entry, not when code changes the index, so refilling
    // the combo cannot overwrite the chosen branch.
    connect(m_branchCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_branchCombo->itemData(index);
        if (id.isValid())
            m_chosenBranch = id.toLongLong();
    });
    branchLine->addWidget(m_branchCombo, 1);
    column->addWidget(m_branchRow);

    m_fullAccessBox = new QCheckBox;
    m_fullAccessBox->setObjectName(QStringLiteral("staffFullAccess"));
    connect(m_fullAccessBox, &QCheckBox::toggled, this, [this](bool on) { setEditorPermission(kAccount, kFullAccess, on); });
    column->addWidget(accountRow(QStringLiteral("Yönetici Yetkisi (Tam Erişim)"),
        QStringLiteral("Tüm modüllere tam erişim verir ve rolü Yönetici yapar"), m_fullAccessBox, core::colors::primaryBlue, page));

    m_passiveBox = new QCheckBox;
    m_passiveBox->setObjectName(QStringLiteral("staffPassive"));
    m_passiveBox->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: #C62828; border: 1px solid #C62828; }"));
    // The box stores the kPassive right, where a tick means blocked; saving turns it round into
    // the active flag.
    connect(m_passiveBox, &QCheckBox::toggled, this, [this](bool on) { setEditorPermission(kAccount, kPassive, on); });
    column->addWidget(accountRow(QStringLiteral("Pasif Yap (Girişi Engelle)"),
        QStringLiteral("İşaretlenirse personel sisteme giriş yapamaz"), m_passiveBox, core::colors::error, page));

    column->addWidget(core::makeLabel(QStringLiteral("Yetki Özeti (JSON)"), 14, 700, core::colors::headingInk, 1, page));
    // A read-only view that refresh() rewrites from m_permissions. Saving uses the matrix itself
    // and never reads this text.
    m_json = new QPlainTextEdit(page);
    m_json->setObjectName(QStringLiteral("staffPermissionsJson"));
    m_json->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_json->setFont(mono);
    m_json->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F5F9FD; border: none; }"));
    m_json->setMinimumHeight(220);
    column->addWidget(m_json, 1);
    return page;
}

// Gives null for a key without a line edit, which includes "address"; addressField() covers that
// one.
QLineEdit* StaffEditDialog::profileField(const QString& key) const { return m_profile.value(key); }

int StaffEditDialog::currentTab() const { return m_tabs->currentIndex(); }

// Null for an unknown pair and also for rights of the account module, whose boxes are separate
// members and not in this table.
QCheckBox* StaffEditDialog::rightBox(const QString& module, const QString& key) const
{
    return m_rightBoxes.value(module + QLatin1Char('.') + key);
}

// Reads the widgets as they stand, so edits count as soon as they are typed. The address is added
// by hand because it is not part of m_profile.
StaffProfile StaffEditDialog::editorProfileValues() const
{
    StaffProfile profile = emptyStaffProfile();
    for (auto it = m_profile.cbegin(); it != m_profile.cend(); ++it)
        profile.insert(it.key(), it.value()->text().trimmed());
    profile.insert(QStringLiteral("address"), m_address->toPlainText().trimmed());
    return profile;
}

void StaffEditDialog::setEditorPermission(const QString& module, const QString& key, bool value)
{
    // Equal values are skipped only if the module already has an entry in the matrix. Without that
    // second test, setting a right to false in an absent module could look like no change and the
    // module would never be written.
    if (editorPermission(m_permissions, module, key) == value && m_permissions.find(module))
        return;
    // The qualifier is needed: inside the class the plain name finds this member function, not the
    // free function that edits the matrix.
    auth::setEditorPermission(m_permissions, module, key, value);
    refresh();
}

// Replaces the complete matrix, so rights ticked by hand before are lost, then shows the rights
// tab so that the user sees the result.
void StaffEditDialog::applyWaiterTemplateInEditor()
{
    m_permissions = waiterTemplatePermissions();
    m_profile.value(QStringLiteral("position"))->setText(QStringLiteral("Garson"));
    refresh();
    m_tabs->setCurrentIndex(kRightsTab);
    emit templateApplied();
}

// Works in two stages. Rights, flag and position change at once, so the dialog responds without
// waiting; after that a branch is looked up, but only if none is chosen yet. The flag is set
// before refresh(), which ticks the box with its signals blocked and so does not start the
// template a second time.
QCoro::Task<> StaffEditDialog::applyBranchManagerTemplateInEditor()
{
    QPointer<StaffEditDialog> self(this);
    m_permissions = branchManagerTemplate();
    m_branchManager = true;
    m_profile.value(QStringLiteral("position"))->setText(QStringLiteral("Şube Yöneticisi"));
    refresh();
    m_tabs->setCurrentIndex(kRightsTab);
    if (!m_chosenBranch) {
        qint64 active = 0;
        if (m_services.activeBranch) {
            QFuture<qint64> resolving = m_services.activeBranch();
            active = co_await resolving;
            // The dialog may have been deleted during the wait, in which case no member may be
            // touched any more.
            if (!self)
                co_return;
        }
        // The read started by the constructor may still be under way. This starts one of its own
        // and waits for it, so that m_branches is filled before the fallback below looks at it.
        if (!m_branchesLoaded) {
            auto loading = loadBranches();
            co_await loading;
            if (!self)
                co_return;
        }
        // Both conditions are tested again because the user can act during the waits: a branch
        // picked meanwhile is kept, and unticking the box cancels the automatic choice.
        if (!m_chosenBranch && m_branchManager) {
            // The active branch wins over the list. With branches 4 and 7 loaded, an active id of
            // 7 selects 7 and an active id of 0 falls back to 4, the first entry. With neither, no
            // branch is chosen.
            if (active > 0)
                m_chosenBranch = active;
            else if (!m_branches.isEmpty())
                m_chosenBranch = m_branches.first().id;
        }
        refresh();
    }
    emit templateApplied();
}

QCoro::Task<> StaffEditDialog::loadBranches()
{
    QPointer<StaffEditDialog> self(this);
    QList<StaffBranch> branches;
    // Without this service the list stays empty but still counts as loaded, so the template does
    // not ask again and the branch row stays hidden.
    if (m_services.listBranches) {
        auto reading = m_services.listBranches();
        branches = co_await reading;
        if (!self)
            co_return;
    }
    m_branches = branches;
    m_branchesLoaded = true;
    refresh();
    emit branchesReady();
}

// Copies state to widgets, never the other way. Signals are blocked around each change because the
// handlers write to the state: an unblocked tick on the branch manager box would apply its
// template and wipe the matrix being shown.
void StaffEditDialog::refresh()
{
    for (auto it = m_rightBoxes.cbegin(); it != m_rightBoxes.cend(); ++it) {
        const QString module = it.key().section(QLatin1Char('.'), 0, 0);
        const QString key = it.key().section(QLatin1Char('.'), 1);
        QSignalBlocker block(it.value());
        it.value()->setChecked(editorPermission(m_permissions, module, key));
    }
    {
        QSignalBlocker block(m_branchManagerBox);
        m_branchManagerBox->setChecked(m_branchManager);
    }
    {
        QSignalBlocker block(m_fullAccessBox);
        m_fullAccessBox->setChecked(editorPermission(m_permissions, kAccount, kFullAccess));
    }
    {
        QSignalBlocker block(m_passiveBox);
        m_passiveBox->setChecked(editorPermission(m_permissions, kAccount, kPassive));
    }
    {
        QSignalBlocker block(m_branchCombo);
        m_branchCombo->clear();
        for (const StaffBranch& branch : std::as_const(m_branches))
            m_branchCombo->addItem(branch.name, branch.id);
        // A chosen branch that is not in the list makes findData() return -1, so the combo shows
        // no selection while m_chosenBranch keeps its value.
        m_branchCombo->setCurrentIndex(m_chosenBranch ? m_branchCombo->findData(*m_chosenBranch) : -1);
    }
    m_branchRow->setVisible(m_branchManager && !m_branches.isEmpty());
    m_json->setPlainText(indentedPermissionsJson(m_permissions));
}

// m_busy is what turns away a second save; the button states only make it visible.
void StaffEditDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setBusy(busy);
    m_cancel->setEnabled(!busy);
}

// Checks come first and leave the dialog untouched when they fail. After that the dialog is marked
// busy, the input is collected from widgets and state, and one call to the staff service does the
// saving. Only a saved result closes the dialog; the others show a message and leave the typed
// values in place for another try.
QCoro::Task<> StaffEditDialog::saveStaffFromEditor()
{
    if (m_busy)
        co_return;
    if (!validateAll({ m_name, m_code, m_password }))
        co_return;
    const QString typedPassword = m_password->lineEdit()->text();
    // Spaces alone count as no password for a new member. When editing, a blank entry passes on to
    // staffPasswordForSave().
    if (!isEditing() && typedPassword.trimmed().isEmpty()) {
        core::showColoredSnackBar(this, QStringLiteral("Yeni personel için parola zorunludur"), core::colors::warning);
        co_return;
    }
    QPointer<StaffEditDialog> self(this);
    setBusy(true);

    StaffUserInput input;
    input.fullName = m_name->lineEdit()->text().trimmed();
    input.code = m_code->lineEdit()->text().trimmed();
    input.password = staffPasswordForSave(typedPassword);
    // The role has to be known first, because the permissions to store are derived from it on the
    // next line.
    input.role = desktopStaffRole(m_permissions, m_branchManager);
    input.permissions = permissionsForRole(m_permissions, input.role);
    input.profile = editorProfileValues();
    input.active = !editorPermission(m_permissions, kAccount, kPassive);
    // A branch chosen earlier stays in m_chosenBranch after the flag is cleared, so it is sent
    // only while the flag is set.
    if (m_branchManager)
        input.branchId = m_chosenBranch;
    const std::optional<qint64> id
        = m_user ? core::readOptionalInt(*m_user, QStringLiteral("id")) : std::optional<qint64>();
    // An empty id is what a new member passes to the save call. A row being edited whose id cannot
    // be read must stop here, or it would be handed on as an addition.
    if (m_user && !id) {
        setBusy(false);
        core::showColoredSnackBar(this, QStringLiteral("Kayıt başarısız"), core::colors::error);
        co_return;
    }

    auto saving = m_services.staffUsers->saveStaffMember(id, input, true);
    const StaffSaveResult result = co_await saving;
    if (!self)
        co_return;
    setBusy(false);
    switch (result.kind) {
    case StaffSaveResult::Kind::saved:
        // Emitted before accept(), so listeners hear of the result before the dialog closes. The
        // return keeps the shared emit at the end from firing a second time.
        emit saveFinished();
        accept();
        co_return;
    case StaffSaveResult::Kind::codeTaken:
        core::showColoredSnackBar(this, QStringLiteral("Bu kullanıcı kodu zaten kullanılıyor"), core::colors::error,
            core::kLongSnackBarMs);
        break;
    case StaffSaveResult::Kind::refused:
        core::showColoredSnackBar(this, result.refusal, core::colors::error, core::kLongSnackBarMs);
        break;
    case StaffSaveResult::Kind::failed:
        core::showColoredSnackBar(this, QStringLiteral("Kayıt başarısız"), core::colors::error);
        break;
    }
    emit saveFinished();
}

// The result follows from how the dialog closes: accept() is called in one place, after a
// successful save, while the cancel and close buttons reject.
QCoro::Task<bool> openStaffEditor(QWidget* page, StaffScreenServices services, std::optional<QVariantMap> user)
{
    auto waiting = core::openDialogAndWait(new StaffEditDialog(std::move(services), std::move(user), page));
    co_return co_await waiting;
}

} // namespace tarvo::auth::ui
