/*
 * Builds two report tabs from loosely typed QVariantMap rows, laid out as cards with tables,
 * figures or an empty text. In both tabs display() runs the list from displaySteps() straight
 * through, while another caller may run the steps one at a time. Making that list already hides
 * the former widgets. Its first steps delete them and the later ones build the new content, so the
 * steps must run in order. The step lambdas hold the tab by raw pointer and their rows by copy, so
 * the tab must outlive them but the caller's data need not.
 */
#include "reports/ui/restaurant_reports_tab.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "reports/report_screen_texts.h"
#include "reports/ui/report_tables.h"

#include <QScrollArea>
#include <QTableWidget>

#include <memory>

namespace tarvo::reports::ui {

namespace {

const QColor kAccent { 0x15, 0x65, 0xC0 };

// A missing key and a null value both show as a dash, while an empty string that is not null
// passes through as a blank cell.
QString textOf(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() || !value.isValid() ? QStringLiteral("—") : value.toString();
}

// Falls back to "0" where textOf() shows a dash. The sale lines also read order_id through it, so
// a line without an id shows 0.
QString countOf(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() || !value.isValid() ? QStringLiteral("0") : value.toString();
}

// Has no fallback text of its own: a missing key reaches parseDoubleLoose as an invalid QVariant,
// and the number that comes back is formatted like any other.
QString moneyOf(const QVariantMap& row, const char* key)
{
    return core::formatLiraPlain(core::parseDoubleLoose(row.value(QString::fromLatin1(key))));
}

double numberOf(const QVariantMap& row, const char* key) { return core::parseDoubleLoose(row.value(QString::fromLatin1(key))); }

// A value that is missing or not a list gives no maps, so the caller's loop does not run. An
// element that is not a map becomes an empty one, whose cells then take the fallbacks above.
QList<QVariantMap> mapsOf(const QVariant& list)
{
    QList<QVariantMap> maps;
    for (const QVariant& v : list.toList())
        maps.append(v.toMap());
    return maps;
}

QWidget* emptyBody(const QString& text, QWidget* parent)
{
    auto* label = core::makeLabel(text, 14, 500, core::colors::slateText, 0, parent);
    // emptyText() finds the label by this object name, so the two strings must change together.
    label->setObjectName(QStringLiteral("cardEmptyText"));
    return label;
}

QWidget* statColumn(const QString& label, const QString& value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 4);
    column->addWidget(core::makeLabel(label, 12, 500, core::colors::slateText, 1, box));
    column->addWidget(core::makeLabel(value, 20, 800, core::colors::headingInk, 1, box));
    return box;
}

} // namespace

void retireWidgets(QList<QPointer<QWidget>>& retired, const QList<QPointer<QWidget>>& widgets)
{
    // A QPointer turns null when its widget is deleted, so this drops what earlier steps have
    // deleted. Without it the list would grow with each display.
    retired.removeAll(QPointer<QWidget>());
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget) {
            // Deletion waits for a later step, so the widget must vanish now or it would stay on
            // screen beside its replacement.
            widget->hide();
            retired.append(widget);
        }
    }
}

RestaurantReportsTab::RestaurantReportsTab(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = core::makeColumn(this);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the viewport, which it must do because the horizontal
    // scroll bar is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_column = core::makeColumn(m_content, 16);
    m_column->setContentsMargins(0, 0, 4, 16);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
    // Empty data still yields the full set of cards, so card() finds them before the first load
    // and the tables show their empty texts.
    display({});
}

void RestaurantReportsTab::display(const RestaurantReportsData& data)
{
    for (const std::function<void()>& step : displaySteps(data))
        step();
}

