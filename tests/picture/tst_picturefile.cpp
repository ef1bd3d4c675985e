// SPDX-License-Identifier: MIT
// Reading picture files: what is read, what is refused, and what the user is told.
#include "hostilejpeg.h"
#include "jpegdecoder.h"
#include "openwatch.h"
#include "picturetesthelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace starspan;
namespace tj = starspan::testjpeg;
using tj::Frame;
using tj::PatternJpeg;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uid_t Nobody = 65534;

// Leaves a socket's name in the file system. Binding creates the name and closing the descriptor
// does not remove it, so nothing has to listen while the loader meets it.
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path is a fixed array. The name must be shorter than it, so that at least one byte of
    // the zeroed address remains as the terminator.
    if (fd < 0 || static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Makes the fixture `kind` at `path`, in the folder `dir`; returns the path to
// load (the fixture's own, or a system file).
QString makeFixture(const QString &kind, const QTemporaryDir &dir, const QString &path)
{
    const std::string file = path.toStdString();
    const Bytes good = PatternJpeg(64, 64);
    // A kind with no branch below, such as "missing", creates nothing and gets its path back
    // unchanged.
    bool ok = true;
    if (kind == "dangling link") {
        ok = QFile::link(dir.filePath("gone.jpg"), path);
    } else if (kind == "folder") {
        // The name is written out here, so this works only while the caller passes the 7.jpg of
        // the same folder as the path.
        ok = QDir(dir.path()).mkdir("7.jpg");
    } else if (kind == "empty") {
        ok = tj::WriteFile(file, {});
    } else if (kind == "text") {
        ok = tj::WriteFile(file, { 'A', 'l', 'a', 'b', 'a', 'm', 'a', '\n' });
    } else if (kind == "truncated") {
        ok = tj::WriteFile(file, Bytes(good.begin(), good.begin() + long(good.size() / 2)));
    } else if (kind == "huge") {
        // Sparse: a JPEG start followed by 65 MiB of nothing, never read.
        ok = tj::WriteFile(file, good) && QFile(path).resize(65LL << 20);
    } else if (kind == "FIFO") {
        ok = ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    } else if (kind == "link to a FIFO") {
        ok = ::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0644) == 0
                && QFile::link(dir.filePath("pipe"), path);
    } else if (kind == "socket") {
        ok = makeSocket(path);
    } else if (kind == "link loop") {
        // 7.jpg points to other.jpg and other.jpg back to 7.jpg. A symbolic link may be made
        // before its target exists.
        ok = QFile::link(dir.filePath("other.jpg"), path)
                && QFile::link(path, dir.filePath("other.jpg"));
    } else if (kind == "device") {
        return QStringLiteral("/dev/zero");
    } else if (kind == "12-bit") {
        ok = tj::WriteFile(file, tj::WithPrecision(good, 12));
    } else if (kind == "scan bomb") {
        ok = tj::WriteFile(file,
                           tj::Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true },
                                      [](int x, int y) { return x * 30 + y; }));
    } else if (kind == "unreadable file") {
        ok = tj::WriteFile(file, good) && ::chmod(QFile::encodeName(path).constData(), 0200) == 0;
    } else if (kind == "unsearchable folder") {
        const QString folder = dir.filePath("flags");
        // Mode 0666 has no execute bit, and on a folder that bit is the right to look up names.
        // The JPEG inside is a good one; only the way to it is barred.
        ok = QDir(dir.path()).mkdir("flags")
                && tj::WriteFile(QDir(folder).filePath("7.jpg").toStdString(), good)
                && ::chmod(QFile::encodeName(folder).constData(), 0666) == 0;
        return QDir(folder).filePath("7.jpg");
    }
    // An empty path tells the caller that the fixture could not be made, which it reports apart
    // from a failure of the loader.
    return ok ? path : QString();
}

} // namespace

