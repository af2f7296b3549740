// Crease-angle normals in one pass over the corners: a corner takes the
// mean normal of all faces at its point when its own face turns less than
// the crease angle from that mean, and its face's normal otherwise. Three.js's
// loader compares every face at a point with every other, which takes
// minutes on a model whose points each join a thousand faces.
//
// `positions` holds triangles, three corners of x, y, z each, as three.js's
// loader gives them; points are the same point when their coordinates are.
export function creaseNormals(positions, creaseAngle) {
    const corners = positions.length / 3;
    const faceNormals = new Float32Array(positions.length / 3);
    const pointOf = new Uint32Array(corners);
    const ids = new Map();
    const sums = [];
    for (let t = 0; t < corners / 3; ++t) {
        const at = t * 9;
        const ux = positions[at + 3] - positions[at];
        const uy = positions[at + 4] - positions[at + 1];
        const uz = positions[at + 5] - positions[at + 2];
        const vx = positions[at + 6] - positions[at];
        const vy = positions[at + 7] - positions[at + 1];
        const vz = positions[at + 8] - positions[at + 2];
        // Weighted by area: a sliver of a fan moves the mean little.
        const nx = uy * vz - uz * vy;
        const ny = uz * vx - ux * vz;
        const nz = ux * vy - uy * vx;
        const length = Math.hypot(nx, ny, nz) || 1;
        faceNormals[t * 3] = nx / length;
        faceNormals[t * 3 + 1] = ny / length;
        faceNormals[t * 3 + 2] = nz / length;
        for (let c = 0; c < 3; ++c) {
            const p = at + c * 3;
            const key = `${positions[p]},${positions[p + 1]},${positions[p + 2]}`;
            let id = ids.get(key);
            if (id === undefined) {
                id = sums.length / 3;
                ids.set(key, id);
                sums.push(0, 0, 0);
            }
            pointOf[t * 3 + c] = id;
            sums[id * 3] += nx;
            sums[id * 3 + 1] += ny;
            sums[id * 3 + 2] += nz;
        }
    }
    const cosine = Math.cos(creaseAngle);
    const normals = new Float32Array(positions.length);
    for (let corner = 0; corner < corners; ++corner) {
        const t = Math.floor(corner / 3);
        const id = pointOf[corner];
        const sx = sums[id * 3];
        const sy = sums[id * 3 + 1];
        const sz = sums[id * 3 + 2];
        const length = Math.hypot(sx, sy, sz);
        const fx = faceNormals[t * 3];
        const fy = faceNormals[t * 3 + 1];
        const fz = faceNormals[t * 3 + 2];
        const smooth = length > 0 && (fx * sx + fy * sy + fz * sz) / length > cosine;
        normals[corner * 3] = smooth ? sx / length : fx;
        normals[corner * 3 + 1] = smooth ? sy / length : fy;
        normals[corner * 3 + 2] = smooth ? sz / length : fz;
    }
    return normals;
}
