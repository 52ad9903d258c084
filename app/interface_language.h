#pragma once

#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTranslator>

// The interface language: the program's catalogue, Qt's own texts (button
// boxes, file dialogs), the locale the chart's numbers and dates are written
// in, and the choice the settings store keeps ("eng" or "ru"; none: Russian
// on a Russian system).
class InterfaceLanguage {
public:
    enum class Language { English, Russian };

    InterfaceLanguage();

    // The start-up language: the stored choice, else the system's. Installing
    // a catalogue posts a language change to every window.
    void LoadStartLanguage();
    // Puts `language`'s catalogue in place and stores the choice. False when
    // its file is missing: the English source texts show then, and the stored
    // choice stays as it was.
    bool Choose(Language language);
    static QString CatalogueFile(Language language);
    // The catalogue's locale, made every number's and date's default.
    QLocale ApplyLocale() const;
    // Only an explicit choice of Russian brings the Russian help page.
    bool RussianChosen() const;

private:
    // Puts Qt's own catalogue of the language in place, or none for English.
    void loadQtTexts(bool russian);

    QTranslator translator; // Qt parent: the application, which outlives this object
    // The English catalogue, which only gives English plural forms ("1 folder"),
    // always installed beneath the chosen one. Qt parent: the application.
    QTranslator englishForms;
    QTranslator qtTexts; // Qt parent: the application
    QSettings settings;
};
