#include "ui/BaseDialog.h"

#include "engine/TagExpansion.h"
#include "store/StringList.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>
#include <QUrl>

namespace {

const char* const CheckBoxesProperty = "qxCheckBoxes";

// Repainting stays off while rows are added, filled or deleted, and comes
// back also when the work throws.
class TUpdateLock {
public:
    explicit TUpdateLock(QWidget* W) : m_widget(W), m_wasOn(W && W->updatesEnabled())
    {
        if (m_widget)
            m_widget->setUpdatesEnabled(false);
    }
    ~TUpdateLock()
    {
        if (m_widget && m_wasOn)
            m_widget->setUpdatesEnabled(true);
    }
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    QWidget* m_widget;
    bool m_wasOn;
};

QString AsciiLower(const QString& S)
{
    QString R = S;
    for (QChar& C : R)
        if (C >= u'A' && C <= u'Z')
            C = QChar(C.unicode() + ('a' - 'A'));
    return R;
}

int ReadInt(const QString& S, int Missing)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    return Ok ? V : Missing;
}

// The local files of a drag, in the order the source gives them; empty when
// the drag carries no local file (text, web links, rows of another view).
QStringList DroppedFiles(const QMimeData* Data)
{
    QStringList Files;
    if (!Data || !Data->hasUrls())
        return Files;
    for (const QUrl& Url : Data->urls())
        if (Url.isLocalFile())
            Files << Url.toLocalFile();
    return Files;
}

} // namespace

// ---------------------------------------------------------------------------
// TWinProcHandler

TWinProcHandler::TWinProcHandler(QWidget* Control, TCustomWndMethod CustomWndProc,
                                 std::unique_ptr<TWinProcHandler> NextHandler)
    : m_control(Control), m_nextHandler(std::move(NextHandler)), m_customWndProc(std::move(CustomWndProc))
{
    if (auto* Area = qobject_cast<QAbstractScrollArea*>(Control))
        m_viewport = Area->viewport();
    m_controlWndProc = m_nextHandler.get();
    if (m_nextHandler)
        m_nextHandler->Detach();
    Attach();
}

TWinProcHandler::~TWinProcHandler()
{
    // Hand the control back to the handler this link replaced; the older
    // link, destroyed next, then restores the control's own handling.
    Detach();
    if (m_nextHandler)
        m_nextHandler->Attach();
    m_nextHandler.reset();
}

void TWinProcHandler::Attach()
{
    if (m_control)
        m_control->installEventFilter(this);
    if (m_viewport)
        m_viewport->installEventFilter(this);
}

void TWinProcHandler::Detach()
{
    if (m_control)
        m_control->removeEventFilter(this);
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

bool TWinProcHandler::WndProc(QEvent* Msg)
{
    if (m_customWndProc && m_customWndProc(m_control, this, Msg))
        return true;
    return InheritedWndProc(Msg);
}

bool TWinProcHandler::InheritedWndProc(QEvent* Msg)
{
    // With no older link, false lets Qt deliver the event to the control.
    return m_nextHandler ? m_nextHandler->WndProc(Msg) : false;
}

bool TWinProcHandler::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != m_control && Watched != m_viewport)
        return false;
    return WndProc(Event);
}

// ---------------------------------------------------------------------------
// TQXForm

TQXForm::TQXForm(QWidget* Parent) : QDialog(Parent) {}

TQXForm::~TQXForm()
{
    // Every chain goes before the controls do, restoring their own handling.
    fSubClassedCtrls.clear();
}

void TQXForm::Warning(const QString& AMsg)
{
    QMessageBox Box(QMessageBox::Warning, windowTitle(), AMsg, QMessageBox::Ok, this);
    Box.setObjectName(QStringLiteral("WarningBox"));
    Box.exec();
}

