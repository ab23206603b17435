#pragma once
// Command line of the timed tools under bench/: a usage text for --help / -h,
// and arguments that cannot be read are refused with that text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

inline bool isHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

inline bool wantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (isHelp(argv[i]))
            return true;
    return false;
}

// Prints the usage text: on stdout for --help (exit code 0), on stderr after
// the reason when an argument is refused (exit code 2).
inline int usage(const char* text, const std::string& reason = {})
{
    if (reason.empty()) {
        std::fputs(text, stdout);
        return 0;
    }
    std::fprintf(stderr, "%s\n\n", reason.c_str());
    std::fputs(text, stderr);
    return 2;
}

// A whole number from min to max, nothing else.
inline bool readCount(const char* arg, long min, long max, int& out)
{
    if (!*arg)
        return false;
    char* end = nullptr;
    const long v = std::strtol(arg, &end, 10);
    if (*end || v < min || v > max)
        return false;
    out = int(v);
    return true;
}

// The command line "[--OPTION FILE] [COUNT]" of the timed tools: a count from min to max
// (`what` names it in the refusal) and, when `option` is given, one file option. Returns -1
// when the tool goes on, else its exit code (0 after --help, 2 after a refusal).
struct CountArgument {
    int& value;
    long min, max;
    const char* what;
};
struct FileArgument {
    const char* option = nullptr;
    std::string* value = nullptr;
};

inline int readCommandLine(int argc, char** argv, const char* usageText, CountArgument count, FileArgument file = {})
{
    bool counted = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (isHelp(a))
            return usage(usageText);
        if (file.option && std::strcmp(a, file.option) == 0) {
            if (i + 1 >= argc)
                return usage(usageText, std::string(file.option) + " needs a file name");
            *file.value = argv[++i];
        } else if (counted) {
            return usage(usageText, std::string("unexpected argument: ") + a);
        } else if (!readCount(a, count.min, count.max, count.value)) {
            return usage(usageText, "not a number of " + std::string(count.what) + " from " + std::to_string(count.min)
                                        + " to " + std::to_string(count.max) + ": " + a);
        } else {
            counted = true;
        }
    }
    return -1;
}

} // namespace bench

namespace bench {

// Takes every "name VALUE" pair out of argv (so a benchmark library never sees
// them) and appends VALUE to `values`; false when name ends the line without a value.
template <class Strings>
bool takeOption(int& argc, char** argv, const char* name, Strings& values)
{
    int out = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            if (i + 1 < argc)
                values.push_back(argv[++i]);
            else
                ok = false;
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return ok;
}

} // namespace bench
