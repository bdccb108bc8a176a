// quarvel-cli speaks the language the user chose in the window, read from the window's settings file; what
// scripts read (CSV, the "name: value" lines of info) stays the same in every language.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class CliLanguage : public ::testing::Test {
protected:
    // The user's settings: Quarvel.ini in the program folder, as the window writes it; empty: no file.
    void Settings(const QByteArray& ini) const {
        const QString path = QDir(home_.path()).filePath(QStringLiteral("Quarvel.ini"));
        QFile::remove(path);
        if (ini.isEmpty()) return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    void LanguageFile(const QString& name, const QByteArray& bytes) const {
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("lang")));
        QFile file(QDir(home_.path()).filePath(QStringLiteral("lang/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    CliRun Run(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUARVEL_SIM_FAULTS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QUARVEL_DEVICE"), QStringLiteral("sim"));
        env.insert(QStringLiteral("QUARVEL_HOME"), home_.path());
        // The texts are UTF-8 on the way out, whatever locale the test runs in.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral(QUARVEL_CLI_PATH), args);
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
        CliRun r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir home_;
    QTemporaryDir dir_;
};

TEST_F(CliLanguage, HelpAndErrorsFollowTheWindowsLanguageWhileDataStaysTheSame) {
    LanguageFile(QStringLiteral("Mine.ini"), "[string]\r\nstrCliUnknownOption=not mine: %s\r\n");
    ASSERT_EQ(Run({"capture", "osc", "--samples", "500", "-o", "cap.dat"}).status, 0);
    Settings({});
    const CliRun englishCsv = Run({"convert", "cap.dat", "-"});
    const CliRun englishInfo = Run({"info", "cap.dat"});
    ASSERT_EQ(englishCsv.status, 0) << englishCsv.err.toStdString();
    ASSERT_TRUE(englishCsv.out.startsWith("time_s,"));
    ASSERT_EQ(englishInfo.status, 0) << englishInfo.err.toStdString();

    const struct {
        const char* settings;
        const char* help;  // the start of --help
        const char* error; // the line an unknown option gives
    } cases[] = {
        {"", "Usage: quarvel-cli COMMAND", "quarvel-cli: unknown option '--bogus'\n"},
        {"[misc]\r\nlang=German\r\nlang_internal=1\r\n", "Aufruf: quarvel-cli BEFEHL",
         "quarvel-cli: unbekannte Option '--bogus'\n"},
        // The name compares as the window's menu compares it.
        {"[misc]\r\nlang=GERMAN\r\n", "Aufruf: quarvel-cli BEFEHL",
         "quarvel-cli: unbekannte Option '--bogus'\n"},
        {"[misc]\r\nlang=Spanish\r\n", "Uso: quarvel-cli ORDEN",
         "quarvel-cli: opción desconocida '--bogus'\n"},
        {"[misc]\r\nlang=French\r\n", "Usage : quarvel-cli COMMANDE",
         "quarvel-cli: option inconnue '--bogus'\n"},
        {"[misc]\r\nlang=Italian\r\n", "Uso: quarvel-cli COMANDO",
         "quarvel-cli: opzione sconosciuta '--bogus'\n"},
        {"[misc]\r\nlang=Portugues\r\n", "Uso: quarvel-cli COMANDO",
         "quarvel-cli: opção desconhecida '--bogus'\n"},
        // A language file of the user's lang folder: its texts, English for what it lacks.
        {"[misc]\r\nlang=Mine.ini\r\nlang_internal=0\r\n", "Usage: quarvel-cli COMMAND",
         "quarvel-cli: not mine: --bogus\n"},
        // A file that has gone, or a name in no entry: English, as the window falls back.
        {"[misc]\r\nlang=Gone.ini\r\nlang_internal=0\r\n", "Usage: quarvel-cli COMMAND",
         "quarvel-cli: unknown option '--bogus'\n"},
        {"[misc]\r\nlang=Klingon\r\n", "Usage: quarvel-cli COMMAND",
         "quarvel-cli: unknown option '--bogus'\n"},
    };
    for (const auto& c : cases) {
        Settings(c.settings);
        const CliRun help = Run({"--help"});
        EXPECT_EQ(help.status, 0) << c.settings;
        EXPECT_TRUE(QString::fromUtf8(help.out).startsWith(QString::fromUtf8(c.help)))
            << c.settings << help.out.toStdString();
        const CliRun bad = Run({"capture", "osc", "--bogus", "-o", "out.dat"});
        EXPECT_EQ(bad.status, 1) << c.settings;
        EXPECT_EQ(bad.err, QString::fromUtf8(c.error)) << c.settings;
        EXPECT_TRUE(bad.out.isEmpty()) << c.settings;
        EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("out.dat")))) << c.settings;
        const CliRun csv = Run({"convert", "cap.dat", "-"});
        EXPECT_EQ(csv.status, 0) << c.settings << csv.err.toStdString();
        EXPECT_EQ(csv.out, englishCsv.out) << c.settings;
        const CliRun info = Run({"info", "cap.dat"});
        EXPECT_EQ(info.out, englishInfo.out) << c.settings;
    }
}

} // namespace
