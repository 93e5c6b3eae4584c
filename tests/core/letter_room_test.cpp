#include "core/ui/kit_label.h"

#include "core/kit_colors.h"
#include "core/pos_preferences.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/text_scale.h"
#include "devices/ui/receipt_header_card.h"
#include "support/letter_room.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarvo::test {
namespace {

// Rows of the label's own picture that hold ink.
std::pair<int, int> inkRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 230) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}

// A label drawn in its own height leaves the top and bottom rows clear: nothing of the dots of Ö and
// İ, the breve of Ğ or the tails of ş and ç is cut off, at any size the text scale makes and with the
// line heights the screens set.
TEST(LetterRoom, TurkishCapitalsAndTailsShowWholeInALabelsOwnHeight)
{
    for (const qreal size : { 9.0, 10.0, 12.0, 13.0, 14.0, 16.0, 18.0, 20.0, 24.0, 28.0, 36.0 }) {
        for (const qreal lineHeight : { 0.0, 1.0, 1.2, 1.35 }) {
            for (const int weight : { 400, 700, 900 }) {
                SCOPED_TRACE(testing::Message() << size << " px, line " << lineHeight << ", weight " << weight);
                core::KitLabel label(QStringLiteral("ÖÜĞŞÇİ Önizleme\nİskonto şç"), { size, weight, Qt::black });
                label.setLineHeight(lineHeight);
                label.resize(label.sizeHint().width(), label.heightForWidth(label.sizeHint().width()));
                QImage image(label.size(), QImage::Format_ARGB32);
                image.fill(Qt::white);
                label.render(&image);
                const auto [first, last] = inkRows(image);
                ASSERT_GE(first, 0);
                EXPECT_GT(first, 0);
                EXPECT_LT(last, image.height() - 1);
            }
        }
    }
}

// The texts that were seen cut, in the widgets that show them, at the smallest and the largest text
// scale: the line of each is as tall as when drawn freely and clear of its widget's edges.
TEST(LetterRoom, TheScreensTextsWithCapitalMarksShowWhole)
{
    struct Shown {
        std::unique_ptr<QWidget> root;
        QWidget* text = nullptr; // the widget that draws the line
        QFont font;
        QString line;
        QRect area; // of the text widget's picture; empty: all of it
    };
    struct Case {
        const char* name;
        std::function<Shown()> make;
    };
    const auto kpiCard = [](bool compact) {
        return [compact] {
            auto card = std::make_unique<core::KpiCard>(core::KpiCard::Fields { QStringLiteral("Ciro (Bugün)"),
                QStringLiteral("₺0,00"), core::KitIcon::named(QStringLiteral("trending_up")), core::colors::primaryBlue,
                QStringLiteral("Önceki dönem verisi yok"), compact });
            auto* label = card->subtitleLabel();
            return Shown { std::move(card), label, {}, label->text(), {} };
        };
    };
    // Styled as the label over a QLabel's text: set by a style sheet, as the table tiles and the
    // restaurant setup pages do.
    const auto styledLabel = [](const QString& text, const QString& sheet) {
        return [text, sheet] {
            auto label = std::make_unique<QLabel>(text);
            label->setTextFormat(Qt::PlainText);
            label->setStyleSheet(sheet);
            label->setAlignment(Qt::AlignCenter);
            core::keepTextRoom(label.get());
            QLabel* shown = label.get();
            return Shown { std::move(label), shown, {}, text, {} };
        };
    };
    const QList<Case> cases {
        { "dashboard card", kpiCard(false) },
        { "compact dashboard card", kpiCard(true) },
        { "receipt header preview",
            [] {
                auto card = std::make_unique<devices::ReceiptHeaderCard>(devices::ReceiptHeaderServices {});
                core::KitLabel* found = nullptr;
                for (auto* label : card->findChildren<core::KitLabel*>())
                    if (label->text() == QStringLiteral("Önizleme"))
                        found = label;
                return Shown { std::move(card), found, {}, QStringLiteral("Önizleme"), {} };
            } },
        { "cart discount button",
            [] {
                // As the cart's flat buttons: text style, a receipt icon, 13 px.
                core::KitButtonStyle style = core::KitButtonStyle::text(core::colors::primaryBlue);
                style.padding = { 10, 6, 10, 6 };
                style.textSize = 13;
                auto button = std::make_unique<core::KitButton>(
                    QStringLiteral("Sepet İskontosu"), style, core::KitIcon::named(QStringLiteral("receipt")));
                core::KitButton* shown = button.get();
                return Shown { std::move(button), shown, {}, shown->text(), {} };
            } },
        { "table tile hint", styledLabel(QStringLiteral("Ödeme almak için dokunun"),
                                 QStringLiteral("font-size: 12px; color: #78909C; border: none;")) },
        { "table tile status", styledLabel(QStringLiteral("Ödeme bekliyor"),
                                   QStringLiteral("font-size: 14px; font-weight: 700; border: none; color: #E65100;")) },
        { "setup page title", styledLabel(QStringLiteral("Restoran modülüne hoş geldiniz"),
                                  QStringLiteral("font-size: 22px; font-weight: 800; color: #1A2332;")) },
        { "setup page text", styledLabel(QStringLiteral("2 masa tanımlı. İsterseniz QR Menü’den yeni masa ekleyebilirsiniz."),
                                 QStringLiteral("font-size: 15px; color: #475569;")) },
    };

    TempFolders folders;
    auto db = makeDatabase(folders.dataFolder());
    core::PosPreferences preferences(*db);
    core::TextScaleApplier scale(preferences);
    for (const qreal factor : { 1.0, core::PosPreferences::kMaxFontScalePercent / 100.0 }) {
        scale.setFactor(factor);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << factor);
            Shown shown = c.make();
            ASSERT_NE(shown.text, nullptr);
            shown.root->show(); // polished: style sheets and the text scale take effect
            drainEvents();
            shown.root->resize(shown.root->sizeHint().expandedTo(QSize(320, 0)));
            drainEvents();
            QFont font = shown.text->font();
            QRect area;
            if (auto* label = qobject_cast<core::KitLabel*>(shown.text)) {
                font = label->textFont();
            } else if (auto* button = qobject_cast<core::KitButton*>(shown.text)) {
                // The caption only, right of the icon.
                shown.text->resize(shown.text->sizeHint());
                const core::KitButtonStyle& style = button->buttonStyle();
                font.setPixelSize(qRound(style.textSize));
                font.setWeight(QFont::Weight(style.textWeight));
                const int captionStart = style.padding.left() + style.iconSize + style.iconGap;
                area = QRect(captionStart, 0, button->width() - captionStart, button->height());
            }
            EXPECT_TRUE(showsLineWhole(shown.text, font, shown.line, area));
        }
    }
}

} // namespace
} // namespace tarvo::test
