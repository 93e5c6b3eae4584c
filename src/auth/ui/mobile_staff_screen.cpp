/*
 * Provides the phone pages for managing staff: a form for one member, the card of a list row, and
 * a screen with tabs for the staff and the user log. MobileStaffScreen puts the form on top of its
 * own page in m_navigation and waits for finished(); true makes it read both lists again. In the
 * form, m_permissions is the one source for the check boxes: a toggle changes the matrix through
 * setPermissionFlag() and refresh() redraws the boxes from it. Each list has a generation counter,
 * so that a result overtaken by a newer load is dropped. The coroutines test a QPointer after a
 * wait, as the page may be gone.
 */
#include "auth/ui/mobile_staff_screen.h"

#include "auth/permission_catalogue.h"
#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "auth/staff_editor_rules.h"
#include "auth/ui/sign_in_widgets.h"
#include "auth/user_log_texts.h"
#include "core/kit_colors.h"
#include "core/record_reader.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"
#include "reports/staff_reports.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>

namespace tarvo::auth::ui {

namespace {

// The casts here and in addCard() are unchecked: the area has to be one whose content widget has a
// QVBoxLayout.
void clearCards(QScrollArea* area)
{
    auto* column = static_cast<QVBoxLayout*>(area->widget()->layout());
    core::clearLayout(column, 1);
}

// Inserts in front of the column's last item, so cards appear in the order of the calls and that
// item stays at the end. With three cards in place count() is 4 and the new card goes to index 3.
void addCard(QScrollArea* area, QWidget* card)
{
    auto* column = static_cast<QVBoxLayout*>(area->widget()->layout());
    column->insertWidget(column->count() - 1, card);
}

// Both list stacks add this page first, because renderStaff() and renderLogs() select it by index
// 0.
QWidget* spinnerPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = core::makeColumn(page);
    column->addStretch(1);
    column->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

core::DecoratedBox* formCard(QWidget* parent)
{
    auto* card = new core::DecoratedBox(core::cardDecoration(), parent);
    card->setContentsMargins(16, 14, 16, 14);
    core::makeColumn(card, 10);
    return card;
}

// The card needs a layout already, as formCard() gives it. The returned box has no behaviour yet:
// the caller connects it, and refresh() sets its state.
QCheckBox* switchRow(const QString& caption, const std::optional<QString>& subtitle, QWidget* card)
{
    auto* row = new QWidget(card);
    auto* line = core::makeRow(row, 10);
    auto* texts = core::makeColumn(2);
    texts->addWidget(core::makeLabel(caption, 15, 600, core::colors::headingInk, 2, row));
    if (subtitle)
        texts->addWidget(core::makeLabel(*subtitle, 12, 400, core::colors::slateText, 2, row));
    line->addLayout(texts, 1);
    auto* box = new QCheckBox(row);
    line->addWidget(box, 0, Qt::AlignVCenter);
    card->layout()->addWidget(row);
    return box;
}

} // namespace

QString staffAvatarLetter(const QVariantMap& row)
{
    const QString name = row.value(QStringLiteral("full_name")).toString().trimmed();
    if (name.isEmpty())
        return QStringLiteral("?");
    return core::turkishUpper(name.left(name.at(0).isHighSurrogate() ? 2 : 1));
}

// ---- the form ----

StaffFormScreen::StaffFormScreen(StaffScreenServices services, std::optional<QVariantMap> user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("staffFormScreen"));
    // A new member starts from this empty matrix. For an existing one it is replaced below, and
    // the stored role is kept because saving derives the new role from both.
    m_permissions = emptyPermissionMatrix();
    if (m_user) {
        m_storedRole = m_user->value(QStringLiteral("role")).toString();
        m_permissions = editorPermissionsForRow(*m_user);
    }

    auto* bottom = new QWidget;
    auto* bottomLine = core::makeRow(bottom);
    bottomLine->setContentsMargins(16, 10, 16, 12);
    core::KitButtonStyle saveStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    saveStyle.minHeight = 48;
    m_save = new BusyButton(QStringLiteral("Kaydet"), saveStyle, Qt::white, bottom);
    m_save->setObjectName(QStringLiteral("staffFormSave"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveStaffForm(); });
    bottomLine->addWidget(m_save);