// Qt Test runs the private slots, filling the table of a test from the slot of the same name that
// ends in _data. Some tests change state of the whole process, namely the working folder or the
// file-system identity, and put it back before the checks on the result, because a failing check
// leaves the function.
class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void loadsAPictureFile();
    void badFilesFailWithAClearReasonAtOnce_data();
    void badFilesFailWithAClearReasonAtOnce();
    void theUserSeesTheNameAndWhereItIs();
    void namesFromOutsideAreShownEscaped_data();
    void namesFromOutsideAreShownEscaped();
    void theWorkingFolderIsShownEscaped();
    void aWorkingFolderThatIsGoneIsNamedAsSuch();
};

void TestPictureFile::loadsAPictureFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("1.jpg");
    QVERIFY(tj::WriteFile(path.toStdString(), PatternJpeg(700, 470)));
    DecodedPicture picture;
    QString error;
    QVERIFY2(LoadJpegFile(path, Frame, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, QSize(700, 470));
    // The height decides in the 108 x 65 frame: 700 * 65 / 470 is 96.8, cut to 96. fullSize keeps
    // the true size.
    QCOMPARE(picture.image.size(), QSize(96, 65));
}

void TestPictureFile::badFilesFailWithAClearReasonAtOnce_data()
{
    // The kind picks the branch in makeFixture. The reason is compared as a whole, so a change of
    // wording in the loader has to be matched here.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString denied = QStringLiteral("the file cannot be read: permission denied");
    const QString notJpeg = QStringLiteral("it is a JPEG of a kind this program cannot show");
    QTest::newRow("missing") << "missing"
                             << "the file does not exist";
    QTest::newRow("dangling link") << "dangling link"
                                   << "the file does not exist";
    QTest::newRow("folder") << "folder"
                            << "it is a folder, not a file";
    QTest::newRow("empty") << "empty"
                           << "the file is empty";
    QTest::newRow("text") << "text"
                          << "not a JPEG file";
    QTest::newRow("truncated") << "truncated"
                               << "the file is truncated";
    QTest::newRow("over 64 MiB") << "huge"
                                 << "the file is too large to be a picture (65 MiB)";
    // Regression: opening a named pipe waited forever for a writer.
    QTest::newRow("FIFO") << "FIFO"
                          << "it is not a regular file but a named pipe (FIFO)";
    QTest::newRow("link to a FIFO") << "link to a FIFO"
                                    << "it is not a regular file but a named pipe (FIFO)";
    QTest::newRow("socket") << "socket"
                            << "it is not a regular file but a socket";
    // Regression: a loop and /dev/zero were "does not exist" and "empty".
    QTest::newRow("link loop") << "link loop"
                               << "the file cannot be read: its name leads into a loop of "
                                  "symbolic links";
    QTest::newRow("/dev/zero") << "device"
                               << "it is not a regular file but a character device";
    QTest::newRow("12-bit") << "12-bit" << notJpeg + " (12-bit samples)";
    QTest::newRow("scan bomb") << "scan bomb"
                               << "the picture is too costly to decode: it has more than 40 "
                                  "scans";
    QTest::newRow("unreadable file") << "unreadable file" << denied;
    QTest::newRow("unsearchable folder")
            << "unsearchable folder" << denied + " (a folder on its path cannot be searched)";
}

