// The Windows build's way to act at an exact moment of a tool's run, where
// the Linux build preloads tests/faults.cpp: it runs the tool under the
// system's debugging interface, stops it at the n-th call of one system
// function, acts on the work folder while the tool stands still, and lets
// it go on. The tools themselves carry no test code.
//
//   moments MOMENT N ACTION [NAME] -- TOOL ARGUMENTS...
//
// Moments (the call is stopped before it runs):
//   flush    FlushFileBuffers: a temporary is complete, just before its close
//   unmark   SetFileInformationByHandle(FileDispositionInfo, not to delete):
//            just before the rename, the file to be replaced checked and held
//   rename   SetFileInformationByHandle(FileRenameInfo): the rename itself
// Actions:
//   create NAME  a new file NAME holding "intruder"
//   swap NAME    NAME moved to NAME.swapped and a new file NAME put in its place
//   terminate    TerminateProcess on the tool, as taskkill /F does
//   peek         opens the temporaries (.poly*) of the work folder for
//                reading, as another program would
// Each action prints one line of what it did. The exit status is the tool's;
// a moment that never came is said.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr unsigned char BREAKPOINT = 0xCC;
constexpr DWORD TRAP_FLAG = 0x100;

struct Breakpoint {
    const char* function;
    unsigned char* address = nullptr;
    unsigned char original = 0;
    bool armed = false;
};

struct Moment {
    std::string_view name;
    int wanted = 0;
    int seen = 0;
    std::string_view action;
    std::wstring file;
    bool done = false;
};

std::wstring toWide(std::string_view text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

bool writeByte(HANDLE process, unsigned char* address, unsigned char value)
{
    SIZE_T done = 0;
    bool written = WriteProcessMemory(process, address, &value, 1, &done) && done == 1;
    FlushInstructionCache(process, address, 1);
    return written;
}

// The system's libraries lie at one address in every process of a session:
// the tool's copy of the function is where this process has its own, which
// the first bytes confirm.
void arm(HANDLE process, Breakpoint& breakpoint)
{
    if (breakpoint.armed)
        return;
    unsigned char mine[16];
    unsigned char theirs[16];
    SIZE_T got = 0;
    std::memcpy(mine, breakpoint.address, sizeof mine);
    if (!ReadProcessMemory(process, breakpoint.address, theirs, sizeof theirs, &got) || got != sizeof theirs
        || std::memcmp(mine, theirs, sizeof mine) != 0)
        return;
    breakpoint.original = theirs[0];
    breakpoint.armed = writeByte(process, breakpoint.address, BREAKPOINT);
}

void disarm(HANDLE process, Breakpoint& breakpoint)
{
    if (breakpoint.armed)
        writeByte(process, breakpoint.address, breakpoint.original);
    breakpoint.armed = false;
}

bool createFile(const std::wstring& name)
{
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, "intruder\r\n", 10, &written, nullptr);
    CloseHandle(file);
    return true;
}

void act(Moment& moment, HANDLE process)
{
    std::string shown(moment.file.begin(), moment.file.end());
    if (moment.action == "create") {
        if (createFile(moment.file))
            std::printf("moments: %s created\n", shown.c_str());
        else
            std::printf("moments: %s not created, error %lu\n", shown.c_str(), GetLastError());
    } else if (moment.action == "swap") {
        if (!MoveFileExW(moment.file.c_str(), (moment.file + L".swapped").c_str(), 0))
            std::printf("moments: %s could not be moved away, error %lu\n", shown.c_str(), GetLastError());
        else if (createFile(moment.file))
            std::printf("moments: %s swapped for another file\n", shown.c_str());
        else
            std::printf("moments: %s moved away, no other file made, error %lu\n", shown.c_str(), GetLastError());
    } else if (moment.action == "peek") {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(L".poly*", &found);
        for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) {
            HANDLE file =
                CreateFileW(found.cFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                std::printf("moments: a temporary could not be opened, error %lu\n", GetLastError());
                continue;
            }
            char bytes[64];
            DWORD got = 0;
            ReadFile(file, bytes, sizeof bytes, &got, nullptr);
            std::printf("moments: a temporary was opened and %lu bytes read\n", got);
            CloseHandle(file);
        }
        if (search == INVALID_HANDLE_VALUE)
            std::printf("moments: no temporary found\n");
        else
            FindClose(search);
    } else {
        TerminateProcess(process, 1);
        std::printf("moments: terminated\n");
    }
    std::fflush(stdout);
    moment.done = true;
}

