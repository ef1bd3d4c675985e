// SPDX-License-Identifier: MIT
#pragma once

#include "indexedarray.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace starspan {

class PictureView;

inline constexpr int PictureCount = 50;

/// The flag and seal picker: fifty pictures shuffled into a grid of ten
/// columns and five rows; the user marks one and confirms with "OK".
class TfUSAFlagSeals : public QDialog
{
    Q_OBJECT

public:
    explicit TfUSAFlagSeals(QWidget *parent = nullptr);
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

    QString m_failure;
    bool m_busy = false; // the busy cursor of ShowModal is up
};

/// The one picker window; set while it exists.
extern TfUSAFlagSeals *fUSAFlagSeals;

/// The file of picture n (1..50) for quiz type iQuiz: "./flags/<n>.jpg" for flags (type 5),
/// "./seals/<n>.jpg" otherwise, relative to the working folder, in the platform's separators.
[[nodiscard]] QString PicturePath(int iQuiz, int n);

/// Marks grid position p: stretch off for the previously selected image, on for p.
void SelectImage(int p, IndexedArray<PictureView *, 1, PictureCount> aImages, int &selected);

/// The program's error report for a picture that failed to load: names the
/// problem and offers to carry on or to end the program.
void ReportPictureFailure(QWidget *parent, const QString &failure);

} // namespace starspan