void TestPictureFile::badFilesFailWithAClearReasonAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Searchable by anyone, so that only the fixture itself refuses access.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString path = makeFixture(kind, dir, dir.filePath("7.jpg"));
    QVERIFY2(!path.isEmpty(), "cannot make the fixture");

    // Root reads every file: for the permission cases, take the file-system
    // identity of an unprivileged user, as the program has for a person.
    const bool dropRights = kind.startsWith("unreadable") || kind.startsWith("unsearchable");
    // Only root needs this; an ordinary user is refused by the file modes already. The fixture was
    // made before, while the rights to do so were still there.
    if (dropRights && geteuid() == 0) {
        setfsgid(Nobody);
        // On Linux, moving this id from 0 to another value also takes away the capabilities that
        // let root pass over file modes. The effective user id stays 0, which allows the way back.
        setfsuid(Nobody);
        // setfsuid reports no error; it returns the id in force before the call. Passing -1, which
        // is not a valid id, changes nothing and so reads back whether the step above took hold.
        if (static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) != Nobody) {
            // QSKIP leaves the function, so the identity has to be restored first.
            setfsuid(0);
            setfsgid(0);
            QSKIP("running as root and cannot take an unprivileged identity");
        }
    }
    // What is not a regular file is refused from its name alone, never opened: opening a
    // named pipe would wait for a writer (the alarm ends the test instead) or wake one.
    const bool notAFile
            = reason.startsWith("it is not a regular file") || reason.startsWith("it is a folder");
    std::unique_ptr<testsupport::OpenWatch> watch;
    // /dev/zero is shared by the whole system, so an open seen there could come from another
    // process.
    if (notAFile && kind != "device") {
        watch = std::make_unique<testsupport::OpenWatch>(path);
        QVERIFY(watch->isValid());
    }
    // With no handler set, the signal ends the whole process after five seconds, so a load that
    // blocks cannot hang the run.
    alarm(5);
    DecodedPicture picture;
    QString error;
    const bool loaded = LoadJpegFile(path, Frame, picture, error);
    alarm(0);
    // A failure here returns before the identity is restored. The watched cases are not the ones
    // that drop rights, so nothing is left changed.
    QVERIFY2(!watch || !watch->sawOpen(), "the file was opened");
    // geteuid still gives 0, since only the file-system ids were changed. The checks below return
    // on failure, which would otherwise leave later tests with the unprivileged identity.
    if (dropRights && geteuid() == 0) {
        setfsuid(0);
        setfsgid(0);
    }
    ::chmod(QFile::encodeName(dir.filePath("flags")).constData(), 0755); // for the clean-up
    QVERIFY(!loaded);
    QCOMPARE(error, reason);
    QVERIFY(picture.image.isNull());
}

void TestPictureFile::theUserSeesTheNameAndWhereItIs()
{
    const QString here = QDir::currentPath();
    QCOMPARE(DescribePicturePath("./flags/17.jpg"),
             QStringLiteral("\"./flags/17.jpg\" (in %1)").arg(here));
    QCOMPARE(DescribePicturePath("/usr/share/starspan/seals/3.jpg"),
             "\"/usr/share/starspan/seals/3.jpg\"");
}

// A name with a line break or a right-to-left override cannot break or disguise the message
// it is quoted in: every kind of character that could is shown as an escape.
void TestPictureFile::namesFromOutsideAreShownEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // between the quotes
    QTest::newRow("line feed, tab, carriage return")
            << QStringLiteral("/tmp/a\nb\tc\rd.jpg") << QStringLiteral("/tmp/a\\nb\\tc\\rd.jpg");
    QTest::newRow("other C0 controls, first and last")
            << QStringLiteral("/tmp/\x01\x1b\x1f.jpg")
            << QStringLiteral("/tmp/\\x01\\x1b\\x1f.jpg");
    QTest::newRow("delete") << QStringLiteral("/tmp/\x7f.jpg") << QStringLiteral("/tmp/\\x7f.jpg");
    QTest::newRow("C1 controls, first, next line, CSI, last")
            << QStringLiteral("/tmp/\u0080\u0085\u009b\u009f.jpg")
            << QStringLiteral("/tmp/\\x80\\x85\\x9b\\x9f.jpg");
    QTest::newRow("line and paragraph separators") << QStringLiteral("/tmp/a\u2028b\u2029.jpg")
                                                   << QStringLiteral("/tmp/a\\u2028b\\u2029.jpg");
    QTest::newRow("right-to-left override and other bidi controls")
            << QStringLiteral("/tmp/\u202e\u2066\u200f.jpg")
            << QStringLiteral("/tmp/\\u202e\\u2066\\u200f.jpg");
    // The soft hyphen is 0xad and would fit two digits, but as a format character rather than a
    // control it takes the four-digit form.
    QTest::newRow("soft hyphen and zero-width joiner")
            << QStringLiteral("/tmp/\u00ad\u200d.jpg") << QStringLiteral("/tmp/\\u00ad\\u200d.jpg");
    // QString holds this character as two surrogates, and they must come out as one escape, not
    // two.
    QTest::newRow("format character beyond the first 65536")
            << QStringLiteral("/tmp/\U000E0001.jpg") << QStringLiteral("/tmp/\\U000e0001.jpg");
    QTest::newRow("a lone surrogate")
            << QStringLiteral("/tmp/") + QChar(0xd800) + QStringLiteral(".jpg")
            << QStringLiteral("/tmp/\\ud800.jpg");
    // Letters of any script stay as they are, beyond the first 65536 too, and so does a
    // no-break space.
    QTest::newRow("letters and a no-break space")
            << QStringLiteral("/tmp/Qu\u00e9bec\u00a0\U0001F5FD/1.jpg")
            << QStringLiteral("/tmp/Qu\u00e9bec\u00a0\U0001F5FD/1.jpg");
}

