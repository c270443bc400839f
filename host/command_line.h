#pragma once

#include <QStringList>

namespace tilmo::host {

// The process's arguments after the program path, as UTF-8 texts decoded for the engine.
inline QStringList collectCommandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace tilmo::host