    core::MobilePageScaffold::Fields fields;
    fields.title = isEditing() ? QStringLiteral("Personel Düzenle") : QStringLiteral("Yeni Personel");
    // buildBody() reads m_user and m_storedRole, so it has to come after they are set, and
    // refresh() at the end needs the boxes it creates.
    fields.body = buildBody();
    fields.bottomBar = bottom;
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    // Leaving by the back control reports false, which the opening screen takes as nothing
    // changed, so it does not reload.
    m_scaffold->setOnBack([this] { emit finished(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    refresh();
}

// Creates the fields and fills in the texts, but not the check marks: those come from refresh().
// Toggles are connected here to setPermissionFlag(), so the matrix and the boxes stay in step from
// the first tap.
QWidget* StaffFormScreen::buildBody()
{
    const SignInLook look = SignInLook::of(nullptr);
    QScrollArea* scroll = core::clearScrollArea(nullptr);
    auto* content = new QWidget(scroll);
    auto* column = core::makeColumn(content, 14);
    column->setContentsMargins(16, 16, 16, 24);

    // Identity.
    core::DecoratedBox* identity = formCard(content);
    const bool adding = !isEditing();
    m_name = new FormField(QStringLiteral("Personel adı *"), look, identity);
    m_name->setObjectName(QStringLiteral("staffFormName"));
    m_name->setCheck(requiredFieldError);
    m_code = new FormField(QStringLiteral("Personel kodu *"), look, identity);
    m_code->setObjectName(QStringLiteral("staffFormCode"));
    m_code->setCheck(requiredFieldError);
    m_password = new FormField(adding ? QStringLiteral("Parola *") : QStringLiteral("Parola (boş = değişmez)"), look, identity);
    m_password->setObjectName(QStringLiteral("staffFormPassword"));
    m_password->makePasswordField();
    // The flag is captured by value, since the check runs long after this method has returned. It
    // tells the rule whether the password is for a new member or an existing one, where an empty
    // field means unchanged.
    m_password->setCheck([adding](const QString& typed) { return staffPasswordFieldError(typed, adding); });
    identity->layout()->addWidget(m_name);
    identity->layout()->addWidget(m_code);
    identity->layout()->addWidget(m_password);
    identity->layout()->addWidget(core::makeLabel(QStringLiteral("En az 6 karakter"), 12, 400, core::colors::slateText, 1, identity));
    m_waiterTemplate = new core::KitButton(QStringLiteral("Garson şablonu uygula"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::shellIcon(QStringLiteral("restaurant"), 18, core::colors::primaryBlue), identity);
    m_waiterTemplate->setObjectName(QStringLiteral("staffFormWaiterTemplate"));
    connect(m_waiterTemplate, &QAbstractButton::clicked, this, [this] { applyWaiterTemplate(); });
    identity->layout()->addWidget(m_waiterTemplate);
    // The form has no field for the branch, so the note tells the user where it is changed. The
    // decision rests on the stored role, not on what is ticked now.
    if (m_storedRole == QLatin1String(StaffRoles::kBranchManager)) {
        m_branchNote = core::makeLabel(
            QStringLiteral("Şube yöneticisi: rol ve şube masaüstünden değiştirilir."), 12, 600, core::colors::warning, 3, identity);
        m_branchNote->setObjectName(QStringLiteral("staffFormBranchNote"));
        identity->layout()->addWidget(m_branchNote);
    }
    column->addWidget(identity);
    if (m_user) {
        m_name->lineEdit()->setText(core::readText(*m_user, QStringLiteral("full_name")));
        m_code->lineEdit()->setText(core::readText(*m_user, QStringLiteral("username")));
    }

    // Flags.
    core::DecoratedBox* flags = formCard(content);
    m_admin = switchRow(QStringLiteral("Yönetici yetkisi"), QStringLiteral("Tüm modüllere tam erişim"), flags);
    m_admin->setObjectName(QStringLiteral("staffFormAdmin"));
    connect(m_admin, &QCheckBox::toggled, this, [this](bool on) { setPermissionFlag(kAccount, kFullAccess, on); });
    // The passive state lives in the permission matrix as an account flag, like full access;
    // saveStaffForm() turns it round into input.active.
    m_passive = switchRow(QStringLiteral("Pasif (girişi engelle)"), std::nullopt, flags);
    m_passive->setObjectName(QStringLiteral("staffFormPassive"));
    connect(m_passive, &QCheckBox::toggled, this, [this](bool on) { setPermissionFlag(kAccount, kPassive, on); });
    column->addWidget(flags);

    // One collapsible section per module.
    for (const PermissionModule& module : permissionCatalogue()) {
        // The account module gets no section, because its full access and passive flags are the
        // two switches above.
        if (module.key == kAccount)
            continue;
        core::DecoratedBox* card = formCard(content);
        // The whole header line opens and closes the section, as a finger expects, not only its title.
        auto* headerLine = new core::DecoratedBox({ Qt::transparent, 0, {}, 0, {} }, card);
        headerLine->setObjectName(QStringLiteral("moduleHeaderLine_") + module.key);
        auto* header = new core::KitButton(module.phoneLabel, core::KitButtonStyle::text(core::colors::headingInk),
            core::KitIcon::named(QStringLiteral("chevron_down")), headerLine);
        header->setObjectName(QStringLiteral("moduleHeader_") + module.key);
        auto* headerRow = core::makeRow(headerLine, 8);
        headerRow->addWidget(header, 1, Qt::AlignLeft);
        core::KitLabel* count = core::makeLabel(QString(), 12, 500, core::colors::slateText, 1, headerLine);
        headerRow->addWidget(count, 0, Qt::AlignVCenter);
        card->layout()->addWidget(headerLine);
        auto* rights = new QWidget(card);
        auto* rightsColumn = core::makeColumn(rights, 6);
        for (const PermissionRight& right : module.rights) {
            auto* box = new QCheckBox(right.phoneLabel, rights);
            box->setObjectName(QStringLiteral("formRight_") + module.key + QLatin1Char('_') + right.key);
            // The handler outlives this loop, so it keeps its own copies of the keys instead of
            // references to the loop's variables.
            const QString moduleKey = module.key;
            const QString key = right.key;
            connect(box, &QCheckBox::toggled, this, [this, moduleKey, key](bool on) { setPermissionFlag(moduleKey, key, on); });
            // Module and right are joined by a point into one key. rightBox() builds the same key,
            // and refresh() takes it apart at the first point, so a module key must not contain
            // one.
            m_rightBoxes.insert(module.key + QLatin1Char('.') + right.key, box);
            rightsColumn->addWidget(box);
        }
        // Sections start closed; the counter in the header shows how many rights are granted
        // without opening them.
        rights->hide();
        card->layout()->addWidget(rights);
        connect(header, &QAbstractButton::clicked, rights, [rights] { rights->setVisible(!rights->isVisible()); });
        // Goes through the button's click(), so a tap beside the title and one on it share a
        // single handler.
        headerLine->setOnTap([header] { header->click(); });
        // Modules are looked up in these maps by key later; refresh() uses the first to write the
        // counters.
        m_moduleCounts.insert(module.key, count);
        m_moduleHeaders.insert(module.key, header);
        m_moduleBodies.insert(module.key, rights);
        column->addWidget(card);
    }

    // Profile.
    column->addWidget(core::makeLabel(QStringLiteral("Kişisel Bilgiler"), 16, 700, core::colors::headingInk, 1, content));
    core::DecoratedBox* profileCard = formCard(content);
    // The personal information in the row has to be decoded before the profile is read from it. A
    // new member gets the empty profile, so the fields below need no separate case.
    const StaffProfile profile = m_user ? staffProfileFromRow(decodeUserPersonalInfo(*m_user)) : emptyStaffProfile();
    // Adding a plain one-line field takes just a new entry here: it is then filled from the
    // profile, put in m_profile and saved by the loop in saveStaffForm(). The labels hold Turkish
    // letters and are read as UTF-8, while the keys are plain ASCII.
    const struct {
        const char* key;
        const char* label;
    } profileFields[] = { { "phone", "Telefon" }, { "tc_kimlik", "TC Kimlik" }, { "iban", "IBAN" }, { "address", "Adres" },
        { "blood_type", "Kan grubu" }, { "salary", "Maaş" }, { "position", "Görev" } };
    for (const auto& field : profileFields) {
        const QString key = QString::fromLatin1(field.key);
        profileCard->layout()->addWidget(core::makeLabel(QString::fromUtf8(field.label), 13, 600, core::colors::slateText, 1, profileCard));
        // The address needs several lines and so is not a QLineEdit. It stays out of m_profile,
        // and saveStaffForm() has to read it separately.
        if (key == QLatin1String("address")) {
            m_address = new QPlainTextEdit(profileCard);
            m_address->setObjectName(QStringLiteral("formProfile_address"));
            // Room for two lines of text at the current font, plus 16 pixels for frame and
            // margins.
            m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 2 + 16);
            m_address->setPlainText(profile.value(key));
            profileCard->layout()->addWidget(m_address);
            continue;
        }
        auto* edit = new QLineEdit(profileCard);
        edit->setObjectName(QStringLiteral("formProfile_") + key);
        if (key == QLatin1String("phone"))
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        // The pattern takes up to 11 digits, including none, so the field can stay empty while
        // letters cannot be typed.
        if (key == QLatin1String("tc_kimlik")) {
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,11}")), edit));
            edit->setMaxLength(11);
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
        }
        // Digits only, without sign or separator; an empty field is accepted too.
        if (key == QLatin1String("salary")) {
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
        }
        edit->setText(profile.value(key));
        m_profile.insert(key, edit);
        profileCard->layout()->addWidget(edit);
    }
    column->addWidget(profileCard);

    // A new member has nothing to delete and gets no button, which is why setSaving() tests
    // m_delete before using it.
    if (isEditing()) {
        m_delete = new core::KitButton(QStringLiteral("Personeli Sil"),
            core::KitButtonStyle::outlined(core::colors::error, core::colors::error),
            core::KitIcon::named(QStringLiteral("delete")), content);
        m_delete->setObjectName(QStringLiteral("staffFormDelete"));
        connect(m_delete, &QAbstractButton::clicked, this, [this] { deleteStaffFromForm(); });
        column->addWidget(m_delete);
    }
    column->addStretch(1);
    core::setClearScrollContent(scroll, content);
    return scroll;
}

// Gives null for a pair that has no box, which includes the account flags, as they are not in this
// map.
QCheckBox* StaffFormScreen::rightBox(const QString& module, const QString& key) const
{
    return m_rightBoxes.value(module + QLatin1Char('.') + key);
}

// Copies the matrix to the boxes, never the other way. It redraws the whole form rather than one
// box, so it fits a single toggle as well as a template that replaces everything.
void StaffFormScreen::refresh()
{
    for (auto it = m_rightBoxes.cbegin(); it != m_rightBoxes.cend(); ++it) {
        // Without the blocker setChecked() would emit toggled, which calls setPermissionFlag() and
        // from there this method again, in the middle of the loop.
        QSignalBlocker block(it.value());
        // Splits the joined key at its first point: "a.b" gives module "a" and right "b", and
        // "a.b.c" would give "a" and "b.c".
        it.value()->setChecked(editorPermission(
            m_permissions, it.key().section(QLatin1Char('.'), 0, 0), it.key().section(QLatin1Char('.'), 1)));
    }
    {
        QSignalBlocker block(m_admin);
        m_admin->setChecked(editorPermission(m_permissions, kAccount, kFullAccess));
    }
    {
        QSignalBlocker block(m_passive);
        m_passive->setChecked(editorPermission(m_permissions, kAccount, kPassive));
    }
    for (const PermissionModule& module : permissionCatalogue()) {
        // The account module has no counter, so value() returns null for it and it is passed over.
        if (core::KitLabel* label = m_moduleCounts.value(module.key)) {
            const ModuleRightCount count = moduleRightCount(m_permissions, module);
            label->setText(QStringLiteral("%1/%2 yetki").arg(count.granted).arg(count.total));
        }
    }
}

// The way by which a toggle reaches the matrix. Redrawing afterwards also updates the module's
// counter.
void StaffFormScreen::setPermissionFlag(const QString& module, const QString& key, bool value)
{
    setEditorPermission(m_permissions, module, key, value);
    refresh();
}

// Replaces the whole matrix, so rights ticked before, and the administrator and passive flags,
// give way to the template's values. Nothing is stored until the user saves.
void StaffFormScreen::applyWaiterTemplate()
{
    m_permissions = waiterTemplatePermissions();
    // Used without a null test: this relies on "position" being in the field table of buildBody().
    m_profile.value(QStringLiteral("position"))->setText(QStringLiteral("Garson"));
    refresh();
    core::showColoredSnackBar(m_scaffold, QStringLiteral("Garson şablonu uygulandı"), core::colors::success);
}

// m_saving is what keeps a second save or delete from starting; the button states only show it.
void StaffFormScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setBusy(saving);
    if (m_delete)
        m_delete->setEnabled(!saving);
}

// Checks the fields, gathers them into one StaffUserInput and waits for the service. Only a saved
// result closes the form; the other outcomes leave it open with what was typed, so the user can
// correct it and try again.
QCoro::Task<> StaffFormScreen::saveStaffForm()
{
    if (m_saving)
        co_return;
    if (!validateAll({ m_name, m_code, m_password }))
        co_return;
    const QString typedPassword = m_password->lineEdit()->text();
    // Catches a password of blanks only, which a new member cannot have. When editing, such a text
    // goes on to staffPasswordForSave().
    if (!isEditing() && typedPassword.trimmed().isEmpty()) {
        core::showColoredSnackBar(m_scaffold, QStringLiteral("Yeni personel için parola zorunludur"), core::colors::error);
        co_return;
    }
    const std::optional<qint64> id = m_user ? core::readOptionalInt(*m_user, QStringLiteral("id")) : std::optional<qint64>();
    // An empty id is what a new member is saved with. An existing row whose id cannot be read must
    // therefore stop here, or it would be passed on like an addition.
    if (m_user && !id) {
        core::showColoredSnackBar(m_scaffold, QStringLiteral("Kayıt başarısız"), core::colors::error);
        co_return;
    }
    QPointer<StaffFormScreen> self(this);
    setSaving(true);
    StaffUserInput input;
    input.fullName = m_name->lineEdit()->text().trimmed();
    input.code = m_code->lineEdit()->text().trimmed();
    input.password = staffPasswordForSave(typedPassword);
    // The role comes first because the stored permissions depend on it. It is worked out from the
    // ticked rights together with the role the member had.
    input.role = phoneStaffRole(m_permissions, m_storedRole);
    input.permissions = permissionsForRole(m_permissions, input.role);
    input.active = !editorPermission(m_permissions, kAccount, kPassive);
    // Starts from the empty profile and overwrites it with the trimmed fields, so clearing a field
    // clears its value. The address is added after the loop, as it is not in m_profile.
    input.profile = emptyStaffProfile();
    for (auto it = m_profile.cbegin(); it != m_profile.cend(); ++it)
        input.profile.insert(it.key(), it.value()->text().trimmed());
    input.profile.insert(QStringLiteral("address"), m_address->toPlainText().trimmed());

    // The input is complete before the wait, so later typing cannot alter what is being saved.
    auto saving = m_services.staffUsers->saveStaffMember(id, input, false);
    const StaffSaveResult result = co_await saving;
    if (!self)
        co_return;
    setSaving(false);
    switch (result.kind) {
    case StaffSaveResult::Kind::saved:
        // attemptFinished() goes out first, because finished(true) leads the opening screen to
        // remove this form. The return keeps it from being emitted a second time below.
        emit attemptFinished();
        emit finished(true);
        co_return;
    case StaffSaveResult::Kind::codeTaken:
        core::showColoredSnackBar(m_scaffold, QStringLiteral("Bu kullanıcı kodu zaten kullanılıyor"), core::colors::error);
        break;
    case StaffSaveResult::Kind::refused:
        // The reason comes from the service and can be a longer text, so it gets the longer
        // display time.
        core::showColoredSnackBar(m_scaffold, result.refusal, core::colors::error, core::kLongSnackBarMs);
        break;
    case StaffSaveResult::Kind::failed:
        core::showColoredSnackBar(m_scaffold, QStringLiteral("Kayıt başarısız"), core::colors::error);
        break;
    }
    emit attemptFinished();
}

// Asks for confirmation, then waits for the service. Success closes the form with true, so the
// opening screen reloads; a refusal leaves it open.
QCoro::Task<> StaffFormScreen::deleteStaffFromForm()
{
    if (!m_user || m_saving)
        co_return;
    QPointer<StaffFormScreen> self(this);
    // Recognised by the stored user name, not by the text now in the code field, so editing that
    // field does not get round the rule. The check comes before the question, so the user is not
    // asked in vain.
    if (m_user->value(QStringLiteral("username")).toString() == QLatin1String("admin")) {
        core::showColoredSnackBar(m_scaffold, QStringLiteral("Varsayılan admin silinemez"), core::colors::error);
        emit attemptFinished();
        co_return;
    }
    const QString name = m_user->value(QStringLiteral("full_name")).toString();
    const std::optional<qint64> id = core::readOptionalInt(*m_user, QStringLiteral("id"));
    auto asking = confirmStaffDelete(m_scaffold, name);
    const bool confirmed = co_await asking;
    // An unconfirmed question and a row without a readable id end here, before the buttons are
    // locked or the service is called.
    if (!self || !confirmed || !id)
        co_return;
    setSaving(true);
    auto deleting = m_services.staffUsers->removeStaffMember(*id, name);
    const StaffChangeResult deleted = co_await deleting;
    if (!self)
        co_return;
    setSaving(false);
    // Emitted for both results, and before finished(true), in the same order as when saving.
    emit attemptFinished();
    if (deleted.ok) {
        emit finished(true);
        co_return;
    }
    // A refusal without a text gets the general message and the short display time; a stated
    // reason stays longer.
    core::showColoredSnackBar(m_scaffold, deleted.refusal.isEmpty() ? QStringLiteral("Silme başarısız") : deleted.refusal,
        core::colors::error, deleted.refusal.isEmpty() ? core::kSnackBarMs : core::kLongSnackBarMs);
}

// ---- the list ----

MobileStaffCard::MobileStaffCard(const QVariantMap& row, bool tappable, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
{
    setObjectName(QStringLiteral("mobileStaffCard"));
    m_box = new core::DecoratedBox(core::cardDecoration(), this);
    core::makeColumn(this)->addWidget(m_box);
    m_box->setContentsMargins(14, 12, 14, 12);
    auto* line = core::makeRow(m_box, 12);

    core::BoxDecoration avatarLook;
    avatarLook.fill = core::colors::withOpacity(core::colors::primaryBlue, 0.12);
    // Half of the 40 pixel side, which makes the square a circle.
    avatarLook.radius = 20;
    auto* avatar = new core::DecoratedBox(avatarLook, m_box);
    avatar->setFixedSize(40, 40);
    m_avatar = core::makeLabel(staffAvatarLetter(row), 16, 700, core::colors::primaryBlue, 1, avatar);
    m_avatar->setAlignment(Qt::AlignCenter);
    core::makeColumn(avatar)->addWidget(m_avatar, 0, Qt::AlignCenter);
    line->addWidget(avatar);

    auto* texts = core::makeColumn(2);
    m_name = core::makeLabel(staffNameText(row), 15, 700, core::colors::headingInk, 0, m_box);
    const QString role = row.value(QStringLiteral("role")).toString();
    // Roles other than administrator and developer are shown as "Personel", a branch manager
    // included.
    const QString roleText = role == QLatin1String(StaffRoles::kAdmin) ? QStringLiteral("Yönetici")
        : role == QLatin1String(StaffRoles::kDeveloper)                   ? QStringLiteral("Geliştirici")
                                                                          : QStringLiteral("Personel");
    m_detail = core::makeLabel(
        row.value(QStringLiteral("username")).toString() + QStringLiteral(" · ") + roleText, 12, 400, core::colors::slateText, 0, m_box);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    line->addLayout(texts, 1);
    const QVariant active = row.value(QStringLiteral("is_active"));
    // A missing or null value counts as active, so such a row reads "Aktif"; a stored 0 reads
    // "Pasif".
    const bool isActive = active.isNull() || !active.isValid() || core::readInt(row, QStringLiteral("is_active"), 1) == 1;
    m_status = core::makeLabel(isActive ? QStringLiteral("Aktif") : QStringLiteral("Pasif"), 12, 700,
        isActive ? core::colors::success : core::colors::error, 1, m_box);
    line->addWidget(m_status, 0, Qt::AlignVCenter);
    // The handler carries a copy of the row, so a tap hands over the values this card was drawn
    // from. Without the managers' right no handler is set and the card only displays.
    if (tappable) {
        const QVariantMap copy = row;
        m_box->setOnTap([this, copy] { emit tapped(copy); });
    }
}

// These getters read the labels themselves, so they report what is on the card rather than the row
// behind it.
QString MobileStaffCard::avatarText() const { return m_avatar->text(); }
QString MobileStaffCard::nameText() const { return m_name->text(); }
QString MobileStaffCard::detailText() const { return m_detail->text(); }
QString MobileStaffCard::statusText() const { return m_status->text(); }
bool MobileStaffCard::isTappable() const { return m_box->isTappable(); }

MobileStaffScreen::MobileStaffScreen(StaffScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileStaffScreen"));
    // Worked out once for the user given here, and it decides what the screen offers: the add
    // button, the action of the empty view and tappable cards. Reading the lists does not rely on
    // it; readForManagers() asks about the session's right at each load. hasPermission may be
    // unset, which leaves administrators only.
    m_canManage = isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, kAccount, kFullAccess));

