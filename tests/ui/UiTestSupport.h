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

namespace UiTest {

// Runs Body on the first modal widget other than Outer once it is up. Body
// runs inside the dialog's own event loop, so it may click buttons that open
// further modal boxes (schedule another WhenModal for those first).
inline void WhenModal(std::function<void(QWidget*)> Body, QWidget* Outer = nullptr)
{
    auto* Poll = new QTimer;
    Poll->setInterval(5);
    QPointer<QWidget> Skip = Outer;
    QObject::connect(Poll, &QTimer::timeout, [Poll, Body, Skip, Outer] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal || Modal == Outer || (Skip && Modal == Skip.data()) || !Modal->isVisible())
            return;
        Poll->stop();
        Poll->deleteLater();
        Body(Modal);
    });
    Poll->start();
}

// Answers the next message box (other than inside Outer) with Button and
// keeps its title and text.
struct TBoxSeen {
    bool Shown = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

inline void AnswerBox(TBoxSeen& Seen, QMessageBox::StandardButton Button, QWidget* Outer = nullptr)
{
    WhenModal(
        [&Seen, Button](QWidget* W) {
            auto* Box = qobject_cast<QMessageBox*>(W);
            if (!Box) {
                W->close();
                return;
            }
            Seen.Shown = true;
            Seen.Title = Box->windowTitle();
            Seen.Text = Box->text();
            Seen.Icon = Box->icon();
            Box->button(Button)->click();
        },
        Outer);
}

// Drags local files over Target and drops them there: a drag-enter first,
// then the drop, as the desktop does. True when the drop was accepted.
inline bool DropFiles(QWidget* Target, const QStringList& Paths, QPoint Pos = QPoint(4, 4))
{
    QList<QUrl> Urls;
    for (const QString& P : Paths)
        Urls << QUrl::fromLocalFile(P);
    QMimeData Data;
    Data.setUrls(Urls);
    QDragEnterEvent Enter(Pos, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Enter);
    if (!Enter.isAccepted())
        return false;
    QDropEvent Drop(QPointF(Pos), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Drop);
    return Drop.isAccepted();
}

template <typename T>
T* Find(QWidget* Root, const char* Name)
{
    return Root->findChild<T*>(QString::fromLatin1(Name));
}

} // namespace UiTest
