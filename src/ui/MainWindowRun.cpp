// The run-control half of MainWindow (declared in MainWindow.h): the log
// and status line, starting, stopping and ending runs, the command-line run
// at first show, and closing while a run is going.
#include "ui/MainWindow.h"

#include "engine/TagExpansion.h"
#include "ui/CheckListView.h"
#include "ui/DesktopNotice.h"
#include "ui/RunHost.h"
#include "ui/RunProgressText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>

// ---- log and status -------------------------------------------------------------

void MainWindow::logMsg(const QString& msg) {
    if (msg.isEmpty())
        return;
    QString text = msg;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The log follows new lines only while it is scrolled to the end, so a
    // user reading back during a build keeps their place.
    QScrollBar* bar = m_ui.logMemo->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    m_ui.logMemo->appendPlainText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
    m_statusMsg = text.mid(text.lastIndexOf(u'\n') + 1);
    // Each file's line comes with its progress, between the timer's ticks.
    if (running())
        showProgress();
}

void MainWindow::addHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) {
    // Saved at once, merged into the history file as it stands: entries are
    // never only in memory while a schedule waits for hours.
    try {
        updateSettings([&] {
            for (auto& e : entries)
                zipList().addFile(std::move(e));
        });
    } catch (const std::exception& e) {
        logMsg(QString::fromUtf8(e.what()));
    }
}

void MainWindow::resetLog() {
    m_ui.logMemo->clear();
    m_ui.logMemo->repaint();
}

void MainWindow::timer1Timer() {
    const QString status = running() ? m_runHost->worker()->statusText() : m_statusMsg;
    if (m_ui.statusLabel->text() != status)
        m_ui.statusLabel->setText(status);
    if (running())
        showProgress();
}

void MainWindow::showProgress() {
    const WorkerRun* worker = m_runHost->worker();
    if (!worker)
        return;
    const RunProgress p = worker->progress();
    const QString text = progressText(p, std::chrono::steady_clock::now());
    if (m_ui.progressLabel->text() != text)
        m_ui.progressLabel->setText(text);
    // The bar moves only while there is work: a schedule waiting for its
    // next pass shows none.
    m_ui.progressBar->setVisible(p.working);
    if (const auto done = perMille(p)) {
        m_ui.progressBar->setRange(0, 1000);
        m_ui.progressBar->setValue(*done);
        m_ui.progressBar->setTextVisible(true);
        m_ui.progressBar->setFormat(QStringLiteral("%1%").arg(*done / 10));
    } else {
        m_ui.progressBar->setRange(0, 0);
        m_ui.progressBar->setTextVisible(false);
    }
    const QString title = p.working ? progressTitle(p) : QString();
    setWindowTitle(title.isEmpty() ? m_caption : title + QStringLiteral(" – ") + m_caption);
    if (p.passes != m_passesSeen) {
        m_passesSeen = p.passes;
        if (!isActiveWindow())
            DesktopNotice::show(runNotice(worker->lastPass(), true));
    }
}

QString MainWindow::runEndText(const RunResult& result, const QString& separator) {
    QString text = result.summary();
    if (!result.ok() && !result.stopped && !result.firstError.isEmpty() &&
        result.firstError != text)
        text += separator + result.firstError;
    return text;
}

DesktopNotice::Notice MainWindow::runNotice(const RunResult& result, bool pass) {
    DesktopNotice::Notice notice;
    notice.failed = !result.ok();
    if (notice.failed) {
        notice.summary =
            pass ? QStringLiteral("Scheduled build failed") : QStringLiteral("Build failed");
        notice.body = runEndText(result, QStringLiteral("\n"));
    } else {
        notice.summary =
            pass ? QStringLiteral("Scheduled build done") : QStringLiteral("Build done");
        notice.body = result.built.isEmpty() ? result.summary()
                                             : QStringLiteral("Built: ") +
                                                   result.built.join(QStringLiteral(", ")) + u'.';
    }
    // The folder the user most likely wants next: where the failed project
    // writes, or where the built one wrote.
    const QStringList& named = notice.failed ? result.failed : result.built;
    if (!named.isEmpty()) {
        if (const Project* p = projects().findProject(named.first()))
            notice.folder = getProjectOutputFolder(*p, m_ui.outDirEdit->text());
    }
    return notice;
}

void MainWindow::notifyRunEnd(const WorkerRun& worker) {
    // A run the user stopped needs no news, nor does one the user watched;
    // a schedule ends no other way than stopped or failed.
    if (worker.terminated() || isActiveWindow())
        return;
    DesktopNotice::show(runNotice(worker.runResult(), false));
}

// ---- runs ------------------------------------------------------------------------

