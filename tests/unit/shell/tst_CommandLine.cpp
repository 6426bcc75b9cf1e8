/*
 * Checks that CommandLine::parse maps an argument list to an action and a message, with one table
 * row per case. Each row gives the arguments after the program name, the expected action and a
 * piece of text the message must contain. Error results must also point the user to quillet
 * --help, while run, show and exit must leave the message empty.
 */
#include "CommandLine.h"

#include <QTest>

// Action has to be declared as a meta-type before it can be a column type in the test table.
Q_DECLARE_METATYPE(CommandLine::Action)

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        using Action = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments"); // after the program's name
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("messagePart");

        // An empty messagePart is contained in every string, so these rows check the message only
        // through the empty-message rule in parse.
        QTest::newRow("nothing") << QStringList{} << Action::Run << QString();
        QTest::newRow("show") << QStringList{u"--show"_s} << Action::Show << QString();
        QTest::newRow("exit") << QStringList{u"--exit"_s} << Action::Exit << QString();
        QTest::newRow("help") << QStringList{u"--help"_s} << Action::Help
                              << u"Usage: quillet [options]"_s;
        QTest::newRow("help names --show")
            << QStringList{u"--help"_s} << Action::Help << u"--show"_s;
        QTest::newRow("short help") << QStringList{u"-h"_s} << Action::Help << u"--exit"_s;
        // Order does not decide this: --help after --show still yields Help, and the help text
        // names --version.
        QTest::newRow("help wins over show")
            << QStringList{u"--show"_s, u"--help"_s} << Action::Help << u"--version"_s;
        QTest::newRow("version") << QStringList{u"--version"_s} << Action::Version
                                 << u"Quillet 1."_s;
        QTest::newRow("unknown option")
            << QStringList{u"--shwo"_s} << Action::Error << u"Unknown option 'shwo'"_s;
        QTest::newRow("an argument")
            << QStringList{u"notes.txt"_s} << Action::Error << u"unexpected argument 'notes.txt'"_s;
        // Giving both switches is an error; the later one does not win.
        QTest::newRow("show and exit")
            << QStringList{u"--show"_s, u"--exit"_s} << Action::Error << u"exclude each other"_s;
        QTest::newRow("a value for a switch")
            << QStringList{u"--show=yes"_s} << Action::Error << u"Unexpected value"_s;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, messagePart);

        // parse expects the full argument list, so the program name goes first, as argv[0] would
        // be.
        const CommandLine command = CommandLine::parse(QStringList{u"quillet"_s} + arguments);
        QCOMPARE(command.action, action);
        QVERIFY2(command.message.contains(messagePart), qPrintable(command.message));
        if (action == CommandLine::Action::Error)
            QVERIFY(command.message.contains(QStringLiteral("quillet --help")));
        else if (action == CommandLine::Action::Run || action == CommandLine::Action::Show ||
                 action == CommandLine::Action::Exit)
            QVERIFY(command.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
