#pragma once
// The one factor by which the window's designed places (twips, 15 to the
// pixel) are shown: how much larger the application's font is than the one
// the window was designed for, lowered until the designed window fits the
// screen's available area. Every place, size, minimum and font of the
// controls scales by it, so the proportions of the design hold; at the
// designed font on a screen that holds the designed window it is exactly 1.

#include <QFont>
#include <QSize>

// The window's designed size, twips.
constexpr int kDesignedWindowWidth = 9600, kDesignedWindowHeight = 6900;

// The font the controls' places were designed for.
QFont designedControlFont(bool bold = false);

// How much larger text in `font` is than in the designed font, by height
// and by the width of the controls' captions; exactly 1 in the designed
// font itself. Never below 1: a smaller font keeps the designed places.
double fontLayoutFactor(const QFont& font);

// `fontFactor` lowered until the designed window with its frame (`frame`,
// what the window manager adds around it, pixels) fits `available`.
double fittedLayoutFactor(double fontFactor, const QSize& available, const QSize& frame);

// The factor in force (1 until set), the font factor it came from and the
// application's font that one was taken from.
double layoutFactor();
double layoutFontFactor();
void setLayoutFactor(double factor, double fontFactor, const QFont& desktopFont);

// A font the design names (family and points) at the size the factor gives.
QFont layoutFont(QFont designed);
// The application's font as the factor was fitted, bold where the design
// has it; smaller by as much as the factor was lowered for the screen, so
// captions stay whole.
QFont applicationControlFont(bool bold = false);
