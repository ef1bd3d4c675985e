// SPDX-License-Identifier: MIT
#include "usflagseals.h"

#include "pictureview.h"
#include "quiztypes.h"
#include "random.h"
#include "uifont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <sys/stat.h>

namespace starspan {

// Runs a modal picker that deals fifty numbered JPEGs at random over a grid and hands back the
// number of the one marked. ShowModal() blocks in exec(); the show event queues FormActivate(),
// which picks the pack folder, loads the pictures and fills aFlagSeals, the table from grid
// position to picture number. Clicks go through SelectImage(), which keeps the marked position in
// element 0, and "OK" turns that position into iFlagSeal. A picture that fails to load ends the
// showing early, and its reason travels back through m_failure. The free functions work out pack
// paths, load the optional double-size pictures and report a failure.
TfUSAFlagSeals *fUSAFlagSeals = nullptr;

TfUSAFlagSeals::TfUSAFlagSeals(QWidget *parent, QString installedFolder)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_installedFolder(std::move(installedFolder))
{
    fUSAFlagSeals = this;
    setObjectName(QStringLiteral("fUSAFlagSeals"));
    setWindowTitle(QStringLiteral("USA Flags"));
    setFont(UiFont(17));
    setModal(true);
    setFixedSize(1196, 531);
    move(161, 220);

    stTitle = new QLabel(QStringLiteral("USA state flags."), this);
    stTitle->setObjectName(QStringLiteral("stTitle"));
    stTitle->setGeometry(343, 10, 510, 46);
    stTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stTitle->setFont(UiFont(33, true));

    laSelect = new QLabel(
            QStringLiteral("To select a flag, please, click it. When done, push \"OK\"."), this);
    laSelect->setObjectName(QStringLiteral("laSelect"));
    laSelect->setGeometry(10, 72, 415, 23);
    // SetLabelText() takes the minimum width as the laid-out width, so FormActivate() relies on
    // this when it changes the text.
    laSelect->setMinimumWidth(415);

    // Positions count from 1, row by row. Position 23 gives column 2 and row 2, so its corner is
    // at x = 10 + 238 = 248 and y = 112 + 152 = 264.
    for (int p = 1; p <= PictureCount; ++p) {
        auto *image = new PictureView(this);
        image->setObjectName(QStringLiteral("imFlagSeal%1").arg(p));
        const int column = (p - 1) % 10;
        const int row = (p - 1) / 10;
        image->setGeometry(10 + 119 * column, 112 + 76 * row, FrameSize.width(),
                           FrameSize.height());
        image->setProportional(true);
        image->setStretch(false);
        // p is captured by value, while aImages and aFlagSeals are read at the click, so it does
        // not matter that FormCreate() fills aImages later.
        connect(image, &PictureView::clicked, this,
                [this, p] { SelectImage(p, aImages, aFlagSeals[0]); });
    }

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(1095, 496, 94, 31);
    // Push buttons in a dialog are auto-default unless told otherwise; with both settings off,
    // Enter does not press "OK".
    btOK->setAutoDefault(false);
    btOK->setDefault(false);
    connect(btOK, &QPushButton::clicked, this, &TfUSAFlagSeals::btOKClick);

    FormCreate();
}

TfUSAFlagSeals::~TfUSAFlagSeals()
{
    if (fUSAFlagSeals == this)
        fUSAFlagSeals = nullptr;
}

// Finds the images by object name, so the names here and in the constructor must match, and the
// images must exist before the call.
void TfUSAFlagSeals::FormCreate()
{
    for (int p = 1; p <= PictureCount; ++p)
        aImages[p] = findChild<PictureView *>(QStringLiteral("imFlagSeal%1").arg(p),
                                              Qt::FindDirectChildrenOnly);
}

// The result of exec() is not used: success means only that m_failure stayed empty, so a cancelled
// showing returns true as well.
bool TfUSAFlagSeals::ShowModal(QString &failure)
{
    m_failure.clear();
    // Loading fifty pictures takes a moment: a busy cursor from the press of
    // the button until the pictures are shown or the showing has failed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busy = true;
    exec();
    // Does nothing if FormActivate() has already ended the busy state; it matters when the dialog
    // closes before the queued layout has run.
    EndBusy();
    failure = m_failure;
    return m_failure.isEmpty();
}

// Override cursors form a stack, so m_busy pairs the one set in ShowModal() with exactly one
// restore, however often this is called.
void TfUSAFlagSeals::EndBusy()
{
    if (m_busy) {
        m_busy = false;
        QApplication::restoreOverrideCursor();
    }
}

void TfUSAFlagSeals::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Lay out once the window has appeared; a spontaneous show (the window
    // coming back from another desktop or being restored) does not reshuffle.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, &TfUSAFlagSeals::FormActivate, Qt::QueuedConnection);
}

void TfUSAFlagSeals::FormActivate()
{
    // The call was queued, so the dialog may have been closed in the meantime.
    if (!isVisible())
        return;
    if (iQuiz == QuizFlags) {
        stTitle->setText(QStringLiteral("USA state flags."));
        laSelect->setText(QStringLiteral("To select a flag"));
    } else {
        stTitle->setText(QStringLiteral("USA state seals."));
        laSelect->setText(QStringLiteral("To select a seal"));
    }
    SetLabelText(laSelect,
                 laSelect->text() + QStringLiteral(", please, click it. When done, push \"OK\"."));

    // One folder for the whole showing: its fifty pictures all come from one pack.
    const QString folder = PictureFolder(iQuiz, m_installedFolder);
    const bool wantSharp = WantSharpPictures();
    // Zero means a free position in the draw below. Numbers left from an earlier showing would
    // make that loop spin forever.
    for (int p = 1; p <= PictureCount; ++p)
        aFlagSeals[p] = 0;
    // Picture n draws positions until it hits a free one. Only n - 1 of the fifty are taken by
    // then, so one is always left, and no position gets two pictures.
    for (int n = 1; n <= PictureCount; ++n) {
        int p;
        do
            p = static_cast<int>(Random().draw(PictureCount)) + 1;
        while (aFlagSeals[p] != 0);
        aFlagSeals[p] = n;
        const QString path = PicturePath(folder, n);
        DecodedPicture picture;
        QString error;
        if (!LoadJpegFile(path, FrameSize, picture, error)) {
            // The showing ends here without "OK"; the caller reports the failure.
            m_failure = QStringLiteral("Cannot load the picture %1: %2.")
                                .arg(DescribePicturePath(path), error);
            EndBusy();
            // The base version is called on purpose: this class's reject() would set iFlagSeal to
            // 0, but a failed showing must leave it as it was.
            QDialog::reject();
            return;
        }
        QImage sharp;
        if (wantSharp) {
            QString problem;
            // Must come before picture is moved into the view below, since its full size is
            // compared here. A problem is only logged, and the ordinary picture is still shown.
            sharp = LoadSharpPicture(path, picture, FrameSize, problem);
            if (!problem.isEmpty())
                qWarning("%s", qUtf8Printable(problem));
        }
        aImages[p]->setPicture(std::move(picture), std::move(sharp));
        aImages[p]->setStretch(false);
    }
    // Drops the mark of an earlier showing, in step with the stretch turned off on the images
    // above.
    aFlagSeals[0] = 0;
    EndBusy();
    emit picturesShown();
}

QString InstalledDataFolder()
{
    // The path from the installed program's folder to the data folder, fixed at build time
    // from the install's layout (ui/CMakeLists.txt); absolute only when the layout names an
    // absolute data folder.
    const QString fromProgram = QStringLiteral(STARSPAN_DATA_FROM_BINDIR);
    if (QDir::isAbsolutePath(fromProgram))
        return QDir::cleanPath(fromProgram);
    // cleanPath() resolves the ".." steps: a program in /opt/s/bin with "../share/starspan" gives
    // /opt/s/share/starspan. The application object must exist by now, as applicationDirPath()
    // depends on it.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + fromProgram);
}

QString PictureFolder(int iQuiz, const QString &installedFolder)
{
    const QString pack = iQuiz == QuizFlags ? QStringLiteral("flags") : QStringLiteral("seals");
    const QString here = QStringLiteral("./") + pack + QLatin1Char('/');
    // A folder of that name in the working folder is the user's pack, whatever it holds; a
    // file or a broken link of that name is no pack.
    if (QFileInfo(pack).isDir() || installedFolder.isEmpty())
        return here;
    const QString installed = installedFolder + QLatin1Char('/') + pack;
    return QFileInfo(installed).isDir() ? installed + QLatin1Char('/') : here;
}

// The folder must already end in a separator, as none is added here.
QString PicturePath(const QString &folder, int n)
{
    return QDir::toNativeSeparators(folder + QString::number(n) + QStringLiteral(".jpg"));
}

QString SharpPicturePath(const QString &path)
{
    QString sharp = path;
    const QString jpg = QStringLiteral(".jpg");
    if (sharp.endsWith(jpg))
        sharp.chop(jpg.size());
    return sharp + QStringLiteral("@2x") + jpg;
}

bool WantSharpPictures()
{
    // The application-wide ratio is the highest among the screens, so one dense screen is enough.
    return qGuiApp->devicePixelRatio() > 1;
}

QImage LoadSharpPicture(const QString &path, const DecodedPicture &picture, QSize frame,
                        QString &problem)
{
    problem.clear();
    const QString sharpPath = SharpPicturePath(path);
    struct stat info;
    // lstat() does not follow links, so a broken link counts as present and is reported when
    // loading fails. Errors other than ENOENT also go on to the load, rather than passing for a
    // pack without sharp pictures.
    if (::lstat(QFile::encodeName(sharpPath).constData(), &info) != 0 && errno == ENOENT)
        return {}; // a pack without sharp pictures
    DecodedPicture sharp;
    QString error;
    const auto unused = [&](const QString &why) {
        problem = QStringLiteral("The sharp picture %1 is not used, and %2 is shown as it is: %3.")
                          .arg(DescribePicturePath(sharpPath), QFileInfo(path).fileName(), why);
        return QImage();
    };
    if (!LoadJpegFile(sharpPath, frame * 2, sharp, error))
        return unused(error);
    // An odd size cannot be halved exactly: a sharp picture 217 wide may go with one of 109, whose
    // double is 218. Hence a difference of 1 passes in each direction, and 2 does not.
    const QSize twice = picture.fullSize * 2;
    if (std::abs(sharp.fullSize.width() - twice.width()) > 1
        || std::abs(sharp.fullSize.height() - twice.height()) > 1)
        return unused(QStringLiteral("it is %1 x %2 pixels, not twice the %3 x %4 of the picture")
                              .arg(sharp.fullSize.width())
                              .arg(sharp.fullSize.height())
                              .arg(picture.fullSize.width())
                              .arg(picture.fullSize.height()));
    return std::move(sharp.image);
}

// The array is a copy, but its pointers lead to the same widgets; selected is a reference, so the
// caller's element 0 changes. Clicking the marked picture again leaves it marked.
void SelectImage(int p, IndexedArray<PictureView *, 1, PictureCount> aImages, int &selected)
{
    if (selected != 0)
        aImages[selected]->setStretch(false);
    selected = p;
    aImages[p]->setStretch(true);
}

void TfUSAFlagSeals::btOKClick()
{
    // Element 0 serves as both index and value. With position 7 marked and picture 31 there, this
    // gives 31; with nothing marked, element 0 yields its own 0.
    iFlagSeal = aFlagSeals[aFlagSeals[0]];
    accept();
}

void TfUSAFlagSeals::reject()
{
    // Escape or a close request from the window manager hands back no
    // picture, as "OK" with nothing marked would; never an earlier pick.
    iFlagSeal = 0;
    QDialog::reject();
}

void ReportPictureFailure(QWidget *parent, const QString &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Starspan"), failure,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("pictureError"));
    box.setInformativeText(QStringLiteral("Carry on, or end the program?"));
    QPushButton *carryOn = box.addButton(QStringLiteral("Carry on"), QMessageBox::AcceptRole);
    carryOn->setObjectName(QStringLiteral("btCarryOn"));
    QPushButton *end = box.addButton(QStringLiteral("End program"), QMessageBox::DestructiveRole);
    end->setObjectName(QStringLiteral("btEndProgram"));
    box.setDefaultButton(carryOn);
    // Escape or closing the box counts as carrying on, so the program ends only on an explicit
    // press of the other button.
    box.setEscapeButton(carryOn);
    box.exec();
    if (box.clickedButton() == end) {
        if (parent)
            parent->window()->close();
        // exit() returns at once and only tells the event loop to stop with code 1, so callers
        // still run on after this function.
        QCoreApplication::exit(1);
    }
}

} // namespace starspan
