#pragma once
// TQXForm: the base of Quarvex's windows. Message boxes, report-list helpers
// with their name=value persistence, a per-control hook chain, and files
// dropped from the desktop onto list views and edit boxes.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QFileDialog;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class StringList;
class TWinProcHandler;

// A hook of a control's chain; true means the hook consumed the event.
using TCustomWndMethod = std::function<bool(QWidget* Control, TWinProcHandler* Handler, QEvent* Msg)>;
using TAddInputFileEvent = std::function<void(QTreeWidget* ListView, const QString& AFileName, bool& AHandled)>;
using TSetInputFileEvent = std::function<void(QLineEdit* Edit, const QString& AFileName, bool& AHandled)>;
using TInputFileItemAddedEvent =
    std::function<void(QTreeWidget* ListView, const QString& AFileName, QTreeWidgetItem* ListItem)>;

// One link of a control's hook chain. Only the newest link of a control is a
// Qt event filter (on the control and, for a scroll area, on its viewport,
// where mouse and drag events arrive); it walks the older links itself, so the
// order newest hook, older hooks, then the control's own handler is ours and
// does not depend on Qt's filter order. A link owns its older link.
class TWinProcHandler : public QObject {
    Q_OBJECT
public:
    TWinProcHandler(QWidget* Control, TCustomWndMethod CustomWndProc, std::unique_ptr<TWinProcHandler> NextHandler);
    ~TWinProcHandler() override;

    QWidget* Control() const { return m_control; }
    TWinProcHandler* NextHandler() const { return m_nextHandler.get(); }
    // The handler this link replaced: the older link, or none for the
    // control's own handling.
    TWinProcHandler* ControlWndProc() const { return m_controlWndProc; }
    const TCustomWndMethod& CustomWndProc() const { return m_customWndProc; }

    virtual bool WndProc(QEvent* Msg);
    virtual bool InheritedWndProc(QEvent* Msg);

    // Gives up the older link (used when a newer link takes this one's place).
    std::unique_ptr<TWinProcHandler> ReleaseNext() { return std::move(m_nextHandler); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Attach();
    void Detach();

    QPointer<QWidget> m_control;
    QPointer<QWidget> m_viewport;
    std::unique_ptr<TWinProcHandler> m_nextHandler;
    TWinProcHandler* m_controlWndProc = nullptr;
    TCustomWndMethod m_customWndProc;
    friend class TQXForm;
};

class TQXForm : public QDialog {
    Q_OBJECT
public:
    explicit TQXForm(QWidget* Parent = nullptr);
    ~TQXForm() override;

    // Longest dropped path kept; longer ones arrive cut to this length.
    static constexpr int MaxDroppedPath = 260;

    // ---- messages ----
    void Warning(const QString& AMsg);
    bool Confirm(const QString& AConfirmTitle, const QString& AConfirmQuery);
    bool CheckNotEmpty(const QString& AValue, const QString& AName);
    // An error box titled ATitle (the toolkit's standard critical icon).
    void ErrorBox(const QString& ATitle, const QString& AMsg);

    // ---- report list views ----
    // Whether a list view shows check boxes (a property of the view).
    static void SetCheckBoxes(QTreeWidget* ListView, bool On);
    static bool HasCheckBoxes(const QTreeWidget* ListView);
    // The selected row that comes first in row order, or none.
    static QTreeWidgetItem* SelectedItem(const QTreeWidget* ListView);

    int FindListItem(QTreeWidget* ListView, const QString& ACaption, bool Insensitive);
    bool CheckListItemNotExists(QTreeWidget* ListView, int ItemIndex, const QString& ACaption, bool Insensitive,
                                const QString& AName);
    bool CheckListItemsChecked(QTreeWidget* ListView, const QString& AWarning);
    QTreeWidgetItem* AddListItem(QTreeWidget* ListView, const QStringList& AValues);
    void UpdateSelected(QTreeWidget* ListView, const QStringList& AValues);
    bool DeleteSelected(QTreeWidget* ListView, const QString& AConfirmTitle);
    void FillCheckedListView(QTreeWidget* ListView, const QStringList& ACheckedItems, const QStringList& AAllItems);
    void GetAllListItems(QTreeWidget* ListView, QStringList& AAllItems);
    void GetCheckedListItems(QTreeWidget* ListView, QStringList& ACheckedItems);
    void DeleteAllListItems(QTreeWidget* ListView);
    void DeleteCheckedListItems(QTreeWidget* ListView);
    void CheckAllListItems(QTreeWidget* ListView);
    void UnCheckAllListItems(QTreeWidget* ListView);
    int CheckedCount(QTreeWidget* ListView);
    void SaveListView(QTreeWidget* ListView, StringList& lst, const QString& AName);
    void LoadListView(QTreeWidget* ListView, StringList& lst, const QString& AName);

    static QString EncodeValue(const QString& AValue);
    static QString DecodeValue(const QString& AValue);

    // ---- tags (the engine's expansion, so windows show what a build uses) ----
    QString ExpandTags(const QString& S, const QString& ProjectName, const QString& Version);
    QString ExpandFolderName(const QString& S, const QString& OutDir, const QString& ProjectName,
                             const QString& Version);

    // ---- hooks and dropped files ----
    void SubClass(QWidget* Control, TCustomWndMethod CustomWndProc);
    void EnableDroppingFile(QWidget* Control);
    virtual bool HandleDropFiles(QWidget* Control, TWinProcHandler* Handler, QEvent* Msg);
    virtual void DoAddInputFile(QTreeWidget* ListView, const QString& AFileName);
    virtual void DoSetInputFile(QLineEdit* Edit, const QString& AFileName);
    virtual void DoInputFileItemAdded(QTreeWidget* ListView, const QString& AFileName, QTreeWidgetItem* Item);

    void SetOnAddInputFile(TAddInputFileEvent E) { fOnAddInputFile = std::move(E); }
    void SetOnSetInputFile(TSetInputFileEvent E) { fOnSetInputFile = std::move(E); }
    void SetOnInputFileItemAdded(TInputFileItemAddedEvent E) { fOnInputFileItemAdded = std::move(E); }

    // The newest link of Control's chain, or none.
    TWinProcHandler* HookOf(const QWidget* Control) const;

    // ---- shared dialogs ----
    // A modal folder browser ("FolderBrowser") opened at Start; true and
    // Chosen set when the user accepts a folder.
    bool BrowseForFolder(const QString& Start, QString& Chosen);

protected:
    // The window's own show handler; runs after the drop targets are hooked.
    virtual void FormShow() {}
    void showEvent(QShowEvent* Event) override;
    // Sizes given for an 11-pixel Tahoma face, scaled to the font in use.
    int Scaled(int Pixels) const;
    // A fixed-size dialog with only a close box, centred on the screen.
    void SetDialogFrame();
    static QFileDialog* MakeOpenFileDialog(QWidget* Parent);

private:
    void HookDropTargets();

    bool m_centred = false;

    std::vector<std::unique_ptr<TWinProcHandler>> fSubClassedCtrls;
    QList<QPointer<QWidget>> fDropFileCtrls;
    QList<QWidget*> fDropHooked;
    TAddInputFileEvent fOnAddInputFile;
    TSetInputFileEvent fOnSetInputFile;
    TInputFileItemAddedEvent fOnInputFileItemAdded;
};
