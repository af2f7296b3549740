// A 3D view of one model file: VRML through three.js's VRML loader (on the
// preview-only text of vrml-prep.js), OFF from its faces and colours. Orbit
// with the mouse or a finger, or with the keyboard once the view has focus:
// arrows turn, + and - zoom, 0 goes back to the first view.
//
// three.js rather than a whole VRML browser (X_ITE): with the preparation of
// vrml-prep.js it draws these files as view3dscene does (per-face colours,
// the materials, a wire frame's face set over the solid, the black of an
// emptied colour list), it is a few small modules that load nothing on
// their own, and the same library draws the OFF view. What it cannot do is
// run a file's Script, which a preview does not need.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { prepareVrmlForPreview } from './vrml-prep.js';
import { parseOff } from './off.js';

export const BACKGROUND = 0x33404d;

const PICKED_COLOURS = [0x3cb4ff, 0xffd23c, 0xff5ac8];

function emptyGroup() {
    return new THREE.Group();
}

// VRML colours replace the material's diffuse colour; three.js would
// multiply the two, so a face set with colours gets a white material.
function useVrmlColours(root) {
    root.traverse((object) => {
        if (object.isMesh && object.geometry.attributes.color && object.material.color) {
            object.material.color.set(0xffffff);
        }
    });
}

// Where two faces lie on one another (a Tessary wire frame's face set on
// the solid's faces), the one earlier in the file shows, as in view3dscene:
// shapes are drawn in file order and a later one must be nearer to cover.
function drawInFileOrder(root) {
    let order = 0;
    root.traverse((object) => {
        if (!object.isMesh) return;
        object.renderOrder = order++;
        for (const material of [object.material].flat()) material.depthFunc = THREE.LessDepth;
    });
}

function vrmlModel(text) {
    const root = new VRMLLoader().parse(prepareVrmlForPreview(text), '');
    useVrmlColours(root);
    drawInFileOrder(root);
    // The loader may set a scene background from the file; the view keeps its own.
    const group = emptyGroup();
    group.add(...root.children);
    return { group, vertices: null };
}

function offModel(text) {
    const off = parseOff(text);
    if (off.error) throw new Error(`not an OFF model: ${off.error}`);
    const positions = [];
    const colours = [];
    const edges = [];
    for (const face of off.faces) {
        const corners = face.indices.map((i) => off.vertices[i]);
        for (let k = 1; k + 1 < corners.length; ++k) {
            positions.push(...corners[0], ...corners[k], ...corners[k + 1]);
            colours.push(...face.colour, ...face.colour, ...face.colour);
        }
        for (let k = 0; k < corners.length; ++k) {
            edges.push(...corners[k], ...corners[(k + 1) % corners.length]);
        }
    }
    const faces = new THREE.BufferGeometry();
    faces.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
    faces.setAttribute('color', new THREE.Float32BufferAttribute(colours, 3));
    faces.computeVertexNormals();
    const group = emptyGroup();
    group.add(
        new THREE.Mesh(
            faces,
            new THREE.MeshPhongMaterial({ vertexColors: true, side: THREE.DoubleSide, flatShading: true }),
        ),
    );
    const lines = new THREE.BufferGeometry();
    lines.setAttribute('position', new THREE.Float32BufferAttribute(edges, 3));
    group.add(new THREE.LineSegments(lines, new THREE.LineBasicMaterial({ color: 0x111111 })));
    const points = new THREE.BufferGeometry();
    points.setAttribute('position', new THREE.Float32BufferAttribute(off.vertices.flat(), 3));
    group.add(new THREE.Points(points, new THREE.PointsMaterial({ color: 0xffffff, size: 6, sizeAttenuation: false })));
    return { group, vertices: off.vertices.map((v) => new THREE.Vector3(...v)) };
}

