#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>
#include <vector>

namespace tarvo::data {

// The few distinct texts a column repeats over many rows (types, categories, payment methods), each
// decoded once and shared by the rows that hold it: a known text is matched on its stored bytes,
// before any string is made. NULL gives an empty text.
class SharedTexts {
public:
    QString text(QByteArrayView stored)
    {
        if (stored.isNull())
            return {};
        for (const auto& [bytes, text] : m_known) {
            if (QByteArrayView(bytes) == stored)
                return text;
        }
        QString decoded = QString::fromUtf8(stored);
        if (m_known.size() < kKept)
            m_known.emplace_back(stored.toByteArray(), decoded);
        return decoded;
    }

private:
    static constexpr size_t kKept = 32;
    std::vector<std::pair<QByteArray, QString>> m_known;
};

} // namespace tarvo::data