    // Holds the tabbed page at the bottom and, while one is open, the staff form as a further
    // page, so going back needs no rebuilding.
    m_navigation = new QStackedWidget(this);
    core::makeColumn(this)->addWidget(m_navigation);

    auto* body = new QWidget;
    auto* bodyColumn = core::makeColumn(body);
    m_tabs = new QTabBar(body);
    m_tabs->setObjectName(QStringLiteral("mobileStaffTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // Tabs a finger can hit: the full width, 44 pixels high, the chosen one underlined.
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: 44px; padding: 0 12px; background: white; color: %1; "
                                         "font-size: 14px; font-weight: 600; border: none; border-bottom: 2px solid %3; } "
                                         "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }")
                              .arg(core::colors::slateText.name(), core::colors::primaryBlue.name(), core::colors::hairline.name()));
    m_tabs->addTab(QStringLiteral("Personeller"));
    m_tabs->addTab(QStringLiteral("İşlem Logları"));
    bodyColumn->addWidget(m_tabs);
    m_tabPages = new QStackedWidget(body);
    bodyColumn->addWidget(m_tabPages, 1);

    // The spinner has to be the first page, as rendering selects it by index 0; the empty view and
    // the list are chosen by pointer.
    m_staffPage = new QStackedWidget(m_tabPages);
    m_staffPage->addWidget(spinnerPage(m_staffPage));
    m_staffEmpty = new core::EmptyStateView(
        QStringLiteral("Personel bulunamadı. Sağ üstteki + ile yeni personel ekleyebilirsiniz."),
        core::shellIcon(QStringLiteral("badge"), 48, core::colors::mutedIcon),
        m_canManage ? std::optional<QString>(QStringLiteral("Personel Ekle")) : std::nullopt,
        m_canManage ? std::function<void()>([this] { openStaffPageAndReload(std::nullopt); }) : std::function<void()>(),
        m_staffPage);
    m_staffPage->addWidget(m_staffEmpty);
    m_staffList = core::mobileCardList(m_staffPage, {});
    // Pulling during a load is allowed: the new load takes the next generation and the older
    // result is dropped.
    new core::PullToRefresh(m_staffList, [this] { loadStaffList(); });
    m_staffPage->addWidget(m_staffList);
    m_tabPages->addWidget(m_staffPage);

