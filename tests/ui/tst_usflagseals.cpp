// SPDX-License-Identifier: MIT
#include "hostilejpeg.h"
#include "jpegwriter.h"
#include "pictureview.h"
#include "quiztypes.h"
#include "random.h"
#include "starspan.h"
#include "uitesthelpers.h"
#include "usflagseals.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace starspan;
namespace tj = starspan::testjpeg;

namespace {

// Picture n of the fixtures is 20 + n pixels wide, so its decoded size tells
// which file it came from; flags are 12 pixels high and seals 30.
constexpr int FlagHeight = 12;
constexpr int SealHeight = 30;

std::vector<unsigned char> fixture(int number, int height)
{
    return tj::Encode({ .width = 20 + number, .height = height }, [&](int x, int y) {
        return tj::PatternPixel(x, y, 20 + number, height, number);
    });
}

int numberShown(const PictureView *view)
{
    return view->picture().fullSize.width() - 20;
}

long residentKilobytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * 4;
}

} // namespace

class TestFlagSeals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyShowingHoldsEachPictureOnceFreshlyShuffled();
    void markingMovesTheStretchAndOkReturnsThatPicture();
    void okWithNothingMarkedLeavesTheAnswer();
    void escapeHandsBackNoPictureNotAnEarlierOne();
    void sealQuizUsesSealTextsAndFolder();
    void busyCursorFromThePressUntilThePicturesAreShown();
    void thinPictureShowsAsALine();
    void badPictureFileIsReportedAndChangesNothing_data();
    void badPictureFileIsReportedAndChangesNothing();
    void wholeFlagAndSealQuizzesThroughTheWidgets_data();
    void wholeFlagAndSealQuizzesThroughTheWidgets();
    void openingTheTwoHundredTimesDoesNotGrowMemory();
    void aWorkingFolderThatIsGoneIsNamedAsSuch();

private:
    /// Presses the picture button; `whileShown` runs once the pictures are
    /// laid out and must end the showing.
    void pressPictureButton(const std::function<void(TfUSAFlagSeals &)> &whileShown);
    void choose(int type)
    {
        m_window->findChild<QAction *>(QuizTypes[type].menuName.data())->trigger();
    }
    QLineEdit *answer() { return m_window->edQuizItem; }

    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<TfStarspan> m_window;
    TfUSAFlagSeals *m_picker = nullptr;
};

void TestFlagSeals::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("flags"));
    QVERIFY(QDir(m_dir.path()).mkpath("seals"));
    for (int n = 1; n <= 50; ++n) {
        QVERIFY(tj::WriteFile(
                QStringLiteral("%1/flags/%2.jpg").arg(m_dir.path()).arg(n).toStdString(),
                fixture(n, FlagHeight)));
        QVERIFY(tj::WriteFile(
                QStringLiteral("%1/seals/%2.jpg").arg(m_dir.path()).arg(n).toStdString(),
                fixture(n, SealHeight)));
    }
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestFlagSeals::init()
{
    m_picker = openMainWindow(m_window);
    QVERIFY(m_picker);
    Random().seed(5489);
    choose(QuizFlags);
}

void TestFlagSeals::cleanup()
{
    m_window.reset();
    QCOMPARE(fUSAFlagSeals, nullptr);
}

void TestFlagSeals::pressPictureButton(const std::function<void(TfUSAFlagSeals &)> &whileShown)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_picker, &TfUSAFlagSeals::picturesShown, m_picker,
                          [this, whileShown, connection] {
                              disconnect(*connection);
                              whileShown(*m_picker);
                              if (m_picker->isVisible()) { // a failed check left it open
                                  m_picker->btOK->click();
                              }
                          });
    QTest::mouseClick(m_window->btFlagSeals, Qt::LeftButton);
    disconnect(*connection);
    QVERIFY(!m_picker->isVisible());
}

