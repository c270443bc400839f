#pragma once

#include <QString>

namespace tilmo::engine {

// Whether the loader may map the library at path without reading past its end. An ELF file
// whose loadable segments reach beyond the file (a copy cut short) is mapped anyway, and the
// first touch of a missing page kills the process with SIGBUS; such a file is refused here.
// Files of another format are left to the loader, which refuses what it cannot read.
bool librarySegmentsWithinFile(const QString &path);

} // namespace tilmo::engine