    m_logPage = new QStackedWidget(m_tabPages);
    m_logPage->addWidget(spinnerPage(m_logPage));
    m_logEmpty = new core::EmptyStateView(QStringLiteral("Henüz işlem logu yok."),
        core::KitIcon::named(QStringLiteral("receipt")), std::nullopt, {}, m_logPage);
    m_logPage->addWidget(m_logEmpty);
    m_logList = core::mobileCardList(m_logPage, {});
    new core::PullToRefresh(m_logList, [this] { loadUserLogs(); });
    m_logPage->addWidget(m_logList);
    m_tabPages->addWidget(m_logPage);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Personeller");
    fields.body = body;
    // Without the right m_add is never created here, so selectTab() and showsAddButton() test it
    // first.
    if (m_canManage) {
        m_add = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("add")),
            [this] { openStaffPageAndReload(std::nullopt); }, QStringLiteral("Personel Ekle"));
        m_add->setObjectName(QStringLiteral("mobileStaffAdd"));
        // Hidden on the log tab, it keeps its place: the title stays centred over both tabs.
        QSizePolicy policy = m_add->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_add->setSizePolicy(policy);
        fields.actions.append(m_add);
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), m_navigation);
    m_navigation->addWidget(m_scaffold);
    // QTabBar already changes its current index when the first tab is added. Connecting only now
    // keeps selectTab() from running before the pages and the button exist; the first tab is then
    // selected by hand.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    selectTab(0);

    renderStaff();
    renderLogs();
    // The two loads run side by side, each with its own flag and generation, so the slower one
    // does not hold up the other tab.
    loadStaffList();
    loadUserLogs();
}

