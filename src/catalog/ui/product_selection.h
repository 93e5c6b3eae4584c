#pragma once

#include <QList>
#include <QSet>

namespace tarvo::catalog::ui {

// The products ticked in a list, in the order they were ticked, with a set for the look-ups per row.
class ProductSelection {
public:
    const QList<qint64>& ids() const { return m_order; }
    const QSet<qint64>& set() const { return m_set; }
    bool isEmpty() const { return m_order.isEmpty(); }
    qsizetype size() const { return m_order.size(); }
    bool contains(qint64 id) const { return m_set.contains(id); }

    void add(qint64 id)
    {
        if (!m_set.contains(id)) {
            m_set.insert(id);
            m_order.append(id);
        }
    }
    void remove(qint64 id)
    {
        if (m_set.remove(id))
            m_order.removeOne(id);
    }
    void toggle(qint64 id)
    {
        if (m_set.contains(id))
            remove(id);
        else
            add(id);
    }
    void clear()
    {
        m_order.clear();
        m_set.clear();
    }
    // Drops every id the predicate refuses.
    template <typename Keep>
    void keepOnly(Keep keep)
    {
        for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
            if (!keep(m_order[i])) {
                m_set.remove(m_order[i]);
                m_order.removeAt(i);
            }
        }
    }

private:
    QList<qint64> m_order;
    QSet<qint64> m_set;
};

} // namespace tarvo::catalog::ui
