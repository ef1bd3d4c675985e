// SPDX-License-Identifier: MIT
#include "desktopentry.h"
#include "starspan.h"
#include "usflagseals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace starspan;

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void applicationNamesItsEntryAndClass();
    void builtInIconWithoutAnIconTheme();
    void iconThemeComesFirst();

private:
    /// Makes `theme` the only icon theme folder, holding the Starspan icon at 16 x 16 in
    /// `colour`, or no icon at all when the colour is invalid.
    void useIconTheme(const QColor &colour);

    QTemporaryDir m_themes;
    QStringList m_searchPaths;
    QString m_themeName;
};

void TestDesktopEntry::init()
{
    m_searchPaths = QIcon::themeSearchPaths();
    m_themeName = QIcon::themeName();
}

void TestDesktopEntry::cleanup()
{
    QIcon::setThemeSearchPaths(m_searchPaths);
    QIcon::setThemeName(m_themeName);
}

void TestDesktopEntry::useIconTheme(const QColor &colour)
{
    QVERIFY(m_themes.isValid());
    const QString root = m_themes.filePath(colour.isValid() ? colour.name().mid(1) : "none");
    QDir().mkpath(root + "/starspantest/16x16/apps");
    QFile index(root + "/starspantest/index.theme");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=starspantest\nDirectories=16x16/apps\n\n"
                "[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    if (colour.isValid()) {
        QImage square(16, 16, QImage::Format_ARGB32);
        square.fill(colour);
        QVERIFY(square.save(root + "/starspantest/16x16/apps/org.starspan.Starspan.png"));
    }
    QIcon::setThemeSearchPaths({ root });
    QIcon::setThemeName("starspantest");
}

void TestDesktopEntry::applicationNamesItsEntryAndClass()
{
    TfStarspan window;
    TfUSAFlagSeals picker(&window);
    BelongToDesktopEntry(window);
    // The Wayland app id and the entry's file name; the X11 class is the application name.
    QCOMPARE(QGuiApplication::desktopFileName(), "org.starspan.Starspan");
    QCOMPARE(QCoreApplication::applicationName(), "Starspan");
    // The icon waits for the window's first paint, so as not to hold the window back.
    QVERIFY(QGuiApplication::windowIcon().isNull());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QWidget *w : { static_cast<QWidget *>(&window), static_cast<QWidget *>(&picker) }) {
        QTRY_VERIFY2(!w->windowIcon().isNull(), qPrintable(w->objectName()));
        QVERIFY2(!w->windowIcon().pixmap(32, 32).isNull(), qPrintable(w->objectName()));
    }
    // The window title stays exactly as it was: no application name is appended.
    QCOMPARE(window.windowHandle()->title(), "Starspan");
}

void TestDesktopEntry::builtInIconWithoutAnIconTheme()
{
    useIconTheme(QColor());
    const QIcon icon = StarspanIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : { 16, 32, 48, 64 })
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    // The built-in copy is the Starspan picture: a gold star on the blue field.
    const QImage drawn = icon.pixmap(64, 64).toImage();
    QCOMPARE(drawn.size(), QSize(64, 64));
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    const QColor star = drawn.pixelColor(32, 26);
    QVERIFY2(star.red() > 200 && star.green() > 170 && star.blue() < 120, qPrintable(star.name()));
}

void TestDesktopEntry::iconThemeComesFirst()
{
    useIconTheme(QColor(10, 200, 30));
    const QImage drawn = StarspanIcon().pixmap(16, 16).toImage();
    QCOMPARE(drawn.pixelColor(8, 8), QColor(10, 200, 30));
}

QTEST_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