// isHidden() reports only an explicit hide, so the answer is right even while the screen itself is
// not shown yet; isVisible() would be false then.
bool MobileStaffScreen::showsAddButton() const { return m_add && !m_add->isHidden(); }

void MobileStaffScreen::selectTab(int index)
{
    m_tabPages->setCurrentIndex(index);
    if (m_add)
        m_add->setVisible(index == 0);
}

QList<MobileStaffCard*> MobileStaffScreen::staffCards() const
{
    // Only direct children of the list's content count, which is where renderStaff() creates the
    // cards.
    return m_staffList->widget()->findChildren<MobileStaffCard*>(Qt::FindDirectChildrenOnly);
}

QList<QWidget*> MobileStaffScreen::logCards() const
{
    QList<QWidget*> cards;
    // Log cards have no type of their own, so they are found by the object name that renderLogs()
    // gives them.
    for (QWidget* card : m_logList->widget()->findChildren<QWidget*>(QStringLiteral("mobileLogCard"), Qt::FindDirectChildrenOnly))
        cards.append(card);
    return cards;
}

// While loading, only the spinner is brought to the front and the old cards stay untouched behind
// it. They are replaced when the flag is off, so m_loadingStaff has to be cleared before the call
// that shows new rows.
void MobileStaffScreen::renderStaff()
{
    if (m_loadingStaff) {
        m_staffPage->setCurrentIndex(0);
        return;
    }
    clearCards(m_staffList);
    for (const QVariantMap& row : std::as_const(m_staffRows)) {
        auto* card = new MobileStaffCard(row, m_canManage, m_staffList->widget());
        connect(card, &MobileStaffCard::tapped, this, [this](const QVariantMap& tapped) { openStaffPageAndReload(tapped); });
        addCard(m_staffList, card);
    }
    // The cast gives both branches of the choice a common type; the two pointer classes have none
    // by themselves.
    m_staffPage->setCurrentWidget(m_staffRows.isEmpty() ? static_cast<QWidget*>(m_staffEmpty) : m_staffList);
}

