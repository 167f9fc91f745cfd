// Every edit in the main window reaches the settings file within a second,
// so that a crash or a kill loses none. Each case makes one kind of edit in
// a window of its own process (this test binary, started again in child
// mode), gives it the second it is promised, kills it with SIGKILL, and
// reads what is left on the disk.
#include "MainWindowSupport.h"
#include "SavedAtOnceChild.h"

#include <QDragEnterEvent>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdio>

using namespace qxtest::window;

namespace {

constexpr char kKindVariable[] = "QX_EDIT_CHILD";
constexpr char kSettingsVariable[] = "QX_EDIT_SETTINGS";
constexpr char kKeyVariable[] = "QX_EDIT_KEY";

CheckListView* projectList(MainWindow& main) {
    return find<CheckListView>(&main, "ProjectsListView");
}

// The edits, as a user makes them through the window's own controls.
void edit(const QString& kind, MainWindow& main) {
    CheckListView* list = projectList(main);
    if (kind == QLatin1String("add")) {
        answerEditor(QStringLiteral("Added"));
        click(&main, "AddProjectButton");
    } else if (kind == QLatin1String("copy")) {
        selectRow(list, 0);
        answerEditor(QStringLiteral("Copied"));
        click(&main, "CopyProjectButton");
    } else if (kind == QLatin1String("edit")) {
        selectRow(list, 0);
        answerEditor(QStringLiteral("Renamed"));
        click(&main, "EditProjectButton");
    } else if (kind == QLatin1String("delete")) {
        selectRow(list, 1);
        BoxWatch yes(QMessageBox::Yes);
        click(&main, "DeleteProjectButton");
    } else if (kind == QLatin1String("move")) {
        selectRow(list, 0);
        std::unique_ptr<QMimeData> data(
            list->model()->mimeData(list->selectionModel()->selectedIndexes()));
        const QPoint at = list->visualRect(list->model()->index(2, 1)).center();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
    } else if (kind == QLatin1String("check")) {
        selectRow(list, 2);
        QTest::keyClick(list, Qt::Key_Space);
    } else if (kind == QLatin1String("schedule")) {
        click(&main, "EveryDayRadioButton");
        auto* hour = find<QSpinBox>(&main, "HourSpinBox");
        hour->setFocus();
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(hour, Qt::Key_Up);
    } else if (kind == QLatin1String("outdir")) {
        auto* outDir = find<QLineEdit>(&main, "OutDirEdit");
        outDir->selectAll();
        QTest::keyClicks(outDir, QStringLiteral("/srv/archives"));
    }
}

struct Case {
    const char* kind;
    const char* present; // a line the file must hold after the kill
    const char* absent;  // and one it must not
};

const Case kCases[] = {
    {"add", "ZIPProjects[4].ProjectName=Added", "ZIPProjectsN=3"},
    {"copy", "ZIPProjects[4].ProjectName=Copied", "ZIPProjectsN=3"},
    {"edit", "ZIPProjects[1].ProjectName=Renamed", "ZIPProjects[1].ProjectName=1"},
    {"delete", "ZIPProjectsN=2", "ZIPProjects[2].ProjectName=2"},
    {"move", "ZIPProjects[3].ProjectName=1", "ZIPProjects[1].ProjectName=1"},
    {"check", "ZIPProjects[3].Checked=1", "ZIPProjects[3].Checked=0"},
    {"schedule", "HTime=07", "ExportPeriod=Now"},
    {"outdir", "OutDir=/srv/archives", nullptr},
};

class SavedAtOnce : public ::testing::TestWithParam<Case> {};

TEST_P(SavedAtOnce, AnEditSurvivesAKillASecondLater) {
    const Case& c = GetParam();
    Env e;
    e.writeIni(projectRecords({{"1", ""}, {"2", ""}, {"3", ""}}) +
               QStringList{QStringLiteral("ExportPeriod=Now"), QStringLiteral("HTime=00"),
                           QStringLiteral("OutDir=/tmp")});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKindVariable), QString::fromLatin1(c.kind));
    env.insert(QString::fromLatin1(kSettingsVariable), e.settings);
    env.insert(QString::fromLatin1(kKeyVariable), e.root.path() + QStringLiteral("/key"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains("edited\n") && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("edited\n")) << said.constData();
    // The second the window is given to save; it is still running after it.
    EXPECT_FALSE(child.waitForFinished(1500)) << "the window closed by itself";
    child.kill();
    child.waitForFinished();

    const QStringList lines = e.iniLines();
    EXPECT_TRUE(lines.contains(QString::fromLatin1(c.present))) << c.kind;
    if (c.absent) {
        EXPECT_FALSE(lines.contains(QString::fromLatin1(c.absent))) << c.kind;
    }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfEdit, SavedAtOnce, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             QString name = QString::fromLatin1(param.param.kind);
                             name[0] = name[0].toUpper();
                             return name.toStdString();
                         });

} // namespace

int runSavedAtOnceChild() {
    const QString kind = qEnvironmentVariable(kKindVariable);
    if (kind.isEmpty())
        return -1;
    const QString settings = qEnvironmentVariable(kSettingsVariable);
    const CommandLine commandLine =
        CommandLine::parse({QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), settings},
                           Platform::executableFolder());
    ValueProtection keys(qEnvironmentVariable(kKeyVariable));
    MainWindow main(commandLine, keys, ShortDateFormat::system());
    PatternDialog select;
    ProjectDialog editor(&select);
    main.setEditProjectForm(&editor);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return 3;
    edit(kind, main);
    std::fputs("edited\n", stdout);
    std::fflush(stdout);
    // Waits for the kill; the window is never closed, so no save at exit
    // can hide a missing one.
    return QApplication::exec();
}
