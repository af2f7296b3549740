#include "rewrite.h"

#include "materials.h"
#include "text.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string_view>

namespace {

// Part of the file format, not the release: it stands in the "#Begin:" line
// of each block this tool writes, and stays as it is whatever the project's
// version.
constexpr const char* VERSION_TEXT = "v0.5";

enum class Modeller { TESSARY, OMBREL };

// "DEF Cyl" opens the region and "Dummy sphere" closes it for good, also
// before it opened.
enum class CylinderRegion { NOT_BEGUN, OPEN, ENDED };

struct ScanState {
    Modeller modeller = Modeller::TESSARY;
    CylinderRegion cylinders = CylinderRegion::NOT_BEGUN;
    bool frameFlag = false;  // a "DEF FRAME" line seen and not yet used by a "material" line
    bool ombrelMaterialTaken = false;
    bool pointsSeen = false;  // Ombrel: the "DEF myPoints" line met, so its colour table lies behind
    bool inserted = false;
    double transparencyCarry = 0.0;
    // The DEF names of the colour nodes turned into comments: a USE of one
    // is turned into a comment too, or it would find no DEF.
    std::set<std::string, std::less<>> commentedNames;
};

constexpr int NO_TARGET = -1;

// What the rules have made of the line they examine.
struct LineDecision {
    int target = NO_TARGET;  // chosen by the last rule that chose one
    bool armed = false;
    bool written = false;  // already in the output
    // A colour block was opened from this line: the line the rules now
    // examine is the last one that block read.
    bool coloursOpened = false;
};

// The input and output of the pass and the line the rules examine, a copy:
// the read that finds the end of the input may move the reader's buffer,
// and the rules still examine the last line read.
struct Reading {
    InputFile& input;
    OutputFile& output;
    std::string line;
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

// Once the file shows that Ombrel wrote it, there is no wire frame to dress.
bool isRequested(const Settings& settings, const ScanState& state, int target)
{
    return settings.targets[target].requested && (target == FACES || state.modeller == Modeller::TESSARY);
}

// The one read of the pass: the rules and the block operations all read
// through here. At the end of the input the last line read stays.
LineStatus readNextLine(Reading& io)
{
    std::string_view view;
    LineStatus status = readLine(io.input, view);
    if (status == LineStatus::LINE)
        io.line.assign(view);
    return status;
}

// The block operations below read on into `io.line`, and the lines they read
// are examined by no rule. They return false on a read error; the end of the
// input simply ends them.

// Copies lines up to and including the first one with a closing brace.
bool copyThroughBrace(Reading& io, const ScanState& state)
{
    for (;;) {
        LineStatus status = readNextLine(io);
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
        LineStatus status = readNextLine(io);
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
        LineStatus status = readNextLine(io);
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

// The colour node opened by `io.line`, which is already written as a
// comment: its lines up to and including the one with its closing brace
// become comments too. In a face set with a colour node the viewers take the
// faces' colours from it and ignore the material, so the whole node has to
// go, its braces with it.
bool commentOutNodeRest(Reading& io, ScanState& state)
{
    takeDefinedNames(io.line, state);
    while (!hasMarker(io.line, "}")) {
        LineStatus status = readNextLine(io);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        writeLine(io, state, io.line, true);
    }
    return true;
}

// The colour blocks of a face set: its colour node, searched for up to its
// colour index list, then the colour index list up to the next line with a
// closing brace, which stays as it is. The last line read is left in
// `io.line`, so the rules that follow examine it.
bool commentOutColourBlocks(Reading& io, ScanState& state)
{
    bool indexLineRead = false;
    for (;;) {
        LineStatus status = readNextLine(io);
        if (status != LineStatus::LINE)
            return status == LineStatus::END;
        if (hasMarker(io.line, "Color {")) {
            writeLine(io, state, io.line, true);
            if (!commentOutNodeRest(io, state))
                return false;
            break;
        }
        // The face set has no colour node of its own before its list.
        if (hasMarker(io.line, "colorIndex")) {
            indexLineRead = true;
            break;
        }
        writeLine(io, state, io.line);
    }

    bool inBlock = false;
    for (;;) {
        if (!indexLineRead) {
            LineStatus status = readNextLine(io);
            if (status != LineStatus::LINE)
                return status == LineStatus::END;
        }
        indexLineRead = false;
        if (!inBlock)
            inBlock = hasMarker(io.line, "colorIndex");
        if (inBlock && hasMarker(io.line, "Color {")) {
            // A colour node after the list: left to the brace search alone,
            // its own closing brace would end the block inside the face set.
            writeLine(io, state, io.line, true);
            if (!commentOutNodeRest(io, state))
                return false;
            continue;
        }
        if (inBlock && hasMarker(io.line, "}")) {
            writeLine(io, state, io.line);
            return true;
        }
        writeLine(io, state, io.line, inBlock);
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

// The texture block after the first line with a closing brace.
bool insertTexture(Reading& io, const Settings& settings, ScanState& state, int target)
{
    state.inserted = true;
    if (!copyThroughBrace(io, state))
        return false;
    writeTextureBlock(io.output, settings, target);
    return true;
}

// The material block in place of the Material node's fields and closing brace.
bool insertMaterial(Reading& io, const Settings& settings, ScanState& state, int target)
{
    const BuiltInMaterial& material = builtInMaterials[static_cast<size_t>(settings.targets[target].material)];
    state.inserted = true;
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

// When a rule applies. A rule whose condition does not hold is skipped, and
// the bulk copy does not stop for its marker.
enum class When {
    ALWAYS,
    // no "Ombrel" line yet
    TESSARY_FILE,
    // a material with a transparency was written
    CARRYING,
    // a colour node's DEF name was turned into a comment
    NAMES_COMMENTED,
    // Ombrel, faces no image, "DEF myPoints" not met yet: an Ombrel file's
    // colour node stands before that line, and goes only with the colour blocks
    OMBREL_NODE_MAY_COME,
    // Ombrel, faces no image, no colour block opened from this line
    OMBREL_COLOURS,
    // Tessary, faces requested and no image, no colour block opened from this line
    TESSARY_FACE_COLOURS,
    // Tessary, faces no image, no colour block opened from this line
    TESSARY_COLOURS,
    FACES_IMAGE,
    // the line is not in the output yet
    NOT_WRITTEN,
    // Ombrel and its material not taken yet, or the frame flag set
    MATERIAL_TRIGGERS,
    CYLINDERS_NOT_ENDED,
    IN_CYLINDERS,
    IN_CYLINDERS_IMAGE,
    IN_CYLINDERS_MATERIAL,
    // a rule armed the line, and its target is requested and an image
    ARMED_IMAGE,
    // a rule armed the line, and its target is requested and a material
    ARMED_MATERIAL,
};

enum class Action {
    // in place of the line, then on with the next line
    WRITE_CARRIED_TRANSPARENCY,
    ENTER_OMBREL,
    // writeLine comments a USE of a commented name
    WATCH_USE,
    // the line and the rest of its colour node
    COMMENT_OUT_NODE,
    COPY,
    // the colour blocks, "DEF myPoints" met
    OPEN_POINT_COLOURS,
    OPEN_COLOURS,
    // the colour blocks, the frame flag set
    OPEN_FRAME_COLOURS,
    SET_FRAME_FLAG,
    ARM_FACES,
    // the frame flag used, an Ombrel material taken
    ARM_FACES_BY_MATERIAL,
    ARM_VERTICES,
    // chosen, armed unless an image
    BEGIN_CYLINDERS,
    END_CYLINDERS,
    CHOOSE_CYLINDERS,
    ARM_CYLINDERS,
    // the blocks of the target
    INSERT_TEXTURE,
    INSERT_MATERIAL,
};

struct Rule {
    std::string_view marker;  // empty: every examined line
    std::string_view unless;  // a line that also holds this is left alone
    When when;
    Action action;
};

// Every examined line goes through these rows in order; the last rule that
// chose a target names the line's target. The bulk copy stops at each line
// that holds the marker of a row whose condition holds, so a rule is never
// skipped. The copy cannot stop for a row without a marker: on a line that
// no marked row acted on, such a row must do no more than copy it.
//
// To add a rule: add its row where it belongs in this order (a new condition
// or action gets its case in `applies` or `act`) and a golden case in
// tests/cases/skinwrap/ that shows a line it rewrites.
constexpr Rule RULES[] = {
    {"transp = 0;", "", When::CARRYING, Action::WRITE_CARRIED_TRANSPARENCY},
    // Before the copy, which needs the mode to know an Ombrel colour node.
    {"Ombrel", "", When::TESSARY_FILE, Action::ENTER_OMBREL},
    {"USE", "", When::NAMES_COMMENTED, Action::WATCH_USE},
    {"Color {", "DEF myPoints", When::OMBREL_NODE_MAY_COME, Action::COMMENT_OUT_NODE},
    {"", "", When::NOT_WRITTEN, Action::COPY},
    {"DEF myPoints", "", When::OMBREL_COLOURS, Action::OPEN_POINT_COLOURS},
    {"DEF SOLID", "", When::TESSARY_FACE_COLOURS, Action::OPEN_COLOURS},
    {"DEF FRAME", "", When::TESSARY_COLOURS, Action::OPEN_FRAME_COLOURS},
    {"DEF FRAME", "", When::FACES_IMAGE, Action::SET_FRAME_FLAG},
    {"DEF MATER", "", When::ALWAYS, Action::ARM_FACES},
    {"material", "DEF MATER", When::MATERIAL_TRIGGERS, Action::ARM_FACES_BY_MATERIAL},
    {"DEF Balls1", "", When::ALWAYS, Action::ARM_VERTICES},
    {"DEF Cyl", "", When::ALWAYS, Action::BEGIN_CYLINDERS},
    {"Dummy sphere", "", When::CYLINDERS_NOT_ENDED, Action::END_CYLINDERS},
    // Inside the region every line chooses the cylinders, whatever chose before.
    {"", "", When::IN_CYLINDERS, Action::CHOOSE_CYLINDERS},
    {"transparency", "", When::IN_CYLINDERS_IMAGE, Action::ARM_CYLINDERS},
    {"appearance", "", When::IN_CYLINDERS_MATERIAL, Action::ARM_CYLINDERS},
    {"", "", When::ARMED_IMAGE, Action::INSERT_TEXTURE},
    {"", "", When::ARMED_MATERIAL, Action::INSERT_MATERIAL},
};

bool applies(When when, const Settings& settings, const ScanState& state, const LineDecision& line)
{
    const bool facesImage = settings.targets[FACES].imageTarget;
    const bool ombrel = state.modeller == Modeller::OMBREL;
    const bool inCylinders = state.cylinders == CylinderRegion::OPEN;
    switch (when) {
    case When::ALWAYS: return true;
    case When::TESSARY_FILE: return !ombrel;
    case When::CARRYING: return state.transparencyCarry > 0;
    case When::NAMES_COMMENTED: return !state.commentedNames.empty();
    case When::OMBREL_NODE_MAY_COME: return !facesImage && ombrel && !state.pointsSeen;
    case When::OMBREL_COLOURS: return !facesImage && ombrel && !line.coloursOpened;
    case When::TESSARY_FACE_COLOURS:
        return !facesImage && !ombrel && settings.targets[FACES].requested && !line.coloursOpened;
    case When::TESSARY_COLOURS: return !facesImage && !ombrel && !line.coloursOpened;
    case When::FACES_IMAGE: return facesImage;
    case When::NOT_WRITTEN: return !line.written;
    case When::MATERIAL_TRIGGERS: return (ombrel && !state.ombrelMaterialTaken) || state.frameFlag;
    case When::CYLINDERS_NOT_ENDED: return state.cylinders != CylinderRegion::ENDED;
    case When::IN_CYLINDERS: return inCylinders;
    case When::IN_CYLINDERS_IMAGE: return inCylinders && settings.targets[CYLINDERS].imageTarget;
    case When::IN_CYLINDERS_MATERIAL: return inCylinders && !settings.targets[CYLINDERS].imageTarget;
    case When::ARMED_IMAGE:
        return line.armed && isRequested(settings, state, line.target) && settings.targets[line.target].imageTarget;
    case When::ARMED_MATERIAL:
        return line.armed && isRequested(settings, state, line.target) && !settings.targets[line.target].imageTarget;
    }
    return false;
}

LineStatus statusOf(bool read)
{
    return read ? LineStatus::LINE : LineStatus::FAILED;
}

// LINE to go on with the next row; END or FAILED end the pass.
LineStatus act(Action action, Reading& io, const Settings& settings, ScanState& state, LineDecision& line)
{
    switch (action) {
    case Action::WRITE_CARRIED_TRANSPARENCY:
        writeFormatted(io.output, "\t\t\ttransp = %lf\n", state.transparencyCarry);
        // The next line goes on with the rows after this one, so of two
        // such lines in a row the second stays.
        return readNextLine(io);
    case Action::ENTER_OMBREL: state.modeller = Modeller::OMBREL; break;
    case Action::WATCH_USE: break;
    case Action::COMMENT_OUT_NODE:
        writeLine(io, state, io.line, true);
        line.written = true;
        line.coloursOpened = true;
        return statusOf(commentOutNodeRest(io, state));
    case Action::COPY:
        writeLine(io, state, io.line);
        line.written = true;
        break;
    case Action::OPEN_POINT_COLOURS:
        state.pointsSeen = true;
        line.coloursOpened = true;
        return statusOf(commentOutColourBlocks(io, state));
    case Action::OPEN_FRAME_COLOURS:
        state.frameFlag = true;
        line.coloursOpened = true;
        return statusOf(commentOutColourBlocks(io, state));
    case Action::OPEN_COLOURS: line.coloursOpened = true; return statusOf(commentOutColourBlocks(io, state));
    case Action::SET_FRAME_FLAG: state.frameFlag = true; break;
    case Action::ARM_FACES:
        line.target = FACES;
        line.armed = true;
        break;
    case Action::ARM_FACES_BY_MATERIAL:
        line.target = FACES;
        line.armed = true;
        state.frameFlag = false;
        if (state.modeller == Modeller::OMBREL)
            state.ombrelMaterialTaken = true;
        break;
    case Action::ARM_VERTICES:
        line.target = VERTICES;
        line.armed = true;
        break;
    case Action::BEGIN_CYLINDERS:
        if (state.cylinders == CylinderRegion::NOT_BEGUN)
            state.cylinders = CylinderRegion::OPEN;
        line.target = CYLINDERS;
        line.armed = line.armed || !settings.targets[CYLINDERS].imageTarget;
        break;
    case Action::END_CYLINDERS: state.cylinders = CylinderRegion::ENDED; break;
    case Action::CHOOSE_CYLINDERS: line.target = CYLINDERS; break;
    case Action::ARM_CYLINDERS:
        line.target = CYLINDERS;
        line.armed = true;
        break;
    case Action::INSERT_TEXTURE: return statusOf(insertTexture(io, settings, state, line.target));
    case Action::INSERT_MATERIAL: return statusOf(insertMaterial(io, settings, state, line.target));
    }
    return LineStatus::LINE;
}

LineStatus examineLine(Reading& io, const Settings& settings, ScanState& state)
{
    LineDecision line;
    for (const Rule& rule : RULES) {
        if (!applies(rule.when, settings, state, line) || !hasMarker(io.line, rule.marker)
            || (!rule.unless.empty() && hasMarker(io.line, rule.unless)))
            continue;
        LineStatus status = act(rule.action, io, settings, state, line);
        if (status != LineStatus::LINE)
            return status;
    }
    return LineStatus::LINE;
}

// The markers of the rows whose condition holds now, before a line is examined.
void watchMarkers(MarkerScan& scan, const size_t (&markerOf)[std::size(RULES)], const Settings& settings,
                  const ScanState& state)
{
    std::fill(scan.watched.begin(), scan.watched.end(), false);
    for (size_t row = 0; row < std::size(RULES); ++row)
        if (!RULES[row].marker.empty() && applies(RULES[row].when, settings, state, LineDecision{}))
            scan.watched[markerOf[row]] = true;
}

}  // namespace

PassResult rewriteModel(InputFile& input, OutputFile& output, const Settings& settings)
{
    ScanState state;
    Reading io{input, output, {}};
    // A line that holds none of the markers the rules test now is only
    // copied, so such lines are copied in bulk.
    MarkerScan scan;
    size_t markerOf[std::size(RULES)] = {};
    for (size_t row = 0; row < std::size(RULES); ++row)
        if (!RULES[row].marker.empty())
            markerOf[row] = addMarker(scan, RULES[row].marker);
    LineStatus status = LineStatus::LINE;
    while (status == LineStatus::LINE) {
        watchMarkers(scan, markerOf, settings, state);
        status = copyLinesUntil(io.input, io.output, scan);
        if (status == LineStatus::LINE)
            status = readNextLine(io);
        if (status == LineStatus::LINE)
            status = examineLine(io, settings, state);
    }
    if (status == LineStatus::FAILED)
        return PassResult::READ_FAILED;
    return state.inserted ? PassResult::INSERTED : PassResult::NOTHING_INSERTED;
}
