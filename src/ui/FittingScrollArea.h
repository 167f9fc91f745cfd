#pragma once
// A scroll area that asks for its whole content when a window is first
// laid out: the window opens as large as the form needs where the screen
// has room, and scrolls only below that (a small or scaled screen).

#include <QScrollArea>
#include <QStyle>

class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return widget()->sizeHint() + QSize(frame + bar, frame);
    }
};
