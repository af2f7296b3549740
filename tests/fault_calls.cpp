// The file calls of a tool's test build, TOOL-faults: linked in place of
// common/file_calls.cpp, they make one call fail at an exact point, with an
// error number, as the environment variable POLYTOOLS_FAULT plans:
//   "read N E"    the read of an input that would hand out its byte N
//                 (from 0) fails; the bytes before it are read
//   "write N E"   the write that would take an output past its first N
//                 bytes (of text, "\n" counted as one) fails once those
//                 are written; "write 0 E" is its first write
//   "flush E", "sync E", "close E", "rename E"
//                 that step of finishing an output fails (the close still
//                 closes the stream, as a failed close does)
// followed by a file's name, as the tool's messages give it, for that file
// only (otherwise for every input or output). E is the Linux number, which
// the messages print on every platform. Without POLYTOOLS_FAULT every call
// is the system's, and the build is the tool. A plan that cannot be read
// ends the run with status 125, so that it never passes for a fault.
#include "file_calls.h"

#include "lines.h"
#include "output.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Plan {
    std::string call;  // "read", "write", "flush", "sync", "close", "rename", or empty: none
    unsigned long long at = 0;
    int error = 0;  // this C library's number
    std::string name;
};

// The calls a plan can name; a read or write also names its byte.
struct PlannedCall {
    const char* name;
    bool counted;
};

constexpr PlannedCall PLANNED_CALLS[] = {
    {"read", true}, {"write", true}, {"flush", false}, {"sync", false}, {"close", false}, {"rename", false},
};

// This C library's number that the messages print as the Linux number `linuxNumber`.
int localErrorNumber(int linuxNumber)
{
    for (int error = 1; error < 4096; ++error)
        if (error != linuxNumber && messageErrorNumber(error) == linuxNumber)
            return error;
    return linuxNumber;
}

Plan readPlan()
{
    Plan plan;
    const char* text = std::getenv("POLYTOOLS_FAULT");
    if (text == nullptr || *text == '\0')
        return plan;
    std::istringstream words(text);
    int linuxNumber = 0;
    words >> plan.call;
    const PlannedCall* call = nullptr;
    for (const PlannedCall& planned : PLANNED_CALLS)
        if (plan.call == planned.name)
            call = &planned;
    if (call != nullptr && call->counted)
        words >> plan.at;
    words >> linuxNumber;
    if (call == nullptr || !words || linuxNumber <= 0) {
        std::fprintf(stderr,
                     "POLYTOOLS_FAULT=\"%s\": not a plan (read N E, write N E, flush E, sync E, close E, rename E)\n",
                     text);
        std::exit(125);
    }
    std::getline(words >> std::ws, plan.name);
    plan.error = localErrorNumber(linuxNumber);
    return plan;
}

// The planned fault of `call` on the file `name`, or null.
const Plan* faultOf(const char* call, const std::string& name)
{
    static const Plan plan = readPlan();
    if (plan.call != call || (!plan.name.empty() && plan.name != name))
        return nullptr;
    return &plan;
}

bool fail(const Plan& plan)
{
    errno = plan.error;
    return false;
}

}  // namespace

std::size_t fileRead(InputFile& input, char* to, std::size_t count, int& error)
{
    const Plan* fault = faultOf("read", input.name);
    // Where in the file this read starts: the buffer's bytes come before it.
    unsigned long long from = input.bufferOffset + input.end;
    if (fault == nullptr || from + count <= fault->at)
        return system_call::read(input.file, to, count, error);
    std::size_t before = fault->at > from ? static_cast<std::size_t>(fault->at - from) : 0;
    std::size_t got = system_call::read(input.file, to, before, error);
    // A file that ends before the byte has nothing there to fail on.
    char byte = 0;
    if (error == 0 && got == before && system_call::read(input.file, &byte, 1, error) == 1)
        error = fault->error;
    return got;
}

bool fileWrite(OutputFile& output, std::string_view text)
{
    const Plan* fault = faultOf("write", output.name);
    if (fault == nullptr)
        return system_call::write(output.file, text);
    static std::map<std::string, unsigned long long> written;
    unsigned long long& before = written[output.name];
    if (before + text.size() <= fault->at) {
        before += text.size();
        return system_call::write(output.file, text);
    }
    std::string_view fits = text.substr(0, static_cast<std::size_t>(fault->at - before));
    before += fits.size();
    if (!fits.empty() && !system_call::write(output.file, fits))
        return false;
    return fail(*fault);
}

bool fileFlush(OutputFile& output)
{
    const Plan* fault = faultOf("flush", output.name);
    return fault != nullptr ? fail(*fault) : system_call::flush(output.file);
}

bool fileSync(OutputFile& output)
{
    const Plan* fault = faultOf("sync", output.name);
    return fault != nullptr ? fail(*fault) : flushToDisk(output.file);
}

bool fileClose(OutputFile& output)
{
    const Plan* fault = faultOf("close", output.name);
    bool closed = system_call::close(output.file);
    return fault != nullptr ? fail(*fault) : closed;
}

bool fileRename(OutputFile& output, const std::string& target, const FileStatus* replaced)
{
    const Plan* fault = faultOf("rename", output.name);
    return fault != nullptr ? fail(*fault) : replaceWithTemporary(output.folder, output.temporary, target, replaced);
}