// The call itself changes the tab: the layout and m_cards are emptied before a step has run, so
// card() returns null until the step that adds the card. kitchenValues(), statusLines() and
// sourceLines() keep their former values until their own steps run.
QList<std::function<void()>> RestaurantReportsTab::displaySteps(RestaurantReportsData data)
{
    QList<std::function<void()>> steps;
    // The previous cards go first, one a step: a card with its table is itself work to delete. Cards
    // of a display whose steps did not all run are still in the list and go now.
    retireWidgets(m_retired, takeBuilt());
    // Each step holds a guarded pointer. If a second call queues the same widget again, the step
    // that runs first deletes it and the other deletes a null pointer, which does nothing.
    for (const QPointer<QWidget>& widget : std::as_const(m_retired))
        steps.append([widget] { delete widget.data(); });

    // Captures just the rows this card needs. Qt containers share their data until one is changed,
    // so the copy is cheap.
    steps.append([this, tableStats = data.tableStats] {
        QList<QStringList> tables;
        for (const QVariantMap& row : tableStats)
            tables.append({ textOf(row, "table_name"), countOf(row, "order_count"), moneyOf(row, "revenue"), moneyOf(row, "avg_ticket") });
        addCard(QStringLiteral("Masa Performansı"), QStringLiteral("Tahsil edilen masa ödemeleri"), QStringLiteral("table"),
            tableOrEmpty({ QStringLiteral("Masa"), QStringLiteral("Adisyon"), QStringLiteral("Ciro"), QStringLiteral("Ort. Adisyon") },
                tables, QStringLiteral("Bu dönemde masa tahsilatı yok. Masa ödemeleri alındıkça burada görünür.")));
    });

    steps.append([this, waiterStats = data.waiterStats] {
        QList<QStringList> waiters;
        for (const QVariantMap& row : waiterStats)
            waiters.append({ textOf(row, "waiter_name"), countOf(row, "order_count"), moneyOf(row, "revenue") });
        addCard(QStringLiteral("Garson Performansı"), QStringLiteral("Masa tahsilatına bağlı garson cirosu"), QStringLiteral("person"),
            tableOrEmpty({ QStringLiteral("Garson"), QStringLiteral("Adisyon"), QStringLiteral("Ciro") }, waiters,
                QStringLiteral("Garson atamalı masa tahsilatı bulunamadı.")));
    });

    steps.append([this, kitchen = data.kitchenTimes, orderFlow = data.orderFlow] {
        const double average = numberOf(kitchen, "avg_minutes");
        // The order must match statLabels below, as the loop pairs the two lists by index. The
        // rejection rate arrives as a fraction: 0.125 becomes 12.5 before it is formatted as a
        // percentage.
        m_kitchen = { oneDecimal(average) + QStringLiteral(" dk"), oneDecimal(numberOf(kitchen, "min_minutes")) + QStringLiteral(" dk"),
            oneDecimal(numberOf(kitchen, "max_minutes")) + QStringLiteral(" dk"),
            oneDecimal(numberOf(orderFlow, "rejection_rate") * 100) + QStringLiteral(" %") };
        auto* stats = new QWidget(m_content);
        auto* statsRow = core::makeRow(stats, 12);
        const QStringList statLabels { QStringLiteral("Ortalama"), QStringLiteral("En hızlı"), QStringLiteral("En yavaş"),
            QStringLiteral("Red oranı") };
        for (int i = 0; i < statLabels.size(); ++i)
            statsRow->addWidget(statColumn(statLabels.at(i), m_kitchen.at(i), stats), 1);
        addCard(QStringLiteral("Mutfak Süresi"),
            QStringLiteral("Ort. hazırlık: ") + oneDecimal(average) + QStringLiteral(" dk · ")
                + QString::number(core::parseIntLoose(kitchen.value(QStringLiteral("prepared_count")))) + QStringLiteral(" sipariş"),
            QStringLiteral("kitchen"), stats);
    });

    steps.append([this, orderFlow = data.orderFlow] {
        // These lists belong to the tab and not to the card, and the loops append to them. Without
        // the clearing, a second display would repeat the old lines.
        m_status.clear();
        m_source.clear();
        for (const QVariantMap& row : mapsOf(orderFlow.value(QStringLiteral("by_status"))))
            m_status.append(orderStatusLabel(row.value(QStringLiteral("status")).toString()) + QStringLiteral(": ") + countOf(row, "count"));
        for (const QVariantMap& row : mapsOf(orderFlow.value(QStringLiteral("by_source"))))
            m_source.append(orderSourceLabel(row.value(QStringLiteral("source")).toString()) + QStringLiteral(": ") + countOf(row, "count"));
        auto* flow = new QWidget(m_content);
        auto* flowRow = core::makeRow(flow, 16);
        for (const auto& [heading, lines] : { std::pair { QStringLiteral("Durum"), m_status }, std::pair { QStringLiteral("Kaynak"), m_source } }) {
            auto* columnBox = new QWidget(flow);
            auto* column = core::makeColumn(columnBox, 4);
            column->addWidget(core::makeLabel(heading, 14, 800, core::colors::headingInk, 1, columnBox));
            for (const QString& line : lines)
                column->addWidget(core::makeLabel(line, 14, 500, core::colors::darkInk, 2, columnBox));
            column->addStretch(1);
            flowRow->addWidget(columnBox, 1, Qt::AlignTop);
        }
        addCard(QStringLiteral("Sipariş Akışı"), QStringLiteral("Kaynak ve durum dağılımı"), QStringLiteral("cloud_sync"), flow);
    });

    // One step adds two cards, as both read the same modifierReport map.
    steps.append([this, modifiers = data.modifierReport] {
        QList<QStringList> modifierRows;
        for (const QVariantMap& row : mapsOf(modifiers.value(QStringLiteral("modifiers"))))
            modifierRows.append({ textOf(row, "group_name"), textOf(row, "option_name"), countOf(row, "quantity"), moneyOf(row, "revenue") });
        addCard(QStringLiteral("Modifier Özeti"),
            QStringLiteral("Ek gelir: ") + moneyOf(modifiers, "modifier_extra_revenue") + QStringLiteral(" · ")
                + QString::number(core::parseIntLoose(modifiers.value(QStringLiteral("lines_with_modifiers")))) + QStringLiteral(" satır"),
            QStringLiteral("tune"),
            tableOrEmpty({ QStringLiteral("Grup"), QStringLiteral("Seçenek"), QStringLiteral("Adet"), QStringLiteral("Ek Gelir") },
                modifierRows, QStringLiteral("Seçilen dönemde modifier satışı yok.")));

        QList<QStringList> typeRows;
        for (const QVariantMap& row : mapsOf(modifiers.value(QStringLiteral("product_types"))))
            typeRows.append({ productTypeLabel(row.value(QStringLiteral("product_type"))), countOf(row, "quantity"), moneyOf(row, "revenue") });
        addCard(QStringLiteral("Ürün Tipi Kırılımı"), QStringLiteral("Perakende vs restoran satışları"), QStringLiteral("category"),
            tableOrEmpty({ QStringLiteral("Tip"), QStringLiteral("Adet"), QStringLiteral("Ciro") }, typeRows, QStringLiteral("Satış verisi yok.")));
    });

    // The line table is the longest part: its card comes first and its cells follow a slice a step.
    constexpr qsizetype kLinesPerStep = 100;
    // The steps run after this function has returned, so the rows and the table pointer live in
    // shared holders. The next step fills them, the slice steps read them, and they are freed with
    // the last lambda that holds them.
    auto lineRows = std::make_shared<QList<QStringList>>();
    // The inner QPointer covers a table that is deleted between two steps, for example when a
    // newer display retires its card: the remaining slices then find null and do nothing.
    auto lineTable = std::make_shared<QPointer<QTableWidget>>();
    steps.append([this, lineDetails = data.lineDetails, lineRows, lineTable] {
        for (const QVariantMap& row : lineDetails) {
            const QString date = row.value(QStringLiteral("date")).toString();
            const QString time = row.value(QStringLiteral("time")).toString();
            // Date and time are joined without a fallback, so a line with neither shows a single
            // space.
            lineRows->append({ countOf(row, "order_id"), textOf(row, "product_label"), countOf(row, "quantity"),
                moneyOf(row, "line_total"), date + QLatin1Char(' ') + time });
        }
        const QStringList headings { QStringLiteral("Fiş"), QStringLiteral("Ürün"), QStringLiteral("Adet"), QStringLiteral("Tutar"),
            QStringLiteral("Tarih") };
        QWidget* body = nullptr;
        if (lineRows->isEmpty()) {
            body = emptyBody(QStringLiteral("Satır detayı bulunamadı."), m_content);
        } else {
            // The table gets its full row count here, so the slice steps have cells to write and
            // need not add rows.
            QTableWidget* table = makeEmptyReportTable(headings, int(lineRows->size()), m_content);
            *lineTable = table;
            body = table;
        }
        addCard(QStringLiteral("Satır Detayı (Modifier Etiketli)"), QStringLiteral("Son 500 satış kalemi"), QStringLiteral("receipt"), body);
        // Must follow the last card, where it takes the spare height and keeps the cards at the
        // top. takeBuilt() removes it along with the cards' layout items.
        m_column->addStretch(1);
    });
    // With 250 lines, from takes the values 0, 100 and 200, giving three steps. The last one asks
    // for rows up to 300, so fillReportRows has to accept an end beyond the list. Without lines no
    // step is added, which fits the empty text chosen above.
    for (qsizetype from = 0; from < data.lineDetails.size(); from += kLinesPerStep) {
        steps.append([lineRows, lineTable, from] {
            if (QTableWidget* table = lineTable->data())
                fillReportRows(table, *lineRows, from, from + kLinesPerStep, -1);
        });
    }
    return steps;
}

