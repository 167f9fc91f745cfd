// The run-control half of TQXMainForm (declared in MainWindow.h): the log
// and status line, starting, stopping and ending runs, the command-line run
// at first show, and closing while a run is going.
#include "ui/MainWindow.h"

#include "store/SettingsLocation.h"
#include "ui/RunHost.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {

QString FilesAddedText(int Count) {
    return Count == 1 ? QStringLiteral("1 file added")
                      : QStringLiteral("%1 files added").arg(Count);
}

} // namespace

// ---- log and status -------------------------------------------------------------

void TQXMainForm::LogMsg(const QString& AMsg) {
    if (AMsg.isEmpty())
        return;
    QString Text = AMsg;
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    UI.LogMemo->appendPlainText(Text);
    UI.LogMemo->moveCursor(QTextCursor::End);
    UI.LogMemo->ensureCursorVisible();
    m_statusMsg = Text.mid(Text.lastIndexOf(u'\n') + 1);
    // The scan logs one "ZIP: " line per file it adds: the run's progress.
    if (Running() && Text.startsWith(QStringLiteral("ZIP: ")))
        UI.ProgressLabel->setText(FilesAddedText(++m_filesAdded));
}

void TQXMainForm::AddHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) {
    // Saved at once, merged into the history file as it stands: entries are
    // never only in memory while a schedule waits for hours.
    try {
        UpdateSettings([&] {
            for (auto& E : Entries)
                ZIPList().AddFile(std::move(E));
        });
    } catch (const std::exception& E) {
        LogMsg(QString::fromUtf8(E.what()));
    }
}

void TQXMainForm::ResetLog() {
    UI.LogMemo->clear();
    UI.LogMemo->repaint();
}

void TQXMainForm::Timer1Timer() {
    const QString Status = Running() ? m_runHost->Worker()->StatusText() : m_statusMsg;
    if (UI.StatusLabel->text() != Status)
        UI.StatusLabel->setText(Status);
}

// ---- runs ------------------------------------------------------------------------

void TQXMainForm::CreateZIPFilesButtonClick() {
    if (Running())
        return;
    if (Projects().CheckedVisibleCount() == 0) {
        Warning(QStringLiteral("Please, check one or more projects."));
        return;
    }
    if (!CheckNotEmpty(UI.OutDirEdit->text(), QStringLiteral("Output Folder")))
        return;
    auto ReadInteger = [this](const QString& Text, int& Value) {
        bool Ok = false;
        Value = Text.trimmed().toInt(&Ok);
        if (!Ok)
            ErrorBox(windowTitle(), QStringLiteral("'") + Text +
                                        QStringLiteral("' is not a valid integer value."));
        return Ok;
    };
    TExportPeriod Period = epExportNow;
    int Hour = 0, Minute = 0, Minutes = 0;
    if (UI.EveryDayRadioButton->isChecked()) {
        Period = epEveryDay;
        if (!ReadInteger(UI.HTimeComboBox->currentText(), Hour) ||
            !ReadInteger(UI.MTimeComboBox->currentText(), Minute))
            return;
    } else if (UI.MinutesPeriodRadioButton->isChecked()) {
        Period = epMinutesPeriod;
        if (!ReadInteger(UI.MinutesEdit->text(), Minutes))
            return;
        if (Minutes < kMinExportMinutes) {
            Warning(QString::fromLatin1(kExportIntervalTooShort));
            UI.MinutesEdit->setFocus();
            UI.MinutesEdit->selectAll();
            return;
        }
    }
    SaveSettings();
    auto Worker =
        std::make_unique<TCreateZIPFilesThread>(*this, *m_source, UI.OutDirEdit->text(), Period,
                                                Hour, Minute, Minutes, m_runHost->Synchronizer());
    Worker->SetClock(m_exportClock);
    StartRun(std::move(Worker));
}

void TQXMainForm::StartCommandLineRun() {
    const QString Names = GetStartProjectNames();
    if (Names.isEmpty() || Running())
        return;
    if (!CheckNotEmpty(UI.OutDirEdit->text(), QStringLiteral("Output Folder")))
        return;
    StartRun(std::make_unique<TStartProjectThread>(*this, *m_source, Names, UI.OutDirEdit->text(),
                                                   m_runHost->Synchronizer()));
}

void TQXMainForm::StartRun(std::unique_ptr<TQXThread> Worker) {
    UI.MainPageControl->setCurrentWidget(UI.LogTabSheet);
    ResetLog();
    UI.CreateZIPFilesButton->setEnabled(false);
    UI.StopButton->setEnabled(true);
    m_filesAdded = 0;
    UI.ProgressLabel->setText(FilesAddedText(0));
    UI.ProgressLabel->show();
    UI.ProgressBar->show();
    m_runHost->Start(std::move(Worker));
}

void TQXMainForm::StopButtonClick() {
    UI.StopButton->setEnabled(false);
    if (TQXThread* W = m_runHost->Worker())
        W->RequestStop();
}

void TQXMainForm::RunFinished(TQXThread* Worker) {
    UI.CreateZIPFilesButton->setEnabled(true);
    UI.StopButton->setEnabled(false);
    UI.ProgressBar->hide();
    m_statusMsg = Worker->StatusText();
    UI.StatusLabel->setText(m_statusMsg);
    UpdateZIPList();
    const bool Saved = SaveSettings();
    // A failed save keeps the window open, so its error and the log stay.
    const auto* Start = dynamic_cast<const TStartProjectThread*>(Worker);
    if (Start && Start->StartProjectResult() && Saved && !m_closing && HasCloseSwitch())
        close();
}

// ---- show and close ----------------------------------------------------------------

void TQXMainForm::FormShow() {
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (QScreen* S = screen())
        move(S->availableGeometry().center() - rect().center());
    // After the show has finished, so that a warning has a window to sit on.
    QTimer::singleShot(0, this, &TQXMainForm::StartCommandLineRun);
}

void TQXMainForm::closeEvent(QCloseEvent* Event) {
    if (m_closing) {
        Event->ignore();
        return;
    }
    if (Running()) {
        // Closing stops the run, and a build it stops writes nothing: the
        // user decides whether that is what they meant.
        if (!Confirm(windowTitle(),
                     QStringLiteral("Archives are being built. Stop the run and close "
                                    "the window? A build that is stopped leaves its "
                                    "archives as they were."))) {
            Event->ignore();
            return;
        }
        if (!Running()) {
            // The run ended while the question was open.
            TQXForm::closeEvent(Event);
            return;
        }
        // Stop and wait: the run ends as a stopped run does, its termination
        // handler saves the settings, and then the window closes.
        m_closing = true;
        UI.StopButton->setEnabled(false);
        setEnabled(false);
        m_runHost->WaitForEnd();
        setEnabled(true);
        m_closing = false;
    }
    // A held file is written only when the user says so; closing is the
    // last chance, so the window asks rather than dropping the changes.
    if (!m_data.SettingsProblem().isEmpty() || !m_data.HistoryProblem().isEmpty()) {
        if (Confirm(windowTitle(),
                    QStringLiteral("A settings file could not be read whole, and changes made "
                                   "here have not been saved to it. Save over it now? The old "
                                   "file is kept beside it as .bak.")))
            SaveHeldFilesOver();
    }
    TQXForm::closeEvent(Event);
}

void TQXMainForm::keyPressEvent(QKeyEvent* Event) {
    // Escape and Return are a dialog's keys (reject, default button); in
    // the main window they do nothing.
    switch (Event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Event->ignore();
        return;
    default:
        TQXForm::keyPressEvent(Event);
    }
}
