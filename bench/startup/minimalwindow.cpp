// SPDX-License-Identifier: MIT
// The baseline for start-up measurements: a plain Qt Widgets main window with a
// menu bar and ten controls, nothing else. With --fonts it is drawn in Starspan's two
// faces (17 pixels, and a 33-pixel bold title), to tell the cost of those faces from
// the cost of the rest.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <cstring>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Exit"));
    window.menuBar()->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
    auto *client = new QWidget(&window);
    window.setCentralWidget(client);
    for (int k = 0; k < 4; ++k)
        (new QLabel(QStringLiteral("Label"), client))->setGeometry(10, 10 + 40 * k, 80, 23);
    for (int k = 0; k < 4; ++k)
        (new QLineEdit(client))->setGeometry(100, 10 + 40 * k, 200, 31);
    (new QComboBox(client))->setGeometry(320, 10, 200, 31);
    (new QPushButton(QStringLiteral("Button"), client))->setGeometry(320, 60, 80, 35);
    if (argc > 1 && std::strcmp(argv[1], "--fonts") == 0) {
        QFont text = QApplication::font();
        text.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                           QStringLiteral("Helvetica") });
        text.setPixelSize(17);
        window.setFont(text);
        auto *title = new QLabel(QStringLiteral("Starspan : Capitals."), client);
        title->setGeometry(71, 10, 510, 46);
        QFont bold = text;
        bold.setPixelSize(33);
        bold.setBold(true);
        title->setFont(bold);
    }
    window.resize(653, 300);
    window.show();
    return application.exec();
}