void TestPictureFile::namesFromOutsideAreShownEscaped()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(DescribePicturePath(name), QStringLiteral("\"%1\"").arg(shown));
}

void TestPictureFile::theWorkingFolderIsShownEscaped()
{
    const QString here = QDir::currentPath();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString odd = dir.filePath(QStringLiteral("quiz\nfolder\x7f"));
    QVERIFY(QDir().mkdir(odd));
    QVERIFY(QDir::setCurrent(odd));
    const QString shown = DescribePicturePath("./flags/1.jpg");
    // The working folder belongs to the whole process, so it is put back before the comparison,
    // which returns on failure, and before dir removes the folder.
    QVERIFY(QDir::setCurrent(here));
    QCOMPARE(shown, QStringLiteral("\"./flags/1.jpg\" (in %1/quiz\\nfolder\\x7f)").arg(dir.path()));
}

// Regression: a working folder removed while the program ran gave
// "./flags/1.jpg" (in ): the file does not exist.
void TestPictureFile::aWorkingFolderThatIsGoneIsNamedAsSuch()
{
    const QString here = QDir::currentPath();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gone = dir.filePath("quiz");
    QVERIFY(QDir().mkpath(gone + "/flags"));
    QVERIFY(tj::WriteFile((gone + "/flags/1.jpg").toStdString(), PatternJpeg(64, 64)));
    // canonicalFilePath returns an empty string for a path that does not exist, so it is read
    // before the removal. It also resolves symbolic links in the temporary path.
    const QString real = QFileInfo(gone).canonicalFilePath(); // as the system names it
    QVERIFY(QDir::setCurrent(gone));
    DecodedPicture picture;
    QString error;
    const bool loadedBefore = LoadJpegFile("./flags/1.jpg", Frame, picture, error);
    // Linux lets the working folder of a process be removed. The process stays in it, but relative
    // names no longer lead anywhere.
    const bool removed = QDir(gone).removeRecursively();
    const bool loaded = LoadJpegFile("./flags/1.jpg", Frame, picture, error);
    const QString described = DescribePicturePath("./flags/1.jpg");
    QVERIFY(QDir::setCurrent(here));
    QVERIFY(loadedBefore);
    QVERIFY(removed);
    QVERIFY(!loaded);
    QCOMPARE(error,
             QStringLiteral("the folder the program was started in no longer exists (it was %1)")
                     .arg(real));
    // With no folder to name, the part in brackets is left out altogether instead of standing
    // empty.
    QCOMPARE(described, QStringLiteral("\"./flags/1.jpg\""));
    // A name from the root is not affected by the working folder.
    QVERIFY(!LoadJpegFile(gone + "/flags/1.jpg", Frame, picture, error));
    QCOMPARE(error, QStringLiteral("the file does not exist"));
}

QTEST_GUILESS_MAIN(TestPictureFile)
#include "tst_picturefile.moc"