// Works like renderStaff() for the log: spinner while loading, then fresh cards, or the empty view
// when there are no rows. Log cards take no taps.
void MobileStaffScreen::renderLogs()
{
    if (m_loadingLogs) {
        m_logPage->setCurrentIndex(0);
        return;
    }
    clearCards(m_logList);
    for (const QVariantMap& row : std::as_const(m_logRows)) {
        auto* card = new core::DecoratedBox(core::cardDecoration(), m_logList->widget());
        card->setObjectName(QStringLiteral("mobileLogCard"));
        card->setContentsMargins(14, 10, 14, 10);
        auto* column = core::makeColumn(card, 3);
        auto* first = core::makeRow(8);
        first->addWidget(core::makeLabel(userLogActionText(row), 14, 700, core::colors::headingInk, 0, card), 1);
        first->addWidget(core::makeLabel(formatLogTimestamp(row), 11, 400, core::colors::greyBlueText, 1, card));
        column->addLayout(first);
        column->addWidget(core::makeLabel(userLogPersonText(row), 12, 500, core::colors::slateText, 0, card));
        const QString description = row.value(QStringLiteral("description")).toString();
        // An entry without a description gets no third line, rather than an empty label that would
        // still take up space.
        if (!description.isEmpty())
            column->addWidget(core::makeLabel(description, 12, 400, core::colors::darkInk, 0, card));
        addCard(m_logList, card);
    }
    m_logPage->setCurrentWidget(m_logRows.isEmpty() ? static_cast<QWidget*>(m_logEmpty) : m_logList);
}