void TestFlagSeals::everyShowingHoldsEachPictureOnceFreshlyShuffled()
{
    QList<QList<int>> arrangements;
    for (int showing = 0; showing < 2; ++showing) {
        pressPictureButton([&](TfUSAFlagSeals &picker) {
            QVERIFY(picker.isModal());
            QCOMPARE(picker.windowTitle(), "USA Flags");
            QCOMPARE(picker.aFlagSeals[0], 0);
            QList<int> arrangement;
            QSet<int> numbers;
            for (int p = 1; p <= 50; ++p) {
                auto *view = picker.findChild<PictureView *>(QStringLiteral("imFlagSeal%1").arg(p));
                QCOMPARE(picker.aImages[p], view);
                QCOMPARE(numberShown(view), picker.aFlagSeals[p]);
                QVERIFY(!view->stretch());
                QCOMPARE(view->focusPolicy(), Qt::NoFocus);
                numbers.insert(picker.aFlagSeals[p]);
                arrangement << picker.aFlagSeals[p];
            }
            QCOMPARE(numbers.size(), 50);
            QVERIFY(!numbers.contains(0));
            arrangements << arrangement;
            // Mark one so the next showing has to clear it.
            QTest::mouseClick(picker.aImages[9], Qt::LeftButton);
            picker.btOK->click();
        });
        // Enabled again, as by the next question.
        m_window->btFlagSeals->setEnabled(true);
    }
    QCOMPARE(arrangements.size(), 2);
    QVERIFY(arrangements[0] != arrangements[1]);
}

void TestFlagSeals::markingMovesTheStretchAndOkReturnsThatPicture()
{
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    int expected = 0;
    pressPictureButton([&](TfUSAFlagSeals &picker) {
        QCOMPARE(picker.findChild<PictureView *>("imFlagSeal7")->geometry(),
                 QRect(724, 112, 108, 65));
        QCOMPARE(picker.findChild<PictureView *>("imFlagSeal31")->geometry(),
                 QRect(10, 340, 108, 65));
        QTest::mouseClick(picker.aImages[7], Qt::LeftButton);
        QVERIFY(picker.aImages[7]->stretch());
        QTest::mouseClick(picker.aImages[31], Qt::LeftButton);
        QTest::mouseClick(picker.aImages[31], Qt::LeftButton); // again: stays marked
        for (int p = 1; p <= 50; ++p)
            QCOMPARE(picker.aImages[p]->stretch(), p == 31);
        QCOMPARE(picker.aFlagSeals[0], 31);
        // A marked picture smaller than its frame grows to fill it.
        QCOMPARE(picker.aImages[31]->drawnRect().width(), 108);
        expected = picker.aFlagSeals[31];
        QTest::mouseClick(picker.btOK, Qt::LeftButton);
    });
    QCOMPARE(m_picker->iFlagSeal, expected);
    QCOMPARE(answer()->text(), QString::number(expected) + ".jpg");
    QVERIFY(!m_window->btFlagSeals->isEnabled());
    // The next question enables the button again.
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QVERIFY(m_window->btFlagSeals->isEnabled());
}

void TestFlagSeals::okWithNothingMarkedLeavesTheAnswer()
{
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QTest::keyClicks(answer(), "12.jpg");
    pressPictureButton([](TfUSAFlagSeals &picker) { picker.btOK->click(); });
    QCOMPARE(m_picker->iFlagSeal, 0);
    QCOMPARE(answer()->text(), "12.jpg");
    QVERIFY(!m_window->btFlagSeals->isEnabled());
}