export function createPreview(canvas) {
    const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
    const scene = new THREE.Scene();
    scene.background = new THREE.Color(BACKGROUND);
    const camera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
    // A headlight, as VRML browsers have by default, and a little ambient light.
    camera.add(new THREE.DirectionalLight(0xffffff, 2.2));
    scene.add(camera, new THREE.AmbientLight(0xffffff, 0.6));
    const controls = new OrbitControls(camera, canvas);
    controls.addEventListener('change', render);

    let model = null;
    let picked = emptyGroup();
    let home = null;
    scene.add(picked);

    function render() {
        renderer.render(scene, camera);
    }

    function resize() {
        const width = canvas.clientWidth || 300;
        const height = canvas.clientHeight || 300;
        renderer.setSize(width, height, false);
        camera.aspect = width / height;
        camera.updateProjectionMatrix();
        render();
    }
    new ResizeObserver(resize).observe(canvas);

    function frame(group) {
        const box = new THREE.Box3().setFromObject(group);
        const centre = box.isEmpty() ? new THREE.Vector3() : box.getCenter(new THREE.Vector3());
        const radius = box.isEmpty() ? 1 : Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-6);
        const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.1;
        camera.near = distance / 100;
        camera.far = distance * 100;
        camera.position.copy(centre).add(new THREE.Vector3(0.45, 0.35, 1).normalize().multiplyScalar(distance));
        camera.updateProjectionMatrix();
        controls.target.copy(centre);
        controls.update();
        home = { position: camera.position.clone(), target: centre.clone() };
    }

    function clear() {
        if (model) {
            scene.remove(model.group);
            model.group.traverse((object) => {
                object.geometry?.dispose();
                object.material?.dispose?.();
            });
        }
        model = null;
        showPicked([]);
    }

    // Shows `text` as a model of the given kind ('vrml' or 'off'); throws
    // with the reason when it cannot.
    function show(kind, text) {
        clear();
        model = kind === 'off' ? offModel(text) : vrmlModel(text);
        scene.add(model.group);
        frame(model.group);
        resize();
        return { meshes: countMeshes(model.group), vertices: model.vertices ? model.vertices.length : null };
    }

    function countMeshes(group) {
        let meshes = 0;
        group.traverse((object) => {
            if (object.isMesh) ++meshes;
        });
        return meshes;
    }

    // Where vertex `index` of an OFF model is drawn, in CSS pixels from the
    // canvas's top left corner.
    function vertexOnScreen(index) {
        const vertex = model?.vertices?.[index];
        if (!vertex) return null;
        const p = vertex.clone().project(camera);
        return { x: ((p.x + 1) / 2) * canvas.clientWidth, y: ((1 - p.y) / 2) * canvas.clientHeight };
    }

    // The OFF vertex nearest to a point of the canvas, within a finger's width.
    function vertexAt(x, y) {
        if (!model?.vertices) return -1;
        let best = -1;
        let bestDistance = 16;
        model.vertices.forEach((_, index) => {
            const p = vertexOnScreen(index);
            const distance = Math.hypot(p.x - x, p.y - y);
            if (distance < bestDistance) {
                best = index;
                bestDistance = distance;
            }
        });
        return best;
    }

    function showPicked(indices) {
        scene.remove(picked);
        picked = emptyGroup();
        if (model?.vertices) {
            const box = new THREE.Box3().setFromObject(model.group);
            const size = box.getSize(new THREE.Vector3()).length() / 60 || 0.02;
            indices.forEach((index, k) => {
                const ball = new THREE.Mesh(
                    new THREE.SphereGeometry(size, 16, 12),
                    new THREE.MeshBasicMaterial({ color: PICKED_COLOURS[k % PICKED_COLOURS.length], depthTest: false }),
                );
                ball.position.copy(model.vertices[index]);
                ball.renderOrder = 1;
                picked.add(ball);
            });
        }
        scene.add(picked);
        render();
    }

    // A click that is no drag picks a vertex.
    let pressed = null;
    const pickListeners = [];
    canvas.addEventListener('pointerdown', (event) => {
        pressed = { x: event.clientX, y: event.clientY };
    });
    canvas.addEventListener('pointerup', (event) => {
        if (!pressed || Math.hypot(event.clientX - pressed.x, event.clientY - pressed.y) > 4) return;
        const rect = canvas.getBoundingClientRect();
        const index = vertexAt(event.clientX - rect.left, event.clientY - rect.top);
        if (index >= 0) pickListeners.forEach((listener) => listener(index));
    });

    canvas.addEventListener('keydown', (event) => {
        const turn = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
        if (turn) {
            const offset = camera.position.clone().sub(controls.target);
            const spherical = new THREE.Spherical().setFromVector3(offset);
            spherical.theta -= turn[0] * 0.15;
            spherical.phi = THREE.MathUtils.clamp(spherical.phi + turn[1] * 0.15, 0.05, Math.PI - 0.05);
            camera.position.copy(controls.target).add(new THREE.Vector3().setFromSpherical(spherical));
        } else if (event.key === '+' || event.key === '=' || event.key === '-') {
            const factor = event.key === '-' ? 1.15 : 1 / 1.15;
            camera.position.sub(controls.target).multiplyScalar(factor).add(controls.target);
        } else if (event.key === '0' && home) {
            camera.position.copy(home.position);
            controls.target.copy(home.target);
        } else {
            return;
        }
        event.preventDefault();
        controls.update();
        render();
    });

    return {
        show,
        clear: () => {
            clear();
            render();
        },
        showPicked,
        vertexOnScreen,
        onVertexPicked: (listener) => pickListeners.push(listener),
    };
}
