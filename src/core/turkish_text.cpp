#include "core/turkish_text.h"

namespace tarvo::core {

namespace {

constexpr char16_t kDottedCapitalI = u'\u0130'; // İ
constexpr char16_t kDotlessSmallI = u'\u0131'; // ı

} // namespace

QString turkishLower(const QString& text)
{
    QString mapped = text;
    for (QChar& c : mapped) {
        if (c == QChar(kDottedCapitalI))
            c = QLatin1Char('i');
        else if (c == QLatin1Char('I'))
            c = QChar(kDotlessSmallI);
    }
    // With "İ" gone, nothing left lower-cases to more than one character.
    return mapped.toLower();
}

QString turkishUpper(const QString& text)
{
    QString mapped = text;
    for (QChar& c : mapped) {
        if (c == QLatin1Char('i'))
            c = QChar(kDottedCapitalI);
        else if (c == QChar(kDotlessSmallI))
            c = QLatin1Char('I');
    }
    return mapped.toUpper();
}

QString foldForCompare(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t codePoint = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        // Qt has no simple mapping for "İ"; Unicode's is "i".
        char32_t lower = codePoint == kDottedCapitalI ? U'i' : QChar::toLower(codePoint);
        if (QChar::requiresSurrogates(lower) != (width == 2))
            lower = codePoint; // keep the length even if a mapping would cross planes
        if (width == 2) {
            folded.append(QChar(QChar::highSurrogate(lower)));
            folded.append(QChar(QChar::lowSurrogate(lower)));
        } else {
            folded.append(QChar(char16_t(lower)));
        }
        i += width;
    }
    return folded;
}

} // namespace tarvo::core
