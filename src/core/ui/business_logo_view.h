#pragma once

#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace tarvo::core {

class PosPreferences;

// The company logo wherever the business is shown: the picture at the stored logo path, fitted whole
// into a rounded square, or a fallback icon on a coloured square when there is no logo, its file is
// gone or cannot be decoded. It follows the POS preferences.
//
// The logo lives in the data folder; a stored path that leads outside it is not read.
class BusinessLogoView : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        int size = 84;
        int iconSize = 48;
        KitIcon fallbackIcon = KitIcon::named(QStringLiteral("storefront"));
        QColor iconColor = colors::primaryBlue;
        QColor background = colors::lightBlue;
        qreal radius = 42;
    };

    BusinessLogoView(PosPreferences& preferences, Fields fields, QWidget* parent = nullptr);

    bool showsLogo() const { return !m_logo.isNull(); }
    // The file the view reads for a stored path; empty when none may be read.
    static QString logoFileFor(const QString& storedPath, const QString& dataFolder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    QPointer<PosPreferences> m_preferences;
    Fields m_fields;
    QImage m_logo;
};

} // namespace tarvo::core
