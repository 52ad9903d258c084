#include "core.h"
#include "data_files.h"
#include "main_window.h"
#include "vendrial_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCommandLinkButton>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>

namespace {

// Exit code for a command line the program cannot act on.
constexpr int badArguments = 2;

void complain(const QString& message) {
    std::fputs(qPrintable(QStringLiteral("vendrial: ") + message + QLatin1Char('\n')), stderr);
}

// What the command line asks for beyond the folder; each turns a View item on
// for this run only.
struct RunOptions {
    bool diskUsage = false;
    bool oneFileSystem = false;
};

// Reads the command line (--help and --version print and exit here). Gives
// false, having said why, when it names no usable folder; otherwise `folder` is
// the named folder as an absolute path, or empty when none was named.
bool folderFromCommandLine(const QApplication& app, QString& folder, RunOptions& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows which folders take up the disk space below a folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption diskUsage(
        QStringLiteral("disk-usage"),
        QStringLiteral(
            "Show the space allocated on disk, as du does, instead of the files' sizes."));
    const QCommandLineOption oneFileSystem(
        {QStringLiteral("x"), QStringLiteral("one-file-system")},
        QStringLiteral("Do not enter folders on other file systems."));
    parser.addOption(diskUsage);
    parser.addOption(oneFileSystem);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("Folder to scan at once on start-up."),
                                 QStringLiteral("[FOLDER]"));
    parser.process(app);
    options.diskUsage = parser.isSet(diskUsage);
    options.oneFileSystem = parser.isSet(oneFileSystem);

    const QStringList folders = parser.positionalArguments();
    if (folders.isEmpty()) return true;
    if (folders.size() > 1) {
        complain(QStringLiteral("give at most one folder"));
        return false;
    }
    const QFileInfo named(folders.first());
    if (!named.isDir()) {
        complain((named.exists() ? QStringLiteral("not a folder: ")
                                 : QStringLiteral("no such folder: ")) +
                 folders.first());
        return false;
    }
    folder = named.absoluteFilePath();
    return true;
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
    QApplication app(argc, argv);
    // The window's settings are located by these names; the version is --version's.
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VENDRIAL_VERSION));
    QString folder;
    RunOptions options;
    if (!folderFromCommandLine(app, folder, options)) return badArguments;

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));

    // Optional: without it the platform's default look stays.
    QFile styleFile(DataFiles::locate(QStringLiteral("style.qss")));
    if (styleFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleFile.readAll();
        app.setStyleSheet(QString::fromLatin1(bytes.constData())); // up to the first NUL
    }

    MainWindow window(nullptr);
    window.OverrideViewSettings(options.diskUsage, options.oneFileSystem);
    window.show();
    if (!folder.isEmpty()) startScanOf(window, folder);
    const int code = app.exec();
    // Closing the window does not stop a running scan; stop it here, while
    // the application still exists, rather than from the controller's static teardown.
    Core::Instance()->CancelScan();
    return code;
}
