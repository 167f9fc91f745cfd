/*
 * Turns the arguments of quarvex-cli into one action with its values, or into an error text, and
 * supplies the help text. parseCliOptions first walks the whole list and only notes which switches
 * it met; after the loop it settles on one action, so -help works before or after -start. Nothing
 * is printed or run here. The caller should look at error first, since action leaves None only
 * when error is empty.
 */
#include "cli/CliOptions.h"

#include "store/SettingsLocation.h"

CliOptions parseCliOptions(const QStringList& arguments) {
    CliOptions o;
    bool start = false;
    bool exportRun = false;
    bool help = false;
    bool version = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Checks only that another argument follows, not what it looks like: "-start -export"
        // takes "-export" as the project names. The first error is kept. Callers advance i only on
        // true, which keeps arguments[++i] in range.
        auto needValue = [&](const QString& name) {
            if (!hasValue && o.error.isEmpty())
                o.error = name + QStringLiteral(" needs a value.");
            return hasValue;
        };
        if (a == QLatin1String("-appsettingsdir") || a == QLatin1String("-usersettingsdir")) {
            continue;
        } else if (a == QLatin1String("-settingsdir") || a == QLatin1String("-config")) {
            // The value is stepped over, not stored; otherwise the loop would report the folder or
            // file name as an unexpected argument.
            if (needValue(a))
                ++i;
        } else if (isSwitchAnyCase(a, QLatin1String("-start"))) {
            // -start and -close in any case of the ASCII letters, as the
            // desktop program has them; the settings switches only as written.
            if (needValue(a)) {
                start = true;
                // A repeated -start replaces the names given before.
                o.startNames = arguments[++i];
            }
        } else if (isSwitchAnyCase(a, QLatin1String("-close"))) {
            // A headless run always ends; the switch is accepted so that a
            // desktop command line works unchanged.
            continue;
        } else if (a == QLatin1String("-export")) {
            exportRun = true;
        } else if (a == QLatin1String("-outdir")) {
            if (needValue(a)) {
                // Tells an -outdir with an empty value from no -outdir at all.
                o.hasOutDir = true;
                o.outDir = arguments[++i];
            }
        } else if (a == QLatin1String("-help") || a == QLatin1String("--help") ||
                   a == QLatin1String("-h")) {
            help = true;
        } else if (a == QLatin1String("-version") || a == QLatin1String("--version")) {
            version = true;
        } else if (o.error.isEmpty()) {
            // Only the first problem is reported: "foo -bar" gives "unexpected argument foo" and
            // says nothing about "-bar".
            o.error = a.startsWith(u'-') ? QStringLiteral("unknown switch ") + a
                                         : QStringLiteral("unexpected argument ") + a;
        }
    }
    // A bad argument wins over -help: "-help -x" returns the error. startNames and outDir may
    // already be filled in then, so they mean nothing while error is set.
    if (!o.error.isEmpty())
        return o;
    // Help goes before version, and both before a run, so "-start A -export -help" shows the help
    // instead of the conflict error.
    if (help) {
        o.action = CliOptions::Action::Help;
    } else if (version) {
        o.action = CliOptions::Action::Version;
    } else if (start && exportRun) {
        o.error = QStringLiteral("-start and -export cannot be used together.");
    } else if (start) {
        // Reached when the shell passes an empty argument after -start: needValue saw that an
        // argument was there, but it holds no name.
        if (o.startNames.isEmpty())
            o.error = QStringLiteral("-start needs one or more project names.");
        else
            o.action = CliOptions::Action::Start;
    } else if (exportRun) {
        o.action = CliOptions::Action::Export;
    } else {
        // Also the answer to an empty command line or one with settings switches alone.
        o.error = QStringLiteral("nothing to do: give -start NAMES or -export (see -help).");
    }
    return o;
}

// The switch list repeats parseCliOptions by hand, so a switch added or changed there needs its
// line here as well. The spellings "-h", "--help" and "--version" are accepted but not listed.
QString cliUsage() {
    // Adjacent literals are joined with nothing between them, so each piece must bring its own
    // line break.
    return QStringLiteral(
        "Usage: quarvex-cli [settings switches] -start NAMES [-outdir DIR]\n"
        "       quarvex-cli [settings switches] -export [-outdir DIR]\n"
        "\n"
        "Builds Quarvex ZIP projects without a display, from the same settings as the\n"
        "desktop program.\n"
        "\n"
        "  -start NAMES       build the projects named, separated by commas (names are\n"
        "                     taken exactly: \"A, B\" looks for \" B\")\n"
        "  -export            run the saved schedule (Now, Every day, Every N minutes)\n"
        "                     over the ticked projects of the saved group view until\n"
        "                     SIGINT, SIGTERM or SIGHUP, which stop it as the Stop\n"
        "                     button does (a build then stopped writes nothing and\n"
        "                     the exit status is 128 + the signal; a second signal\n"
        "                     ends it at once)\n"
        "  -outdir DIR        the output folder {OutDir} for this run only (not saved);\n"
        "                     needed only when a project to build writes into {OutDir}\n"
        "  -settingsdir DIR   keep qx.ini and ziplist.txt in DIR\n"
        "  -config FILE       use FILE as the settings file\n"
        "  -appsettingsdir    keep the settings beside the program\n"
        "  -usersettingsdir   keep the settings in the user's folder (the default:\n"
        "                     $XDG_CONFIG_HOME/Quarvex or ~/.config/Quarvex)\n"
        "  -close             accepted and ignored\n"
        "  -help, -version    this text; the version\n"
        "\n"
        "Log lines go to standard output as they happen, errors to standard error.\n"
        "A failed project does not end the run or the schedule.\n"
        "Exit status: 0 when every project (of -export's last pass) was found and\n"
        "built without an error, 1 otherwise, 2 for a command line that cannot be run.\n");
}