void TestFlagSeals::escapeHandsBackNoPictureNotAnEarlierOne()
{
    pressPictureButton([](TfUSAFlagSeals &picker) {
        QTest::mouseClick(picker.aImages[3], Qt::LeftButton);
        picker.btOK->click();
    });
    QVERIFY(m_picker->iFlagSeal > 0);
    const QString picked = answer()->text();
    m_window->btFlagSeals->setEnabled(true);

    pressPictureButton([](TfUSAFlagSeals &picker) {
        QVERIFY(picker.btOK->focusPolicy() & Qt::TabFocus);
        QTest::mouseClick(picker.aImages[44], Qt::LeftButton);
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
    QCOMPARE(m_picker->iFlagSeal, 0);
    QCOMPARE(answer()->text(), picked);
    QVERIFY(!m_window->btFlagSeals->isEnabled());
}

void TestFlagSeals::sealQuizUsesSealTextsAndFolder()
{
    choose(QuizSeals);
    QCOMPARE(m_window->btFlagSeals->text(), "Seal");
    pressPictureButton([](TfUSAFlagSeals &picker) {
        QCOMPARE(picker.iQuiz, 6);
        QCOMPARE(picker.windowTitle(), "USA Seals");
        QCOMPARE(picker.stTitle->text(), "USA state seals.");
        QCOMPARE(picker.laSelect->text(),
                 "To select a seal, please, click it. When done, push \"OK\".");
        for (int p = 1; p <= 50; ++p)
            QCOMPARE(picker.aImages[p]->picture().fullSize.height(), SealHeight);
        picker.btOK->click();
    });
    choose(QuizFlags); // Selection is still open: no question was asked
    pressPictureButton([](TfUSAFlagSeals &picker) {
        QCOMPARE(picker.stTitle->text(), "USA state flags.");
        QCOMPARE(picker.laSelect->text(),
                 "To select a flag, please, click it. When done, push \"OK\".");
        QCOMPARE(picker.aImages[1]->picture().fullSize.height(), FlagHeight);
        picker.btOK->click();
    });
}

void TestFlagSeals::busyCursorFromThePressUntilThePicturesAreShown()
{
    // Records the cursor when the picker appears, before its pictures are loaded.
    struct ShowWatch : QObject
    {
        const QCursor *atShow = nullptr;
        Qt::CursorShape shape = Qt::ArrowCursor;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show && QApplication::overrideCursor()) {
                atShow = QApplication::overrideCursor();
                shape = atShow->shape();
            }
            return false;
        }
    } watch;
    m_picker->installEventFilter(&watch);
    bool busyWhenShown = true;
    pressPictureButton([&](TfUSAFlagSeals &picker) {
        busyWhenShown = QApplication::overrideCursor() != nullptr;
        picker.btOK->click();
    });
    m_picker->removeEventFilter(&watch);
    QVERIFY(watch.atShow != nullptr);
    QCOMPARE(watch.shape, Qt::WaitCursor);
    QVERIFY(!busyWhenShown);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Regression: a 65500 x 64 picture was held whole and drawn 0 pixels high.
void TestFlagSeals::thinPictureShowsAsALine()
{
    QVERIFY(tj::WriteFile("flags/17.jpg",
                          tj::Encode({ .width = 65500, .height = 64, .quality = 75 },
                                     [](int, int) { return 0x2040c0u; })));
    pressPictureButton([](TfUSAFlagSeals &picker) {
        for (int p = 1; p <= 50; ++p) {
            if (picker.aFlagSeals[p] != 17)
                continue;
            const PictureView *view = picker.aImages[p];
            QCOMPARE(view->picture().fullSize, QSize(65500, 64));
            QVERIFY(view->picture().image.sizeInBytes() <= 108 * 65 * 4);
            QCOMPARE(view->drawnRect(), QRect(0, 0, 108, 1));
            QCOMPARE(view->displayImage().size(), QSize(108, 1));
        }
        picker.btOK->click();
    });
    QVERIFY(tj::WriteFile("flags/17.jpg", fixture(17, FlagHeight)));
}

void TestFlagSeals::badPictureFileIsReportedAndChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("folder") << "folder"
                            << "folder";
    QTest::newRow("empty") << "empty"
                           << "empty";
    QTest::newRow("truncated") << "truncated"
                               << "truncated";
    QTest::newRow("not a JPEG") << "text"
                                << "not a JPEG";
    QTest::newRow("huge dimensions") << "huge"
                                     << "too large";
    // Regression: a named pipe froze the program for good.
    QTest::newRow("FIFO") << "FIFO"
                          << "not a regular file but a named pipe";
    QTest::newRow("link loop") << "link loop"
                               << "loop of symbolic links";
    QTest::newRow("12-bit") << "12-bit"
                            << "a kind this program cannot show (12-bit samples)";
    QTest::newRow("too many scans") << "scan bomb"
                                    << "too costly to decode: it has more than 40 scans";
    QTest::newRow("costly scans") << "costly scans"
                                  << "too costly to decode: its 5000 x 5000 pixels";
    // Regression: arithmetic-coded blocks cost far more than their few bytes told.
    QTest::newRow("costly arithmetic-coded blocks")
            << "costly blocks"
            << "too costly to decode: its 1200 x 1200 pixels in 1 scan so far";
}