bool TQXForm::Confirm(const QString& AConfirmTitle, const QString& AConfirmQuery)
{
    QMessageBox Box(QMessageBox::Question, AConfirmTitle, AConfirmQuery, QMessageBox::Yes | QMessageBox::No, this);
    Box.setObjectName(QStringLiteral("ConfirmBox"));
    return Box.exec() == QMessageBox::Yes;
}

void TQXForm::ErrorBox(const QString& ATitle, const QString& AMsg)
{
    QMessageBox Box(QMessageBox::Critical, ATitle, AMsg, QMessageBox::Ok, this);
    Box.setObjectName(QStringLiteral("ErrorBox"));
    Box.exec();
}

bool TQXForm::CheckNotEmpty(const QString& AValue, const QString& AName)
{
    if (!AValue.isEmpty())
        return true;
    Warning(QStringLiteral("Please, enter ") + AName);
    return false;
}

// ---- list views -----------------------------------------------------------

void TQXForm::SetCheckBoxes(QTreeWidget* ListView, bool On) { ListView->setProperty(CheckBoxesProperty, On); }

bool TQXForm::HasCheckBoxes(const QTreeWidget* ListView) { return ListView->property(CheckBoxesProperty).toBool(); }

QTreeWidgetItem* TQXForm::SelectedItem(const QTreeWidget* ListView)
{
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        if (ListView->topLevelItem(I)->isSelected())
            return ListView->topLevelItem(I);
    return nullptr;
}

int TQXForm::FindListItem(QTreeWidget* ListView, const QString& ACaption, bool Insensitive)
{
    const QString Wanted = Insensitive ? AsciiLower(ACaption) : ACaption;
    for (int I = 0; I < ListView->topLevelItemCount(); ++I) {
        const QString Caption = ListView->topLevelItem(I)->text(0);
        if ((Insensitive ? AsciiLower(Caption) : Caption) == Wanted)
            return I;
    }
    return -1;
}

bool TQXForm::CheckListItemNotExists(QTreeWidget* ListView, int ItemIndex, const QString& ACaption,
                                     bool Insensitive, const QString& AName)
{
    const int Found = FindListItem(ListView, ACaption, Insensitive);
    if (Found >= 0 && Found != ItemIndex) {
        Warning(AName + QStringLiteral(" \"") + ACaption + QStringLiteral("\" already exists."));
        return false;
    }
    return true;
}

bool TQXForm::CheckListItemsChecked(QTreeWidget* ListView, const QString& AWarning)
{
    if (CheckedCount(ListView) > 0)
        return true;
    if (!AWarning.isEmpty())
        Warning(AWarning);
    return false;
}

QTreeWidgetItem* TQXForm::AddListItem(QTreeWidget* ListView, const QStringList& AValues)
{
    if (AValues.isEmpty())
        return nullptr;
    TUpdateLock Lock(ListView);
    auto* Item = new QTreeWidgetItem(ListView);
    for (int I = 0; I < std::max(1, ListView->columnCount()); ++I)
        Item->setText(I, I < AValues.size() ? AValues[I] : QString());
    if (HasCheckBoxes(ListView)) {
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(0, Qt::Unchecked);
    }
    ListView->clearSelection();
    ListView->setCurrentItem(Item);
    Item->setSelected(true);
    return Item;
}

void TQXForm::UpdateSelected(QTreeWidget* ListView, const QStringList& AValues)
{
    QTreeWidgetItem* Item = SelectedItem(ListView);
    if (!Item || AValues.isEmpty())
        return;
    Item->setText(0, AValues[0]);
    for (int I = 1; I < ListView->columnCount(); ++I) {
        if (I < AValues.size())
            Item->setText(I, AValues[I]);
        else if (Item->columnCount() <= I)
            Item->setText(I, QString());
    }
}

