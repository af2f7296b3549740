// Put before the WebAssembly build's ES module glue. Under node the glue
// calls require() and reads __dirname, which an ES module lacks; in a
// browser neither is touched, and 'module' is never imported there.
const inNode = typeof process == 'object' && typeof process.versions == 'object' && typeof process.versions.node == 'string';
const require = inNode ? (await import('module')).createRequire(import.meta.url) : undefined;
// eslint-disable-next-line no-unused-vars -- the glue that follows reads it
const __dirname = inNode ? require('path').dirname(require('url').fileURLToPath(import.meta.url)) : '';
