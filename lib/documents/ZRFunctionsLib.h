#pragma once
// The document library's file-name rules. The register keeps a document's name as entered;
// every command derives the file from it again with these.

#include <QString>

namespace archivon::ZRFunctionsLib {

// The name with ".doc" appended when it has no extension, or one longer than six characters
// counting the dot (then the dot belongs to the name, not to a type).
QString AddDocExtension(const QString& name);
// A name relative to the document directory (the library's Pfad[5]) placed in it; one with a
// drive letter, a UNC prefix or a root stays as it is (core's rule).
QString DocumentPath(const QString& name);
// The document directory taken off the front of a name in it.
QString StripDocumentDir(const QString& name);
// The native file of a register name (extension, document directory, letter case resolved);
// empty when the name cannot be mapped.
QString DocumentFile(const QString& textname);

}  // namespace archivon::ZRFunctionsLib
