// The root screen's settings: what every later screen inherits.

#include "platform/ui/navigator.h"
#include "shell/splash.h"
#include "shell/theme.h"
#include "shell/tilmo.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <algorithm>

using namespace tilmo;

class TstRoot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void settings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::newRow("title") << "title"
                               << "TILMO – عيش تيلمو";
        QTest::newRow("locale") << "locale"
                                << "ar";
        QTest::newRow("direction") << "direction"
                                   << "rtl";
        QTest::newRow("font") << "font"
                              << "Cairo";
        QTest::newRow("first screen") << "first screen"
                                      << "Splash";
        // The toolkit's own words: a text field's menu and the standard buttons.
        QTest::newRow("text field menu") << "translate QWidgetTextControl|&Copy"
                                         << "Arabic";
        QTest::newRow("line edit menu") << "translate QLineEdit|Select All"
                                        << "Arabic";
        QTest::newRow("standard button") << "translate QPlatformTheme|Cancel"
                                         << "Arabic";
    }

    void settings()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        Tilmo root;
        root.resize(420, 800);
        QString actual;
        if (setting == QLatin1String("title"))
            actual = QApplication::applicationName();
        else if (setting == QLatin1String("locale"))
            actual = QLocale().name().section(QLatin1Char('_'), 0, 0);
        else if (setting == QLatin1String("direction"))
            actual = QApplication::layoutDirection() == Qt::RightToLeft && root.isRightToLeft()
                         ? QStringLiteral("rtl")
                         : QStringLiteral("ltr");
        else if (setting == QLatin1String("font"))
            actual = QApplication::font().family();
        else if (setting == QLatin1String("first screen"))
            actual = root.navigator()->depth() == 1 && root.navigator()->top()
                         ? QString::fromLatin1(root.navigator()->top()->metaObject()->className())
                               .section(QStringLiteral("::"), -1)
                         : QString();
        else if (setting.startsWith(QLatin1String("translate "))) {
            const QStringList parts = setting.mid(10).split(QLatin1Char('|'));
            const QString text = QCoreApplication::translate(parts[0].toLatin1().constData(),
                                                             parts[1].toUtf8().constData());
            // The catalogue's exact words are its own: any Arabic rendering will do.
            const bool arabic = std::any_of(text.begin(), text.end(), [](QChar c) {
                return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF;
            });
            actual = text != parts[1] && arabic ? QStringLiteral("Arabic") : text;
        }
        QCOMPARE(actual, value);
    }

    void translationsLoadOnlyForALanguageThatHasThem()
    {
        // Loading twice adds catalogues again (harmless); a language without any loads none.
        QVERIFY(theme::loadToolkitTranslations(*qApp, QLocale(QLocale::Arabic)) >= 1);
        QCOMPARE(theme::loadToolkitTranslations(*qApp, QLocale(QLocale::Zulu)), 0);
    }
};

QTEST_MAIN(TstRoot)
#include "tst_root.moc"