// The staff rows and the log are read only for a session that holds the managers' right (none
// otherwise); nullopt when a newer load of the same list started meanwhile or the screen went.
QCoro::Task<std::optional<QList<QVariantMap>>> MobileStaffScreen::readForManagers(
    quint64 MobileStaffScreen::*generationOf, quint64 generation, std::function<QFuture<QList<QVariantMap>>()> read)
{
    // generationOf selects the counter of the list being read, so one method serves both lists and
    // a new load of one does not cancel a load of the other.
    QPointer<MobileStaffScreen> self(this);
    // Copied into the coroutine, so the function object still exists if the screen is destroyed
    // while the check is running.
    const auto checkRight = m_services.checkSessionRight;
    bool allowed = false;
    // With no function to ask, allowed stays false and the result is an empty list: a missing
    // check denies.
    if (checkRight) {
        QCoro::Task<bool> checking = checkRight(kAccountModule, kFullAccessRight);
        allowed = co_await checking;
    }
    // Tested before the query, so an overtaken load does not read at all. If load 1 is waiting
    // here and a refresh raises the counter to 2, load 1 wakes up, finds 2 instead of 1 and gives
    // nullopt.
    if (!self || self->*generationOf != generation)
        co_return std::nullopt;
    QList<QVariantMap> rows;
    if (allowed) {
        QFuture<QList<QVariantMap>> reading = read();
        rows = co_await reading;
    }
    // The query is a second wait, during which the same things can happen, so the test is
    // repeated.
    if (!self || self->*generationOf != generation)
        co_return std::nullopt;
    // Without the right this is an empty list and not nullopt, so the caller does replace its old
    // rows, with none.
    co_return rows;
}