void TestFlagSeals::badPictureFileIsReportedAndChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    // A good pick first, so there is a result and an answer to keep.
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    pressPictureButton([](TfUSAFlagSeals &picker) {
        QTest::mouseClick(picker.aImages[20], Qt::LeftButton);
        picker.btOK->click();
    });
    const int picked = m_picker->iFlagSeal;
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QTest::keyClicks(answer(), "my answer");

    const QString path = QStringLiteral("flags/17.jpg");
    QFile::remove(path);
    std::vector<unsigned char> good = fixture(17, FlagHeight);
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "empty") {
        QVERIFY(tj::WriteFile(path.toStdString(), {}));
    } else if (kind == "truncated") {
        good.resize(good.size() * 2 / 3);
        QVERIFY(tj::WriteFile(path.toStdString(), good));
    } else if (kind == "text") {
        QVERIFY(tj::WriteFile(path.toStdString(), { 'h', 'e', 'l', 'l', 'o' }));
    } else if (kind == "FIFO") {
        QVERIFY(::mkfifo("flags/17.jpg", 0644) == 0);
    } else if (kind == "link loop") {
        QVERIFY(QFile::link("17.jpg", "flags/loop.jpg") && QFile::link("loop.jpg", path));
    } else if (kind == "12-bit") {
        QVERIFY(tj::WriteFile(path.toStdString(), tj::WithPrecision(good, 12)));
    } else if (kind == "scan bomb") {
        QVERIFY(tj::WriteFile(path.toStdString(),
                              tj::Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true },
                                         [](int x, int y) { return x * 30 + y; })));
    } else if (kind == "costly scans") {
        QVERIFY(tj::WriteFile(path.toStdString(),
                              tj::FlatProgressive(5000, 5000, tj::MaxFlatScans)));
    } else if (kind == "costly blocks") {
        QVERIFY(tj::WriteFile(path.toStdString(),
                              tj::FromCoefficients({ .width = 1200,
                                                     .height = 1200,
                                                     .arithmetic = true,
                                                     .coefficient = tj::CostliestCoefficient })));
    } else if (kind == "huge") {
        // The frame header claims 60000 x 60000 pixels.
        for (std::size_t k = 0; k + 8 < good.size(); ++k)
            if (good[k] == 0xFF && good[k + 1] == 0xC0) {
                good[k + 5] = 0xEA, good[k + 6] = 0x60, good[k + 7] = 0xEA, good[k + 8] = 0x60;
                break;
            }
        QVERIFY(tj::WriteFile(path.toStdString(), good));
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto box = closeMessageBoxes(QStringLiteral("btCarryOn"));
        QTest::mouseClick(m_window->btFlagSeals, Qt::LeftButton);
        QCOMPARE(box->shown, 1);
        // The name the user knows, and where it is.
        QVERIFY2(box->text.contains(
                         QStringLiteral("\"./flags/17.jpg\" (in %1)").arg(QDir::currentPath())),
                 qPrintable(box->text));
        QVERIFY2(box->text.contains(reason), qPrintable(box->text));
        QVERIFY(!box->busyCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!m_picker->isVisible());
        QCOMPARE(m_picker->iFlagSeal, picked);
        QCOMPARE(answer()->text(), "my answer");
        QVERIFY(m_window->btFlagSeals->isEnabled());
        QVERIFY(m_window->isVisible());
    }

    // With the file back, everything works as before.
    if (kind == "folder")
        QVERIFY(QDir().rmdir(path));
    QFile::remove(path);
    QFile::remove("flags/loop.jpg");
    QVERIFY(tj::WriteFile(path.toStdString(), fixture(17, FlagHeight)));
    pressPictureButton([](TfUSAFlagSeals &picker) {
        for (int p = 1; p <= 50; ++p)
            QCOMPARE(numberShown(picker.aImages[p]), picker.aFlagSeals[p]);
        QTest::mouseClick(picker.aImages[2], Qt::LeftButton);
        picker.btOK->click();
    });
    QCOMPARE(answer()->text(), QString::number(m_picker->iFlagSeal) + ".jpg");
}

