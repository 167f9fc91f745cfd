// The live preview of the pattern dialog and the project editor, driven as a
// user drives it: typing into the real fields over a real temporary folder,
// with the walks on their worker thread.

#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"
#include "ui/SourcePreviewPanel.h"

#include "QxTestSupport.h"
#include "UiTestSupport.h"

#include <QBrush>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace qxtest::ui;

namespace {

void makeFile(const QString& root, const QString& relative) {
    const QString path = root + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(relative.toUtf8());
}

// A source folder with a few files of three kinds.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_src = m_dir.path() + QStringLiteral("/src");
        for (const char* f : {"a.txt", "b.bak", "c.txt", "d.dat", "sub/e.txt"})
            makeFile(m_src, QString::fromLatin1(f));
    }

    // Project "P" over the source folder, its archive "P.zip" in {OutDir}.
    Project projectOverSource() const {
        Project p;
        p.setProjectName(QStringLiteral("P"));
        p.setSourceFolder(m_src);
        p.setOutputFolder(QStringLiteral("{OutDir}"));
        p.setZipFileName(QStringLiteral("{ProjectName}.zip"));
        return p;
    }

    QTemporaryDir m_dir;
    QString m_src;
};

SourcePreviewPanel* panelOf(QWidget* dialog) {
    return find<SourcePreviewPanel>(dialog, "SourcePreviewPanel");
}

// Waits (in the event loop) until the panel shows a finished walk whose
// summary starts with Start.
bool waitForSummary(SourcePreviewPanel* panel, const QString& start) {
    return QTest::qWaitFor(
        [&] { return !panel->runner()->isBusy() && panel->summary().startsWith(start); }, 20000);
}

// The list as shown: each row's path column, with "!" before an excluded one.
QStringList rows(SourcePreviewPanel* panel) {
    QStringList r;
    PreviewListModel* model = panel->listModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QString path = model->data(model->index(i, PreviewListModel::FileColumn)).toString();
        r << (model->file(i).excluded ? u'!' + path : path);
    }
    return r;
}

void replaceText(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(PreviewTest, TypingAPatternUpdatesTheCountAndTheList) {
    PatternDialog form;
    QString first, second, afterSubFolders;
    QStringList firstRows, entryNames;
    whenModal([&](QWidget* w) {
        SourcePreviewPanel* panel = panelOf(w);
        auto* edit = find<QLineEdit>(w, "FileNameEdit");
        QTest::keyClicks(edit, QStringLiteral("*.txt"));
        if (waitForSummary(panel, QStringLiteral("2 files")))
            first = panel->summary();
        firstRows = rows(panel);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("dat"));
        if (waitForSummary(panel, QStringLiteral("1 file,")))
            second = panel->summary();
        replaceText(edit, QStringLiteral("*.txt"));
        QTest::mouseClick(find<QCheckBox>(w, "SubFoldersCheckBox"), Qt::LeftButton);
        if (waitForSummary(panel, QStringLiteral("3 files")))
            afterSubFolders = panel->summary();
        PreviewListModel* model = panel->listModel();
        for (int i = 0; i < model->rowCount(); ++i)
            entryNames << model->data(model->index(i, PreviewListModel::EntryColumn)).toString();
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    form.execute({}, m_src);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(firstRows, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    EXPECT_FALSE(second.isEmpty());
    EXPECT_FALSE(afterSubFolders.isEmpty());
    EXPECT_EQ(entryNames, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"),
                                       QStringLiteral("sub/e.txt")}));
}

TEST_F(PreviewTest, AnExclusionMarksTheFileWithItsMask) {
    PatternDialog form;
    QStringList shown;
    QString why;
    bool struck = false, greyed = false;
    whenModal([&](QWidget* w) {
        SourcePreviewPanel* panel = panelOf(w);
        QTest::keyClicks(find<QLineEdit>(w, "FileNameEdit"), QStringLiteral("*"));
        QTest::keyClicks(find<QLineEdit>(w, "ExcludeEdit"), QStringLiteral("*.BAK"));
        waitForSummary(panel, QStringLiteral("3 files"));
        shown = rows(panel);
        PreviewListModel* model = panel->listModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (!model->file(i).excluded)
                continue;
            const QModelIndex at = model->index(i, PreviewListModel::EntryColumn);
            why = model->data(at).toString();
            struck = model->data(at, Qt::FontRole).value<QFont>().strikeOut();
            greyed = model->data(at, Qt::ForegroundRole).value<QBrush>().color() ==
                     QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        }
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    form.execute({}, m_src);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a.txt"), QStringLiteral("!b.bak"),
                                  QStringLiteral("c.txt"), QStringLiteral("d.dat")}));
    EXPECT_EQ(why, QStringLiteral("excluded by *.BAK"));
    EXPECT_TRUE(struck);
    EXPECT_TRUE(greyed);
}

