#pragma once
// WheelGuard: scrolling a form never changes a field. A combo box, spin box
// (time edits too) or slider takes the mouse wheel only once it has the
// keyboard focus; until then the wheel scrolls the page it sits on, as
// KDE's and Qt Creator's settings pages behave. Without this, a wheel turn
// meant for the page silently picks another version format or hour.

#include <QObject>

class QWidget;

class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Guards every such control below Root that exists now; the guard is a
    // child of Root and ends with it. Focus by click or Tab (never by the
    // wheel itself) is what lets a control take the wheel.
    static WheelGuard* install(QWidget* root);

    // Whether Control is of a kind whose value a wheel turn changes.
    static bool changesOnWheel(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent) : QObject(parent) {}
    void guard(QWidget* control);
};