void MainWindow::createZipFilesButtonClick() {
    if (running())
        return;
    if (projects().checkedVisibleCount() == 0) {
        warning(QStringLiteral("Please, check one or more projects."));
        focusField(m_ui.projectsListView);
        return;
    }
    if (!checkNotEmpty(m_ui.outDirEdit->text(), QStringLiteral("Output Folder"))) {
        focusField(m_ui.outDirEdit);
        return;
    }
    // The boxes hold numbers in range only; the interval's floor is the
    // box's least value.
    ExportPeriod period = ExportPeriod::ExportNow;
    int hour = 0, minute = 0, minutes = 0;
    if (m_ui.everyDayRadioButton->isChecked()) {
        period = ExportPeriod::EveryDay;
        hour = m_ui.hourSpinBox->value();
        minute = m_ui.minuteSpinBox->value();
    } else if (m_ui.minutesPeriodRadioButton->isChecked()) {
        period = ExportPeriod::MinutesPeriod;
        minutes = m_ui.minutesSpinBox->value();
    }
    saveSettings();
    auto worker =
        std::make_unique<ExportRun>(*this, *m_source, m_ui.outDirEdit->text(), period, hour, minute,
                                    minutes, zipList().dateFormat(), m_runHost->synchronizer());
    worker->setClock(m_exportClock);
    startRun(std::move(worker));
}

void MainWindow::startCommandLineRun() {
    const QString& names = m_commandLine.startProjectNames;
    if (names.isEmpty() || running())
        return;
    if (!checkNotEmpty(m_ui.outDirEdit->text(), QStringLiteral("Output Folder"))) {
        focusField(m_ui.outDirEdit);
        return;
    }
    startRun(std::make_unique<StartProjectRun>(*this, *m_source, names, m_ui.outDirEdit->text(),
                                               zipList().dateFormat(), m_runHost->synchronizer()));
}

void MainWindow::startRun(std::unique_ptr<WorkerRun> worker) {
    m_ui.mainPageControl->setCurrentWidget(m_ui.logTabSheet);
    resetLog();
    m_ui.createZipFilesAction->setEnabled(false);
    m_ui.stopAction->setEnabled(true);
    m_passesSeen = 0;
    worker->setWantsTotals(true);
    m_runHost->start(std::move(worker));
    m_ui.progressLabel->show();
    showProgress();
}

void MainWindow::stopButtonClick() {
    m_ui.stopAction->setEnabled(false);
    if (WorkerRun* w = m_runHost->worker())
        w->requestStop();
}

void MainWindow::runFinished(WorkerRun* worker) {
    m_ui.createZipFilesAction->setEnabled(true);
    m_ui.stopAction->setEnabled(false);
    // How the run ended, with what went wrong first when it failed: the
    // log's last line alone would leave the reason scrolled away.
    m_statusMsg = runEndText(worker->runResult(), QStringLiteral(" "));
    m_statusMsg.replace(u'\n', u' ');
    m_ui.statusLabel->setText(m_statusMsg);
    // The last word on the run stays beside the status; the bar goes.
    m_ui.progressLabel->setText(progressText(worker->progress(), std::nullopt));
    m_ui.progressBar->hide();
    setWindowTitle(m_caption);
    notifyRunEnd(*worker);
    updateZipList();
    const bool saved = saveSettings();
    // A failed save keeps the window open, so its error and the log stay.
    const auto* start = dynamic_cast<const StartProjectRun*>(worker);
    if (start && start->startProjectResult() && saved && !m_closing && m_commandLine.close)
        close();
}

// ---- show and close ----------------------------------------------------------------

void MainWindow::focusField(QWidget* field) {
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        if (m_ui.mainPageControl->indexOf(w) >= 0) {
            m_ui.mainPageControl->setCurrentWidget(w);
            break;
        }
    }
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
        box->lineEdit()->selectAll();
}

void MainWindow::showEvent(QShowEvent* event) {
    hookDropTargets();
    formShow();
    QMainWindow::showEvent(event);
}

void MainWindow::formShow() {
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    restoreView();
    // The window manager frames the window only after it is shown, and may
    // place it as if it had none, its title bar above the screen: once the
    // frame is known the window is brought wholly onto the screen.
    QTimer::singleShot(kFramedDelayMs, this, [this] { fitOnScreen(this); });
    // After the show has finished, so that a warning has a window to sit on.
    QTimer::singleShot(0, this, &MainWindow::startCommandLineRun);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->ignore();
        return;
    }
    if (running()) {
        // Closing stops the run, and a build it stops writes nothing: the
        // user decides whether that is what they meant.
        if (!confirm(caption(), QStringLiteral("Archives are being built. Stop the run and close "
                                               "the window? A build that is stopped leaves its "
                                               "archives as they were."))) {
            event->ignore();
            return;
        }
        if (!running()) {
            // The run ended while the question was open.
            QMainWindow::closeEvent(event);
            return;
        }
        // Stop and wait: the run ends as a stopped run does, its termination
        // handler saves the settings, and then the window closes.
        m_closing = true;
        m_ui.stopAction->setEnabled(false);
        setEnabled(false);
        m_runHost->waitForEnd();
        setEnabled(true);
        m_closing = false;
    }
    // A held file is written only when the user says so; closing is the
    // last chance, so the window asks rather than dropping the changes.
    if (!m_data.settingsProblem().isEmpty() || !m_data.historyProblem().isEmpty()) {
        if (confirm(caption(),
                    QStringLiteral("A settings file could not be read whole, and changes made "
                                   "here have not been saved to it. Save over it now? The old "
                                   "file is kept beside it as .bak.")))
            saveHeldFilesOver();
    }
    saveView();
    QMainWindow::closeEvent(event);
}
