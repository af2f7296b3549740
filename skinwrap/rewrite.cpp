#include "rewrite.h"

#include "materials.h"
#include "text.h"

#include <functional>
#include <set>
#include <string_view>

namespace {

constexpr const char* VERSION_TEXT = "v0.5";

struct ScanState {
    bool ombrelMode = false;
    bool frameFlag = false;  // a "DEF FRAME" line seen and not yet used by a "material" line
    bool ombrelMaterialTaken = false;
    bool cylindersBegun = false;
    bool cylindersEnded = false;
    bool pointsSeen = false;  // Ombrel: the "DEF myPoints" line met, so its colour table lies behind
    bool inserted = false;
    double transparencyCarry = 0.0;
    // The DEF names of the colour nodes turned into comments: a USE of one
    // is turned into a comment too, or it would find no DEF.
    std::set<std::string, std::less<>> commentedNames;
};

// The input and output of the pass and the line the rules examine. `line`
// views the reader's buffer, or `kept` once a comment-out has read past the
// line: the read that finds the end of the input may move that buffer, and
// the rules still examine the last line read.
struct Reading {
    InputFile& input;
    OutputFile& output;
    std::string_view line;
    std::string kept;
};

constexpr std::string_view COMMENT_PREFIX = "#comment by skinwrap ;";

// What VRML allows inside a name; anything else ends it.
bool isNameChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f)
        return false;
    return std::string_view("\"#',.[\\]{}").find(c) == std::string_view::npos;
}

bool isVrmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

// Calls `take(name)` for each name that `keyword` (DEF or USE, as a word of
// its own) gives on the line.
template <typename Take>
void forEachNameAfter(std::string_view line, std::string_view keyword, Take take)
{
    for (size_t at = line.find(keyword); at != std::string_view::npos; at = line.find(keyword, at + 1)) {
        if (at > 0 && isNameChar(line[at - 1]))
            continue;
        size_t first = at + keyword.size();
        size_t start = first;
        while (start < line.size() && isVrmlBlank(line[start]))
            ++start;
        size_t end = start;
        while (end < line.size() && isNameChar(line[end]))
            ++end;
        if (start > first && end > start)
            take(line.substr(start, end - start));
    }
}

void takeDefinedNames(std::string_view line, ScanState& state)
{
    forEachNameAfter(line, "DEF", [&](std::string_view name) { state.commentedNames.emplace(name); });
}

bool usesCommentedName(std::string_view line, const ScanState& state)
{
    if (state.commentedNames.empty())
        return false;
    bool found = false;
    forEachNameAfter(line, "USE", [&](std::string_view name) { found = found || state.commentedNames.contains(name); });
    return found;
}

// Every line the pass writes from the input goes through here.
void writeLine(Reading& io, const ScanState& state, std::string_view text, bool commented = false)
{
    if (commented || usesCommentedName(text, state))
        writeText(io.output, COMMENT_PREFIX);
    writeText(io.output, text);
}

// An Ombrel file's colour node stands before the "DEF myPoints" line that
// opens the colour blocks, and is commented out only with them.
bool ombrelNodeMayCome(const Settings& settings, const ScanState& state)
{
    return !settings.targets[FACES].imageTarget && state.ombrelMode && !state.pointsSeen;
}

// Once the file shows that Ombrel wrote it, there is no wire frame to dress.
bool isRequested(const Settings& settings, const ScanState& state, int target)
{
    return settings.targets[target].requested && (target == FACES || !state.ombrelMode);
}

// The block operations below read on into `io.line` and return false on a
// read error; the end of the input simply ends them.

// Copies lines up to and including the first one with a closing brace.
bool copyThroughBrace(Reading& io, const ScanState& state)
{
    for (;;) {
        LineStatus status = readLine(io.input, io.line);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        writeLine(io, state, io.line);
        if (hasMarker(io.line, "}"))
            return true;
    }
}

bool dropThroughBrace(Reading& io)
{
    for (;;) {
        LineStatus status = readLine(io.input, io.line);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        if (hasMarker(io.line, "}"))
            return true;
    }
}

// Keeps the lines up to the one that opens the Material node and drops its
// fields and closing brace, which the material block replaces.
bool keepThroughMaterialDropRest(Reading& io, const ScanState& state)
{
    bool materialSeen = false;
    for (;;) {
        LineStatus status = readLine(io.input, io.line);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        if (!materialSeen)
            writeLine(io, state, io.line);
        if (hasMarker(io.line, "material"))
            materialSeen = true;
        if (hasMarker(io.line, "}"))
            return true;
    }
}

// Reads the next line and keeps a copy of it in `io.kept`.
LineStatus readKeptLine(Reading& io)
{
    LineStatus status = readLine(io.input, io.line);
    if (status == LineStatus::LINE)
        io.kept.assign(io.line);
    return status;
}

