#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tarvo::core {

// The sections of the main shell, in menu order.
enum class AppSection {
    dashboard,
    reports,
    pos,
    restaurant,
    products,
    customers,
    cari,
    company,
    purchases,
    accounting,
    eInvoice,
    staff,
    remoteSupport,
    settings,
};

const QList<AppSection>& allSections();
QString sectionName(AppSection section); // "AppSection.dashboard"
QString sectionLabel(AppSection section); // the menu label
QString sectionIconName(AppSection section); // a rail icon name
// The permission module whose rights open a section that has no rule of its own; empty otherwise.
QString sectionModule(AppSection section);

struct SectionMenuEntry {
    AppSection section;
    QString label;
    QString icon;

    bool operator==(const SectionMenuEntry&) const = default;
};

// The name line of the rail's footer (the role line is auth::roleLabel).
QString userDisplayName(const QVariantMap& user);

// Width rules of the window, in logical pixels. A width of 0 or less, or not a number, counts as a
// desktop window.
bool isPhoneWidth(qreal width); // greater than 0 and less than 600
int railWidthFor(qreal width); // 68 below 900, 200 below 1100, else 280

} // namespace tarvo::core