// Reads the staff and redraws the list. Several calls may overlap; the one started last fills it.
QCoro::Task<> MobileStaffScreen::loadStaffList()
{
    QPointer<MobileStaffScreen> self(this);
    // Raising the counter makes this the current load and voids those still waiting.
    const quint64 generation = ++m_staffGeneration;
    m_loadingStaff = true;
    renderStaff();
    // The query captures the pointer alone and not the screen, so running it touches no member.
    data::DatabaseService* database = m_services.database;
    auto reading = readForManagers(&MobileStaffScreen::m_staffGeneration, generation,
        [database] { return reports::getStaffUsers(*database); });
    const std::optional<QList<QVariantMap>> rows = co_await reading;
    // An overtaken load leaves m_loadingStaff set on purpose: the flag now belongs to the newer
    // load, which clears it when its rows arrive.
    if (!self || !rows)
        co_return;
    m_staffRows = *rows;
    m_loadingStaff = false;
    renderStaff();
    emit staffLoaded();
}

// The counterpart of loadStaffList() for the log, with its own generation, flag and signal.
QCoro::Task<> MobileStaffScreen::loadUserLogs()
{
    QPointer<MobileStaffScreen> self(this);
    const quint64 generation = ++m_logGeneration;
    m_loadingLogs = true;
    renderLogs();
    data::DatabaseService* database = m_services.database;
    auto reading = readForManagers(&MobileStaffScreen::m_logGeneration, generation,
        [database] { return reports::getUserLogs(*database); });
    const std::optional<QList<QVariantMap>> rows = co_await reading;
    if (!self || !rows)
        co_return;
    m_logRows = *rows;
    m_loadingLogs = false;
    renderLogs();
    emit logsLoaded();
}

// Opens the form for a row, or for a new member when there is none, and stays suspended until the
// form ends. Only then is the tabbed page shown again and, after a change, both lists are read
// anew.
QCoro::Task<> MobileStaffScreen::openStaffPageAndReload(std::optional<QVariantMap> row)
{
    // One form at a time: a second tap while a form is open is ignored.
    if (!m_canManage || m_form)
        co_return;
    QPointer<MobileStaffScreen> self(this);
    auto* form = new StaffFormScreen(m_services, std::move(row), m_navigation);
    m_form = form;
    m_navigation->addWidget(form);
    m_navigation->setCurrentWidget(form);

    // Settled once: by the form's end, or with false when the form goes away first.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    // Shared by the two connections below, and the first call wins. After a save finished(true)
    // settles the result, and the later destroyed signal finds it finished and changes nothing.
    auto settle = [answer](bool value) {
        if (answer->future().isFinished())
            return;
        answer->addResult(value);
        answer->finish();
    };
    connect(form, &StaffFormScreen::finished, form, settle);
    // A form destroyed without finished() would otherwise leave this coroutine waiting for ever,
    // since its own hold on the promise keeps the promise unsettled.
    connect(form, &QObject::destroyed, [settle] { settle(false); });
    const QFuture<bool> ended = answer->future();
    const bool changed = co_await ended;
    if (!self)
        co_return;
    if (m_form) {
        // The form leaves the stack at once but is deleted only from the event loop, so code of
        // the form that is still running can come to its end.
        m_navigation->removeWidget(m_form);
        m_form->deleteLater();
    }
    m_navigation->setCurrentWidget(m_scaffold);
    emit formClosed(changed);
    // Leaving without a change keeps the lists as they are and saves two reads.
    if (!changed)
        co_return;
    auto loadingStaff = loadStaffList();
    co_await loadingStaff;
    // The first reload is one more wait in which the screen can go, so the pointer is tested again
    // before the log is loaded.
    if (!self)
        co_return;
    auto loadingLogs = loadUserLogs();
    co_await loadingLogs;
}

} // namespace tarvo::auth::ui
