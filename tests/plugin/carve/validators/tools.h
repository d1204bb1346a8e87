// Runs a tool that makes a test file, in a scratch folder of the test's own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv::test {

inline bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

class ScratchDir {
public:
    explicit ScratchDir(const std::string& name)
        : m_Path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_Path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    std::string operator/(const std::string& file) const { return (m_Path / file).string(); }
    // Runs `command` in the folder; true when it succeeded.
    bool Run(const std::string& command) const {
        // Grouped, so the quiet redirection does not replace the output file of the command's last step.
        return std::system(("cd '" + m_Path.string() + "' && { " + command + "; } > /dev/null 2>&1").c_str()) == 0;
    }

private:
    std::filesystem::path m_Path;
};

}  // namespace kv::test
