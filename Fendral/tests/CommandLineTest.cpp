// The program's own options: what each argument asks for, and what the
// program says about those it does not know.
#include "CommandLine.h"

#include <QTest>

#include <string>
#include <vector>

// Feeds argument lists to ReadCommandLine and compares the action, start-up settings and
// complaints that come back. Two tests are table-driven: a _data slot fills in the rows, and the
// slot of the same name runs once per row. Arguments pass through Views, which keeps their text in
// a store the caller owns, and the messages come back through Complaints. Parsing an option's
// value is also tried on a one-entry table, whose handler records into GivenValues. The last tests
// check the usage and version texts.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// The views returned point into `store`, so it must outlive them, and the next call with the same
// store invalidates them.
std::vector<std::string_view> Views(const QStringList& arguments, std::vector<std::string>& store)
{
    store.clear();
    for (const QString& argument : arguments) {
        store.push_back(argument.toStdString());
    }
    // Views are made only once the store is full: while it grows it may move its strings, and a
    // short string's characters move with it.
    return {store.begin(), store.end()};
}

// Keeps the order and any repeats, so comparing the result with a row's list checks the number and
// sequence of complaints too.
QStringList Complaints(const CommandLine& line)
{
    QStringList complaints;
    for (const std::string& complaint : line.complaints) {
        complaints << QString::fromStdString(complaint);
    }
    return complaints;
}