// The colour node opened by `io.kept`, which is already written as a
// comment: its lines up to and including the one with its closing brace
// become comments too. In a face set with a colour node the viewers take the
// faces' colours from it and ignore the material, so the whole node has to
// go, its braces with it.
bool commentOutNodeRest(Reading& io, ScanState& state)
{
    takeDefinedNames(io.kept, state);
    while (!hasMarker(io.kept, "}")) {
        LineStatus status = readKeptLine(io);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        writeLine(io, state, io.kept, true);
    }
    return true;
}

// The colour blocks of a face set: its colour node, searched for up to its
// colour index list, then the colour index list up to the next line with a
// closing brace, which stays as it is. The last line read is left in
// `io.kept`, so the rules that follow examine it.
bool commentOutColourBlocks(Reading& io, ScanState& state)
{
    bool indexLineRead = false;
    for (;;) {
        LineStatus status = readKeptLine(io);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        if (hasMarker(io.kept, "Color {")) {
            writeLine(io, state, io.kept, true);
            if (!commentOutNodeRest(io, state))
                return false;
            break;
        }
        // The face set has no colour node of its own before its list.
        if (hasMarker(io.kept, "colorIndex")) {
            indexLineRead = true;
            break;
        }
        writeLine(io, state, io.kept);
    }

    bool inBlock = false;
    for (;;) {
        if (!indexLineRead) {
            LineStatus status = readKeptLine(io);
            if (status != LineStatus::LINE)
                return status == LineStatus::END;
        }
        indexLineRead = false;
        if (!inBlock)
            inBlock = hasMarker(io.kept, "colorIndex");
        if (inBlock && hasMarker(io.kept, "Color {")) {
            // A colour node after the list: left to the brace search alone,
            // its own closing brace would end the block inside the face set.
            writeLine(io, state, io.kept, true);
            if (!commentOutNodeRest(io, state))
                return false;
            continue;
        }
        if (inBlock && hasMarker(io.kept, "}")) {
            writeLine(io, state, io.kept);
            return true;
        }
        writeLine(io, state, io.kept, inBlock);
    }
}

// A name that could close the VRML string would let it add nodes or scripts
// to the file.
std::string escapeForVrmlString(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '\\')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

void writeTextureBlock(OutputFile& output, const Settings& settings, int target)
{
    endOpenLine(output);
    writeFormatted(output, "#Begin: Statements added or altered by skinwrap %s\n", VERSION_TEXT);
    writeText(output, "\ttexture ImageTexture {\n");
    writeFormatted(output, "\t\turl [ \"%s\" ]\n", escapeForVrmlString(settings.targets[target].textureName).c_str());
    writeText(output, "\t\trepeatS TRUE\n");
    writeText(output, "\t\trepeatT TRUE\n");
    writeText(output, "\t\t}\n");
    if (target == FACES) {
        writeText(output, "\t\ttextureTransform TextureTransform {\n");
        writeFormatted(output, "\t\t  scale %d %d\n", settings.scale, settings.scale);
        writeText(output, "\t\t}\n");
    }
    writeText(output, "#End: Statements added or altered by skinwrap.\n");
}

void writeMaterialBlock(OutputFile& output, const BuiltInMaterial& material, int target)
{
    endOpenLine(output);
    writeFormatted(output, "#Begin: Statements added or altered by skinwrap %s\n", VERSION_TEXT);
    writeFormatted(output, "#Simulate %s\n", material.name);
    writeFormatted(output, "\tdiffuseColor %lf %lf %lf\n", material.diffuseColour[0], material.diffuseColour[1],
                   material.diffuseColour[2]);
    writeFormatted(output, "\tspecularColor %lf %lf %lf\n", material.specularColour[0], material.specularColour[1],
                   material.specularColour[2]);
    writeFormatted(output, "\temissiveColor %lf %lf %lf\n", material.emissiveColour[0], material.emissiveColour[1],
                   material.emissiveColour[2]);
    writeFormatted(output, "\tshininess %lf\n", material.shininess);
    if (target != VERTICES)
        writeFormatted(output, "\ttransparency %lf\n", material.transparency);
    writeText(output, "}\n");
    writeText(output, "#End: Statements added or altered by skinwrap.\n");
}

bool insertBlock(Reading& io, const Settings& settings, ScanState& state, int target)
{
    const Target& wanted = settings.targets[target];
    state.inserted = true;
    if (wanted.imageTarget) {
        if (!copyThroughBrace(io, state))
            return false;
        writeTextureBlock(io.output, settings, target);
        return true;
    }
    const BuiltInMaterial& material = builtInMaterials[static_cast<size_t>(wanted.material)];
    if (target != FACES && !keepThroughMaterialDropRest(io, state))
        return false;
    writeMaterialBlock(io.output, material, target);
    // The vertices' block shows no transparency, yet later lines still carry it.
    if (material.transparency > 0)
        state.transparencyCarry = material.transparency;
    if (target == FACES)
        return dropThroughBrace(io);
    return true;
}

