// Every "%s" and "%[" a scanf-style pattern in the program's sources stores must carry a
// width: without one the engine takes up to 1,000,000 characters into the caller's
// buffer. The guard reads the sources themselves, so a new pattern cannot slip by.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <regex>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The conversions of one pattern that store text without a width.
std::vector<std::string> unbounded_conversions(const std::string &pattern)
{
    std::vector<std::string> found;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%')
            continue;
        size_t start = i++;
        bool suppressed = false, has_width = false;
        for (; i < pattern.size(); i++) {
            char c = pattern[i];
            if (c == '*')
                suppressed = true;
            else if (c >= '0' && c <= '9')
                has_width = has_width || c != '0';
            else if (c != 'h' && c != 'l' && c != 'L' && c != 'q')
                break;
        }
        if (i < pattern.size() && (pattern[i] == 's' || pattern[i] == '[') && !suppressed && !has_width)
            found.push_back(pattern.substr(start, i - start + 1));
        if (i < pattern.size() && pattern[i] == '[') {
            size_t close = i + 1;
            if (close < pattern.size() && pattern[close] == '^')
                close++;
            if (close < pattern.size() && pattern[close] == ']')
                close++;
            close = pattern.find(']', close);
            i = close == std::string::npos ? pattern.size() : close;
        }
    }
    return found;
}

// The text of the string literals (adjacent ones joined) in a call's arguments; the
// call starts at the "(" at text[open].
std::string call_literals(const std::string &text, size_t open)
{
    std::string literals;
    int depth = 0;
    for (size_t i = open; i < text.size(); i++) {
        char c = text[i];
        if (c == '"') {
            for (i++; i < text.size() && text[i] != '"'; i++) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    i++;
                    literals += text[i] == 'n' ? '\n' : text[i];
                } else {
                    literals += text[i];
                }
            }
        } else if (c == '\'') {
            i += text[i + 1] == '\\' ? 3 : 2;
        } else if (c == '(') {
            depth++;
        } else if (c == ')' && --depth == 0) {
            break;
        } else if (c == ',') {
            literals += '\x01';  // keeps separate arguments apart
        }
    }
    return literals;
}

std::string source_root()
{
    std::string file = __FILE__;
    return file.substr(0, file.rfind("/tests/"));
}

void collect_sources(const std::string &folder, std::vector<std::string> *files)
{
    DIR *directory = opendir(folder.c_str());
    if (!directory)
        return;
    while (struct dirent *item = readdir(directory)) {
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            collect_sources(path, files);
        else if (name.size() > 4 && (name.substr(name.size() - 4) == ".cpp" || name.substr(name.size() - 2) == ".h"))
            files->push_back(path);
    }
    closedir(directory);
}

TEST(ScanPatterns, TheGuardRecognisesUnboundedText)
{
    const struct {
        const char *pattern;
        size_t unbounded;
    } cases[] = {{"%s", 1},      {"%15s", 0},     {"%*s", 0},   {"%[^\n]", 1}, {"%255[^\n]", 0},
                 {"%*[^\n]", 0}, {"%%s", 0},      {"%d %s", 1}, {"%[]x]%s", 2}, {"%0s", 1},
                 {"%ls", 1},     {"%63[a-z]", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c.unbounded, unbounded_conversions(c.pattern).size()) << c.pattern;
    std::string call = "(file, \"%63s\" \"%s\", name, f(1, 2)) + \"%s\"";
    EXPECT_EQ(1u, unbounded_conversions(call_literals(call, 0)).size());
}

TEST(ScanPatterns, EveryStoredTextHasAWidth)
{
    std::vector<std::string> files;
    for (const char *folder : {"platform", "core", "assets", "world", "sim", "net", "game", "editor", "tools"})
        collect_sources(source_root() + "/" + folder, &files);
    ASSERT_FALSE(files.empty()) << source_root();
    const std::regex call("\\b(vfile_v?scanf|v?sscanf|v?fscanf|scanf)\\s*\\(");
    int calls = 0;
    for (const std::string &path : files) {
        std::string text = read_bytes(path);
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            size_t open = (size_t)(it->position(0) + it->length(0) - 1);
            calls++;
            for (const std::string &bad : unbounded_conversions(call_literals(text, open)))
                ADD_FAILURE() << path << ": \"" << bad << "\" stores text without a width";
        }
    }
    EXPECT_GT(calls, 0);
}

}  // namespace
