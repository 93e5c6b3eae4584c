#pragma once

#include "settings/operational_status.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <optional>

namespace tarvo::core {
class BusySpinner;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::settings::ui {

// "Operasyonel Durum": whether this register's data is safe and its cloud link works, at a glance. It
// checks once when first shown, again on its two buttons, and again when the backup times it shows
// have been recorded anew; nothing is polled. A reload keeps the last summary on screen; a check that
// ends after the card has gone changes nothing.
class OperationalStatusCard : public QWidget {
    Q_OBJECT
public:
    explicit OperationalStatusCard(OperationalStatusSources sources, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<SystemStatusSummary>& summary() const { return m_summary; }

    // Builds a new summary and shows it; with refreshFirst the pending-update state is fetched anew
    // first. Does nothing while a check runs.
    QCoro::Task<> loadOperationalStatus(bool refreshFirst = false);
    // "Supabase Kontrol": probes the cloud, then checks everything.
    QCoro::Task<> refreshCloudAndStatus();

    // What is shown, for the page and its tests.
    bool showsProgress() const;
    core::KitLabel* healthBanner() const { return m_banner; }
    QString rowValue(const QString& label) const; // "" when the row is not shown
    QStringList problemTexts() const;
    QStringList noteTexts() const;
    core::KitLabel* checkedLabel() const { return m_checked; }
    core::KitButton* copyButton() const { return m_copy; }
    core::KitButton* refreshAllButton() const { return m_refreshAll; }
    core::KitButton* cloudCheckButton() const { return m_cloudCheck; }

    // Puts the device code on the clipboard and says so.
    void copyDeviceCode();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The backup times were recorded anew: a shown summary whose times differ is checked again.
    QCoro::Task<> followRecordedBackupTimes();
    void setLoading(bool loading);
    void render();

    OperationalStatusSources m_sources;
    std::optional<SystemStatusSummary> m_summary;
    bool m_loading = false;
    bool m_shownOnce = false;
    bool m_readingTimes = false;

    QWidget* m_progress = nullptr;
    QWidget* m_summaryArea = nullptr;
    core::KitLabel* m_banner = nullptr;
    QHash<QString, core::KitLabel*> m_rows;
    QList<core::KitLabel*> m_problems;
    QList<core::KitLabel*> m_notes;
    core::KitLabel* m_checked = nullptr;
    core::KitButton* m_copy = nullptr;
    core::KitButton* m_refreshAll = nullptr;
    core::KitButton* m_cloudCheck = nullptr;
};

} // namespace tarvo::settings::ui
