// Command-line fuzzing driver, linked with a tool's own sources (its main
// renamed to polytools_tool_main when compiled for this driver).
//
//   TOOL-argv WORKDIR CASE-FILE
//
// The first line of CASE-FILE holds the tool's arguments, split at blanks,
// tabs and carriage returns; every '/' in an argument becomes '_', so that no
// name leaves WORKDIR. The rest of CASE-FILE is the input: written to in.wrl,
// or, when it holds a line that begins with "%%", the part before that line
// to in.wrl and the part after it to in2.wrl. WORKDIR is emptied of files,
// then becomes the current folder, and the tool runs with those arguments.
// fuzz/replay.py reads the same format.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int polytools_tool_main(int argc, char** argv);

namespace {

constexpr const char* toolName = POLYTOOLS_TOOL_NAME;
constexpr std::size_t maxCaseSize = 4 << 20;
constexpr std::size_t maxArguments = 64;

bool readWhole(const char* name, std::string& text)
{
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        return false;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < maxCaseSize)
        text.append(buffer, got);
    std::fclose(file);
    return true;
}

bool writeWhole(const char* name, const std::string& text)
{
    std::FILE* file = std::fopen(name, "wb");
    if (!file)
        return false;
    bool good = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && good;
}

void emptyFolder(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : names)
        unlink((std::string(folder) + "/" + name).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s-argv WORKDIR CASE-FILE\n", toolName);
        return 2;
    }
    std::string text;
    if (!readWhole(argv[2], text)) {
        std::perror(argv[2]);
        return 2;
    }

    std::size_t lineEnd = text.find('\n');
    std::string line = text.substr(0, lineEnd);
    std::string rest = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);

    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < line.size() && arguments.size() < maxArguments) {
        std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos)
            break;
        std::size_t stop = line.find_first_of(" \t\r", start);
        if (stop == std::string::npos)
            stop = line.size();
        std::string argument = line.substr(start, stop - start);
        for (char& c : argument) {
            if (c == '/')
                c = '_';
        }
        arguments.push_back(argument);
        at = stop;
    }

    std::string first = rest;
    std::string second;
    bool split = false;
    if (rest.compare(0, 2, "%%") == 0) {
        split = true;
        first.clear();
        std::size_t next = rest.find('\n');
        second = next == std::string::npos ? std::string() : rest.substr(next + 1);
    } else {
        std::size_t mark = rest.find("\n%%");
        if (mark != std::string::npos) {
            split = true;
            first = rest.substr(0, mark + 1);
            std::size_t next = rest.find('\n', mark + 1);
            second = next == std::string::npos ? std::string() : rest.substr(next + 1);
        }
    }

    mkdir(argv[1], 0700);
    emptyFolder(argv[1]);
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    if (!writeWhole("in.wrl", first) || (split && !writeWhole("in2.wrl", second))) {
        std::perror("in.wrl");
        return 2;
    }

    std::vector<char*> toolArgv;
    toolArgv.push_back(const_cast<char*>(toolName));
    for (std::string& argument : arguments)
        toolArgv.push_back(argument.data());
    toolArgv.push_back(nullptr);
    return polytools_tool_main(static_cast<int>(toolArgv.size() - 1), toolArgv.data());
}
