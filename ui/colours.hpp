#pragma once
// The program's colours, all in this one place. They come from the palette,
// so that every window reads under a light and a dark desktop scheme alike:
// where a window is "white" it takes the palette's base colour, with the
// palette's text colour for everything written on it. Under a light palette
// these are white and black, and the windows look as they always have. The
// colours that carry a meaning (the teal cell letters, red negative numbers)
// keep their design colour on a light background and are lightened on a
// dark one until they read. The report pane alone stays a white page with
// black text, as a document does.

#include <QColor>
#include <QPalette>
#include <functional>

class QWidget;

namespace tallymere::ui {

// The program's "white": the palette's base colour, and the text on it.
QColor pageColour(const QPalette& palette);
QColor pageTextColour(const QPalette& palette);

// Paints the widget's background in the page colour and gives it and all it
// holds (labels, check boxes, buttons) the page's text colour; edit fields
// keep the base colour, which is the page colour too. A palette rather than
// a style sheet: a style sheet puts the widget and all it holds under Qt's
// style sheet style, which costs a good part of the start-up time.
void paintWhite(QWidget* w);

// Runs apply(w) now and again whenever w's palette or the application's
// changes while the program runs (a desktop switching to a dark scheme), so
// that colours taken from the palette follow it.
void followPalette(QWidget* w, std::function<void(QWidget*)> apply);

// The box of a check box or radio button on a page: under a dark palette
// its inside is lightened until it stands out from the page behind it with
// a contrast ratio of 4.5, and the tick takes the page colour; under a light
// palette the style's own look stays. Follows palette changes.
void readableIndicator(QWidget* box);

// A white page with black text whatever the desktop scheme: the report pane.
void paintDocument(QWidget* w);

// A colour with a meaning, readable on the background: as designed on a
// light background, lightened on a dark one until its contrast ratio with
// the background reaches 4.5 (the WCAG AA level for normal text).
QColor meaningColour(const QColor& design, const QColor& background);
// The small letters a, b, c, d that name the four-fold cells (teal).
QColor cellLetterColour(const QPalette& palette);
// A negative number in a grid (red).
QColor negativeNumberColour(const QPalette& palette);

// The grey of the sample sheet's name row: the page colour a little towards
// the text colour (RGB 245, 245, 245 on white).
QColor nameRowColour(const QPalette& palette);
// The highlighted header cells of the critical value tables: the highlight
// of inactive windows at half strength over the page colour.
QColor inactiveCaptionColour(const QPalette& palette);

// WCAG 2 contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace tallymere::ui
