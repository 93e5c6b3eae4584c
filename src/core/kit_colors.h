#pragma once

#include <QColor>

namespace tarvo::core::colors {

// The fixed colours the shared blocks repeat.
inline const QColor primaryBlue { 0x15, 0x65, 0xC0 }; // #1565C0
inline const QColor lightBlue { 0xE3, 0xF2, 0xFD }; // #E3F2FD
inline const QColor fieldFill { 0xF5, 0xF9, 0xFD }; // #F5F9FD
inline const QColor headingInk { 0x1A, 0x23, 0x32 }; // #1A2332
inline const QColor darkInk { 0x26, 0x32, 0x38 }; // #263238
inline const QColor slateText { 0x64, 0x74, 0x8B }; // #64748B
inline const QColor greyBlueText { 0x78, 0x90, 0x9C }; // #78909C
inline const QColor mutedIcon { 0x90, 0xA4, 0xAE }; // #90A4AE
inline const QColor hairline { 0xE2, 0xE8, 0xF0 }; // #E2E8F0
inline const QColor success { 0x2E, 0x7D, 0x32 }; // #2E7D32
inline const QColor warning { 0xF5, 0x7C, 0x00 }; // #F57C00
inline const QColor warningBanner { 0xEF, 0x6C, 0x00 }; // #EF6C00
inline const QColor error { 0xC6, 0x28, 0x28 }; // #C62828
inline const QColor errorBanner { 0xD3, 0x2F, 0x2F }; // #D32F2F
inline const QColor submitGreen { 0x38, 0x8E, 0x3C }; // #388E3C
inline const QColor mint { 0x00, 0xC8, 0x96 }; // #00C896

// The colour at the given opacity (0..1), multiplied into its own alpha.
inline QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace tarvo::core::colors
