/*
 * Puts a highlight frame over a refused field and swaps in the reason as its tool tip and
 * accessible description, restoring the old texts when the mark goes. Each mark pairs a field with
 * a child frame that follows its size through an event filter. Both are held as guarded pointers,
 * so a field destroyed first leaves nothing to restore.
 */
#include "ui/FieldMarker.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

// A frame drawn over a field's own border, following the field's size. It
// lets clicks and keys through and takes its colour from the palette, so it
// stays visible under dark themes and high-contrast schemes alike.
class MarkFrame : public QWidget {
public:
    explicit MarkFrame(QWidget* field) : QWidget(field) {
        setObjectName(QStringLiteral("FieldMarkFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        field->installEventFilter(this);
        setGeometry(field->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // False lets the field go on to handle the event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int width = 2;
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen straddles its path, so the rectangle lies 1 pixel in: a 100 by 20 field
        // gets one from (1,1) to (99,19).
        painter.drawRect(
            QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
    }
};

} // namespace

FieldMarker::FieldMarker(QObject* parent) : QObject(parent) {}

FieldMarker::~FieldMarker() {
    clear();
}

void FieldMarker::mark(QWidget* field, const QString& reason) {
    if (!field)
        return;
    // An earlier mark goes first; otherwise its reason would be saved below as the field's own
    // tool tip.
    unmark(field);
    Mark mark{field, new MarkFrame(field), field->toolTip(), field->accessibleDescription()};
    field->setToolTip(reason);
    field->setAccessibleDescription(reason);
    m_marks.push_back(mark);
}

void FieldMarker::unmark(QWidget* field) {
    for (auto it = m_marks.begin(); it != m_marks.end(); ++it)
        if (it->field == field) {
            remove(*it);
            m_marks.erase(it);
            return;
        }
}

void FieldMarker::clear() {
    for (Mark& mark : m_marks)
        remove(mark);
    m_marks.clear();
}

bool FieldMarker::isMarked(const QWidget* field) const {
    for (const Mark& mark : m_marks)
        if (mark.field == field)
            return true;
    return false;
}

void FieldMarker::remove(Mark& mark) {
    // Null when the field has gone and taken its child frame along; deleting null does nothing.
    delete mark.frame.data();
    if (mark.field) {
        mark.field->setToolTip(mark.toolTip);
        mark.field->setAccessibleDescription(mark.description);
    }
}
