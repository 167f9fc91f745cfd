#include "ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap AppIconPixmap(int Size) {
    QPixmap Image(Size, Size);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 48-unit grid, as the SVG is.
    P.scale(Size / 48.0, Size / 48.0);

    QLinearGradient Tile(0, 0, 0, 48);
    Tile.setColorAt(0, QColor(0x2f, 0x80, 0xd0));
    Tile.setColorAt(1, QColor(0x1b, 0x4f, 0x8f));
    P.setPen(Qt::NoPen);
    P.setBrush(Tile);
    P.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);

    QPainterPath Sheet;
    Sheet.moveTo(12, 8);
    Sheet.lineTo(30, 8);
    Sheet.lineTo(37, 15);
    Sheet.lineTo(37, 40);
    Sheet.lineTo(12, 40);
    Sheet.closeSubpath();
    P.setBrush(QColor(0xf7, 0xf9, 0xfc));
    P.drawPath(Sheet);
    P.setBrush(QColor(0xc9, 0xd6, 0xe6));
    P.drawPolygon(QPolygonF({QPointF(30, 8), QPointF(30, 15), QPointF(37, 15)}));

    // The zipper: teeth left and right of the middle line, then the pull.
    P.setBrush(QColor(0x1b, 0x4f, 0x8f));
    for (int I = 0; I < 8; ++I)
        P.drawRect(QRectF(I % 2 ? 24.5 : 21.5, 9 + I * 3, 3, 2));
    P.drawRoundedRect(QRectF(20.5, 33, 8, 5), 1.5, 1.5);
    return Image;
}

QIcon AppIcon() {
    QIcon Icon;
    for (int Size : {16, 24, 32, 48, 64, 128})
        Icon.addPixmap(AppIconPixmap(Size));
    return Icon;
}
