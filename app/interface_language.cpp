#include "interface_language.h"

#include "data_files.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {
const QString languageKey = QStringLiteral("language");
} // namespace

InterfaceLanguage::InterfaceLanguage()
    : translator(QCoreApplication::instance()), englishForms(QCoreApplication::instance()),
      qtTexts(QCoreApplication::instance()) {}

void InterfaceLanguage::LoadStartLanguage() {
    // Installed first, so that it is looked in last: texts with plural forms
    // read right in English whatever is chosen, and whether or not a choice loads.
    if (englishForms.load(DataFiles::locate(QStringLiteral("eng.qm"))))
        QCoreApplication::installTranslator(&englishForms);

    // Russian when picked before, or, never having picked, on a Russian system.
    QString language = settings.value(languageKey, QString()).toString();
    if (language.isEmpty()) language = QLocale::system().name();
    if (language.indexOf(QLatin1String("ru"), 0, Qt::CaseInsensitive) != -1) {
        if (translator.load(DataFiles::locate(CatalogueFile(Language::Russian)))) {
            QCoreApplication::installTranslator(&translator);
            loadQtTexts(true);
        }
    }
}

QString InterfaceLanguage::CatalogueFile(Language language) {
    return language == Language::Russian ? QStringLiteral("rus.qm") : QStringLiteral("eng.qm");
}

bool InterfaceLanguage::Choose(Language language) {
    // A failed load leaves the translator empty.
    if (!translator.load(DataFiles::locate(CatalogueFile(language)))) {
        loadQtTexts(false); // Qt's own texts fall back to English too
        return false;
    }
    QCoreApplication::installTranslator(&translator);
    loadQtTexts(language == Language::Russian);
    settings.setValue(languageKey,
                      language == Language::Russian ? QStringLiteral("ru") : QStringLiteral("eng"));
    return true;
}

QLocale InterfaceLanguage::ApplyLocale() const {
    const bool russian = translator.language().startsWith(QLatin1String("ru"));
    const QLocale locale = russian ? QLocale(QLocale::Russian, QLocale::Russia)
                                   : QLocale(QLocale::English, QLocale::UnitedStates);
    // Every number and date the program writes follows the interface, not
    // the system's locale.
    QLocale::setDefault(locale);
    return locale;
}

bool InterfaceLanguage::RussianChosen() const {
    return settings.value(languageKey, QString()).toString() == QLatin1String("ru");
}

void InterfaceLanguage::loadQtTexts(bool russian) {
    QCoreApplication::removeTranslator(&qtTexts);
    if (russian && qtTexts.load(QStringLiteral("qtbase_ru"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}
