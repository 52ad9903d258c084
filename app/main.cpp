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

namespace {

// Exit code for a command line the program cannot act on.
constexpr int badArguments = 2;

// The identity the settings store and --version go by.
void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VENDRIAL_VERSION));
}

// --help, --version, --export and --import ... --export: no window system is
// touched, so they work on a server without a display.
int runWithoutWindow(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    nameApplication();
    CommandLine commandLine;
    if (!commandLine.Parse(app)) return badArguments;
    if (commandLine.exportFile.isEmpty()) return 0; // not reached: --help and --version exit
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
    if (CommandLine::RunsWithoutWindow(argc, argv)) return runWithoutWindow(argc, argv);
    QApplication app(argc, argv);
    nameApplication();
    CommandLine commandLine;
    if (!commandLine.Parse(app)) return badArguments;
    const QString folder = commandLine.folder;
    if (!commandLine.importFile.isEmpty() && !QFileInfo(commandLine.importFile).isFile()) {
        Complain(QStringLiteral("no such file: ") + commandLine.importFile);
        return badArguments;
    }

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
    window.show();
    if (!folder.isEmpty()) startScanOf(window, folder);
    if (!commandLine.importFile.isEmpty()) window.ImportScan(commandLine.importFile);
    const int code = app.exec();
    // Closing the window does not stop a running scan; stop it here, while
    // the application still exists, rather than from the controller's static teardown.
    Core::Instance()->CancelScan();
    return code;
}
