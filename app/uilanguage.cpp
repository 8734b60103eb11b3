/*
 * Picks Chinese or English from the stored choice and the system locale, then installs the
 * translator for it. At startup apply() reads the choice with stored(), lets englishFor() decide,
 * and calls installEnglish() or installToolkit(). The application owns each translator; one that
 * fails to load is deleted at once.
 */
#include "uilanguage.h"

#include "appsettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const char languageKey[] = "Language";

const char* keyOf(UiLanguage::Choice choice)
{
    switch (choice) {
    case UiLanguage::Choice::Chinese:
        return "zh";
    case UiLanguage::Choice::English:
        return "en";
    case UiLanguage::Choice::System:
        break;
    }
    return "system";
}

} // namespace

UiLanguage::Choice UiLanguage::stored()
{
    const QString value = openAppSettings()->value(QLatin1String(languageKey)).toString();
    // System is not looked for: its own key, a missing value and an unknown one all end at the
    // return below.
    for (const Choice choice : {Choice::Chinese, Choice::English}) {
        if (value == QLatin1String(keyOf(choice)))
            return choice;
    }
    return Choice::System;
}

void UiLanguage::store(Choice choice)
{
    openAppSettings()->setValue(QLatin1String(languageKey), QLatin1String(keyOf(choice)));
}

bool UiLanguage::englishFor(Choice choice, const QLocale& locale)
{
    switch (choice) {
    case Choice::Chinese:
        return false;
    case Choice::English:
        return true;
    case Choice::System:
        break;
    }
    // With System, de_DE gives English, while zh_TW and C give Chinese.
    return locale.language() != QLocale::Chinese && locale.language() != QLocale::C;
}

bool UiLanguage::apply(QCoreApplication* app)
{
    const QLocale system = QLocale::system();
    // The returned pointer becomes the bool, so a failed load gives false and the texts stay in
    // the Chinese of the source.
    if (englishFor(stored(), system))
        return installEnglish(app);
    // The toolkit speaks English by itself.
    installToolkit(app, chineseLocale(system));
    return false;
}

QLocale UiLanguage::chineseLocale(const QLocale& system)
{
    if (system.language() == QLocale::Chinese)
        return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QTranslator* UiLanguage::installToolkit(QCoreApplication* app, const QLocale& locale)
{
    auto* translator = new QTranslator(app);
    // The file name is built from qtbase, the underscore and the locale; load() also tries shorter
    // names, so zh_CN can be served by a qtbase_zh file.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    app->installTranslator(translator);
    return translator;
}

QTranslator* UiLanguage::installEnglish(QCoreApplication* app)
{
    // The translation is a resource of this static library: make sure the
    // linker keeps it.
    Q_INIT_RESOURCE(translations);
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral(":/translations/zelklogviewer_en.qm"))) {
        delete translator;
        return nullptr;
    }
    app->installTranslator(translator);
    return translator;
}
