// SPDX-License-Identifier: MIT
// What the window, the menu bar, the menus and the About box measure on a real X server, as the
// X server holds them: each window's size and the height and width of each line of text in it,
// read back from the server's pixels. xvfb_dpi.sh runs this once for each Xft.dpi and platform
// theme and compares what it writes: pixels taken literally measure the same at any
// resolution. Starts as the program does, through KeepPixelsLiteral().
#include "starspan.h"
#include "uitesthelpers.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformscreen.h>

#include <memory>

using namespace starspan;

namespace {

/// How long the X server may take to show what was drawn, on a busy machine (ms).
constexpr int Patience = 30000;

/// What the X server shows of a window: all of it, at the size the server gives it.
QImage onScreen(const QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage();
}

/// The bounding box of the text's pixels (darker than mid grey) within `area` of `shot`;
/// empty while nothing is drawn there.
QRect inkIn(const QImage &shot, const QRect &area)
{
    QRect ink;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QString size(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

/// The lines the script compares; the first says what resolution the X server asked for.
QStringList report;

} // namespace

class TestLiteralPixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowAndItsMenuBarAreMeasured();
    void eachMenuIsMeasuredOpen_data();
    void eachMenuIsMeasuredOpen();
    void theAboutBoxIsMeasuredOpen();

private:
    std::unique_ptr<TfStarspan> m_window;
};

void TestLiteralPixels::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The X server's resolution as the platform read it (Xft.dpi), before the program's own
    // choice of resolution for points is applied: it shows the run had the server's setting.
    const QScreen *screen = QGuiApplication::primaryScreen();
    report << QStringLiteral("xft_dpi %1").arg(screen->handle()->logicalDpi().first);
    report << QStringLiteral("fonts menu %1pt, message box %2pt")
                      .arg(QApplication::font("QMenu").pointSizeF())
                      .arg(QApplication::font("QMessageBox").pointSizeF());
    QVERIFY(openMainWindow(m_window));
}

void TestLiteralPixels::cleanupTestCase()
{
    QFile out(qEnvironmentVariable("STARSPAN_PIXELS_REPORT"));
    QVERIFY2(out.open(QIODevice::WriteOnly | QIODevice::Truncate),
             "STARSPAN_PIXELS_REPORT names no file to write");
    out.write(report.join(u'\n').toUtf8() + '\n');
}

void TestLiteralPixels::theWindowAndItsMenuBarAreMeasured()
{
    auto *bar = m_window->findChild<QMenuBar *>(QStringLiteral("mMenu"));
    QVERIFY(bar);
    QImage shot;
    QRect ink;
    const QRect quizTitle = bar->actionGeometry(
            m_window->findChild<QMenu *>(QStringLiteral("mQuiz"))->menuAction());
    QTRY_VERIFY_WITH_TIMEOUT((ink = inkIn(shot = onScreen(m_window.get()), quizTitle)).isValid(),
                             Patience);
    QString line = QStringLiteral("window %1, client %2 at %3, menu bar %4")
                           .arg(size(shot.size()), size(m_window->centralWidget()->size()))
                           .arg(m_window->centralWidget()->y())
                           .arg(size(bar->size()));
    for (const char *name : { "mQuiz", "mSelect", "mHelp" }) {
        const QMenu *menu = m_window->findChild<QMenu *>(QLatin1String(name));
        const QRect title = bar->actionGeometry(menu->menuAction());
        line += QStringLiteral(", %1 title %2 ink %3")
                        .arg(QLatin1String(name), size(title.size()),
                             size(inkIn(shot, title).size()));
    }
    report << line;
}

void TestLiteralPixels::eachMenuIsMeasuredOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Quiz") << QStringLiteral("mQuiz");
    QTest::newRow("Selection") << QStringLiteral("mSelect");
    QTest::newRow("Help") << QStringLiteral("mHelp");
}

void TestLiteralPixels::eachMenuIsMeasuredOpen()
{
    QFETCH(QString, name);
    auto *bar = m_window->findChild<QMenuBar *>(QStringLiteral("mMenu"));
    auto *menu = m_window->findChild<QMenu *>(name);
    QVERIFY(menu);
    // Opened as a click on its title opens it: no item is under the pointer, so none is lit.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QList<QAction *> items = menu->actions();
    QVERIFY(!items.isEmpty());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
            inkIn(shot = onScreen(menu), menu->actionGeometry(items.last())).isValid(), Patience);
    QString line = QStringLiteral("menu %1 window %2").arg(name, size(shot.size()));
    for (QAction *item : items) {
        if (item->isSeparator())
            continue;
        const QRect ink = inkIn(shot, menu->actionGeometry(item));
        QVERIFY2(ink.isValid(), qPrintable(item->objectName() + " shows no text"));
        line += QStringLiteral(", %1 %2 ink %3")
                        .arg(item->objectName(), size(menu->actionGeometry(item).size()),
                             size(ink.size()));
    }
    report << line;
    menu->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), Patience);
}

void TestLiteralPixels::theAboutBoxIsMeasuredOpen()
{
    QString line;
    // The box runs its own event loop: it is measured from there, once the server shows its
    // text, and then closed.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        const QImage shot = onScreen(box);
        const QRect ink = inkIn(shot, QRect(label->mapTo(box, QPoint()), label->size()));
        if (!ink.isValid())
            return;
        line = QStringLiteral("about box window %1, text %2 ink %3")
                       .arg(size(shot.size()), size(label->size()), size(ink.size()));
        watch.stop();
        box->buttons().value(0)->click();
    });
    watch.start();
    m_window->findChild<QAction *>(QStringLiteral("mHelpAbout"))->trigger();
    QVERIFY2(!line.isEmpty(), "the About box showed no text");
    report << line;
}

int main(int argc, char *argv[])
{
    KeepPixelsLiteral();
    QApplication application(argc, argv);
    TestLiteralPixels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_literalpixels.moc"
