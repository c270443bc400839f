#pragma once

#include <string>
#include <vector>

namespace tilmo::host {

// What the host tells the engine at start-up. Paths are relative to the executable's folder;
// texts are UTF-8, as the engine's C interface takes them.
struct EngineProject
{
    // The project laid out in one folder: the engine's assets, its Unicode data and the app code.
    explicit EngineProject(const std::string &data_directory)
        : assets_path(data_directory + "\\assets")
        , icu_data_path(data_directory + "\\icudtl.dat")
        , aot_library_path(data_directory + "\\app.so")
    {
    }

    std::string assets_path;
    std::string icu_data_path;
    std::string aot_library_path;
    std::string entrypoint; // empty: the app code's default entry
    std::vector<std::string> entrypoint_arguments;
};

} // namespace tilmo::host
