// SPDX-License-Identifier: MIT
// starspan-pictures: makes Starspan's flag and seal packs. See --help.

#include "picturepack.h"

#include <QGuiApplication>
#include <QTextStream>

namespace {

QtMessageHandler defaultHandler = nullptr;

/// Passes Qt's messages on, less the one about XDG_RUNTIME_DIR that the offscreen platform
/// gives on machines without a desktop session: it says nothing about the pictures.
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Fonts and SVG rendering need a QGuiApplication, but no window is ever shown, so no
    // display is needed either. Qt sees no arguments: they are all this tool's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(filterMessages);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    QTextStream out(stdout);
    QTextStream err(stderr);
    return starspan::pictures::runCommandLine(arguments, out, err);
}
