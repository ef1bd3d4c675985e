// SPDX-License-Identifier: MIT
// The windows in light and dark colour schemes: every text is measured on the pixels drawn,
// against the background it is drawn on.
#include "starspan.h"
#include "states.h"
#include "uitesthelpers.h"
#include "usflagseals.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <map>

using namespace starspan;

namespace {

/// A dark scheme as Breeze Dark and Adwaita-dark set it: light text on dark grounds.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(32, 35, 38), base(20, 22, 24), text(252, 252, 252);
    // Without a colour group, setColor() sets the role for active, inactive and disabled widgets
    // alike, so disabled text is light too.
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(41, 44, 48));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, QColor(41, 44, 48));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(161, 169, 177));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, text);
    dark.setColor(QPalette::Light, QColor(64, 69, 75));
    dark.setColor(QPalette::Midlight, QColor(52, 56, 61));
    dark.setColor(QPalette::Mid, QColor(30, 33, 36));
    dark.setColor(QPalette::Dark, QColor(15, 16, 18));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    return dark;
}

double luminance(QRgb rgb)
{
    const auto channel = [](int c) {
        const double v = c / 255.0;
        // Undoes the sRGB curve: channel values up to 10 (10 / 255 = 0.039) take the straight
        // part, higher ones the power. Pure red then gives a luminance of 0.2126, pure lime 0.7152
        // and white 1.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
            + 0.0722 * channel(qBlue(rgb));
}

/// The WCAG contrast ratio of two colours, 1 to 21.
double contrast(QRgb a, QRgb b)
{
    // The order of the two colours does not matter. Black on white gives 1.05 / 0.05 = 21, two
    // equal colours give 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// What a grabbed text shows: its ground (the commonest colour inside the frame), the text's
/// own colour (the pixel that stands out most from it, a glyph's solid core) and how many
/// pixels differ from the ground at all.
struct Drawn
{
    QRgb ground = 0;
    // Stays 0, which counts as black, when nothing is drawn, and a blank white field would then
    // report a ratio of 21. So inkPixels has to be checked before ratio() means anything.
    QRgb text = 0;
    int inkPixels = 0;
    [[nodiscard]] double ratio() const { return contrast(ground, text); }
};

Drawn measure(QWidget *widget, int inset)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The inset cuts the frame off on all sides, since its lines would count as ink. At least one
    // pixel has to be left, because the commonest colour is taken from the counts below.
    const QRect inside = image.rect().adjusted(inset, inset, -inset, -inset);
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Drawn drawn;
    drawn.ground = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                       return a.second < b.second;
                   })->first;
    // Smoothed glyph edges are blends of text and ground and contrast less than the solid core, so
    // the highest contrast finds the text's own colour. The ink count includes the edges.
    double best = 1;
    for (const auto &[rgb, count] : counts) {
        if (rgb == drawn.ground)
            continue;
        drawn.inkPixels += count;
        if (contrast(drawn.ground, rgb) > best) {
            best = contrast(drawn.ground, rgb);
            drawn.text = rgb;
        }
    }
    return drawn;
}

QString describe(const Drawn &drawn)
{
    return QStringLiteral("text #%1 on #%2: %3:1 (%4 ink pixels)")
            .arg(drawn.text & 0xffffff, 6, 16, QLatin1Char('0'))
            .arg(drawn.ground & 0xffffff, 6, 16, QLatin1Char('0'))
            .arg(drawn.ratio(), 0, 'f', 2)
            .arg(drawn.inkPixels);
}

} // namespace

class TestColourSchemes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void successRateReadsOnEveryBand_data();
    void successRateReadsOnEveryBand();
    void everyLabelAndFieldReads_data();
    void everyLabelAndFieldReads();

private:
    void useScheme(const QString &scheme);
    /// Answers one question in the typed-capitals quiz, rightly or not.
    void answer(bool right);
    template<typename T> T *control(const char *name)
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    QPalette m_light;
    std::unique_ptr<TfStarspan> m_window;
};

void TestColourSchemes::init()
{
    m_light = QApplication::style()->standardPalette();
}

void TestColourSchemes::cleanup()
{
    m_window.reset();
    // The palette belongs to the application, so a dark one would otherwise carry over into the
    // next row.
    QApplication::setPalette(m_light);
}

// With "dark" the window is built under the dark palette; with "dark later" it is built light and
// has to follow the change, which catches colours fixed once at construction. The typed-capitals
// quiz is left chosen, as answer() relies on it.
void TestColourSchemes::useScheme(const QString &scheme)
{
    // "dark later": the scheme changes while the program runs, as a desktop's switch does.
    QApplication::setPalette(scheme == QLatin1String("dark") ? darkPalette() : m_light);
    QVERIFY(openMainWindow(m_window));
    if (scheme == QLatin1String("dark later"))
        QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents(); // the change reaches the widgets through events
    const QColor form = m_window->palette().color(QPalette::Window);
    QCOMPARE(form, QApplication::palette().color(QPalette::Window));
    m_window->findChild<QAction *>(QStringLiteral("mSelCapitalsManual"))->trigger();
}