// Whether this stop of `breakpoint` is one of the calls the moment counts.
bool counts(const Moment& moment, const Breakpoint& breakpoint, HANDLE process, const CONTEXT& context)
{
    if (moment.name == "flush")
        return std::strcmp(breakpoint.function, "FlushFileBuffers") == 0;
    if (std::strcmp(breakpoint.function, "SetFileInformationByHandle") != 0)
        return false;
    // The class and the information: the second and third arguments, in
    // RDX and R8 on x86-64.
    if (moment.name == "rename")
        return context.Rdx == FileRenameInfo;
    if (context.Rdx != FileDispositionInfo)
        return false;
    unsigned char deletion = 1;
    SIZE_T got = 0;
    ReadProcessMemory(process, reinterpret_cast<void*>(context.R8), &deletion, 1, &got);
    return deletion == 0;
}

std::wstring commandLine(int argc, char** argv, int first)
{
    std::wstring line;
    for (int k = first; k < argc; ++k) {
        std::wstring argument = toWide(argv[k]);
        if (!line.empty())
            line += L' ';
        if (argument.empty() || argument.find_first_of(L" \t\"") != std::wstring::npos) {
            line += L'"';
            for (wchar_t c : argument)
                line += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
            line += L'"';
        } else {
            line += argument;
        }
    }
    return line;
}

int usage()
{
    std::printf("usage: moments flush|unmark|rename N create NAME|swap NAME|terminate|peek -- TOOL ARGUMENTS...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Moment moment;
    int k = 1;
    if (argc < 6)
        return usage();
    moment.name = argv[k++];
    moment.wanted = std::atoi(argv[k++]);
    moment.action = argv[k++];
    if (moment.action == "create" || moment.action == "swap")
        moment.file = toWide(argv[k++]);
    else if (moment.action != "terminate" && moment.action != "peek")
        return usage();
    if (k >= argc || std::strcmp(argv[k++], "--") != 0 || k >= argc || moment.wanted < 1
        || (moment.name != "flush" && moment.name != "unmark" && moment.name != "rename"))
        return usage();

    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    Breakpoint breakpoints[] = {{"FlushFileBuffers"}, {"SetFileInformationByHandle"}};
    for (Breakpoint& breakpoint : breakpoints)
        breakpoint.address = reinterpret_cast<unsigned char*>(GetProcAddress(kernel, breakpoint.function));

    std::fflush(stdout);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::wstring line = commandLine(argc, argv, k);
    PROCESS_INFORMATION tool{};
    // Under the load of a parallel suite, Wine now and then fails a start on its own.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                                 nullptr, &startup, &tool);
        if (!started)
            Sleep(100);
    }
    if (!started) {
        std::printf("moments: cannot start %s, error %lu\n", argv[k], GetLastError());
        return 2;
    }

    DWORD status = 0;
    Breakpoint* stepping = nullptr;  // disarmed for one instruction, armed again after it
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE))
            break;
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile != nullptr)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile != nullptr)
                CloseHandle(event.u.LoadDll.hFile);
            if (!moment.done)
                for (Breakpoint& breakpoint : breakpoints)
                    arm(tool.hProcess, breakpoint);
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            Breakpoint* hit = nullptr;
            for (Breakpoint& breakpoint : breakpoints)
                if (breakpoint.armed && record.ExceptionAddress == breakpoint.address)
                    hit = &breakpoint;
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && hit != nullptr) {
                HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId);
                CONTEXT context{};
                context.ContextFlags = CONTEXT_FULL;
                GetThreadContext(thread, &context);
                context.Rip = reinterpret_cast<DWORD64>(hit->address);
                if (counts(moment, *hit, tool.hProcess, context) && ++moment.seen == moment.wanted)
                    act(moment, tool.hProcess);
                disarm(tool.hProcess, *hit);
                if (moment.done) {
                    for (Breakpoint& breakpoint : breakpoints)
                        disarm(tool.hProcess, breakpoint);
                } else {
                    context.EFlags |= TRAP_FLAG;
                    stepping = hit;
                }
                SetThreadContext(thread, &context);
                CloseHandle(thread);
            } else if (record.ExceptionCode == EXCEPTION_BREAKPOINT) {
                // The loader's own stop, once the libraries are in place.
                if (!moment.done)
                    for (Breakpoint& breakpoint : breakpoints)
                        arm(tool.hProcess, breakpoint);
            } else if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && stepping != nullptr) {
                arm(tool.hProcess, *stepping);
                stepping = nullptr;
            } else {
                answer = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            status = event.u.ExitProcess.dwExitCode;
            running = false;
            break;
        default: break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    if (!moment.done) {
        std::printf("moments: no moment %.*s %d came (%d seen)\n", static_cast<int>(moment.name.size()),
                    moment.name.data(), moment.wanted, moment.seen);
    }
    CloseHandle(tool.hThread);
    CloseHandle(tool.hProcess);
    return static_cast<int>(status);
}
