// orvane-bench: runs `keywords FILE` itself, hands `fill-xlsx` to
// orvane-bench-fill beside it (Qt Core and the engines only) and every other
// command to orvane-bench-engines beside it, which has the engines and all of Qt.
//
// keywords FILE: one name per line (UTF-8) in, one keyword per line out, as the
// program builds it (common/Keyword.h). Nothing of Qt is loaded, so the time from
// start to the first keyword is the conversion's own. A file that is not plain
// UTF-8 (a byte order mark, a malformed sequence) or cannot be read is handed on
// too: orvane-bench-engines reads it as Qt does and says why it cannot.
//
// On Windows the arguments are taken in UTF-16 (GetCommandLineW) and used as
// UTF-8, file names are opened with _wfopen, stdout is binary (LF, as on Linux),
// and a command handed on gets a command line quoted as Windows splits it.
#include "WindowsCommandLine.h"
#include "pinyin/PinyinText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Runs `path` with `argv` (UTF-8) as its arguments, sharing this process's
// standard handles; the child's exit code, or -1 when it cannot be started.
int runAndWait(const std::string& path, char** argv)
{
    std::vector<std::wstring> args;
    for (char** a = argv; *a; ++a)
        args.push_back(wide(*a));
    std::wstring line = cmdline::windowsCommandLine(args);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        *handles[i] = GetStdHandle(which[i]);
        if (*handles[i] && *handles[i] != INVALID_HANDLE_VALUE)
            SetHandleInformation(*handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    PROCESS_INFORMATION process{};
    const std::wstring program = wide(path);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return int(code);
}
#endif

// Runs `program` from this program's folder with the same arguments; returns
// only when it cannot be started.
int handOn(char** argv, const char* program = "orvane-bench-engines")
{
    std::string path;
#ifdef _WIN32
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const size_t slash = self.find_last_of(L"/\\");
    path = utf8(slash == std::wstring::npos ? std::wstring_view()
                                            : std::wstring_view(self).substr(0, slash + 1))
        + program + ".exe";
    argv[0] = path.data();
    const int code = runAndWait(path, argv);
    if (code != -1)
        return code;
    errno = ENOENT;
#else
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string_view dir = length > 0 ? std::string_view(self, size_t(length)) : std::string_view(argv[0]);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash + 1);
    path = std::string(dir) + program;
    argv[0] = path.data();
    execv(path.c_str(), argv);
#endif
    std::fprintf(stderr, "cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
}

bool readFile(const char* name, std::string& bytes)
{
#ifdef _WIN32
    std::FILE* file = _wfopen(wide(name).c_str(), L"rb");
#else
    std::FILE* file = std::fopen(name, "rb");
#endif
    if (!file)
        return false;
    char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Strict UTF-8 to UTF-16; false on any malformed, overlong or surrogate sequence.
bool decodeUtf8(std::string_view in, std::u16string& out)
{
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(char16_t(b));
            ++p;
            continue;
        }
        int more;
        char32_t c;
        char32_t least;
        if ((b & 0xE0) == 0xC0) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        p += more + 1;
    }
    return true;
}

// UTF-8 to stdout through one buffer, flushed when full. The keywords hold only
// what the names held (whole surrogate pairs) and ASCII.
class BufferedOut {
public:
    ~BufferedOut() { flush(); }
    void append(std::u16string_view text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            if (m_used + 4 > sizeof m_buffer)
                flush();
            char32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
                && text[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            if (c < 0x80) {
                put(char(c));
            } else if (c < 0x800) {
                put(char(0xC0 | (c >> 6)));
                put(char(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                put(char(0xE0 | (c >> 12)));
                put(char(0x80 | ((c >> 6) & 0x3F)));
                put(char(0x80 | (c & 0x3F)));
            } else {
                put(char(0xF0 | (c >> 18)));
                put(char(0x80 | ((c >> 12) & 0x3F)));
                put(char(0x80 | ((c >> 6) & 0x3F)));
                put(char(0x80 | (c & 0x3F)));
            }
        }
    }
    void newline()
    {
        if (m_used == sizeof m_buffer)
            flush();
        put('\n');
    }
    void flush()
    {
        std::fwrite(m_buffer, 1, m_used, stdout);
        m_used = 0;
    }

private:
    void put(char c) { m_buffer[m_used++] = c; }

    char m_buffer[1 << 16];
    size_t m_used = 0;
};

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The arguments as typed, not through the ANSI code page.
    int wideCount = 0;
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    std::vector<std::string> utf8Args;
    std::vector<char*> utf8Argv;
    if (wideArgs) {
        for (int i = 0; i < wideCount; ++i)
            utf8Args.push_back(utf8(wideArgs[i]));
        LocalFree(wideArgs);
        for (std::string& a : utf8Args)
            utf8Argv.push_back(a.data());
        utf8Argv.push_back(nullptr);
        argc = wideCount;
        argv = utf8Argv.data();
    }
    // LF line ends, as on Linux and as orvane-bench-engines writes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc > 1 && std::strcmp(argv[1], "fill-xlsx") == 0)
        return handOn(argv, "orvane-bench-fill");
    if (argc != 3 || std::strcmp(argv[1], "keywords") != 0)
        return handOn(argv);
    std::string bytes;
    std::u16string text;
    if (!readFile(argv[2], bytes) || bytes.starts_with("\xEF\xBB\xBF") || !decodeUtf8(bytes, text))
        return handOn(argv);

    std::u16string_view rest(text);
    if (rest.ends_with(u'\n'))
        rest.remove_suffix(1);
    if (rest.empty())
        return 0;
    BufferedOut out;
    std::u16string keyword;
    for (;;) {
        const size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        if (line.ends_with(u'\r'))
            line.remove_suffix(1);
        keyword.clear();
        pinyin::AppendKeyword(line, keyword);
        out.append(keyword);
        out.newline();
        if (end == std::u16string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}