// A walk is held at its first file while the pattern is edited; what shows
// at the end is the newer pattern's, and nothing of the older walk shows
// after the edit, though it went on past the moment it was replaced.
TEST_F(PreviewTest, AnEditWhileAWalkRunsEndsWithTheNewestResult) {
    PatternDialog form;
    QSemaphore held, release;
    std::atomic<bool> holding{true};
    form.previewPanel()->runner()->setWalkHook([&](const PreviewFile&) {
        if (holding.exchange(false)) {
            held.release();
            release.acquire();
        }
    });
    QStringList seenAfterEdit;
    QStringList finalRows;
    bool wasHeld = false;
    whenModal([&](QWidget* w) {
        SourcePreviewPanel* panel = panelOf(w);
        auto* edit = find<QLineEdit>(w, "FileNameEdit");
        QTest::keyClicks(edit, QStringLiteral("*.txt"));
        wasHeld = QTest::qWaitFor([&] { return held.tryAcquire(); }, 20000);
        QObject::connect(panel, &SourcePreviewPanel::shown, panel, [&](const PreviewUpdate& u) {
            for (const PreviewFile& f : u.files)
                seenAfterEdit << QFileInfo(f.path).fileName();
        });
        replaceText(edit, QStringLiteral("*.dat"));
        // Long enough for the new walk to be asked for and for the old one
        // to have something to report when it goes on.
        QTest::qWait(PreviewRunner::debounceMs + 200);
        release.release();
        waitForSummary(panel, QStringLiteral("1 file,"));
        finalRows = rows(panel);
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    form.execute({}, m_src);
    EXPECT_TRUE(wasHeld);
    EXPECT_EQ(finalRows, QStringList{QStringLiteral("d.dat")});
    EXPECT_FALSE(seenAfterEdit.isEmpty());
    EXPECT_EQ(seenAfterEdit.filter(QStringLiteral(".txt")), QStringList());
}

TEST_F(PreviewTest, AMissingSourceFolderShowsItsErrorInThePreview) {
    PatternDialog form;
    const QString gone = m_dir.path() + QStringLiteral("/gone");
    QString summary;
    QWidget* modalAfter = nullptr;
    QWidget* dialog = nullptr;
    whenModal([&](QWidget* w) {
        dialog = w;
        QTest::keyClicks(find<QLineEdit>(w, "FileNameEdit"), QStringLiteral("*.txt"));
        waitForSummary(panelOf(w), QStringLiteral("Source folder"));
        summary = panelOf(w)->summary();
        modalAfter = QApplication::activeModalWidget();
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    form.execute({}, gone);
    EXPECT_EQ(summary,
              QStringLiteral("Source folder \"") + gone + QStringLiteral("\" doesn't exist."));
    // No message box came up for it.
    EXPECT_EQ(modalAfter, dialog);
}

// Closing the dialog while a walk runs ends the walk and waits for it:
// nothing is shown afterwards, the dialog can be used again at once, and
// it can be destroyed with a walk under way.
TEST_F(PreviewTest, ClosingWhileAWalkRunsIsClean) {
    auto form = std::make_unique<PatternDialog>();
    QSemaphore held, release;
    std::atomic<int> walked{0};
    form->previewPanel()->runner()->setWalkHook([&](const PreviewFile&) {
        if (walked.fetch_add(1) == 0) {
            held.release();
            release.acquire();
        }
    });
    SourcePreviewPanel* panel = form->previewPanel();
    int shownAfterClose = 0;
    bool wasHeld = false;
    whenModal([&](QWidget* w) {
        QTest::keyClicks(find<QLineEdit>(w, "FileNameEdit"), QStringLiteral("*"));
        wasHeld = QTest::qWaitFor([&] { return held.tryAcquire(); }, 20000);
        // Let the walk go on as the dialog closes.
        release.release();
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(form->execute({}, m_src));
    EXPECT_TRUE(wasHeld);
    EXPECT_FALSE(panel->runner()->isBusy());
    QObject::connect(panel, &SourcePreviewPanel::shown, [&] { ++shownAfterClose; });
    QTest::qWait(50);
    EXPECT_EQ(shownAfterClose, 0);

    // Used again, it previews again; destroyed while that walk is held.
    walked = 0;
    whenModal([&](QWidget* w) {
        QTest::keyClicks(find<QLineEdit>(w, "FileNameEdit"), QStringLiteral("*"));
        wasHeld = QTest::qWaitFor([&] { return held.tryAcquire(); }, 20000);
        release.release();
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    form->execute({}, m_src);
    EXPECT_TRUE(wasHeld);
}

// A runner destroyed (with the dialog that owns it) while its walk is under
// way stops the walk and waits for it.
TEST_F(PreviewTest, DestroyingTheRunnerWhileAWalkRunsIsClean) {
    auto runner = std::make_unique<PreviewRunner>();
    QSemaphore held, release;
    std::atomic<int> walked{0};
    runner->setWalkHook([&](const PreviewFile&) {
        if (walked.fetch_add(1) == 0) {
            held.release();
            release.acquire();
        }
    });
    int updates = 0;
    QObject::connect(runner.get(), &PreviewRunner::updated, [&] { ++updates; });
    Project p;
    p.setSourceFolder(m_src);
    p.setZipFileName(QStringLiteral("P.zip"));
    p.patterns().push_back({.files = QStringLiteral("*"), .subFolders = true});
    runner->request(p, QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return held.tryAcquire(); }, 20000));
    release.release();
    runner.reset();
    QApplication::processEvents();
    EXPECT_EQ(updates, 0);
    EXPECT_GE(walked.load(), 1);
}

// The editor previews the whole project as its fields stand, and the
// pattern dialog it opens previews the new pattern with the project's own
// exclusions and archive name.
TEST_F(PreviewTest, TheEditorPreviewsItsFieldsAndHandsThemToThePatternDialog) {
    PatternDialog select;
    ProjectDialog editor(&select);
    Project p = projectOverSource();
    p.patterns().push_back({.files = QStringLiteral("*.txt")});
    const QString out = m_dir.path() + QStringLiteral("/out");
    QString opened, afterExclude, inPatternDialog;
    QStringList editorRows, patternRows;
    QString archive;
    whenModal([&](QWidget* w) {
        SourcePreviewPanel* panel = panelOf(w);
        if (waitForSummary(panel, QStringLiteral("2 files")))
            opened = panel->summary();
        archive = panel->listModel()
                      ->data(panel->listModel()->index(0, PreviewListModel::ArchiveColumn))
                      .toString();
        QTest::keyClicks(find<QLineEdit>(w, "ProjectExcludeSrcFilesEdit"), QStringLiteral("a*"));
        if (waitForSummary(panel, QStringLiteral("1 file,")))
            afterExclude = panel->summary();
        editorRows = rows(panel);
        whenModal(
            [&](QWidget* s) {
                QTest::keyClicks(find<QLineEdit>(s, "FileNameEdit"), QStringLiteral("*.dat"));
                QTest::mouseClick(find<QCheckBox>(s, "SubFoldersCheckBox"), Qt::LeftButton);
                replaceText(find<QLineEdit>(s, "FileNameEdit"), QStringLiteral("*"));
                if (waitForSummary(panelOf(s), QStringLiteral("4 files")))
                    inPatternDialog = panelOf(s)->summary();
                patternRows = rows(panelOf(s));
                QTest::mouseClick(find<QPushButton>(s, "OKButton"), Qt::LeftButton);
            },
            w);
        QTest::mouseClick(find<QPushButton>(w, "AddSrcFileButton"), Qt::LeftButton);
        // The new pattern is in the editor's preview now.
        waitForSummary(panel, QStringLiteral("5 files"));
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    editor.editProject(p, out, false);
    EXPECT_FALSE(opened.isEmpty());
    EXPECT_EQ(archive, QStringLiteral("P.zip"));
    EXPECT_FALSE(afterExclude.isEmpty());
    EXPECT_EQ(editorRows, (QStringList{QStringLiteral("!a.txt"), QStringLiteral("c.txt")}));
    EXPECT_FALSE(inPatternDialog.isEmpty());
    EXPECT_EQ(patternRows, (QStringList{QStringLiteral("!a.txt"), QStringLiteral("b.bak"),
                                        QStringLiteral("c.txt"), QStringLiteral("d.dat"),
                                        QStringLiteral("sub/e.txt")}));
    EXPECT_TRUE(editor.previewPanel()->summary().startsWith(QStringLiteral("5 files")))
        << editor.previewPanel()->summary().toStdString();
}

// A pattern that adds no file is named beside the totals; "OK" still takes
// the project as it is.
TEST_F(PreviewTest, TheEditorNamesPatternsThatMatchNothingWithoutStoppingOK) {
    PatternDialog select;
    ProjectDialog editor(&select);
    Project p = projectOverSource();
    for (const char* files : {"*.txt", "*.doc", "sub/*.txt", "none/*"})
        p.patterns().push_back({.files = QString::fromLatin1(files)});
    QString note, noteAfterDelete;
    bool noteShown = false, noteShownAfterDelete = true;
    QWidget* modalAtOK = nullptr;
    auto settled = [](SourcePreviewPanel* panel) {
        return QTest::qWaitFor(
            [&] { return !panel->runner()->isBusy() && !panel->isCheckingPatterns(); }, 20000);
    };
    whenModal([&](QWidget* w) {
        SourcePreviewPanel* panel = panelOf(w);
        auto* label = find<QLabel>(w, "PreviewUnmatchedLabel");
        waitForSummary(panel, QStringLiteral("3 files"));
        settled(panel);
        note = label->text();
        noteShown = label->isVisible();
        // Without the two, every pattern adds a file.
        auto* list = find<QTreeWidget>(w, "ProjectSrcFilesListView");
        list->clearSelection();
        list->topLevelItem(1)->setSelected(true);
        list->topLevelItem(3)->setSelected(true);
        QTest::mouseClick(find<QPushButton>(w, "DeleteSrcFileButton"), Qt::LeftButton);
        waitForSummary(panel, QStringLiteral("3 files"));
        settled(panel);
        noteAfterDelete = label->text();
        noteShownAfterDelete = label->isVisible();
        list->topLevelItem(0)->setText(0, QStringLiteral("*.doc"));
        settled(panel);
        QTest::mouseClick(find<QPushButton>(w, "OKButton"), Qt::LeftButton);
        modalAtOK = QApplication::activeModalWidget();
    });
    EXPECT_TRUE(editor.editProject(p, m_dir.path(), false));
    EXPECT_TRUE(noteShown);
    EXPECT_EQ(note, QStringLiteral("No file matches \"*.doc\", \"none/*\"."));
    EXPECT_FALSE(noteShownAfterDelete);
    EXPECT_EQ(noteAfterDelete, QString());
    EXPECT_EQ(editor.previewPanel()->unmatchedPatterns(), QStringList{QStringLiteral("*.doc")});
    EXPECT_EQ(modalAtOK, nullptr);
    EXPECT_EQ(p.patterns().size(), 2U);
}
