/*
 * Paints the picture with vector calls at whatever pixel size is asked for, and builds the icon
 * from six such renderings, so each listed size is drawn afresh rather than scaled from a bitmap.
 */
#include "ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap appIconPixmap(int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit grid, as the SVG is.
    p.scale(size / 48.0, size / 48.0);

    QLinearGradient tile(0, 0, 0, 48);
    tile.setColorAt(0, QColor(0x2f, 0x80, 0xd0));
    tile.setColorAt(1, QColor(0x1b, 0x4f, 0x8f));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);

    QPainterPath sheet;
    sheet.moveTo(12, 8);
    sheet.lineTo(30, 8);
    sheet.lineTo(37, 15);
    sheet.lineTo(37, 40);
    sheet.lineTo(12, 40);
    sheet.closeSubpath();
    p.setBrush(QColor(0xf7, 0xf9, 0xfc));
    p.drawPath(sheet);
    p.setBrush(QColor(0xc9, 0xd6, 0xe6));
    p.drawPolygon(QPolygonF({QPointF(30, 8), QPointF(30, 15), QPointF(37, 15)}));

    // The zipper: teeth left and right of the middle line, then the pull.
    p.setBrush(QColor(0x1b, 0x4f, 0x8f));
    // Teeth step down 3 units each and alternate sides of x = 24.5, the sheet's middle; the last
    // (i = 7) spans y 30 to 32, one unit above the pull.
    for (int i = 0; i < 8; ++i)
        p.drawRect(QRectF(i % 2 ? 24.5 : 21.5, 9 + i * 3, 3, 2));
    p.drawRoundedRect(QRectF(20.5, 33, 8, 5), 1.5, 1.5);
    return image;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(appIconPixmap(size));
    return icon;
}