// A table with an option that takes a value, as the program's may.
std::vector<std::string> GivenValues;
// The handler captures nothing, so it records into a variable at namespace scope. It stores a
// std::string copy, which stays valid after the argument store is gone, and leaves the CommandLine
// untouched.
constexpr CommandLineOption ValueOption{
    "--screen", "", "NAME", "the screen to cover",
    [](CommandLine&, std::string_view value) { GivenValues.emplace_back(value); }};

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    // Each row streams its values in the order the columns are added, with exactly their types; a
    // new column needs a value in every row.
    void readsTheProgramsOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QStringList>("complaints");
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{} << A::Run << false << QStringList{};
        QTest::newRow("-iconic") << QStringList{"-iconic"} << A::Run << true << QStringList{};
        QTest::newRow("--help") << QStringList{"--help"} << A::PrintHelp << false << QStringList{};
        QTest::newRow("-h") << QStringList{"-h"} << A::PrintHelp << false << QStringList{};
        QTest::newRow("--version")
            << QStringList{"--version"} << A::PrintVersion << false << QStringList{};
        // The order given decides, not a ranking of the options: --version comes first here, so
        // --help after it changes nothing.
        QTest::newRow("the first that ends the program wins")
            << QStringList{"--version", "--help"} << A::PrintVersion << false << QStringList{};
        // Settings are kept beside an action that ends the program: minimised is still true though
        // the help is to be printed.
        QTest::newRow("help among others") << QStringList{"-iconic", "--help", "--version"}
                                           << A::PrintHelp << true << QStringList{};
        // An unknown argument takes nothing with it: -iconic after -geometry is read as an option,
        // not as its value.
        QTest::newRow("unknown, the run goes on")
            << QStringList{"-geometry", "-iconic"} << A::Run << true
            << QStringList{"fendral: ignoring unknown argument '-geometry'"};
        // Qt is given none of the command line: its own options are unknown
        // to the program as well.
        QTest::newRow("Qt's options")
            << QStringList{"-stylesheet", "x.qss", "-platformpluginpath", "-reverse"} << A::Run
            << false
            << QStringList{"fendral: ignoring unknown argument '-stylesheet'",
                           "fendral: ignoring unknown argument 'x.qss'",
                           "fendral: ignoring unknown argument '-platformpluginpath'",
                           "fendral: ignoring unknown argument '-reverse'"};
        // The complaint quotes the whole argument, '=yes' included, and the action stays Run
        // rather than PrintHelp.
        QTest::newRow("a value for an option without one")
            << QStringList{"--help=yes"} << A::Run << false
            << QStringList{"fendral: ignoring unknown argument '--help=yes'"};
        QTest::newRow("case matters")
            << QStringList{"--HELP", "-ICONIC"} << A::Run << false
            << QStringList{"fendral: ignoring unknown argument '--HELP'",
                           "fendral: ignoring unknown argument '-ICONIC'"};
        QTest::newRow("double-dash iconic is not the X toolkit's")
            << QStringList{"--iconic"} << A::Run << false
            << QStringList{"fendral: ignoring unknown argument '--iconic'"};
        // An empty argument is not skipped; it earns a complaint with nothing between the quotes.
        QTest::newRow("empty") << QStringList{""} << A::Run << false
                               << QStringList{"fendral: ignoring unknown argument ''"};
        // Shown escaped, one line each: nothing of it reaches the terminal raw.
        QTest::newRow("unknown, with controls")
            << QStringList{"\x1b[31mRED\x1b[0m", "a\nfendral: fake line", "--x=\x7f"} << A::Run
            << false
            << QStringList{"fendral: ignoring unknown argument '\\e[31mRED\\e[0m'",
                           "fendral: ignoring unknown argument 'a\\nfendral: fake line'",
                           "fendral: ignoring unknown argument '--x=\\x7f'"};
        QTest::newRow("--list-screens")
            << QStringList{"--list-screens"} << A::ListScreens << false << QStringList{};
        QTest::newRow("--check-display")
            << QStringList{"--check-display"} << A::CheckDisplay << false << QStringList{};
        // HDMI-1 is consumed as the value, so it draws no complaint, and reading resumes at
        // -iconic.
        QTest::newRow("--screen runs the field")
            << QStringList{"--screen", "HDMI-1", "-iconic"} << A::Run << true << QStringList{};
        QTest::newRow("the first that ends the program wins, of the screens' too")
            << QStringList{"--check-display", "--list-screens", "--help"} << A::CheckDisplay
            << false << QStringList{};
    }
    void readsTheProgramsOptions()
    {
        // The names and types fetched must match the columns added in the _data slot.
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, minimised);
        QFETCH(QStringList, complaints);
        std::vector<std::string> store;
        const CommandLine line = ReadCommandLine(Views(arguments, store));
        QCOMPARE(line.action, action);
        QCOMPARE(line.startup.minimised, minimised);
        QCOMPARE(Complaints(line), complaints);
    }

    // One store serves all the calls: each comparison is finished before the next call to Views
    // clears it.
    void readsTheScreensName()
    {
        std::vector<std::string> store;
        QCOMPARE(ReadCommandLine(Views({"--screen", "DP-2"}, store)).startup.screen, "DP-2");
        QCOMPARE(ReadCommandLine(Views({"--screen=left"}, store)).startup.screen, "left");
        // The last one given counts; none, the primary screen.
        QCOMPARE(ReadCommandLine(Views({"--screen=a", "--screen=b"}, store)).startup.screen, "b");
        // No --screen leaves the optional unset, which the cases below tell apart from a name that
        // is set but empty.
        QVERIFY(!ReadCommandLine(Views({}, store)).startup.screen);
        // An empty name is asked for as it stands, not taken for none.
        QCOMPARE(ReadCommandLine(Views({"--screen="}, store)).startup.screen, "");
        QCOMPARE(ReadCommandLine(Views({"--screen", ""}, store)).startup.screen, "");
        // An empty name does not block a later one: b still replaces it.
        QCOMPARE(ReadCommandLine(Views({"--screen=", "--screen=b"}, store)).startup.screen, "b");
    }

    void readsTheProgramsArgv()
    {
        const char* argv[] = {"fendral", "-iconic", "-x", nullptr};
        // The count covers the program name and two arguments, not the closing null pointer.
        const CommandLine line = ReadCommandLine(3, argv);
        QVERIFY(line.startup.minimised);
        QCOMPARE(Complaints(line), QStringList{"fendral: ignoring unknown argument '-x'"});
        // The program name is not an argument.
        QVERIFY(ReadCommandLine(1, argv).complaints.empty());
    }

    void readsAnOptionsValue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("complaints");
        QTest::newRow("next argument")
            << QStringList{"--screen", "HDMI-1"} << QStringList{"HDMI-1"} << QStringList{};
        QTest::newRow("after '='")
            << QStringList{"--screen=DP-2"} << QStringList{"DP-2"} << QStringList{};
        QTest::newRow("empty after '='")
            << QStringList{"--screen="} << QStringList{""} << QStringList{};
        // The argument after --screen is taken whatever it looks like, so --help becomes a value
        // and the action stays Run.
        QTest::newRow("a value that looks like an option")
            << QStringList{"--screen", "--help"} << QStringList{"--help"} << QStringList{};
        // With nothing left to take, the handler is not called; NAME in the complaint comes from
        // the table's entry.
        QTest::newRow("missing at the end")
            << QStringList{"--screen"} << QStringList{}
            << QStringList{"fendral: ignoring '--screen': it needs a value NAME"};
    }
    void readsAnOptionsValue()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, values);
        QFETCH(QStringList, complaints);
        // The list is shared by all rows: uncleared, the second row would find HDMI-1 ahead of its
        // own DP-2.
        GivenValues.clear();
        std::vector<std::string> store;
        // Only this table's option is known here, so the test does not depend on the program's own
        // list.
        const CommandLineOption table[] = {ValueOption};
        const CommandLine line = ReadCommandLine(Views(arguments, store), table);
        QStringList given;
        for (const std::string& value : GivenValues) {
            given << QString::fromStdString(value);
        }
        QCOMPARE(given, values);
        QCOMPARE(Complaints(line), complaints);
        QCOMPARE(line.action, CommandLine::Action::Run);
    }

    void usageNamesEveryOption()
    {
        const QString usage = QString::fromStdString(UsageText());
        QVERIFY(usage.startsWith("Usage: fendral [OPTION]...\n"));
        for (const CommandLineOption& option : CommandLineOptions()) {
            QVERIFY2(usage.contains(
                         QString::fromUtf8(option.name.data(), qsizetype(option.name.size()))),
                     option.name.data());
            // The help text must appear unbroken, so together with the width limit below, a long
            // help cannot be wrapped but has to be shortened.
            QVERIFY(usage.contains(
                QString::fromUtf8(option.help.data(), qsizetype(option.help.size()))));
        }
        for (const QString& line : usage.split('\n')) {
            // Leaves the last column of an 80-column terminal free. The empty piece after the
            // final newline passes as well.
            QVERIFY2(line.size() <= 79, qPrintable(line));
        }
        QVERIFY(usage.endsWith('\n'));
    }

    void usageListsAValuesName()
    {
        const CommandLineOption table[] = {ValueOption};
        // Pins the layout too: two spaces before the option, and two between its value's name and
        // the help.
        QVERIFY(QString::fromStdString(UsageText(table)).contains("  --screen NAME  the screen"));
    }

    void versionIsTheProjects()
    {
        // FENDRAL_VERSION has to be a string literal, as it is joined to its neighbours at compile
        // time.
        QCOMPARE(QString::fromStdString(VersionText()),
                 QStringLiteral("fendral " FENDRAL_VERSION "\n"));
    }
};

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(CommandLineTest)

#include "CommandLineTest.moc"
