// SPDX-License-Identifier: MIT
#include "answerhint.h"

#include "pictureview.h"
#include "quiztypes.h"
#include "states.h"
#include "usflagseals.h"

#include <QBuffer>

namespace starspan {

namespace {

QString pictureFile(int n)
{
    return QString::fromStdString(PictureName(n));
}

QString stateName(int n)
{
    return QString::fromStdString(States[n]);
}

/// The picture as the picker draws it, unmarked in its frame, as an inline PNG; empty when it
/// cannot be loaded. Where a screen has more device pixels than layout pixels the PNG is drawn
/// from the sharp picture at twice the size, and shown at the picture's own size.
QString inlinePicture(const QString &folder, int n)
{
    DecodedPicture picture;
    QString error;
    const QString path = PicturePath(folder, n);
    if (!LoadJpegFile(path, TfUSAFlagSeals::FrameSize, picture, error))
        return {};
    const QSize drawn
            = PictureView::drawnRect(picture.fullSize, TfUSAFlagSeals::FrameSize, false, true)
                      .size();
    if (drawn.isEmpty())
        return {};
    QString problem;
    const QImage sharp = WantSharpPictures()
            ? LoadSharpPicture(path, picture, TfUSAFlagSeals::FrameSize, problem)
            : QImage();
    const QImage shown = sharp.isNull()
            ? picture.image.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : sharp.scaled(drawn * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !shown.save(&buffer, "PNG"))
        return {};
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\"><br>")
            .arg(QString::fromLatin1(png.toBase64()))
            .arg(drawn.width())
            .arg(drawn.height());
}

QString cell(const QString &folder, int n, const QString &prefix)
{
    return QStringLiteral("<td valign=\"top\" style=\"white-space:nowrap\">%1%2%3: %4</td>")
            .arg(inlinePicture(folder, n), prefix, pictureFile(n), stateName(n).toHtmlEscaped());
}

} // namespace

int PictureNumberIn(const QString &answer)
{
    for (int n = 1; n <= StateCount; ++n) {
        if (answer == pictureFile(n))
            return n;
    }
    return 0;
}

AnswerHint PictureAnswerHint(int iQuiz, const QString &installedFolder, int expected, int chosen)
{
    AnswerHint hint;
    // Both pictures from one pack, the one the picker shows.
    const QString folder = PictureFolder(iQuiz, installedFolder);
    QString cells = cell(folder, expected, QString());
    hint.accessibleDescription = QStringLiteral("Correct answer: %1, %2")
                                         .arg(pictureFile(expected), stateName(expected));
    if (chosen >= 1 && chosen <= StateCount && chosen != expected) {
        cells += cell(folder, chosen, QStringLiteral("you chose "));
        hint.accessibleDescription
                += QStringLiteral("; you chose %1, %2").arg(pictureFile(chosen), stateName(chosen));
    }
    hint.toolTip = QStringLiteral("<table cellspacing=\"6\"><tr>%1</tr></table>").arg(cells);
    return hint;
}

} // namespace starspan