// Forgets the cards and empties the layout but deletes no widget: the caller becomes responsible
// for hiding and deleting what it gets back.
QList<QPointer<QWidget>> RestaurantReportsTab::takeBuilt()
{
    QList<QPointer<QWidget>> old;
    for (QWidget* widget : std::as_const(m_built))
        old.append(widget);
    m_built.clear();
    m_cards.clear();
    // Deleting a layout item leaves its widget alive as a child of m_content. The trailing stretch
    // goes too; left in place, it would sit above the next cards.
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    return old;
}

// Cards appear in the order of these calls. m_cards serves the lookups by title and m_built the
// later removal, so a card has to be in both. table() and emptyText() search the card's children,
// so they count on the body ending up beneath it.
void RestaurantReportsTab::addCard(const QString& title, const QString& subtitle, const QString& icon, QWidget* body)
{
    auto* card = new core::SectionCard({ title, subtitle, core::KitIcon::named(icon), kAccent, nullptr, body }, m_content);
    m_cards.append(card);
    m_built.append(card);
    m_column->addWidget(card);
}

// Gives a card either a table or an empty text, not both, which table() and emptyText() rely on.
// The sale lines make the same choice themselves, because their table is filled later.
QWidget* RestaurantReportsTab::tableOrEmpty(
    const QStringList& headings, const QList<QStringList>& rows, const QString& empty, int boldColumn)
{
    if (rows.isEmpty())
        return emptyBody(empty, m_content);
    return makeReportTable(headings, rows, boldColumn, m_content);
}