bool TQXForm::DeleteSelected(QTreeWidget* ListView, const QString& AConfirmTitle)
{
    QTreeWidgetItem* Item = SelectedItem(ListView);
    if (!Item)
        return false;
    if (!Confirm(AConfirmTitle, QStringLiteral("Delete \"") + Item->text(0) +
                                    QStringLiteral("\".\"\r\n\r\nAre you sure?")))
        return false;
    const int Index = ListView->indexOfTopLevelItem(Item);
    delete Item;
    ListView->clearSelection();
    const int Count = ListView->topLevelItemCount();
    if (Count > 0) {
        QTreeWidgetItem* Next = ListView->topLevelItem(std::min(Index, Count - 1));
        ListView->setCurrentItem(Next);
        Next->setSelected(true);
    }
    return true;
}

void TQXForm::FillCheckedListView(QTreeWidget* ListView, const QStringList& ACheckedItems,
                                  const QStringList& AAllItems)
{
    TUpdateLock Lock(ListView);
    ListView->clear();
    for (const QString& Entry : AAllItems) {
        auto* Item = new QTreeWidgetItem(ListView, QStringList{Entry});
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(0, ACheckedItems.contains(Entry) ? Qt::Checked : Qt::Unchecked);
    }
}

void TQXForm::GetAllListItems(QTreeWidget* ListView, QStringList& AAllItems)
{
    AAllItems.clear();
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        AAllItems << ListView->topLevelItem(I)->text(0);
}

void TQXForm::GetCheckedListItems(QTreeWidget* ListView, QStringList& ACheckedItems)
{
    ACheckedItems.clear();
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        if (ListView->topLevelItem(I)->checkState(0) == Qt::Checked)
            ACheckedItems << ListView->topLevelItem(I)->text(0);
}

void TQXForm::DeleteAllListItems(QTreeWidget* ListView)
{
    TUpdateLock Lock(ListView);
    for (int I = ListView->topLevelItemCount() - 1; I >= 0; --I)
        delete ListView->topLevelItem(I);
}

void TQXForm::DeleteCheckedListItems(QTreeWidget* ListView)
{
    TUpdateLock Lock(ListView);
    for (int I = ListView->topLevelItemCount() - 1; I >= 0; --I)
        if (ListView->topLevelItem(I)->checkState(0) == Qt::Checked)
            delete ListView->topLevelItem(I);
}

void TQXForm::CheckAllListItems(QTreeWidget* ListView)
{
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        ListView->topLevelItem(I)->setCheckState(0, Qt::Checked);
}

void TQXForm::UnCheckAllListItems(QTreeWidget* ListView)
{
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        ListView->topLevelItem(I)->setCheckState(0, Qt::Unchecked);
}

int TQXForm::CheckedCount(QTreeWidget* ListView)
{
    int N = 0;
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        if (ListView->topLevelItem(I)->checkState(0) == Qt::Checked)
            ++N;
    return N;
}

