#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <array>

struct LayoutGeometry;

// The main window's background for one layout: panel frames, panel titles
// and row captions, painted once per device-pixel ratio and kept.
const QPixmap &BackgroundPicture(const LayoutGeometry &geometry, qreal devicePixelRatio);

// The frames of the music, microphone and effect panels, top to bottom.
std::array<QRect, 3> PanelFrames(const LayoutGeometry &geometry);

// A text the background carries, left-aligned and centred vertically in its rectangle,
// which ends where the next control begins.
struct PaintedCaption
{
    QRect rect;
    QFont font;
    QColor colour;
    QString text;
};

// The panel titles and row captions of one layout, in the program's language.
QList<PaintedCaption> BackgroundCaptions(const LayoutGeometry &geometry);
