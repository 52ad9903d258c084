#include "command_line.h"
#include "core.h"
#include "data_files.h"
#include "headless_run.h"
#include "main_window.h"
#include "vendrial_version.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <cstdio>

namespace {

// Exit code for a command line the program cannot act on.
constexpr int badArguments = 2;

// The identity the settings store and --version go by.
void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VENDRIAL_VERSION));
}

// The command line's own texts follow the language the window would show:
// the one picked before, else the system's.
void loadLanguage(QTranslator& translator) {
    QString language = QSettings().value(QStringLiteral("language"), QString()).toString();
    if (language.isEmpty()) language = QLocale::system().name();
    if (language.contains(QLatin1String("ru"), Qt::CaseInsensitive) &&
        translator.load(DataFiles::locate(QStringLiteral("rus.qm"))))
        QCoreApplication::installTranslator(&translator);
}

// Everything but the window: --help, --version, --export, --import ...
// --export, --largest, --types, --compare, and a command line that cannot be
// acted on. No window system is
// touched, so they work on a server without a display.
int runWithoutWindow(int argc, char* argv[], const CommandLine& commandLine) {
    QCoreApplication app(argc, argv);
    nameApplication();
    QTranslator translator;
    loadLanguage(translator);
    if (commandLine.problem != CommandLine::Problem::None) {
        Complain(commandLine.ProblemText());
        return badArguments;
    }
    if (commandLine.help) {
        std::fputs(qPrintable(CommandLine::HelpText()), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::fputs(qPrintable(QStringLiteral("Vendrial " VENDRIAL_VERSION "\n")), stdout);
        return 0;
    }
    if (commandLine.largest > 0 || commandLine.types) return HeadlessRun::FileReport(commandLine);
    if (!commandLine.compareFile.isEmpty()) return HeadlessRun::Compare(commandLine);
    return commandLine.importFile.isEmpty() ? HeadlessRun::Export(commandLine)
                                            : HeadlessRun::Convert(commandLine);
}

// Puts the folder on the folder button and presses Start, as the user would.
void startScanOf(MainWindow& window, const QString& folder) {
    auto* startButton = window.findChild<QCommandLinkButton*>(QStringLiteral("StartButton"));
    if (startButton == nullptr) return;
    window.ChooseFolder(folder);
    startButton->click();
}

} // namespace

int main(int argc, char* argv[]) {
    // Read before any application object exists: unknown options and bad
    // values must not wait for a display, and paths keep their bytes.
    CommandLine commandLine;
    commandLine.Parse(argc, argv);
    if (commandLine.RunsWithoutWindow()) return runWithoutWindow(argc, argv, commandLine);
    QApplication app(argc, argv);
    nameApplication();
    const QString folder =
        commandLine.folder.isEmpty()
            ? QString()
            : QFileInfo(QFile::decodeName(commandLine.folder)).absoluteFilePath();
    const QString importFile = QFile::decodeName(commandLine.importFile);

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));
    // Wayland compositors and docks match the window to packaging/vendrial.desktop by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("vendrial"));

    // Optional: without it the platform's default look stays.
    QFile styleFile(DataFiles::locate(QStringLiteral("style.qss")));
    if (styleFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleFile.readAll();
        app.setStyleSheet(QString::fromLatin1(bytes.constData())); // up to the first NUL
    }

    MainWindow window(nullptr);
    window.OverrideViewSettings(commandLine.diskUsage, commandLine.oneFileSystem);
    if (commandLine.excludesGiven)
        window.OverrideExcludes(commandLine.excludes, commandLine.excludeCaches);
    window.show();
    if (!folder.isEmpty()) startScanOf(window, folder);
    if (!importFile.isEmpty()) window.ImportScan(importFile);
    const int code = app.exec();
    // Closing the window does not stop a running scan; stop it here, while
    // the application still exists, rather than from the controller's static teardown.
    Core::Instance()->CancelScan();
    return code;
}
