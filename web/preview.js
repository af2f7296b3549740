// A 3D view of one model, drawn from the plain records preview-worker.js
// makes (so nothing is parsed here). Orbit with the mouse, two fingers or a
// tap, or with the keyboard once the view has focus: arrows turn, + and -
// zoom, 0 goes back to the first view. One finger moving up or down scrolls
// the page, as anywhere else on it.
//
// three.js rather than a whole VRML browser (X_ITE): with the preparation of
// vrml-prep.js it draws these files as view3dscene does (per-face colours,
// the materials, a wire frame's face set over the solid, the black of an
// emptied colour list), it is a few small modules that load nothing on
// their own, and the same library draws the OFF view. What it cannot do is
// run a file's Script, which a preview does not need.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

export const BACKGROUND = 0x33404d;

const PICKED_COLOURS = [0x3cb4ff, 0xffd23c, 0xff5ac8];
const TAP_TURN = Math.PI / 6;

function objectOf(part, index) {
    const geometry = new THREE.BufferGeometry();
    for (const [name, { array, size }] of Object.entries(part.attributes)) {
        geometry.setAttribute(name, new THREE.BufferAttribute(array, size));
    }
    if (part.index) geometry.setIndex(new THREE.BufferAttribute(part.index, 1));
    const { type, color, emissive, specular, ...rest } = part.material;
    const Material = THREE[type] ?? THREE.MeshPhongMaterial;
    const material = new Material();
    const settings = { color, emissive, specular };
    for (const [key, value] of Object.entries(settings)) if (value !== undefined && material[key]) material[key].setHex(value);
    for (const [key, value] of Object.entries(rest)) if (value !== undefined && key in material) material[key] = value;
    // VRML colours replace the material's diffuse colour; three.js would
    // multiply the two, so a face set with colours gets a white material.
    if (geometry.attributes.color && material.color) material.color.set(0xffffff);
    // Where two faces lie on one another (a Tessary wire frame's face set on
    // the solid's faces), the one earlier in the file shows, as in
    // view3dscene: shapes are drawn in file order and a later one must be
    // nearer to cover.
    material.depthFunc = THREE.LessDepth;
    const Kind = { mesh: THREE.Mesh, lines: THREE.LineSegments, points: THREE.Points }[part.kind];
    const object = new Kind(geometry, material);
    object.matrixAutoUpdate = false;
    object.matrix.fromArray(part.matrix);
    object.renderOrder = index;
    return object;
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
    // One finger is the page's: it scrolls. Two fingers turn and zoom.
    controls.touches = { ONE: null, TWO: THREE.TOUCH.DOLLY_ROTATE };
    canvas.style.touchAction = 'pan-y';
    const turnListeners = [];
    controls.addEventListener('change', () => {
        render();
        turnListeners.forEach((listener) => listener());
    });

    let model = null;
    let picked = new THREE.Group();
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
        const distance = (radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2))) * 1.1;
        camera.near = distance / 100;
        camera.far = distance * 100;
        camera.position.copy(centre).add(new THREE.Vector3(0.45, 0.35, 1).normalize().multiplyScalar(distance));
        camera.updateProjectionMatrix();
        controls.target.copy(centre);
        controls.update();
        home = { position: camera.position.clone(), target: centre.clone() };
        return radius;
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

    // Shows a model as preview-worker.js describes it: { parts, vertices }.
    function show({ parts, vertices }) {
        clear();
        const group = new THREE.Group();
        parts.forEach((part, index) => group.add(objectOf(part, index)));
        model = { group, vertices };
        scene.add(group);
        const radius = frame(group);
        if (vertices) {
            // Marks in the model's own units, so they shrink with its
            // vertices' spacing rather than cover a dense model.
            const points = new THREE.BufferGeometry();
            points.setAttribute('position', new THREE.BufferAttribute(vertices, 3));
            const size = (radius * 2) / (3 * Math.sqrt(vertices.length / 3));
            group.add(new THREE.Points(points, new THREE.PointsMaterial({ color: 0xffffff, size, sizeAttenuation: true })));
        }
        resize();
        return {
            meshes: parts.filter((part) => part.kind === 'mesh').length,
            vertices: vertices ? vertices.length / 3 : null,
        };
    }

    const vertex = new THREE.Vector3();
    // Where vertex `index` of an OFF model is drawn, in CSS pixels from the
    // canvas's top left corner.
    function vertexOnScreen(index) {
        const vertices = model?.vertices;
        if (!vertices || index < 0 || index * 3 >= vertices.length) return null;
        const p = vertex.fromArray(vertices, index * 3).project(camera);
        return { x: ((p.x + 1) / 2) * canvas.clientWidth, y: ((1 - p.y) / 2) * canvas.clientHeight };
    }

    // The OFF vertex nearest to a point of the canvas, within a finger's width.
    function vertexAt(x, y) {
        const vertices = model?.vertices;
        if (!vertices) return -1;
        let best = -1;
        let bestDistance = 16;
        for (let index = 0; index < vertices.length / 3; ++index) {
            const p = vertexOnScreen(index);
            const distance = Math.hypot(p.x - x, p.y - y);
            if (distance < bestDistance) {
                best = index;
                bestDistance = distance;
            }
        }
        return best;
    }

    function showPicked(indices) {
        scene.remove(picked);
        picked = new THREE.Group();
        if (model?.vertices) {
            const box = new THREE.Box3().setFromObject(model.group);
            const size = box.getSize(new THREE.Vector3()).length() / 60 || 0.02;
            indices.forEach((index, k) => {
                const ball = new THREE.Mesh(
                    new THREE.SphereGeometry(size, 16, 12),
                    new THREE.MeshBasicMaterial({ color: PICKED_COLOURS[k % PICKED_COLOURS.length], depthTest: false }),
                );
                ball.position.fromArray(model.vertices, index * 3);
                ball.renderOrder = 1e9;
                picked.add(ball);
            });
        }
        scene.add(picked);
        render();
    }

    function turn(horizontal, vertical) {
        const offset = camera.position.clone().sub(controls.target);
        const spherical = new THREE.Spherical().setFromVector3(offset);
        spherical.theta -= horizontal;
        spherical.phi = THREE.MathUtils.clamp(spherical.phi + vertical, 0.05, Math.PI - 0.05);
        camera.position.copy(controls.target).add(new THREE.Vector3().setFromSpherical(spherical));
        controls.update();
    }

    // A click or tap that is no drag picks a vertex; a tap beside the
    // vertices turns the model a step. A finger lifted from a gesture of two
    // is no tap, though it may not have moved (the pivot of a turn).
    const pressed = new Map();
    let gesture = false;
    const pickListeners = [];
    canvas.addEventListener('pointerdown', (event) => {
        pressed.set(event.pointerId, { x: event.clientX, y: event.clientY });
        if (pressed.size > 1) gesture = true;
    });
    const lifted = (event) => {
        const start = pressed.get(event.pointerId);
        if (!start) return;
        pressed.delete(event.pointerId);
        const tap = !gesture && event.type === 'pointerup' && Math.hypot(event.clientX - start.x, event.clientY - start.y) <= 4;
        if (pressed.size === 0) gesture = false;
        if (!tap) return;
        const rect = canvas.getBoundingClientRect();
        const index = vertexAt(event.clientX - rect.left, event.clientY - rect.top);
        if (index >= 0) pickListeners.forEach((listener) => listener(index));
        else if (event.pointerType === 'touch' && model) turn(TAP_TURN, 0);
    };
    // A finger may be lifted outside the view.
    window.addEventListener('pointerup', lifted);
    window.addEventListener('pointercancel', lifted);

    canvas.addEventListener('keydown', (event) => {
        const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
        if (step) {
            turn(step[0] * 0.15, step[1] * 0.15);
        } else if (event.key === '+' || event.key === '=' || event.key === '-') {
            const factor = event.key === '-' ? 1.15 : 1 / 1.15;
            camera.position.sub(controls.target).multiplyScalar(factor).add(controls.target);
            controls.update();
        } else if (event.key === '0' && home) {
            camera.position.copy(home.position);
            controls.target.copy(home.target);
            controls.update();
        } else {
            return;
        }
        event.preventDefault();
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
        // The direction the camera looks from, for "link views".
        direction: () => camera.position.clone().sub(controls.target).normalize(),
        lookFrom(direction) {
            const distance = camera.position.distanceTo(controls.target);
            camera.position.copy(controls.target).addScaledVector(direction, distance);
            camera.lookAt(controls.target);
            render();
        },
        onTurn: (listener) => turnListeners.push(listener),
    };
}
