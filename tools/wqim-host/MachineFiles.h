// Where the library keeps its files on this machine: the backend's folder
// WQBox, "Install.log" and "Summary.htm".
#pragma once
#include <filesystem>
#include <string>

namespace wqimhost {

// Each is empty, with the reason in problem, when its folder is unknown.
std::filesystem::path backendFolder(std::string& problem);
std::filesystem::path installLogFile(std::string& problem);
std::filesystem::path summaryFile(std::string& problem);

// Copies a backend library into WQBox under the name WQIM looks for.
bool installBackend(const std::filesystem::path& backend, std::filesystem::path& installed, std::string& problem);

} // namespace wqimhost
