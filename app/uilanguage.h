#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;
class QTranslator;

// The language of the viewer's texts. The source texts are Chinese; English
// comes from the translation compiled into the program. The choice is kept
// in the settings store under "Language" and takes effect at the next start.
class UiLanguage
{
public:
    enum class Choice { System, Chinese, English };

    // The stored choice; System when none (or an unknown one) is stored.
    static Choice stored();
    static void store(Choice choice);

    // Whether English is shown for choice on a system of locale: System
    // means Chinese for a Chinese locale and for the C/POSIX locale, English
    // for any other.
    static bool englishFor(Choice choice, const QLocale& locale);

    // Installs the English translation into app when the stored choice asks
    // for it on this system, and for Chinese the toolkit's own Chinese (its
    // file dialogs, standard buttons and messages); true when English is in
    // use. Call once, after the application object exists and before any
    // window is made.
    static bool apply(QCoreApplication* app);

    // Installs the toolkit's own translation for locale into app, from the
    // toolkit's translations folder (on Debian the package
    // qttranslations5-l10n); the translator returned (owned by app) takes it
    // out again when deleted. Null when the system has none for locale.
    static QTranslator* installToolkit(QCoreApplication* app, const QLocale& locale);
    // The toolkit's locale for the viewer's Chinese: the system's own where it
    // is Chinese (zh_TW keeps its script), else Simplified Chinese.
    static QLocale chineseLocale(const QLocale& system);

    // Installs the English translation into app; the translator returned
    // (owned by app) takes it out again when deleted. Null when the
    // translation cannot be loaded.
    static QTranslator* installEnglish(QCoreApplication* app);
};