// Compares with the title as shown, so the card titles double as lookup keys and changing one
// breaks its callers. Returns null for an unknown title or a card whose step has not run yet.
core::SectionCard* RestaurantReportsTab::card(const QString& title) const
{
    for (core::SectionCard* card : m_cards) {
        if (card->titleLabel()->text() == title)
            return card;
    }
    return nullptr;
}

QTableWidget* RestaurantReportsTab::table(const QString& cardTitle) const
{
    core::SectionCard* found = card(cardTitle);
    // The search goes through all levels below the card. Null can also mean that the card itself
    // was not found.
    return found ? found->findChild<QTableWidget*>() : nullptr;
}

// An empty result does not tell a card with data from a card that does not exist.
QString RestaurantReportsTab::emptyText(const QString& cardTitle) const
{
    core::SectionCard* found = card(cardTitle);
    if (!found)
        return {};
    const auto* label = found->findChild<core::KitLabel*>(QStringLiteral("cardEmptyText"));
    return label ? label->text() : QString();
}

QStringList RestaurantReportsTab::kitchenValues() const { return m_kitchen; }
QStringList RestaurantReportsTab::statusLines() const { return m_status; }
QStringList RestaurantReportsTab::sourceLines() const { return m_source; }

RecipeCostTab::RecipeCostTab(QWidget* parent)
    : QWidget(parent)
{
    // Installs the layout that showRecipeCosts() reaches through layout(), so it must come before
    // display().
    core::makeColumn(this);
    display({});
}