void TestFlagSeals::wholeFlagAndSealQuizzesThroughTheWidgets_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("flags") << int(QuizFlags);
    QTest::newRow("seals") << int(QuizSeals);
}

// Every question answered through the picker: the right picture on most,
// a wrong one on every fifth.
void TestFlagSeals::wholeFlagAndSealQuizzesThroughTheWidgets()
{
    QFETCH(int, type);
    choose(type);
    auto box = closeMessageBoxes();
    int correct = 0;
    for (int n = 1; n <= 50; ++n) {
        QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
        const std::string name = m_window->edState->text().toStdString();
        const int state = int(std::find(States.begin(), States.end(), name) - States.begin()) + 1;
        const bool right = n % 5 != 0;
        const int wanted = right ? state : state % 50 + 1;
        pressPictureButton([&](TfUSAFlagSeals &picker) {
            for (int p = 1; p <= 50; ++p)
                if (numberShown(picker.aImages[p]) == wanted)
                    QTest::mouseClick(picker.aImages[p], Qt::LeftButton);
            picker.btOK->click();
        });
        QCOMPARE(answer()->text(), QString::number(wanted) + ".jpg");
        QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
        correct += right;
        QCOMPARE(m_window->edEval->text(),
                 right ? QStringLiteral("Correct!")
                       : QStringLiteral("False! Correct answer = %1.jpg").arg(state));
        QCOMPARE(m_window->edCorrect->text(), QString::number(correct));
    }
    QCOMPARE(box->shown, 1);
    QCOMPARE(m_window->edSuccess->text(), "80%");
    QVERIFY(!m_window->btQuestion->isEnabled());
}

void TestFlagSeals::openingTheTwoHundredTimesDoesNotGrowMemory()
{
    const auto openAndClose = [this] {
        m_window->btFlagSeals->setEnabled(true);
        pressPictureButton([](TfUSAFlagSeals &picker) {
            QTest::mouseClick(picker.aImages[1], Qt::LeftButton);
            picker.btOK->click();
        });
    };
    for (int k = 0; k < 20; ++k)
        openAndClose();
    const long before = residentKilobytes();
    for (int k = 0; k < 200; ++k)
        openAndClose();
    const long growth = residentKilobytes() - before;
    qInfo("resident memory grew by %ld kB over 200 showings", growth);
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer freed memory is held in quarantine, so the
    // resident size says nothing there; its leak checker covers that build.)
    QVERIFY2(growth < 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(growth)));
#endif
}

// Regression: a working folder removed while the program ran was named as
// "(in )", the picture as missing.
void TestFlagSeals::aWorkingFolderThatIsGoneIsNamedAsSuch()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString gone = other.filePath("quiz");
    QVERIFY(QDir().mkpath(gone + "/flags"));
    const QString real = QFileInfo(gone).canonicalFilePath();
    QVERIFY(QDir::setCurrent(gone));
    const bool removed = QDir(gone).removeRecursively();
    auto box = closeMessageBoxes(QStringLiteral("btCarryOn"));
    QTest::mouseClick(m_window->btFlagSeals, Qt::LeftButton);
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(removed);
    QCOMPARE(box->shown, 1);
    const QRegularExpression expected(
            QStringLiteral("Cannot load the picture \"\\./flags/[0-9]+\\.jpg\": the folder the "
                           "program was started in no longer exists \\(it was %1\\)\\.")
                    .arg(QRegularExpression::escape(real)));
    QVERIFY2(expected.match(box->text).hasMatch(), qPrintable(box->text));
    QVERIFY(!m_picker->isVisible());
    // Back in a folder with the pictures, everything works as before.
    pressPictureButton([](TfUSAFlagSeals &picker) { picker.btOK->click(); });
}

QTEST_MAIN(TestFlagSeals)
#include "tst_usflagseals.moc"