// Presses the same button twice: the first click asks a question, the second answers it. So no
// question may be open on entry, and none is open on return. The state is not fixed; it is read
// back from edState to find its capital.
void TestColourSchemes::answer(bool right)
{
    auto *button = control<QPushButton>("btQuestion");
    QTest::mouseClick(button, Qt::LeftButton);
    const int asked = testsupport::stateIndexOf(control<QLineEdit>("edState")->text());
    QVERIFY(asked > 0);
    const std::string capital = Capitals[asked];
    // No capital is written "?", so this answer is wrong whichever state was asked.
    control<QLineEdit>("edQuizItem")->setText(right ? QString::fromStdString(capital) : "?");
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestColourSchemes::successRateReadsOnEveryBand_data()
{
    QTest::addColumn<QString>("scheme");
    // The answers set the success rate and so the band: "0" gives 0 %, "10" one right out of two,
    // 50 %, and "1" gives 100 %.
    QTest::addColumn<QString>("answers"); // 1 right, 0 wrong
    QTest::addColumn<QColor>("band");
    for (const char *scheme : { "light", "dark", "dark later" }) {
        QTest::addRow("%s, red", scheme) << scheme << "0" << QColor(255, 0, 0);
        QTest::addRow("%s, yellow", scheme) << scheme << "10" << QColor(255, 255, 0);
        QTest::addRow("%s, lime", scheme) << scheme << "1" << QColor(0, 255, 0);
    }
}

void TestColourSchemes::successRateReadsOnEveryBand()
{
    QFETCH(QString, scheme);
    QFETCH(QString, answers);
    QFETCH(QColor, band);
    useScheme(scheme);
    for (const QChar a : answers)
        answer(a == QLatin1Char('1'));

    auto *success = control<QLineEdit>("edSuccess");
    QVERIFY(success->text().endsWith(QLatin1Char('%')));
    const Drawn drawn = measure(success, 4);
    // The commonest colour has to be exactly the band; otherwise the contrast would be measured
    // against some other ground.
    QCOMPARE(QColor(drawn.ground), band);
    QVERIFY2(drawn.inkPixels >= 20, qPrintable(describe(drawn)));
    // 4.5 is the WCAG AA minimum for text of normal size. On the red band black text reaches
    // 0.2626 / 0.05 = 5.25, but white only 1.05 / 0.2626 = 4.0, so light text taken over from a
    // dark palette would fail here.
    QVERIFY2(drawn.ratio() >= 4.5, qPrintable(describe(drawn)));
}

void TestColourSchemes::everyLabelAndFieldReads_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
    QTest::newRow("dark later") << "dark later";
}

void TestColourSchemes::everyLabelAndFieldReads()
{
    QFETCH(QString, scheme);
    useScheme(scheme);
    // One answered question puts figures into the counters. The click after it opens another,
    // because edState needs a state to show.
    answer(true);
    QTest::mouseClick(control<QPushButton>("btQuestion"), Qt::LeftButton); // a state to show
    QVERIFY(!control<QLineEdit>("edState")->text().isEmpty());

    QList<QWidget *> texts;
    for (const char *name : { "stTitle", "Label1", "laQuizItem", "Label2", "Label3", "Label4",
                              "edState", "edQuestions", "edCorrect", "btQuestion" })
        texts << control<QWidget>(name);
    // Both windows have an stTitle, so each is searched for from its own window. The picker is not
    // opened for this, as grab() does not need a widget to be on screen.
    for (const char *name : { "stTitle", "laSelect", "btOK" })
        texts << fUSAFlagSeals->findChild<QWidget *>(QLatin1String(name));
    for (QWidget *widget : texts) {
        QVERIFY(widget);
        // Inside a field's or a button's frame; a label has none.
        const int inset = qobject_cast<QLabel *>(widget) ? 0 : 4;
        const Drawn drawn = measure(widget, inset);
        const QString what = widget->window()->objectName() + QLatin1Char('.')
                + widget->objectName() + QStringLiteral(": ") + describe(drawn);
        QVERIFY2(drawn.inkPixels >= 20, qPrintable(what));
        QVERIFY2(drawn.ratio() >= 4.5, qPrintable(what));
    }
}

QTEST_MAIN(TestColourSchemes)
#include "tst_colourschemes.moc"