// The rules from the copy on. False on a read error.
bool examineLine(Reading& io, const Settings& settings, ScanState& state)
{
    std::string_view& line = io.line;
    // The Ombrel test only sets the mode, so it may come before the copy,
    // which needs the mode to know an Ombrel colour node.
    if (hasMarker(line, "Ombrel"))
        state.ombrelMode = true;

    bool colourBlocks = !settings.targets[FACES].imageTarget;
    bool opensOmbrelNode =
        ombrelNodeMayCome(settings, state) && hasMarker(line, "Color {") && !hasMarker(line, "DEF myPoints");
    writeLine(io, state, line, opensOmbrelNode);

    if (opensOmbrelNode) {
        io.kept.assign(line);
        if (!commentOutNodeRest(io, state))
            return false;
        line = io.kept;
    } else if (colourBlocks) {
        bool opens = false;
        if (state.ombrelMode) {
            opens = hasMarker(line, "DEF myPoints");
            state.pointsSeen = state.pointsSeen || opens;
        } else if (settings.targets[FACES].requested && hasMarker(line, "DEF SOLID")) {
            opens = true;
        } else if (hasMarker(line, "DEF FRAME")) {
            state.frameFlag = true;
            opens = true;
        }
        if (opens) {
            io.kept.assign(line);
            if (!commentOutColourBlocks(io, state))
                return false;
            line = io.kept;
        }
    } else if (hasMarker(line, "DEF FRAME")) {
        state.frameFlag = true;
    }

    int chosen = -1;
    bool armed = false;
    if (hasMarker(line, "DEF MATER")) {
        chosen = FACES;
        armed = true;
    } else if (hasMarker(line, "material") && ((state.ombrelMode && !state.ombrelMaterialTaken) || state.frameFlag)) {
        chosen = FACES;
        armed = true;
        state.frameFlag = false;
        if (state.ombrelMode)
            state.ombrelMaterialTaken = true;
    }
    if (hasMarker(line, "DEF Balls1")) {
        chosen = VERTICES;
        armed = true;
    }
    if (hasMarker(line, "DEF Cyl")) {
        state.cylindersBegun = true;
        chosen = CYLINDERS;
        if (!settings.targets[CYLINDERS].imageTarget)
            armed = true;
    }
    if (hasMarker(line, "Dummy sphere"))
        state.cylindersEnded = true;
    if (state.cylindersBegun && !state.cylindersEnded) {
        chosen = CYLINDERS;
        if (hasMarker(line, settings.targets[CYLINDERS].imageTarget ? "transparency" : "appearance"))
            armed = true;
    }

    if (armed && isRequested(settings, state, chosen))
        return insertBlock(io, settings, state, chosen);
    return true;
}

} // namespace

PassResult rewriteModel(InputFile& input, OutputFile& output, const Settings& settings)
{
    ScanState state;
    Reading io{input, output, {}, {}};
    // A line that holds none of the markers the rules test is only copied,
    // so such lines are copied in bulk. The last two matter only while an
    // Ombrel colour node may come, or once a node's name is commented.
    MarkerScan scan = makeMarkerScan({"transp = 0;", "Ombrel", "DEF myPoints", "DEF SOLID", "DEF FRAME", "DEF MATER",
                                      "material", "DEF Balls1", "DEF Cyl", "Dummy sphere", "transparency",
                                      "appearance", "Color {", "USE"});
    const size_t alwaysWatched = scan.markers.size() - 2;
    LineStatus status = LineStatus::LINE;
    while (status == LineStatus::LINE) {
        scan.watched = !state.commentedNames.empty()      ? alwaysWatched + 2
                       : ombrelNodeMayCome(settings, state) ? alwaysWatched + 1
                                                            : alwaysWatched;
        status = copyLinesUntil(io.input, io.output, scan);
        if (status == LineStatus::LINE)
            status = readLine(io.input, io.line);
        if (status != LineStatus::LINE)
            break;
        if (state.transparencyCarry > 0 && hasMarker(io.line, "transp = 0;")) {
            writeFormatted(io.output, "\t\t\ttransp = %lf\n", state.transparencyCarry);
            // The line that follows goes on with the copy, so of two such
            // lines in a row the second stays.
            status = readLine(io.input, io.line);
            if (status != LineStatus::LINE)
                break;
        }
        if (!examineLine(io, settings, state))
            status = LineStatus::FAILED;
    }
    if (status == LineStatus::FAILED)
        return PassResult::READ_FAILED;
    return state.inserted ? PassResult::INSERTED : PassResult::NOTHING_INSERTED;
}
