// SPDX-License-Identifier: MIT
#pragma once

// The one way Starspan and its pack tool read a file from outside and name it in a message.
// Qt Core only: the pack tool links it without the windows.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace starspan {

/// Where a guarded read stopped.
enum class FileFault {
    None, ///< read: FileRead::bytes holds the content
    LookUp, ///< the name could not be looked up (FileRead::error)
    NotRegular, ///< a folder, a named pipe, a socket or a device (FileRead::mode)
    Open, ///< the file could not be opened or looked at once open (FileRead::error)
    Empty, ///< the file holds nothing
    TooLarge, ///< the file holds more than allowed (FileRead::size)
    GrewTooLarge, ///< the file grew past the limit while it was read
    Read ///< reading failed (FileRead::error)
};

/// What ReadRegularFile found.
struct FileRead
{
    FileFault fault = FileFault::None;
    int error = 0; ///< errno, for LookUp, Open and Read
    unsigned mode = 0; ///< st_mode, for NotRegular
    long long size = 0; ///< the file's size when it was looked at
    QByteArray bytes; ///< the content, when fault is None
};

/// Reads a whole regular file of at most maxBytes. The name is looked at before it is
/// opened, so that a named pipe, a socket or a device is refused without being opened at
/// all (opening a device can have effects of its own); it is looked at again on the open
/// descriptor, in case the name was replaced meanwhile, and opened so that nothing can
/// block (O_NONBLOCK) or become a controlling terminal (O_NOCTTY). A file that grows while
/// it is read is read as it was when looked at. The caller words the fault.
[[nodiscard]] FileRead ReadRegularFile(const QString &path, long long maxBytes);

/// Text from outside (a file or folder name, a field of a table) as a message shows it:
/// control characters as escapes (\0, \t, \n, \r, \x1b, \x85), and invisible format
/// characters (a right-to-left override, \u202e), the line and paragraph separators
/// (\u2028, \u2029) and lone surrogates as \uXXXX (\UXXXXXXXX above the BMP), so that
/// nothing from outside can break, reorder or disguise the message.
[[nodiscard]] QString EscapedText(QStringView text);

} // namespace starspan
