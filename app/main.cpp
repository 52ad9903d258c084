#include "core.h"
#include "main_window.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));

    // Optional: without it the platform's default look stays.
    QFile styleFile(QStringLiteral("style.qss"));
    if (styleFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleFile.readAll();
        app.setStyleSheet(QString::fromLatin1(bytes.constData())); // up to the first NUL
    }

    // The window's settings are located by these names.
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));

    MainWindow window(nullptr);
    window.show();
    const int code = app.exec();
    // Closing the window does not stop a running scan; stop it here, while
    // the application still exists, rather than from the controller's static teardown.
    Core::Instance()->CancelScan();
    return code;
}
