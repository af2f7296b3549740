// The file calls as the tools make them: the system's own. Kept apart from
// the code that makes them, so that a test build can replace this file alone.
#include "file_calls.h"

#include "lines.h"
#include "output.h"

std::size_t fileRead(InputFile& input, char* to, std::size_t count, int& error)
{
    return system_call::read(input.file, to, count, error);
}

bool fileWrite(OutputFile& output, std::string_view text)
{
    return system_call::write(output.file, text);
}

bool fileFlush(OutputFile& output)
{
    return system_call::flush(output.file);
}

bool fileSync(OutputFile& output)
{
    return flushToDisk(output.file);
}

bool fileClose(OutputFile& output)
{
    return system_call::close(output.file);
}

bool fileRename(OutputFile& output, const std::string& target, const FileStatus* replaced)
{
    return replaceWithTemporary(output.folder, output.temporary, target, replaced);
}
