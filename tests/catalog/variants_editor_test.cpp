/*
 * Tests the variants editor on its own, without a dialog or database. A test opens it with a list
 * of variants, edits its rows through the named child widgets, and reads the outcome from the
 * variantsEdited signal, whose argument is the complete list after the edit. The signal spy is the
 * link between the two: helpers that type or choose cause emissions, and last() takes the newest
 * one.
 */
#include "catalog/ui/variants_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using tarvo::catalog::ProductVariant;
using tarvo::catalog::VariantsEditor;

namespace {

// A null colour or barcode becomes a null QString, not an empty one. Product id 7 and sort order 3
// are deliberately not zero, so the test can see that the editor hands both back as 0.
ProductVariant stored(qint64 id, const char* size, const char* colour, const char* barcode, qint64 stock)
{
    ProductVariant v;
    v.id = id;
    v.productId = 7;
    v.size = QString::fromUtf8(size);
    v.color = colour ? QString::fromUtf8(colour) : QString();
    v.barcode = barcode ? QString::fromUtf8(barcode) : QString();
    v.stock = stock;
    v.sortOrder = 3;
    return v;
}

class VariantsEditorTest : public ::testing::Test {
protected:
    void open(const QList<ProductVariant>& variants)
    {
        editor = std::make_unique<VariantsEditor>(variants);
        editor->resize(600, 400);
        editor->show();
        // Attached after the editor is built and shown, so the count starts at zero and covers
        // edits alone.
        spy = std::make_unique<QSignalSpy>(editor.get(), &VariantsEditor::variantsEdited);
    }
    // Needs at least one emission; calling it before an edit would read from an empty spy.
    QList<ProductVariant> last() const { return spy->last().at(0).value<QList<ProductVariant>>(); }
    template <typename W>
    W* field(int row, const char* name) const
    {
        W* found = editor->rowCard(row)->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(int row, const char* name, const QString& text)
    {
        auto* edit = field<QLineEdit>(row, name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
    // A text that is not offered gives index -1, which leaves the box without a selection instead
    // of failing here.
    void choose(int row, const char* name, const QString& text)
    {
        auto* box = field<QComboBox>(row, name);
        box->setCurrentIndex(box->findText(text));
    }

    std::unique_ptr<VariantsEditor> editor;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_F(VariantsEditorTest, AddingAndRemovingRowsHandsOverTheWholeList)
{
    open({});
    EXPECT_TRUE(editor->emptyLine()->isVisible());
    QTest::mouseClick(editor->findChild<QAbstractButton*>("variantAdd"), Qt::LeftButton);
    // One click gives exactly one signal, and the new row equals a default ProductVariant, with no
    // id until it is stored.
    ASSERT_EQ(spy->size(), 1);
    ASSERT_EQ(last().size(), 1);
    EXPECT_EQ(last().at(0), ProductVariant {});
    EXPECT_FALSE(editor->emptyLine()->isVisible());

    QTest::mouseClick(field<QToolButton>(0, "variantDelete"), Qt::LeftButton);
    EXPECT_TRUE(last().isEmpty());
    EXPECT_TRUE(editor->emptyLine()->isVisible());
}

TEST_F(VariantsEditorTest, EditsReadAsTheStoreWantsThem)
{
    open({ stored(11, "M", "Siyah", " 2000000111110 ", 4), stored(12, "Özel", nullptr, nullptr, 2) });
    EXPECT_EQ(field<QComboBox>(1, "variantSize")->currentText(), "Özel"); // kept although not offered
    EXPECT_EQ(field<QComboBox>(1, "variantColour")->currentIndex(), -1);

    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<void(const ProductVariant&)> check;
    };
    // The cases run in order on the same editor, so each starts from what the previous one left in
    // row 0 and checks just the field it changed.
    const QList<Case> cases {
        { "price with a comma", [&] { type(0, "variantPrice", "12,5"); },
            [](const ProductVariant& v) { EXPECT_EQ(v.priceOverride, 12.5); } },
        { "price that is no number", [&] { type(0, "variantPrice", "abc"); },
            [](const ProductVariant& v) { EXPECT_FALSE(v.priceOverride); } },
        { "cleared stock", [&] { type(0, "variantStock", ""); }, [](const ProductVariant& v) { EXPECT_EQ(v.stock, 0); } },
        { "letters in the stock are dropped", [&] { type(0, "variantStock", "4a2"); },
            [](const ProductVariant& v) { EXPECT_EQ(v.stock, 42); } },
        { "barcode with separators", [&] { type(0, "variantBarcode", " 123-456 789 012 "); },
            [](const ProductVariant& v) { EXPECT_EQ(v.barcode, "0123456789012"); } },
        { "blank barcode", [&] { type(0, "variantBarcode", "   "); }, [](const ProductVariant& v) { EXPECT_TRUE(v.barcode.isNull()); } },
        { "size back to none", [&] { choose(0, "variantSize", "—"); }, [](const ProductVariant& v) { EXPECT_TRUE(v.size.isNull()); } },
        { "colour chosen", [&] { choose(0, "variantColour", "Kırmızı"); },
            [](const ProductVariant& v) { EXPECT_EQ(v.color, "Kırmızı"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = spy->size();
        c.edit();
        // Typing can emit once per key, so the test asks for more signals than before, not for
        // one. The last list holds the finished text.
        ASSERT_GT(spy->size(), before);
        const QList<ProductVariant> list = last();
        ASSERT_EQ(list.size(), 2);
        c.check(list.at(0));
        // Ids are kept so sold lines still find their variant; product id and order are the dialog's.
        EXPECT_EQ(list.at(0).id, 11);
        EXPECT_EQ(list.at(1).id, 12);
        EXPECT_EQ(list.at(0).productId, 0);
        EXPECT_EQ(list.at(0).sortOrder, 0);
    }
}
