#include "platform/ui/qt_turkish_texts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The test programs install Qt's Turkish texts as the program's main does; the dialogs Qt draws itself
// then speak Turkish.
TEST(QtTurkishTexts, QtsOwnDialogsAndButtonsSpeakTurkish)
{
    ASSERT_TRUE(platform::installTurkishQtTexts());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("İptal"));

    QFileDialog files(nullptr, QStringLiteral("Dosya Seç"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList texts;
    for (const QPushButton* button : files.findChildren<QPushButton*>())
        texts.append(button->text().remove(QLatin1Char('&')));
    ASSERT_FALSE(texts.isEmpty());
    for (const char* english : { "Save", "Cancel", "Open" })
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << texts.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace tarvo::test
