#include "ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QSlider>
#include <QWheelEvent>
#include <QWidget>

namespace {

QAbstractScrollArea* enclosingScrollArea(const QWidget* control) {
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
            return area;
        if (parent->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

WheelGuard* WheelGuard::install(QWidget* root) {
    auto* guard = new WheelGuard(root);
    for (QWidget* control : root->findChildren<QWidget*>())
        if (changesOnWheel(control))
            guard->guard(control);
    return guard;
}

bool WheelGuard::changesOnWheel(const QWidget* control) {
    // A scroll bar is a slider too, but scrolling is what its wheel is for.
    return qobject_cast<const QComboBox*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control) || qobject_cast<const QSlider*>(control);
}

void WheelGuard::guard(QWidget* control) {
    // Qt::WheelFocus would hand the control the focus on the very turn
    // that should have scrolled past it.
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control)
        return false;
    // An editable combo box or a spin box passes the focus to its line edit.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == control || control->isAncestorOf(focus)))
        return false;
    // The turn goes to the page the control sits on. Without one it is
    // ignored, and the window system's turn goes on to the parents.
    auto* wheel = static_cast<QWheelEvent*>(event);
    wheel->ignore();
    if (QAbstractScrollArea* area = enclosingScrollArea(control)) {
        QWidget* viewport = area->viewport();
        QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()),
                           wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                           wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                           wheel->source());
        QCoreApplication::sendEvent(viewport, &passed);
        wheel->setAccepted(passed.isAccepted());
    }
    return true;
}
