// What the preview hands to three.js's VRML loader: the file's own text with
// the parts that loader cannot read, or must not fetch, taken out. Only the
// preview sees this text; a download is always the tool's own bytes.
//
// - Script nodes and ROUTE statements: the loader has no scripting and fails
//   on both.
// - url fields (image textures, scripts, anchors, backgrounds): an image
//   name may be any name or address, and the page loads nothing but its
//   own files.
// - comments: skinwrap turns colour lists into comments, which the loader
//   mostly skips but not inside every field; the header line stays.
// - a Color node left empty (skinwrap comments its list out): the loader
//   stops on it, where view3dscene draws each face that has no colour
//   black. The node gets a black entry for every index the file can ask
//   for, so the preview shows the same.
// - creaseAngle: the loader's own crease normals take time that grows with
//   the square of the faces at a point; the preview works them out itself
//   (normals.js) with the largest angle the file gives.

// The text as a list of pieces: strings, comments, braces, brackets and
// words, with the white space between kept so the rest stays as it was.
function scan(text) {
    const pieces = [];
    let at = 0;
    while (at < text.length) {
        const c = text[at];
        let end = at + 1;
        let kind;
        if (c === '"') {
            kind = 'string';
            while (end < text.length && text[end] !== '"') {
                end += text[end] === '\\' ? 2 : 1;
            }
            end = Math.min(end + 1, text.length);
        } else if (c === '#') {
            kind = 'comment';
            while (end < text.length && text[end] !== '\n' && text[end] !== '\r') ++end;
        } else if ('{}[]'.includes(c)) {
            kind = c;
        } else if (/[\s,]/.test(c)) {
            kind = 'space';
            while (end < text.length && /[\s,]/.test(text[end])) ++end;
        } else {
            kind = 'word';
            while (end < text.length && !/[\s,"#{}[\]]/.test(text[end])) ++end;
        }
        pieces.push({ kind, text: text.slice(at, end) });
        at = end;
    }
    return pieces;
}

// The index just past the piece that closes the one at `open` ("{" or "[").
function skipBalanced(pieces, open) {
    const opening = pieces[open].kind;
    const closing = opening === '{' ? '}' : ']';
    let depth = 0;
    for (let i = open; i < pieces.length; ++i) {
        if (pieces[i].kind === opening) ++depth;
        else if (pieces[i].kind === closing && --depth === 0) return i + 1;
    }
    return pieces.length;
}

function nextSolid(pieces, from) {
    let i = from;
    while (i < pieces.length && (pieces[i].kind === 'space' || pieces[i].kind === 'comment')) ++i;
    return i;
}

// Enough entries for every colour index and every face of the file.
function colourSlots(pieces) {
    let slots = 1;
    let faces = 0;
    for (const piece of pieces) {
        if (piece.kind !== 'word' || !/^-?\d+$/.test(piece.text)) continue;
        const number = Number(piece.text);
        if (number === -1) ++faces;
        else if (number < 100000) slots = Math.max(slots, number + 1);
    }
    return Math.max(slots, faces);
}

function isEmptyBody(pieces, open, close) {
    for (let j = open + 1; j < close - 1; ++j) {
        if (pieces[j].kind !== 'space' && pieces[j].kind !== 'comment') return false;
    }
    return true;
}

// Returns { text, creaseAngle }: the text for the loader, and the largest
// crease angle of the file (0 when it has none).
export function prepareVrmlForPreview(text) {
    const pieces = scan(text);
    const kept = [];
    let creaseAngle = 0;
    // The black list an emptied Color node gets: the same for every one.
    let black = null;
    let i = 0;
    // The first line names the format; the loader looks for it.
    if (pieces.length && pieces[0].kind === 'comment' && pieces[0].text.startsWith('#VRML')) {
        kept.push(pieces[0].text);
        i = 1;
    }
    while (i < pieces.length) {
        const piece = pieces[i];
        if (piece.kind === 'comment') {
            ++i;
            continue;
        }
        if (piece.kind === 'word' && piece.text === 'ROUTE') {
            // ROUTE from.field TO to.field: four words in all.
            let j = i + 1;
            for (let words = 0; words < 3 && j < pieces.length; ++j) {
                if (pieces[j].kind === 'word') ++words;
            }
            i = j;
            continue;
        }
        if (piece.kind === 'word' && (piece.text === 'Script' || piece.text === 'DEF')) {
            let name = i;
            if (piece.text === 'DEF') {
                // DEF name Script { ... }
                const label = nextSolid(pieces, i + 1);
                name = nextSolid(pieces, label + 1);
            }
            if (pieces[name]?.kind === 'word' && pieces[name].text === 'Script') {
                const open = nextSolid(pieces, name + 1);
                if (pieces[open]?.kind === '{') {
                    i = skipBalanced(pieces, open);
                    continue;
                }
            }
        }
        if (piece.kind === 'word' && piece.text === 'Color') {
            const open = nextSolid(pieces, i + 1);
            if (pieces[open]?.kind === '{') {
                const close = skipBalanced(pieces, open);
                if (isEmptyBody(pieces, open, close)) {
                    black ??= new Array(colourSlots(pieces)).fill('0 0 0').join(', ');
                    kept.push(`Color { color [ ${black} ] }`);
                    i = close;
                    continue;
                }
            }
        }
        if (piece.kind === 'word' && piece.text === 'creaseAngle') {
            const value = nextSolid(pieces, i + 1);
            const angle = Number(pieces[value]?.text);
            if (pieces[value]?.kind === 'word' && Number.isFinite(angle)) {
                creaseAngle = Math.max(creaseAngle, angle);
                i = value + 1;
                continue;
            }
        }
        // url, and a Background's frontUrl, backUrl and the like.
        if (piece.kind === 'word' && /^(url|[a-z]+Url)$/.test(piece.text)) {
            const value = nextSolid(pieces, i + 1);
            if (pieces[value]?.kind === 'string') {
                kept.push(`${piece.text} [ ]`);
                i = value + 1;
                continue;
            }
            if (pieces[value]?.kind === '[') {
                kept.push(`${piece.text} [ ]`);
                i = skipBalanced(pieces, value);
                continue;
            }
        }
        kept.push(piece.text);
        ++i;
    }
    return { text: kept.join(''), creaseAngle };
}
