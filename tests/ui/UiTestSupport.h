#pragma once
// Helpers for driving real widgets: modal dialogs from the event loop, and
// files dropped from the desktop as Qt delivers them.

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace qxtest::ui {

// Runs Body on the first modal widget other than Outer once it is up. Body
// runs inside the dialog's own event loop, so it may click buttons that open
// further modal boxes (schedule another WhenModal for those first).
inline void whenModal(std::function<void(QWidget*)> body, QWidget* outer = nullptr) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QPointer<QWidget> skip = outer;
    QObject::connect(poll, &QTimer::timeout, [poll, body, skip, outer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == outer || (skip && modal == skip.data()) || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        body(modal);
    });
    poll->start();
}

// Answers the next message box (other than inside Outer) with Button and
// keeps its title and text.
struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

inline void answerBox(BoxSeen& seen, QMessageBox::StandardButton button, QWidget* outer = nullptr) {
    whenModal(
        [&seen, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            seen.shown = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            box->button(button)->click();
        },
        outer);
}

// Drags local files over Target and drops them there: a drag-enter first,
// then the drop, as the desktop does. True when the drop was accepted.
inline bool dropFiles(QWidget* target, const QStringList& paths, QPoint pos = QPoint(4, 4)) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

template <typename T> T* find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

} // namespace qxtest::ui
