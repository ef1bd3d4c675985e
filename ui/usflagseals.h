// SPDX-License-Identifier: MIT
#pragma once

#include "indexedarray.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace starspan {

class PictureView;
struct DecodedPicture;

inline constexpr int PictureCount = 50;

/// The installed data folder, where the packs are installed beside the program:
/// share/starspan under the install's prefix, found from the program's own folder, so that it
/// holds wherever the install was put.
[[nodiscard]] QString InstalledDataFolder();

/// The flag and seal picker: fifty pictures shuffled into a grid of ten
/// columns and five rows; the user marks one and confirms with "OK".
class TfUSAFlagSeals : public QDialog
{
    Q_OBJECT

public:
    /// `installedFolder` is where the packs are installed (InstalledDataFolder()): the
    /// pictures come from there when the working folder holds no pack of its own.
    explicit TfUSAFlagSeals(QWidget *parent = nullptr,
                            QString installedFolder = InstalledDataFolder());
    ~TfUSAFlagSeals() override;

    /// The frame of every picture in the grid.
    static constexpr QSize FrameSize { 108, 65 };

    /// Shows the picker modally and lays the pictures out once it has
    /// appeared, with a busy cursor until they are shown. Returns false, with the reason in
    /// `failure`, when a picture could not be loaded: the picker is then hidden again without "OK"
    /// and iFlagSeal keeps its value.
    [[nodiscard]] bool ShowModal(QString &failure);

    int iQuiz = 5; ///< copy of the main window's quiz type: 5 flags, otherwise seals
    int iFlagSeal = 0; ///< picture number chosen at the last "OK", 0 for none
    /// Element 0: the selected grid position (0 for none); 1..50: the picture
    /// number shown at each grid position.
    IndexedArray<int, 0, PictureCount> aFlagSeals {};
    IndexedArray<PictureView *, 1, PictureCount> aImages {};

    /// The installed data folder this picker falls back on.
    [[nodiscard]] const QString &installedFolder() const { return m_installedFolder; }

    QLabel *stTitle;
    QLabel *laSelect;
    QPushButton *btOK;

signals:
    /// The pictures of the current showing are in place.
    void picturesShown();

public slots:
    void btOKClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormActivate();
    void EndBusy();

    const QString m_installedFolder;
    QString m_failure;
    bool m_busy = false; // the busy cursor of ShowModal is up
};

/// The one picker window; set while it exists.
extern TfUSAFlagSeals *fUSAFlagSeals;

/// The folder of the pack that quiz type iQuiz shows, "flags" for flags (type 5) and "seals"
/// otherwise, decided afresh on each call: "./flags/" in the working folder when that is a
/// folder there (a user's own pack comes first, and is used, and reported on, as it is); else
/// that pack in `installedFolder` when it is a folder there, "<installedFolder>/flags/"; else
/// "./flags/" again, which is where a user is told to put the pack when it cannot be loaded.
[[nodiscard]] QString PictureFolder(int iQuiz, const QString &installedFolder);

/// The file of picture n (1..50) in a pack folder as PictureFolder() gives it: folder + n +
/// ".jpg", in the platform's separators.
[[nodiscard]] QString PicturePath(const QString &folder, int n);

/// The sharp picture that goes with a pack file, for screens with more than one device pixel
/// to a pixel: the same picture at twice the size, beside it with "@2x" before ".jpg"
/// ("./flags/12.jpg" gives "./flags/12@2x.jpg").
[[nodiscard]] QString SharpPicturePath(const QString &path);

/// Whether pictures are shown with their sharp pictures: some screen has more than one device
/// pixel to a pixel.
[[nodiscard]] bool WantSharpPictures();

/// The sharp picture of the pack file `path`, whose own picture loaded as `picture`: read and
/// decoded with the same guards and budget, for a frame twice `frame`. A null image when there
/// is none to use, and the picture itself is shown: when the pack has no such file, which a pack
/// may leave out (`problem` is then empty), or when it cannot be loaded or is not twice the
/// size of the picture, give or take a pixel (`problem` then names the file and what is wrong).
[[nodiscard]] QImage LoadSharpPicture(const QString &path, const DecodedPicture &picture,
                                      QSize frame, QString &problem);

/// Marks grid position p: stretch off for the previously selected image, on for p.
void SelectImage(int p, IndexedArray<PictureView *, 1, PictureCount> aImages, int &selected);

/// The program's error report for a picture that failed to load: names the
/// problem and offers to carry on or to end the program.
void ReportPictureFailure(QWidget *parent, const QString &failure);

} // namespace starspan