void TQXForm::SaveListView(QTreeWidget* ListView, StringList& lst, const QString& AName) {
    const int Rows = ListView->topLevelItemCount();
    const bool Checks = HasCheckBoxes(ListView);
    for (int R = 0; R < Rows; ++R) {
        const QTreeWidgetItem* Item = ListView->topLevelItem(R);
        const QString Row = QString::number(R + 1);
        lst.SetValue(AName + u'[' + Row + QStringLiteral("][0]"), EncodeValue(Item->text(0)));
        for (int J = 1; J < ListView->columnCount() && J < Item->columnCount(); ++J)
            lst.SetValue(AName + u'[' + Row + QStringLiteral("][") + QString::number(J) + u']',
                         EncodeValue(Item->text(J)));
        if (Checks)
            lst.SetValue(AName + QStringLiteral("Checked[") + Row + u']',
                         Item->checkState(0) == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
    }
    lst.SetValue(AName + u'N', QString::number(Rows));
}

void TQXForm::LoadListView(QTreeWidget* ListView, StringList& lst, const QString& AName) {
    TUpdateLock Lock(ListView);
    const int Count = ReadInt(lst.GetValue(AName + u'N'), 0);
    const bool Checks = HasCheckBoxes(ListView);
    for (int R = 1; R <= Count; ++R) {
        const QString Row = QString::number(R);
        const QString Caption = DecodeValue(lst.GetValue(AName + u'[' + Row + QStringLiteral("][0]")));
        if (Caption.isEmpty())
            continue;
        auto* Item = new QTreeWidgetItem(ListView);
        Item->setText(0, Caption);
        for (int J = 1; J < ListView->columnCount(); ++J)
            Item->setText(J, DecodeValue(lst.GetValue(AName + u'[' + Row + QStringLiteral("][") +
                                                      QString::number(J) + u']')));
        if (Checks) {
            Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
            Item->setCheckState(0, lst.GetValue(AName + QStringLiteral("Checked[") + Row + u']') ==
                                           QStringLiteral("1")
                                       ? Qt::Checked
                                       : Qt::Unchecked);
        }
    }
}

QString TQXForm::EncodeValue(const QString& AValue)
{
    QString R;
    R.reserve(AValue.size() + 8);
    for (const QChar C : AValue) {
        switch (C.unicode()) {
        case '\t': R += QStringLiteral("\\t"); break;
        case '\n': R += QStringLiteral("\\n"); break;
        case '\r': R += QStringLiteral("\\r"); break;
        case '\\': R += QStringLiteral("\\\\"); break;
        default: R += C;
        }
    }
    return R;
}

QString TQXForm::DecodeValue(const QString& AValue)
{
    QString R;
    R.reserve(AValue.size());
    for (qsizetype I = 0; I < AValue.size(); ++I) {
        const QChar C = AValue[I];
        if (C != u'\\' || I == AValue.size() - 1) {
            R += C;
            continue;
        }
        const QChar Next = AValue[++I];
        switch (Next.unicode()) {
        case 'n': R += u'\n'; break;
        case 'r': R += u'\r'; break;
        case 't': R += u'\t'; break;
        default: R += Next;
        }
    }
    return R;
}

// ---- tags -----------------------------------------------------------------

QString TQXForm::ExpandTags(const QString& S, const QString& ProjectName, const QString& Version)
{
    return ::ExpandTags(S, ProjectName, Version);
}

QString TQXForm::ExpandFolderName(const QString& S, const QString& OutDir, const QString& ProjectName,
                                  const QString& Version)
{
    return ::ExpandFolderName(S, OutDir, ProjectName, Version);
}

// ---- hooks and dropped files ----------------------------------------------

TWinProcHandler* TQXForm::HookOf(const QWidget* Control) const
{
    for (const auto& Head : fSubClassedCtrls)
        if (Head->Control() == Control)
            return Head.get();
    return nullptr;
}

void TQXForm::SubClass(QWidget* Control, TCustomWndMethod CustomWndProc)
{
    for (auto& Head : fSubClassedCtrls)
        if (Head->Control() == Control) {
            Head = std::make_unique<TWinProcHandler>(Control, std::move(CustomWndProc), std::move(Head));
            return;
        }
    fSubClassedCtrls.push_back(std::make_unique<TWinProcHandler>(Control, std::move(CustomWndProc), nullptr));
}

void TQXForm::EnableDroppingFile(QWidget* Control)
{
    if (!Control)
        return;
    for (const auto& Known : fDropFileCtrls)
        if (Known == Control)
            return;
    fDropFileCtrls << Control;
    Control->setAcceptDrops(true);
    if (auto* Area = qobject_cast<QAbstractScrollArea*>(Control))
        Area->viewport()->setAcceptDrops(true);
    if (isVisible())
        HookDropTargets();
}

void TQXForm::HookDropTargets()
{
    for (const auto& Control : fDropFileCtrls) {
        if (!Control || fDropHooked.contains(Control.data()))
            continue;
        fDropHooked << Control.data();
        SubClass(Control, [this](QWidget* C, TWinProcHandler* H, QEvent* E) { return HandleDropFiles(C, H, E); });
    }
}

void TQXForm::showEvent(QShowEvent* Event)
{
    HookDropTargets();
    FormShow();
    if (m_centred && !Event->spontaneous()) {
        if (QScreen* Screen = screen()) {
            adjustSize();
            move(Screen->availableGeometry().center() - rect().center());
        }
    }
    QDialog::showEvent(Event);
}

bool TQXForm::HandleDropFiles(QWidget* Control, TWinProcHandler* /*Handler*/, QEvent* Msg)
{
    const QEvent::Type Type = Msg->type();
    if (Type != QEvent::DragEnter && Type != QEvent::DragMove && Type != QEvent::Drop)
        return false;
    auto* Drop = static_cast<QDropEvent*>(Msg);
    const QStringList Files = DroppedFiles(Drop->mimeData());
    if (Files.isEmpty())
        return false;
    // A drag of files is ours: Qt's own handlers would paste the file
    // addresses into an edit box or treat them as rows, so it stops here.
    if (Type != QEvent::Drop) {
        Drop->acceptProposedAction();
        return true;
    }
    for (const QString& File : Files) {
        const QString Path = File.left(MaxDroppedPath);
        if (auto* ListView = qobject_cast<QTreeWidget*>(Control))
            DoAddInputFile(ListView, Path);
        else if (auto* Edit = qobject_cast<QLineEdit*>(Control))
            DoSetInputFile(Edit, Path);
    }
    Drop->acceptProposedAction();
    return true;
}

void TQXForm::DoAddInputFile(QTreeWidget* ListView, const QString& AFileName)
{
    bool Handled = false;
    if (fOnAddInputFile)
        fOnAddInputFile(ListView, AFileName, Handled);
    if (Handled || !ListView)
        return;
    auto* Item = new QTreeWidgetItem(ListView);
    Item->setText(0, AFileName);
    DoInputFileItemAdded(ListView, AFileName, Item);
}

void TQXForm::DoSetInputFile(QLineEdit* Edit, const QString& AFileName)
{
    bool Handled = false;
    if (fOnSetInputFile)
        fOnSetInputFile(Edit, AFileName, Handled);
    if (Handled || !Edit)
        return;
    Edit->setText(AFileName);
}

void TQXForm::DoInputFileItemAdded(QTreeWidget* ListView, const QString& AFileName, QTreeWidgetItem* Item)
{
    if (fOnInputFileItemAdded)
        fOnInputFileItemAdded(ListView, AFileName, Item);
}

// ---- dialogs and frame ----------------------------------------------------

bool TQXForm::BrowseForFolder(const QString& Start, QString& Chosen)
{
    QFileDialog Browser(this, QStringLiteral("Browse for Folder"), Start);
    Browser.setObjectName(QStringLiteral("FolderBrowser"));
    Browser.setFileMode(QFileDialog::Directory);
    Browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (Browser.exec() != QDialog::Accepted || Browser.selectedFiles().isEmpty())
        return false;
    Chosen = Browser.selectedFiles().first();
    return true;
}

QFileDialog* TQXForm::MakeOpenFileDialog(QWidget* Parent)
{
    auto* Dialog = new QFileDialog(Parent, QStringLiteral("Open File"));
    Dialog->setObjectName(QStringLiteral("OpenFileDialog"));
    // "*" rather than "*.*": on this system a file need not have a dot.
    Dialog->setNameFilter(QStringLiteral("All files (*)"));
    Dialog->setFileMode(QFileDialog::ExistingFile);
    Dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog->setSizeGripEnabled(true);
    return Dialog;
}

int TQXForm::Scaled(int Pixels) const
{
    // An 11-pixel Tahoma line is 13 pixels high.
    const int Line = QFontMetrics(font()).height();
    return Line <= 13 ? Pixels : Pixels * Line / 13;
}

void TQXForm::SetDialogFrame()
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    m_centred = true;
}
