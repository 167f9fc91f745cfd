#pragma once
// What every Quarvex window has, whatever toolkit class it is (the main
// window is a QMainWindow, the editors are dialogs): message boxes, report-list
// helpers, a per-control hook chain, and files dropped from the desktop onto
// list views and edit boxes. FormSupport holds it; BaseDialog is the dialog
// that has it.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QFileDialog;
class QLineEdit;
class QMessageBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class EventHook;

// A hook of a control's chain; true means the hook consumed the event.
using EventHookFunction = std::function<bool(QWidget* control, EventHook* handler, QEvent* msg)>;
using AddInputFileEvent =
    std::function<void(QTreeWidget* listView, const QString& fileName, bool& handled)>;
using SetInputFileEvent =
    std::function<void(QLineEdit* edit, const QString& fileName, bool& handled)>;
using InputFileItemAddedEvent =
    std::function<void(QTreeWidget* listView, const QString& fileName, QTreeWidgetItem* listItem)>;

// One link of a control's hook chain. Only the newest link of a control is a
// Qt event filter (on the control and, for a scroll area, on its viewport,
// where mouse and drag events arrive); it walks the older links itself, so the
// order newest hook, older hooks, then the control's own handler is ours and
// does not depend on Qt's filter order. A link owns its older link.
class EventHook : public QObject {
    Q_OBJECT
public:
    EventHook(QWidget* control, EventHookFunction hookFunction,
              std::unique_ptr<EventHook> nextHook);
    ~EventHook() override;

    QWidget* control() const { return m_control; }

    virtual bool handleEvent(QEvent* msg);
    virtual bool passOn(QEvent* msg);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void detach();

    QPointer<QWidget> m_control;
    QPointer<QWidget> m_viewport;
    std::unique_ptr<EventHook> m_nextHook;
    EventHookFunction m_hookFunction;
    friend class FormSupport;
};

// Mixed into a window class beside its QWidget base; Form is that window.
class FormSupport {
public:
    explicit FormSupport(QWidget* form);
    virtual ~FormSupport();
    FormSupport(const FormSupport&) = delete;
    FormSupport& operator=(const FormSupport&) = delete;

    // ---- messages (boxes titled with the window's caption) ----
    void warning(const QString& msg);
    // Yes or No; Enter answers Yes unless YesIsDefault is false.
    bool confirm(const QString& confirmTitle, const QString& confirmQuery,
                 bool yesIsDefault = true);
    bool checkNotEmpty(const QString& value, const QString& name);
    // An error box titled ATitle (the toolkit's standard critical icon).
    void errorBox(const QString& title, const QString& msg);

    // Least width of a message box whose whole title shows in a title bar:
    // the title in the box's font, and the bar's icon, buttons and padding.
    static int titleWidth(const QMessageBox& box);
    // Widens Box to titleWidth (Qt sizes a box by its text and allows only a
    // little for the bar, so a window manager cut "Extract Version" short).
    static void fitTitle(QMessageBox& box);

    // ---- report list views ----
    // The selected row that comes first in row order, or none.
    static QTreeWidgetItem* selectedItem(const QTreeWidget* listView);

    // ---- tags (the engine's expansion, so windows show what a build uses) ----
    QString expandFolderName(const QString& s, const QString& outDir, const QString& projectName,
                             const QString& version);

    // ---- hooks and dropped files ----
    void addEventHook(QWidget* control, EventHookFunction hookFunction);
    void enableDroppingFile(QWidget* control);
    virtual bool handleDropFiles(QWidget* control, EventHook* handler, QEvent* msg);
    virtual void doAddInputFile(QTreeWidget* listView, const QString& fileName);
    virtual void doSetInputFile(QLineEdit* edit, const QString& fileName);
    virtual void doInputFileItemAdded(QTreeWidget* listView, const QString& fileName,
                                      QTreeWidgetItem* item);

    void setOnAddInputFile(AddInputFileEvent e) { m_onAddInputFile = std::move(e); }
    void setOnSetInputFile(SetInputFileEvent e) { m_onSetInputFile = std::move(e); }
    void setOnInputFileItemAdded(InputFileItemAddedEvent e) {
        m_onInputFileItemAdded = std::move(e);
    }

    // The title of the window's message boxes: its caption, which a window
    // whose title also shows a state (a run's progress) keeps apart.
    virtual QString caption() const;

    // ---- shared dialogs ----
    // A modal folder browser ("FolderBrowser") opened at Start; the folder
    // the user accepts, or nothing.
    std::optional<QString> browseForFolder(const QString& start);

protected:
    // The window's show handler calls this first: drop targets registered
    // before the window was shown are hooked now.
    void hookDropTargets();
    // Sizes given for an 11-pixel Tahoma face, scaled to the font in use.
    int scaled(int pixels) const;
    static QFileDialog* makeOpenFileDialog(QWidget* parent);

private:
    QWidget* m_form;
    std::vector<std::unique_ptr<EventHook>> m_hookedControls;
    QList<QPointer<QWidget>> m_dropFileCtrls;
    QList<QWidget*> m_dropHooked;
    AddInputFileEvent m_onAddInputFile;
    SetInputFileEvent m_onSetInputFile;
    InputFileItemAddedEvent m_onInputFileItemAdded;
};

class ViewState;

class BaseDialog : public QDialog, public FormSupport {
    Q_OBJECT
public:
    explicit BaseDialog(QWidget* parent = nullptr);

    // The dialog opens where and as large as it was last left, kept under
    // Key in State (none: centred at its own size); State must outlive the
    // dialog or be taken back with a null one.
    void rememberPlacement(ViewState* state, const QString& key);

protected:
    // The window's own show handler; runs after the drop targets are hooked.
    virtual void formShow() {}
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A fixed-size dialog with only a close box, centred on the screen.
    void setDialogFrame();

private:
    bool m_centred = false;
    ViewState* m_viewState = nullptr;
    QString m_placementKey;
};
