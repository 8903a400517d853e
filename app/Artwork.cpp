/*
 * Paints the main window's static background and keeps each picture for the rest of the run, one
 * per layout, device-pixel ratio and caption wording. PanelFrames gives the three panel rectangles
 * and BackgroundCaptions gives the texts with their fonts and places. The private PaintBackground
 * fills the window colour onto a pixmap, then draws the frames, two separator lines between the
 * channel-volume groups, and the captions. BackgroundPicture builds its cache key from the
 * captions, so it calls BackgroundCaptions first and paints only when the key is new.
 */
#include "Artwork.h"

#include "LayoutGeometry.h"
#include "MainFrmLayout.h"
#include "PixelGrid.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace {

const QColor WindowColour(63, 63, 61);
const QColor PanelEdge(96, 98, 94);
const QColor TitleColour(255, 176, 64);
const QColor CaptionColour(224, 224, 224);

QFont TitleFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10.5);
    font.setBold(true);
    return font;
}

QFont CaptionFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    return font;
}

void PanelFrame(QPainter &p, const QRect &frame)
{
    PixelGrid(p).RoundedOutline(frame, 4, PanelEdge);
}

} // namespace

std::array<QRect, 3> PanelFrames(const LayoutGeometry &g)
{
    // Every frame spans x 8 to 714; only its top and height vary with the row it encloses.
    const auto frame = [](int top, int bottom) { return QRect(8, top, 706, bottom - top); };
    // The microphone panel's bottom is its row top converted from twips plus the slider height,
    // which is 111 when sliders show their size and 100 otherwise.
    const int sliderHeight = g.slidersShowSize ? 111 : 100;
    const int micBottom = TwipsToPixels(g.micRowTopTwips) + sliderHeight;
    // Each frame starts two pixels above its row top. The music and effect frames end two pixels
    // below frame1 and frame2, and the microphone frame one pixel below the computed bottom.
    return {frame(g.musicRowTop - 2, g.frame1.bottom() + 2), frame(g.micRowTop - 2, micBottom + 1),
            frame(g.effectRowTop - 2, g.frame2.bottom() + 2)};
}

QList<PaintedCaption> BackgroundCaptions(const LayoutGeometry &g)
{
    // Titles are 16 pixels high when lists show their size and 19 otherwise.
    const int listHeight = g.listsShowSize ? 16 : 19;
    const LimitsGeometry &lim = g.limits;
    // Panel titles end before the lists at x 64, row captions before the buttons of their row.
    const auto title = [&](int top, const char *text) {
        return PaintedCaption{QRect(18, top, 44, listHeight), TitleFont(), TitleColour,
                              QCoreApplication::translate("Artwork", text)};
    };
    const auto row = [&](int x, int top, int width, int height, const char *text) {
        return PaintedCaption{QRect(x, top, width, height), CaptionFont(), CaptionColour,
                              QCoreApplication::translate("Artwork", text)};
    };
    return {
        title(g.musicRowTop, QT_TRANSLATE_NOOP("Artwork", "音乐")),
        title(g.micRowTop, QT_TRANSLATE_NOOP("Artwork", "话筒")),
        title(g.effectRowTop, QT_TRANSLATE_NOOP("Artwork", "效果")),
        {QRect(lim.sliderLeft, lim.groupTop - 22, 190, 18), TitleFont(), TitleColour,
         QCoreApplication::translate("Artwork", "通道音量")},
        row(20, g.keyRowTop, 52, 22, QT_TRANSLATE_NOOP("Artwork", "变调")),
        row(20, g.sourceRowTop, 52, 24, QT_TRANSLATE_NOOP("Artwork", "输入")),
        // The exciter's switch stands at x 276.
        row(236, g.sourceRowTop, 40, 24, QT_TRANSLATE_NOOP("Artwork", "激励")),
    };
}

namespace {

QPixmap PaintBackground(const LayoutGeometry &g, qreal devicePixelRatio, const QList<PaintedCaption> &captions)
{
    // The pixmap holds device pixels, so a ratio of 2.0 doubles each side; setting the ratio on it
    // lets every later drawing call use the layout's logical coordinates.
    QPixmap picture(g.clientSize * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(WindowColour);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const int sliderHeight = g.slidersShowSize ? 111 : 100;
    for (const QRect &frame : PanelFrames(g))
        PanelFrame(p, frame);

    const LimitsGeometry &lim = g.limits;
    PixelGrid grid(p);
    for (int c = 1; c < 3; ++c) {
        // Worked example: with a group step of 120 and slider height 100, y is groupTop + 120c −
        // 10. That is halfway between the previous group's slider bottom (groupTop + 120c − 20)
        // and the next group's top. c runs 1 and 2 only, so lines fall between the three groups
        // and none above the first.
        const int y = lim.groupTop + lim.groupStep * c - (lim.groupStep - sliderHeight) / 2;
        grid.Line(QRect(QPoint(lim.sliderLeft + 4, y), QPoint(g.clientSize.width() - 8, y)), PanelEdge);
    }

    for (const PaintedCaption &caption : captions) {
        p.setFont(caption.font);
        p.setPen(caption.colour);
        p.drawText(caption.rect, Qt::AlignLeft | Qt::AlignVCenter, caption.text);
    }
    return picture;
}

} // namespace

const QPixmap &BackgroundPicture(const LayoutGeometry &geometry, qreal devicePixelRatio)
{
    // Kept per layout, ratio and wording: a test may show the window in one language after another.
    const QList<PaintedCaption> captions = BackgroundCaptions(geometry);
    // The key joins the geometry's address, the ratio and every caption text, one per line.
    // Switching language changes the texts and so the key, and the picture painted for the old
    // wording is not reused.
    QString key = QStringLiteral("%1 %2").arg(quintptr(&geometry)).arg(devicePixelRatio);
    for (const PaintedCaption &caption : captions)
        key += QLatin1Char('\n') + caption.text;
    // Entries are never removed; each distinct key adds one pixmap for the life of the program.
    static QHash<QString, QPixmap> painted;
    auto found = painted.find(key);
    if (found == painted.end())
        found = painted.insert(key, PaintBackground(geometry, devicePixelRatio, captions));
    return *found;
}
