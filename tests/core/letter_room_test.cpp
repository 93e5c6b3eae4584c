#include "core/ui/kit_label.h"

#include "core/kit_colors.h"
#include "core/pos_preferences.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/text_scale.h"
#include "devices/ui/receipt_header_card.h"
#include "support/letter_room.h"
#include "support/screenshots.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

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

// A plain label of the kit keeps the room over the margins its screen sets, and the margins over a
// change of its font.
TEST(LetterRoom, APlainLabelKeepsTheRoomOverTheMarginsItsScreenSets)
{
    std::unique_ptr<QLabel> label(core::makePlainLabel(QStringLiteral("Ödeme almak için dokunun"), 12, 400, Qt::black));
    label->setContentsMargins(6, 0, 6, 0);
    for (const int size : { 12, 20 }) {
        SCOPED_TRACE(testing::Message() << size << " px");
        QFont font = label->font();
        font.setPixelSize(size);
        label->setFont(font);
        label->resize(label->sizeHint());
        EXPECT_EQ(label->contentsMargins().left(), 6);
        EXPECT_EQ(label->contentsMargins().right(), 6);
        EXPECT_TRUE(showsLineWhole(label.get(), label->font(), label->text()));
    }
}

// The texts that were seen cut, in the widgets that show them, at the smallest, the usual and the
// largest text scale: each line is as tall as when drawn freely and clear of the edges of the box
// it is given (a button's caption: inside its padding), and a label is as tall as its lines.
TEST(LetterRoom, TheScreensTextsWithCapitalMarksShowWhole)
{
    struct Shown {
        std::unique_ptr<QWidget> root;
        QWidget* text = nullptr; // the widget that draws the line
        QString line; // of a plain label or a button
        QSize size; // the root's, when not its size hint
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
            return Shown { std::move(card), label, {}, {} };
        };
    };
    // A QLabel styled by a style sheet, as the table tiles are, given the room by the kit.
    const auto styledLabel = [](const QString& text, const QString& sheet) {
        return [text, sheet] {
            auto label = std::make_unique<QLabel>(text);
            label->setTextFormat(Qt::PlainText);
            label->setStyleSheet(sheet);
            label->setAlignment(Qt::AlignCenter);
            core::keepTextRoom(label.get());
            QLabel* shown = label.get();
            return Shown { std::move(label), shown, text, {} };
        };
    };
    // A text centred on a wide page at most 640 px wide between stretches, as the restaurant setup
    // pages set theirs: the page's layout asks its height at the page's width.
    const auto centredText = [](const QString& text, qreal size, int weight) {
        return [text, size, weight] {
            auto page = std::make_unique<QWidget>();
            auto* column = new QVBoxLayout(page.get());
            column->addStretch();
            core::KitLabel* label = core::makeLabel(text, size, weight, Qt::black, 0, page.get());
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setMaximumWidth(640);
            column->addWidget(label, 0, Qt::AlignHCenter);
            column->addStretch();
            return Shown { std::move(page), label, {}, QSize(1000, 500) };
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
                return Shown { std::move(card), found, {}, {} };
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
                return Shown { std::move(button), shown, shown->text(), {} };
            } },
        { "table tile hint", styledLabel(QStringLiteral("Ödeme almak için dokunun"),
                                 QStringLiteral("font-size: 12px; color: #78909C; border: none;")) },
        { "table tile status", styledLabel(QStringLiteral("Ödeme bekliyor"),
                                   QStringLiteral("font-size: 14px; font-weight: 700; border: none; color: #E65100;")) },
        { "setup page title", centredText(QStringLiteral("Restoran modülüne hoş geldiniz"), 22, 800) },
        { "setup page text",
            centredText(QStringLiteral("2 masa tanımlı. İsterseniz QR Menü’den yeni masa ekleyebilirsiniz."), 15, 400) },
        { "setup page wrapped text",
            centredText(QStringLiteral("Masalar, mutfak, garson ataması ve QR menü tek merkezden yönetilir. Bu sihirbaz "
                                       "temel adımları birlikte tamamlar. Önce masaları tanımlayın."),
                15, 400) },
    };

    TempFolders folders;
    auto db = makeDatabase(folders.dataFolder());
    core::PosPreferences preferences(*db);
    core::TextScaleApplier scale(preferences);
    for (const int percent : { core::PosPreferences::kMinFontScalePercent, 100, core::PosPreferences::kMaxFontScalePercent }) {
        scale.setFactor(percent / 100.0);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << percent << "%");
            Shown shown = c.make();
            ASSERT_NE(shown.text, nullptr);
            shown.root->show(); // polished: style sheets and the text scale take effect
            drainEvents();
            shown.root->resize(shown.size.isValid() ? shown.size : shown.root->sizeHint().expandedTo(QSize(320, 0)));
            drainEvents();
            if (auto* label = qobject_cast<core::KitLabel*>(shown.text)) {
                EXPECT_TRUE(showsLabelWhole(label));
            } else if (auto* button = qobject_cast<core::KitButton*>(shown.text)) {
                // The caption, right of the icon and inside the padding, in a button as wide as it asks.
                button->resize(button->sizeHint());
                drainEvents();
                const core::KitButtonStyle& style = button->buttonStyle();
                QFont font = button->font();
                font.setPixelSize(qRound(style.textSize));
                font.setWeight(QFont::Weight(style.textWeight));
                const int captionStart = style.padding.left() + style.iconSize + style.iconGap;
                const QRect caption(captionStart, style.padding.top(), button->width() - captionStart - style.padding.right(),
                    button->height() - style.padding.top() - style.padding.bottom());
                EXPECT_TRUE(showsLineWhole(button, font, shown.line, caption));
            } else {
                EXPECT_TRUE(showsLineWhole(shown.text, shown.text->font(), shown.line));
            }
            keepScreenshot(shown.root.get(),
                QStringLiteral("letter-room-%1-%2").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))).arg(percent));
        }
    }
}

} // namespace
} // namespace tarvo::test
