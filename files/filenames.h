#pragma once
// Checks of the name an output file is given: whether the file-name encoding keeps it,
// whether it stands for one of the program's own descriptors, and where a new file of
// that name is made.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel {

// Whether a file name is kept byte for byte by the file-name encoding: bytes that do not
// decode (a GBK name on a UTF-8 system) would be written under another name. A name given
// as text must survive encoding and decoding and hold no U+FFFD, the mark a decoder leaves
// where it lost bytes.
bool nameRoundTrips(const QByteArray &nativeName);
bool nameRoundTrips(const QString &name);

namespace names {

// The folder and the last part of a path ("." for a bare name).
std::pair<QByteArray, QByteArray> splitFolder(const QByteArray &path);

// The descriptor a name stands for when it names one of the program's own open
// descriptors, directly or through symbolic links (/dev/stdout is a link to
// /proc/self/fd/1); nullopt otherwise.
std::optional<int> ownDescriptorNamed(QByteArray path);

// Where a file that the name does not reach yet is created: the name itself, or, for a
// dangling symbolic link, the missing name it finally points to (as a shell's redirect
// creates it). nullopt when the name reaches a file after all or the links loop.
std::optional<QByteArray> nameToCreate(QByteArray path);

// "/proc/self/fd/N", the name through which an open file is reached again.
QByteArray procPathOf(int fd);

} // namespace names

} // namespace vantrel
