#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tarvo::core {

class PosPreferences;

// Applies the global text scale of the POS preferences to every widget of the program: the
// application font, and the sizes of the kit's labels and buttons, which set their own pixel sizes.
// New widgets take it when they are first shown; a change of the preferences rescales every open
// screen at once. One per process; it restores the unscaled sizes when it goes.
class TextScaleApplier : public QObject {
    Q_OBJECT
public:
    explicit TextScaleApplier(PosPreferences& preferences, QObject* parent = nullptr);
    ~TextScaleApplier() override;

    qreal factor() const { return m_factor; }
    void setFactor(qreal factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyToAll();
    void applyTo(QWidget* widget) const;

    QPointer<PosPreferences> m_preferences;
    QFont m_baseFont;
    qreal m_factor = 1.0;
};

} // namespace tarvo::core