void RecipeCostTab::display(const QList<QVariantMap>& recipeCosts)
{
    for (const std::function<void()>& step : displaySteps(recipeCosts))
        step();
}

QList<std::function<void()>> RecipeCostTab::displaySteps(QList<QVariantMap> recipeCosts)
{
    QList<std::function<void()>> steps;
    // Null on the first call, from the constructor, and again when a former list's build step has
    // not run. Clearing it below keeps the same widget from being retired twice.
    if (m_current) {
        m_current->hide();
        retireWidgets(m_retired, { m_current });
        m_current = nullptr;
    }
    for (const QPointer<QWidget>& widget : std::as_const(m_retired))
        steps.append([widget] { delete widget.data(); });
    // Cleared now and not in the last step: table() and placeholder() hand out raw pointers, which
    // would dangle once the deletion steps have run.
    m_table = nullptr;
    m_placeholder = nullptr;
    steps.append([this, recipeCosts] { showRecipeCosts(recipeCosts); });
    return steps;
}

void RecipeCostTab::showRecipeCosts(const QList<QVariantMap>& recipeCosts)
{
    m_table = nullptr;
    m_placeholder = nullptr;
    if (recipeCosts.isEmpty()) {
        m_placeholder = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("restaurant_menu")),
            QStringLiteral("Henüz reçeteli ürün tanımlanmamış"),
            QStringLiteral("Ürünler ekranından bir ürüne reçete ekleyerek maliyet takibini başlatabilirsiniz."), this);
        // m_current is the outermost widget of either branch, so retiring it takes everything
        // inside along, including m_table.
        m_current = m_placeholder;
    } else {
        QList<QStringList> rows;
        for (const QVariantMap& row : recipeCosts)
            rows.append({ textOf(row, "product_name"), textOf(row, "category"), countOf(row, "item_count"), moneyOf(row, "unit_cost") });
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(scroll);
        auto* column = core::makeColumn(content);
        column->setContentsMargins(0, 0, 4, 16);
        m_table = makeReportTable({ QStringLiteral("Ürün"), QStringLiteral("Kategori"), QStringLiteral("Malzeme"),
                                      QStringLiteral("Birim Maliyet") },
            rows, 3, content);
        column->addWidget(new core::SectionCard({ QStringLiteral("Reçeteli Ürün Maliyet Raporu"),
                                                    QStringLiteral("Birim maliyet, reçetedeki malzeme alış fiyatlarından hesaplanır"),
                                                    core::KitIcon::named(QStringLiteral("receipt")), kAccent, nullptr, m_table,
                                                    QMargins(0, 0, 0, 0) },
            content));
        column->addStretch(1);
        scroll->setWidget(content);
        m_current = scroll;
    }
    // The former widget needs no removal from the layout by hand, as Qt drops the layout item of a
    // widget that is deleted.
    layout()->addWidget(m_current);
}

} // namespace tarvo::reports::ui
